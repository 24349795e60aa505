#pragma once

#include "transfer/ImportPlan.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// The preview of an import "导入预览": one line per row of the file with its line, what the
// import does with it (新增, 更新, 不变, 拒绝 and why), the codes and, for assignments, the 序号
// it will store; refused rows are tinted. 导入 writes the accepted rows (disabled when there is
// nothing to write), 取消 writes nothing.
class TfrmImportPreview : public QDialog
{
    Q_OBJECT
public:
    // codeTitles: the titles of the plan's codes (and 序号 when withSerialNo).
    TfrmImportPreview(QWidget *parent, const QString &title, const QStringList &codeTitles,
                      bool withSerialNo, const transfer::ImportPlan &plan);

    QTableWidget *grdPreview = nullptr;
    QLabel *lblSummary = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
