/*
 * Asks for a department, a stock-count item and a sales item in a modal dialog and returns the
 * three codes. An event filter on the child controls turns Enter into a move to the next control
 * and focus changes into the enter and exit methods. Entering a code box remembers its text, and
 * leaving it with another text has exitBox check the code and show the name or refuse it. The OK
 * button copies the codes into the members, and FormClose hands them to the result that exec waits
 * for, because the dialog deletes itself on closing.
 */
#include "stockcount/SetYpDx.h"

#include "common/MsgBox.h"
#include "common/TextUtils.h"
#include "framework/GridTools.h"
#include "stockcount/YpDxRules.h"

#include "ui/Guard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <optional>

namespace {

// Field names and titles pair up by position; both item pickers use them.
const QString kItemFields = QStringLiteral("PluCode|PluName");
const QString kItemTitles = QStringLiteral("商品编码|商品名称");

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Focus that moves inside the dialog; the window losing or regaining activation (a message box,
// a picker, another program) is neither an enter nor an exit.
bool isMoveWithin(const QFocusEvent *event)
{
    return event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::PopupFocusReason;
}

} // namespace

// Returns the pointer itself by reference, so the constructor and FormDestroy can assign through
// it. It is null while no dialog is registered, and the dialog created last replaces an earlier
// one.
TfrmSetYpDx *&frmSetYpDx()
{
    static TfrmSetYpDx *dialog = nullptr;
    return dialog;
}

TfrmSetYpDx::TfrmSetYpDx(QWidget *owner)
    : TfrmBase(owner, QStringLiteral("frmSetYpDx"))
{
    setWindowTitle(QStringLiteral("设置以盘定销商品"));
    // With CustomizeWindowHint the title bar offers only what is listed, so there are no minimise
    // and maximise buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    createControls();
    frmSetYpDx() = this;
    FormCreate();
}

TfrmSetYpDx::~TfrmSetYpDx()
{
    FormDestroy();
}

void TfrmSetYpDx::FormDestroy()
{
    // Only the registered dialog clears the entry; an older dialog that is destroyed later must
    // not wipe out a newer one.
    if (frmSetYpDx() == this)
        frmSetYpDx() = nullptr;
}

void TfrmSetYpDx::createControls()
{
    auto *grid = new QGridLayout;
    // Builds one row and hands its widgets back through the references. The object name counts
    // from one, so row 0 gets Label1. The CodeBox filled here is what boxOf later searches.
    const auto addRow = [this, grid](int row, const char *label, const char *codeName,
                                     const char *nameName, const char *buttonName,
                                     QLabel *&labelOut, QPushButton *&buttonOut, CodeBox &box) {
        labelOut = new QLabel(QString::fromUtf8(label), this);
        labelOut->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        box.code = new QLineEdit(this);
        box.code->setObjectName(QString::fromLatin1(codeName));
        box.name = new QLineEdit(this);
        box.name->setObjectName(QString::fromLatin1(nameName));
        box.name->setReadOnly(true);
        box.name->setFocusPolicy(Qt::ClickFocus);
        buttonOut = new QPushButton(QStringLiteral("…"), this);
        buttonOut->setObjectName(QString::fromLatin1(buttonName));
        // Click focus keeps the button out of the Tab and Enter walk. A click still takes the
        // focus, so the code box is left, and its text checked, before the clicked handler runs.
        buttonOut->setFocusPolicy(Qt::ClickFocus);
        buttonOut->setFixedWidth(24);
        labelOut->setBuddy(box.code);
        grid->addWidget(labelOut, row, 0, Qt::AlignRight);
        grid->addWidget(box.code, row, 1);
        grid->addWidget(box.name, row, 2);
        grid->addWidget(buttonOut, row, 3);
    };
    addRow(0, "选择部门：", "edtDepCode", "edtDepName", "btnDepCode", Label1, btnDepCode, m_dep);
    addRow(1, "盘点商品：", "edtPdPluCode", "edtPdPluName", "btnPdPlu", Label2, btnPdPlu, m_pdPlu);
    addRow(2, "销售商品：", "EdtXsPluCode", "edtXsPluName", "btnXsPlu", Label3, btnXsPlu, m_xsPlu);
    edtDepCode = m_dep.code;
    edtDepName = m_dep.name;
    edtPdPluCode = m_pdPlu.code;
    edtPdPluName = m_pdPlu.name;
    EdtXsPluCode = m_xsPlu.code;
    edtXsPluName = m_xsPlu.name;

    btnOk = new QPushButton(QStringLiteral("确认(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    setTabOrder(edtDepCode, edtPdPluCode);
    setTabOrder(edtPdPluCode, EdtXsPluCode);
    setTabOrder(EdtXsPluCode, btnOk);
    setTabOrder(btnOk, btnCancel);

    // Key preview: the dialog sees every key of its controls first.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    connectGuarded(btnDepCode, &QPushButton::clicked, &TfrmSetYpDx::btnDepCodeClick);
    connectGuarded(btnPdPlu, &QPushButton::clicked, &TfrmSetYpDx::btnPdPluClick);
    connectGuarded(btnXsPlu, &QPushButton::clicked, &TfrmSetYpDx::btnXsPluClick);
    connectGuarded(btnOk, &QPushButton::clicked, &TfrmSetYpDx::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { finish(Rejected); });

    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

TfrmSetYpDx::CodeBox *TfrmSetYpDx::boxOf(QObject *widget)
{
    for (CodeBox *box : {&m_dep, &m_pdPlu, &m_xsPlu}) {
        if (box->code == widget)
            return box;
    }
    // Name boxes and buttons belong to no CodeBox, so eventFilter ignores their focus changes.
    return nullptr;
}

void TfrmSetYpDx::FormCreate()
{
    m_complete = false;
}

void TfrmSetYpDx::FormShow()
{
    TfrmBase::FormShow();
    edtDepCode->setFocus();
}

void TfrmSetYpDx::FormClose(CloseAction &action)
{
    TfrmBase::FormClose(action);
    // Copies the answer while the members still exist, since WA_DeleteOnClose can free the dialog
    // before exec goes on. The pointer is null when the dialog was not started through exec.
    if (m_result) {
        m_result->modalResult = modalResult();
        m_result->AcceptedDepCode = AcceptedDepCode;
        m_result->PdPluCode = PdPluCode;
        m_result->XsPluCode = XsPluCode;
        m_result->isComplete = m_complete;
    }
}

// The result lives on this stack frame and FormClose writes into it through m_result. The QPointer
// tells whether the dialog survived the modal loop: resetting m_result in a deleted dialog would
// write to freed memory. If FormClose did not run, the caller gets the default values.
TSetYpDxResult TfrmSetYpDx::exec()
{
    TSetYpDxResult result;
    QPointer<TfrmSetYpDx> self(this);
    m_result = &result;
    execModal();
    if (self)
        m_result = nullptr;
    return result;
}

bool TfrmSetYpDx::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape) {
        finish(Rejected);
        return true;
    }
    if (!isEnterKey(key))
        return false;
    // Enter goes forward and Shift+Enter back, on the buttons too, so Enter on btnOk moves on and
    // does not press it. The move leaves the current code box and so starts its check.
    focusNextPrevChild(!(modifiers & Qt::ShiftModifier));
    return true;
}

bool TfrmSetYpDx::FormKeyPress(int key) const
{
    return isEnterKey(key);
}

bool TfrmSetYpDx::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Stays false if FormKeyDown does not return; FormKeyPress then still keeps Enter from the
        // control.
        bool taken = false;
        ui::guard(this, [&] { taken = FormKeyDown(key->key(), key->modifiers()); });
        if (taken || FormKeyPress(key->key()))
            return true;
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        CodeBox *box = boxOf(watched);
        // While exitBox refuses a code, its message box and its return of the focus cause focus
        // events of their own; m_checking keeps them from starting another check.
        if (!box || m_checking || !isMoveWithin(static_cast<QFocusEvent *>(event)))
            break;
        const bool in = event->type() == QEvent::FocusIn;
        // Qt has already made the control that receives the focus the focus widget.
        QWidget *receiving = QApplication::focusWidget();
        ui::guard(this, [&] {
            if (box == &m_dep)
                in ? edtDepCodeEnter() : edtDepCodeExit(receiving);
            else if (box == &m_pdPlu)
                in ? edtPdPluCodeEnter() : edtPdPluCodeExit(receiving);
            else
                in ? EdtXsPluCodeEnter() : EdtXsPluCodeExit(receiving);
        });
        break;
    }
    default:
        break;
    }
    // Focus events are passed on after the check, so the edit boxes still do their own work with
    // them.
    return TfrmBase::eventFilter(watched, event);
}

void TfrmSetYpDx::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyDown(event->key(), event->modifiers()) || FormKeyPress(event->key()))
        return;
    TfrmBase::keyPressEvent(event);
}

void TfrmSetYpDx::edtDepCodeEnter()
{
    // Only a text that differs from this one is checked on leaving: 01 entered and left unchanged
    // costs no lookup.
    m_dep.remembered = edtDepCode->text().trimmed();
}

void TfrmSetYpDx::edtPdPluCodeEnter()
{
    m_pdPlu.remembered = edtPdPluCode->text().trimmed();
}

void TfrmSetYpDx::EdtXsPluCodeEnter()
{
    m_xsPlu.remembered = EdtXsPluCode->text().trimmed();
}

void TfrmSetYpDx::edtDepCodeExit(QWidget *receiving)
{
    exitBox(m_dep, receiving);
}

void TfrmSetYpDx::edtPdPluCodeExit(QWidget *receiving)
{
    exitBox(m_pdPlu, receiving);
}

void TfrmSetYpDx::EdtXsPluCodeExit(QWidget *receiving)
{
    exitBox(m_xsPlu, receiving);
}

// Checks the code of a box that is being left. It does nothing once the dialog is closing or when
// the focus goes to btnCancel, so a wrong code never blocks cancelling. An empty box is allowed
// and just forgets the earlier entry; an unchanged code is accepted as it stands.
void TfrmSetYpDx::exitBox(CodeBox &box, QWidget *receiving, bool fromPicker)
{
    if (modalResult() != NoResult || (!fromPicker && receiving == btnCancel))
        return;
    const auto forget = [this, &box] {
        // Without this, typing the refused or removed code again would match the remembered one
        // and skip its check.
        box.remembered.clear();
        box.name->clear();
        if (&box == &m_dep)
            AcceptedDepCode.clear();
    };
    if (box.code->text().isEmpty()) {
        forget();
        return;
    }
    const QString code = box.code->text().trimmed();
    if (code == box.remembered)
        return;

    QString name;
    std::optional<QString> failure;
    if (&box == &m_dep)
        failure = CheckDepartment(code, ParentDepCode, &name);
    else if (&box == &m_pdPlu)
        failure = CheckStockCountItem(code, &name);
    else
        failure = CheckSalesItem(code, &name);
    // An item refused by its last rule shows its name while the message is up.
    box.name->setText(name);
    if (!failure) {
        // Of the three codes only the department is kept at this point; btnOkClick reads the item
        // codes from their boxes.
        if (&box == &m_dep)
            AcceptedDepCode = code;
        return;
    }
    // Covers the message box and setFocus below and falls back to its old value on every way out,
    // also by an exception.
    const QScopedValueRollback<bool> checking(m_checking, true);
    MsgWarn(*failure);
    box.code->clear();
    forget();
    box.code->setFocus();
}

void TfrmSetYpDx::btnDepCodeClick()
{
    const QString picked
        = PickOne(DepartmentPickerTable(ParentDepCode), QStringLiteral("DepCode|DepName"),
                  QStringLiteral("部门编码|部门名称"));
    if (!picked.isEmpty()) {
        edtDepCode->setText(SplitField(picked, u'+', u'L'));
        // Setting the text causes no focus change, so the check is started by hand. Focusing the
        // box afterwards remembers the new code, and leaving it untouched does not check it again.
        exitBox(m_dep, nullptr, true);
    }
    edtDepCode->setFocus();
}

// Fills code and name straight from the choice, without exitBox; tableText decides what is
// offered. Unlike the department picker, closing without a choice empties both boxes.
void TfrmSetYpDx::pickItem(CodeBox &box, const QString &tableText)
{
    const QString picked = PickOneMulti(tableText, kItemFields, kItemTitles, 2);
    if (picked.isEmpty()) {
        box.code->clear();
        box.name->clear();
        return;
    }
    box.code->setText(SplitField(picked, u'+', u'L'));
    box.name->setText(SplitField(picked, u'+', u'R'));
}

void TfrmSetYpDx::btnPdPluClick()
{
    pickItem(m_pdPlu, StockCountPickerTable(edtDepCode->text().trimmed()));
}

void TfrmSetYpDx::btnXsPluClick()
{
    pickItem(m_xsPlu, SalesPickerTable(edtDepCode->text().trimmed()));
}

void TfrmSetYpDx::btnOkClick()
{
    PdPluCode = edtPdPluCode->text().trimmed();
    XsPluCode = EdtXsPluCode->text().trimmed();
    // Tests AcceptedDepCode and not the text of the box, so only a department that passed its
    // check counts. The dialog closes as accepted even when a code is missing, so the caller has
    // to look at isComplete as well as modalResult.
    m_complete = !AcceptedDepCode.isEmpty() && !PdPluCode.isEmpty() && !XsPluCode.isEmpty();
    finish(Accepted);
}
