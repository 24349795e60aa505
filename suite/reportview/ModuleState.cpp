/*
 * Holds which window parents the library's dialogs and the path of the last file written, in
 * process-wide variables. A caller's window wins while it lives; otherwise an own widget is
 * created on demand.
 */
#include "ModuleState.h"

#include "os/UserSettings.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace reportview {

namespace {
QPointer<QWidget> g_own;
QPointer<QWidget> g_current;
QString g_written;

QWidget *ownApplication()
{
    // Widgets need a QApplication; a program without one gets no application object.
    if (!g_own && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        g_own = new QWidget;
        g_own->setObjectName(QStringLiteral("reportviewApplication"));
    }
    return g_own;
}
} // namespace

QWidget *currentApplication()
{
    return g_current ? g_current.data() : ownApplication();
}

void setCurrentApplication(QWidget *application)
{
    // Null keeps the earlier window; clearing goes through restoreOwnApplication().
    if (application)
        g_current = application;
}

void restoreOwnApplication()
{
    g_current = nullptr;
}

void releaseOwnApplication()
{
    g_current = nullptr;
    delete g_own.data();
}

void noteWrittenFile(const QString &path)
{
    g_written = path;
}

QString saveFolder()
{
    return os::fileDialogFolder(os::loginUserCode());
}

void keepSaveFolder(const QString &path)
{
    os::keepFileDialogFolder(os::loginUserCode(), path);
}

QString takeWrittenFile()
{
    // Taking the path clears it, so a second call gives an empty string until another file is
    // noted.
    return std::exchange(g_written, QString());
}

QString messageTitle()
{
    return QStringLiteral("天枢商业信息管理系统");
}

} // namespace reportview
