#pragma once

#include <QDialog>

class QBoxLayout;
class QCheckBox;
class QPushButton;

// The print dialogs' row of 预览, 打印 and 取消 (btnPreview, btnPrint, btnCancel), appended to
// layout; each ends the dialog with its choice (1, 2, 0).
void AddPrintChoiceButtons(QDialog *dialog, QBoxLayout *layout, QPushButton *&preview,
                           QPushButton *&print, QPushButton *&cancel);

// Asks how to print a count sheet: with or without the book quantity (off at first: a blind
// count is the norm), then 预览 or 打印. Owned by the screen that opens it.
class TfrmPrnCountSheet : public QDialog
{
    Q_OBJECT
public:
    enum Choice { Cancelled = 0, Preview = 1, Print = 2 };

    explicit TfrmPrnCountSheet(QWidget *parent);

    QCheckBox *chkBookQty = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnCancel = nullptr;
};
