/*
 * Takes one login through a whole run: it creates and fills the login block, enters the work
 * directory, loads the system, shows the launcher or a single screen, then stays in the event loop
 * until something calls QCoreApplication::exit. A step that fails before the loop ends the run
 * early with its own exit code. Launcher requests reach the host by signals, and logging out is
 * told from quitting by the flag it sets.
 */
#include "host/Session.h"

#include "host/Environment.h"
#include "host/Host.h"
#include "host/HostBlock.h"
#include "host/Launcher.h"

#include "ui/MessageBox.h"
#include "ui/Placement.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace host {

// Hands the code back unchanged, so a caller can report and leave in one statement.
int fail(bool scripted, const QString &text, int code)
{
    std::fprintf(stderr, "zyhost: %s\n", text.toLocal8Bit().constData());
    if (!scripted)
        ui::messageBox(nullptr, text, QStringLiteral("天枢商业信息管理系统"), ui::MbIconError);
    return code;
}

int runSession(const SessionOptions &s, const LoginData &data, bool *loggedOut)
{
    const bool scripted = s.scripted;
    QString error;
    // Removed on every way out of the session, and on SIGTERM, SIGINT and SIGHUP.
    HostBlock block;
    if (!block.create(&error))
        return fail(scripted, "无法建立登录块：" + error, LoginFailed);
    block.watchSignals();
    // 128 plus the signal number, as shells report it: SIGTERM (15) ends the run with 143.
    QObject::connect(&block, &HostBlock::signalled, qApp,
                     [](int signal) { QCoreApplication::exit(128 + signal); });
    if (!writeLoginBlock(block.block(), data, &error))
        return fail(scripted, error, LoginFailed);
    if (!enterWorkDir(s.workDir, &error))
        return fail(scripted, error, Usage);

    // Declared before the host and so destroyed after it, because the host is given a pointer to
    // the launcher.
    Launcher launcher(data);
    Host host;
    host.setApplicationObject(&launcher);
    if (!host.loadSystem(&error))
        return fail(scripted, "无法加载库存模块：" + error, LoadFailed);
    // The system has connected: the database password is needed no longer.
    block.wipePassword();

    QObject::connect(&launcher, &Launcher::closed, &host, &Host::checkQuit);
    // 注销: the screens close (as at the end), then the login dialog asks again.
    QObject::connect(&launcher, &Launcher::logoutRequested, qApp, [loggedOut] {
        *loggedOut = true;
        QCoreApplication::exit(Ok);
    });
    // A screen that cannot open is reported and the session goes on: the code from fail is dropped
    // here.
    QObject::connect(&launcher, &Launcher::screenRequested, &host, [&](const QString &kind) {
        QString why;
        if (!host.openScreen(kind, &why))
            fail(false, why, ScreenFailed);
    });

    if (s.screenKind.isEmpty()) {
        ui::centreOnScreen(&launcher);
        launcher.show();
    } else {
        QWidget *screen = host.openScreen(s.screenKind, &error);
        if (!screen)
            return fail(scripted, error, ScreenFailed);
        if (!s.screenshot.isEmpty()) {
            const QString file = s.screenshot;
            // Let layouts and the first loads settle before the picture is taken.
            QTimer::singleShot(300, qApp, [screen = QPointer<QWidget>(screen), file] {
                // Counts as failed until the picture is saved; the QPointer is null if the screen
                // was destroyed during the 300 ms.
                int code = ScreenFailed;
                if (!screen) {
                    fail(true, "界面在截图前已关闭", code);
                } else if (!screen->grab().save(file, "PNG")) {
                    fail(true, QString("无法写入截图“%1”").arg(file), code);
                } else {
                    code = Ok;
                }
                if (screen)
                    screen->close();
                QCoreApplication::exit(code);
            });
        }
    }

    const int code = QCoreApplication::exec();
    host.shutdown();
    return code;
}

} // namespace host
