#include "ModuleState.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

namespace reportview {

namespace {
QPointer<QWidget> g_own;
QPointer<QWidget> g_current;
QString g_written;
QString g_folder; // of the last file written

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
    g_folder = QFileInfo(path).absolutePath();
}

QString saveFolder()
{
    if (!g_folder.isEmpty() && QFileInfo(g_folder).isDir())
        return g_folder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString takeWrittenFile()
{
    return std::exchange(g_written, QString());
}

QString messageTitle()
{
    return QStringLiteral("天枢商业信息管理系统");
}

} // namespace reportview
