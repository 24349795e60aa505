/*
 * Loads the system library at run time, opens its screens through exported functions and unloads
 * it once no screen is left to run its code. loadSystem() must succeed before openScreen() can
 * find an entry point. A screen reports its closing through screenClosed(), which queues
 * checkQuit() to decide whether the program ends. shutdown() undoes all of this and also runs from
 * the destructor.
 */
#include "host/Host.h"

#include "boundary/Screens.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace host {

namespace {

const char *const SystemLibrary = "libzykc.so";
using ShowFn = QWidget *(*)(QWidget *, void (*)());
using SetOldApplicationFn = void (*)();

} // namespace

// The notification handed to the library is a plain function pointer with no context argument, so
// screenClosed() finds the host here.
Host *Host::s_instance = nullptr;

Host::Host()
{
    s_instance = this;
}

Host::~Host()
{
    shutdown();
    if (s_instance == this)
        s_instance = nullptr;
}

bool Host::loadSystem(QString *error)
{
    // Beside the program, in the installation's private folder (../lib/zy), or in ../lib as
    // the build lays it out.
    const QString programDir = QCoreApplication::applicationDirPath();
    // The loop tests dir, then moves on: first the program's folder, then ZY_LIB_FROM_BIN. If
    // neither holds the library, dir ends as ../lib untested, and load() supplies the error.
    QString dir = programDir;
    for (const QString &relative : {QStringLiteral(ZY_LIB_FROM_BIN), QStringLiteral("../lib")}) {
        if (QFileInfo::exists(QDir(dir).filePath(SystemLibrary)))
            break;
        dir = QDir::cleanPath(programDir + "/" + relative);
    }
    if (m_system.load(SystemLibrary, dir))
        return true;
    *error = m_system.errorString();
    return false;
}

QWidget *Host::openScreen(const QString &kind, QString *error)
{
    const suite::ScreenInfo *info = suite::screenNamed(kind);
    if (!info) {
        *error = QString("未知的界面“%1”：应为 %2").arg(kind, suite::screenCommandNames(" 或 "));
        return nullptr;
    }
    const char *symbol = info->entry;
    if (!m_system.isLoaded()) {
        *error = "库存模块未加载";
        return nullptr;
    }
    auto show = reinterpret_cast<ShowFn>(m_system.symbol(symbol));
    if (!show) {
        *error = QString("库存模块没有导出 %1").arg(symbol);
        return nullptr;
    }
    QWidget *screen = show(m_application, &Host::screenClosed);
    if (!screen) {
        *error = QString("库存模块未能打开界面（%1）").arg(symbol);
        return nullptr;
    }
    m_screens << screen;
    screen->showMaximized();
    return screen;
}

int Host::liveScreens()
{
    // A destroyed screen leaves a null QPointer behind; one that was closed but still exists
    // counts as live.
    m_screens.removeAll(nullptr);
    return int(m_screens.size());
}

void Host::checkQuit()
{
    if (liveScreens() == 0 && !(m_application && m_application->isVisible())) {
        Q_EMIT quitRequested();
        QCoreApplication::quit();
    }
}

void Host::screenClosed()
{
    // Called from the screen's destructor: look at the screens once it is gone.
    if (Host *host = s_instance)
        QMetaObject::invokeMethod(host, &Host::checkQuit, Qt::QueuedConnection);
}

void Host::shutdown()
{
    if (!m_system.isLoaded())
        return;
    for (const QPointer<QWidget> &screen : std::as_const(m_screens)) {
        if (screen)
            screen->close();
    }
    // A widget set to delete itself on close only posts its deletion, which has to run while the
    // library's code is still loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A screen that refused to close still must not outlive the code it runs.
    for (const QPointer<QWidget> &screen : std::as_const(m_screens))
        delete screen.data();
    m_screens.clear();
    // Resolved and called before unload(), after which the symbol's address is no longer valid.
    if (auto setOld = reinterpret_cast<SetOldApplicationFn>(m_system.symbol("SetOldApplication")))
        setOld();
    m_system.unload();
}

} // namespace host
