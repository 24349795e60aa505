#pragma once

#include "host/Login.h"

#include <QWidget>

class QPushButton;

namespace host {

// The host's main window: the application object it hands to the system, and, when no screen
// was asked for on the command line, the launcher of the two screens, with the user's own
// commands: 修改口令, 注销 (back to the login dialog) and 关于 (version, database, user).
class Launcher : public QWidget
{
    Q_OBJECT
public:
    explicit Launcher(const LoginData &login, QWidget *parent = nullptr);

    QPushButton *hwGlButton() const { return m_hwGl; }
    QPushButton *ypDxButton() const { return m_ypDx; }
    QPushButton *passwordButton() const { return m_password; }
    QPushButton *logoutButton() const { return m_logout; }
    QPushButton *aboutButton() const { return m_about; }

    // The text 关于 shows: program and version, database alias (and what it names), user.
    QString aboutText() const;

Q_SIGNALS:
    // A screen's command-line name (boundary/Screens.h): "hwgl" or "ypdx".
    void screenRequested(const QString &screen);
    void logoutRequested();
    void closed(); // after the window was closed (queued)

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void changePassword();

    LoginData m_login;
    QPushButton *m_hwGl = nullptr;
    QPushButton *m_ypDx = nullptr;
    QPushButton *m_password;
    QPushButton *m_logout;
    QPushButton *m_about;
};

} // namespace host
