/*
 * Runs the modal dialog in which one storage location is entered or changed. The key handlers
 * steer the focus and enable the confirm button, confirm() copies the widgets into members, and
 * exec() turns those members into a LocationRecord after the modal loop ends. InputNewLocation
 * only hands that record back to its caller, while EditLocation reads the stored record first,
 * fills the boxes, then saves and reloads the tree. Number conversion can throw out of both
 * functions.
 */
#include "locations/CreateHw.h"

#include "common/OperationLog.h"
#include "common/TextUtils.h"
#include "locations/LocationTree.h"

#include "db/Query.h"
#include "ui/TreeView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const kPosition = "增加货位模块";

} // namespace

TfrmCreateHw::TfrmCreateHw(QWidget *owner)
    : TfrmBase(owner, QStringLiteral("frmCreateHw"))
{
    setWindowTitle(QStringLiteral("增加货位"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);

    GroupBox1 = new QGroupBox(QStringLiteral("货位属性"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(GroupBox1);
    const auto addRow
        = [this, grid](int row, const QString &name, const QString &label, QLabel *&labelOut) {
              auto *edit = new QLineEdit(GroupBox1);
              edit->setObjectName(name);
              labelOut = new QLabel(label, GroupBox1);
              // Dropping the three-letter prefix pairs the names: "edtHwCode" gives "HwCode", so
              // its label is called "lblHwCode".
              labelOut->setObjectName(QStringLiteral("lbl") + name.mid(3));
              labelOut->setBuddy(edit);
              grid->addWidget(labelOut, row, 0, Qt::AlignRight);
              grid->addWidget(edit, row, 1);
              // Sends the box's keys through eventFilter before the box handles them; without it
              // the check that enables btnOk would not run for this box.
              edit->installEventFilter(this);
              return edit;
          };
    edtHwCode = addRow(0, QStringLiteral("edtHwCode"), QStringLiteral("货位编号："), lblHwCode);
    edtHwName = addRow(1, QStringLiteral("edtHwName"), QStringLiteral("货位名称："), lblHwName);
    edtHwArea
        = addRow(2, QStringLiteral("edtHwArea"), QStringLiteral("货位面积(平方米)："), lblHwArea);
    edtHwWeight = addRow(3, QStringLiteral("edtHwWeight"), QStringLiteral("货位承重（公斤）："),
                         lblHwWeight);
    edtRemark = addRow(4, QStringLiteral("edtRemark"), QStringLiteral("说    明："), lblRemark);
    chkIsLast = new QCheckBox(QStringLiteral("是否末级仓位"), GroupBox1);
    chkIsLast->setObjectName(QStringLiteral("chkIsLast"));
    chkIsLast->installEventFilter(this);
    grid->addWidget(chkIsLast, 5, 1);

    btnOk = new QPushButton(QStringLiteral("确认"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnOk->installEventFilter(this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, [this] { confirm(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { finish(Rejected); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    setTabOrder(edtHwCode, edtHwName);
    setTabOrder(edtHwName, edtHwArea);
    setTabOrder(edtHwArea, edtHwWeight);
    setTabOrder(edtHwWeight, edtRemark);
    setTabOrder(edtRemark, chkIsLast);
    setTabOrder(chkIsLast, btnOk);
    setTabOrder(btnOk, btnCancel);

    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

QList<QLineEdit *> TfrmCreateHw::editBoxes() const
{
    return {edtHwCode, edtHwName, edtHwArea, edtHwWeight, edtRemark};
}

void TfrmCreateHw::FormShow()
{
    TfrmBase::FormShow();
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kPosition), QStringLiteral("进入"));
    edtHwCode->setFocus();
}

void TfrmCreateHw::FormClose(CloseAction &action)
{
    TfrmBase::FormClose(action);
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kPosition), QStringLiteral("退出"));
}

bool TfrmCreateHw::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    focusNextPrevChild(!(modifiers & Qt::ShiftModifier));
    return true;
}

// Reads the texts as they are before the pressed key takes effect. With four boxes filled and "A"
// typed into the empty fifth, that box still reads as empty and the button stays off; the next key
// press finds "A" and enables it. Blanks count as text here, although confirm() trims them from
// code, name and remark.
void TfrmCreateHw::edtRemarkKeyDown()
{
    for (const QLineEdit *edit : editBoxes()) {
        if (edit->text().isEmpty())
            return;
    }
    btnOk->setEnabled(true);
}

bool TfrmCreateHw::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // The form sees every key first, then the edit box's own handler runs, before the key
        // changes the text.
        const bool taken = FormKeyDown(keyEvent->key(), keyEvent->modifiers());
        // The cast yields null for the check box and the buttons, and the list holds no null, so
        // keys on those skip the check.
        if (editBoxes().contains(qobject_cast<QLineEdit *>(watched)))
            edtRemarkKeyDown();
        // Tested after the check above, so an Enter that only moves the focus can still enable
        // btnOk.
        if (taken)
            return true;
        if (keyEvent->key() == Qt::Key_Escape) {
            btnCancel->click();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmCreateHw::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyDown(event->key(), event->modifiers()))
        return;
    if (event->key() == Qt::Key_Escape) {
        btnCancel->click();
        return;
    }
    TfrmBase::keyPressEvent(event);
}

// Area and weight are kept as raw text, because converting them may throw and exec() does that
// once the modal loop is over. finish() comes last so that the members are complete when execModal
// returns.
void TfrmCreateHw::confirm()
{
    m_entered.hwCode = edtHwCode->text().trimmed();
    m_entered.hwName = edtHwName->text().trimmed();
    m_entered.remark = edtRemark->text().trimmed();
    m_entered.isLast = chkIsLast->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    m_areaText = edtHwArea->text();
    m_weightText = edtHwWeight->text();
    finish(Accepted);
}

TfrmCreateHw::ModalResult TfrmCreateHw::exec(LocationRecord *result)
{
    // The dialog can be destroyed while the modal loop runs, for example together with its owner.
    // The guarded pointer turns null then, and the members below must not be touched.
    QPointer<TfrmCreateHw> self(this);
    const ModalResult modalResult = execModal();
    if (!self)
        return Rejected;
    if (modalResult == Accepted) {
        // A copy is filled first, so the caller's record stays unchanged if either conversion
        // throws.
        LocationRecord entered = m_entered;
        // Converted only after the dialog closed: a bad number stops the caller's operation.
        entered.hwArea = ParseFixed(m_areaText);
        entered.hwWeight = ParseFixed(m_weightText);
        if (result)
            *result = entered;
    }
    return modalResult;
}

bool InputNewLocation(QWidget *owner, const QString &parentCode, LocationRecord &location)
{
    auto *dialog = new TfrmCreateHw(owner);
    dialog->GroupBox1->setTitle(QStringLiteral("货位属性") + QStringLiteral("(上级编码：")
                                + parentCode + QStringLiteral(")"));
    return dialog->exec(&location) == TfrmCreateHw::Accepted;
}

bool EditLocation(ui::TreeView *tree, QWidget *owner, db::Query &tmpQry)
{
    ui::TreeNode *node = tree ? tree->selectedNode() : nullptr;
    if (!node)
        return false;
    const QString hwCode = SplitField(ui::TreeView::nodeText(node), u'-', u'L');
    LocationRecord stored;
    if (!ReadLocation(tmpQry, hwCode, stored))
        return false;

    auto *dialog = new TfrmCreateHw(owner);
    // Setting texts from code sends no key press, so btnOk stays disabled even when all five boxes
    // are filled here, until a key goes down in one of them.
    dialog->edtHwCode->setText(hwCode);
    dialog->edtHwCode->setReadOnly(true);
    dialog->edtHwName->setText(stored.hwName);
    dialog->edtRemark->setText(stored.remark);
    dialog->edtHwArea->setText(ShortDecimal(stored.hwArea));
    dialog->edtHwWeight->setText(ShortDecimal(stored.hwWeight));
    // Any stored value other than "1" shows as unchecked, and confirming it that way puts "0" into
    // the entered record.
    dialog->chkIsLast->setChecked(stored.isLast == QStringLiteral("1"));
    LocationRecord entered;
    if (dialog->exec(&entered) != TfrmCreateHw::Accepted)
        return false;
    entered.hwCode = hwCode; // the code is read-only: what was read is what is stored
    // Reached only after a confirmed dialog whose numbers converted; a conversion error leaves the
    // function earlier, with neither record nor tree touched.
    SaveLocation(entered, false);
    LoadLocationTree(tree);
    return true;
}
