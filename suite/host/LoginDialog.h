#pragma once

#include "host/Login.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace host {

// The login dialog: alias, user code and password. Accepts only once the user table has
// accepted the login; a refusal shows one message that names neither field and makes the next
// attempt wait a little longer.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(const LoginData &initial, QWidget *parent = nullptr);

    LoginData data() const { return m_data; }

private:
    void tryLogin();

    LoginData m_data;
    QComboBox *m_alias;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_status;
    QPushButton *m_ok;
    int m_refusals = 0;
};

} // namespace host
