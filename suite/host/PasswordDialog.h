#pragma once

#include "host/Login.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace host {

// 修改口令: the old password once, the new one twice. Accepts once the database has stored
// the new one; a wrong old password or a database that may not store it is said in a box.
class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(const LoginData &login, QWidget *parent = nullptr);

private:
    void tryChange();

    LoginData m_login;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_repeat;
    QPushButton *m_ok;
};

} // namespace host
