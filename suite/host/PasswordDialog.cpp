/*
 * Lets the logged-in user change the login password. tryChange() first compares the entries
 * locally, then hands them to changeOwnPassword(), which opens its own connection and has the old
 * password checked. The result decides what happens to the dialog: it closes on success or when
 * the change cannot be made here, and stays open when the user can correct an entry.
 */
#include "host/PasswordDialog.h"

#include "ui/Guard.h"
#include "ui/MessageBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

namespace {

const QString Title = QStringLiteral("天枢商业信息管理系统");

} // namespace

PasswordDialog::PasswordDialog(const LoginData &login, QWidget *parent)
    : QDialog(parent)
    , m_login(login)
    , m_old(new QLineEdit(this))
    , m_new(new QLineEdit(this))
    , m_repeat(new QLineEdit(this))
{
    setObjectName("dlgPassword");
    setWindowTitle("修改口令");
    m_old->setObjectName("edtOldPassword");
    m_new->setObjectName("edtNewPassword");
    m_repeat->setObjectName("edtRepeatPassword");
    for (QLineEdit *e : {m_old, m_new, m_repeat})
        e->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout;
    form->addRow("用户：", new QLabel(login.userCode + " " + login.userName, this));
    form->addRow("原口令：", m_old);
    form->addRow("新口令：", m_new);
    form->addRow("再输入一遍新口令：", m_repeat);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("btnOk");
    m_ok->setText("确定");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    buttons->button(QDialogButtonBox::Cancel)->setText("取消");
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Ok is not wired to accept(): only a completed change in tryChange() accepts the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { ui::guard(this, [this] { tryChange(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_old->setFocus();
}

void PasswordDialog::tryChange()
{
    // Two empty entries pass this test and are caught by the next one; abc against an empty repeat
    // is reported as different.
    if (m_new->text() != m_repeat->text()) {
        ui::messageBox(this, "两次输入的新口令不同", Title, ui::MbIconWarning);
        m_repeat->clear();
        m_repeat->setFocus();
        return;
    }
    if (m_new->text().isEmpty()) {
        ui::messageBox(this, "新口令不能是空的", Title, ui::MbIconWarning);
        m_new->setFocus();
        return;
    }
    // Only the alias and user code of m_login matter here, because changeOwnPassword() looks the
    // alias up again and does not use the stored database password.
    const zydb::OwnPasswordChange change = changeOwnPassword(m_login, m_old->text(), m_new->text());
    switch (change.result) {
    case zydb::OwnPasswordChange::Changed:
        ui::messageBox(this, change.message, Title, ui::MbIconInformation);
        accept();
        return;
    // The new entries stay, so only the old password has to be typed again.
    case zydb::OwnPasswordChange::WrongPassword:
        ui::messageBox(this, change.message, Title, ui::MbIconWarning);
        m_old->clear();
        m_old->setFocus();
        return;
    case zydb::OwnPasswordChange::Refused:
        ui::messageBox(this, change.message, Title, ui::MbIconWarning);
        return;
    // changeOwnPassword() also returns this for a database error, with the cause in the message;
    // the dialog then closes as cancelled.
    case zydb::OwnPasswordChange::NotHere:
        ui::messageBox(this, change.message, Title, ui::MbIconInformation);
        reject();
        return;
    }
}

} // namespace host
