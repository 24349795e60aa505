/*
 * Asks for alias, user code and password and closes as accepted only after checkLogin() has
 * accepted them. The login button runs tryLogin(), which works on a copy of the login data and
 * stores it in m_data on success, so data() holds the checked login once the dialog was accepted.
 * A database error leaves the entries for another try, while a refusal clears the password and
 * holds the button back for a delay.
 */
#include "host/LoginDialog.h"

#include "db/AliasRegistry.h"
#include "ui/Guard.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace host {

LoginDialog::LoginDialog(const LoginData &initial, QWidget *parent)
    : QDialog(parent)
    , m_data(initial)
    , m_alias(new QComboBox(this))
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_status(new QLabel(this))
{
    setObjectName("dlgLogin");
    setWindowTitle("用户登录");
    m_alias->setObjectName("cboAlias");
    m_alias->setEditable(true);
    m_alias->addItems(knownAliases());
    // The box is editable, so a preset alias shows even when the registry does not list it;
    // without one the first listed alias is selected.
    if (!initial.alias.isEmpty())
        m_alias->setCurrentText(initial.alias);
    m_user->setObjectName("edtUserCode");
    m_user->setText(initial.userCode);
    // Counts characters and also cuts the code preset above: ABCDEFGH becomes ABCDEF.
    m_user->setMaxLength(6);
    m_password->setObjectName("edtPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_status->setObjectName("lblStatus");
    m_status->setWordWrap(true);
    // The first start: no alias anywhere yet. Say how to make one instead of an empty box.
    if (m_alias->count() == 0 && initial.alias.isEmpty())
        m_status->setText(db::AliasRegistry::firstStartHelp());

    auto *form = new QFormLayout;
    form->addRow("数据库别名：", m_alias);
    form->addRow("用户编码：", m_user);
    form->addRow("口令：", m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("btnOk");
    m_ok->setText("登录");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    buttons->button(QDialogButtonBox::Cancel)->setText("取消");
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { ui::guard(this, [this] { tryLogin(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (initial.userCode.isEmpty() ? m_user : m_password)->setFocus();
}

void LoginDialog::tryLogin()
{
    // checkLogin() may fill in the database password before it refuses, so a failed attempt must
    // not touch m_data.
    LoginData attempt = m_data;
    attempt.alias = m_alias->currentText().trimmed();
    attempt.userCode = m_user->text().trimmed();
    const LoginCheck check = checkLogin(attempt, m_password->text());
    if (check.result == LoginCheck::Accepted) {
        m_data = attempt;
        accept();
        return;
    }
    const QString title = "天枢商业信息管理系统";
    if (check.result == LoginCheck::DatabaseError) {
        ui::messageBox(this, check.message, title, ui::MbIconError);
        return;
    }
    ui::messageBox(this, RefusedText, title, ui::MbIconWarning);
    m_password->clear();
    m_password->setFocus();
    // Each refusal makes the next attempt wait a little longer.
    const int delay = refusalDelayMs(++m_refusals);
    // The wait is 500 ms after the first refusal, 1000 after the second and 4000 from the eighth
    // on; the count lasts as long as this dialog.
    m_ok->setEnabled(false);
    m_status->setText("请稍候……");
    // With this as context, the callback is dropped if the dialog is destroyed during the wait.
    QTimer::singleShot(delay, this, [this] {
        m_ok->setEnabled(true);
        m_status->clear();
    });
}

} // namespace host
