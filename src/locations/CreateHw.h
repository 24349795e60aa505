#pragma once

#include "framework/BaseScreen.h"
#include "locations/LocationStore.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace db {
class Query;
}
namespace ui {
class TreeView;
}

// The location dialog "增加货位": code, name, area, load capacity, remark and the leaf flag of
// one location. Enter and Shift+Enter walk the controls; the confirm button is enabled once a
// key goes down in an edit box while all five boxes hold text, and stays enabled. Logs its
// opening and closing; frees itself when closed.
class TfrmCreateHw : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmCreateHw(QWidget *owner);

    QGroupBox *GroupBox1 = nullptr;
    QLabel *lblHwCode = nullptr;
    QLabel *lblHwName = nullptr;
    QLabel *lblHwArea = nullptr;
    QLabel *lblHwWeight = nullptr;
    QLabel *lblRemark = nullptr;
    QLineEdit *edtHwCode = nullptr;
    QLineEdit *edtHwName = nullptr;
    QLineEdit *edtHwArea = nullptr;
    QLineEdit *edtHwWeight = nullptr;
    QLineEdit *edtRemark = nullptr;
    QCheckBox *chkIsLast = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // Shows the dialog modal (execModal) and waits until it is closed. On OK the location as
    // entered (texts trimmed, numbers converted: a text that is not a number throws
    // ConversionError) is put into result. The dialog frees itself afterwards.
    ModalResult exec(LocationRecord *result = nullptr);

    void FormShow() override;
    void FormClose(CloseAction &action) override;
    // Enter: next control; Shift+Enter: previous one. True when the key was taken.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Runs before an edit box takes its key: all five texts non-empty enables btnOk.
    void edtRemarkKeyDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void confirm();
    QList<QLineEdit *> editBoxes() const;

    LocationRecord m_entered;
    QString m_areaText;
    QString m_weightText;
};

// Asks for a new location under parentCode (shown only, never checked). True when confirmed;
// location then holds what was entered. A number that cannot be converted throws
// ConversionError.
bool InputNewLocation(QWidget *owner, const QString &parentCode, LocationRecord &location);

// Shows the dialog for the location selected in tree, its code read-only, and stores the
// changes (Flag "0"); then reloads the tree. Nothing happens without a selection or when the
// location is not stored (the root, or deleted meanwhile). tmpQry reads the location; the
// dialog is owned by owner. True when a change was stored and the tree reloaded.
bool EditLocation(ui::TreeView *tree, QWidget *owner, db::Query &tmpQry);
