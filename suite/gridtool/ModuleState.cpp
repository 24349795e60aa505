/*
 * Answers which widget is the parent of dialogs and who is logged in, from three file-level
 * variables the functions share. Both widgets are held by QPointer, so one deleted elsewhere reads
 * as null and currentApplication falls back to the library's own object. Login fields are read
 * afresh from the shared block on each call.
 */
#include "ModuleState.h"

#include "os/LoginBlock.h"
#include "os/SharedBlock.h"

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QWidget>

namespace gridtool {

namespace {

QPointer<QWidget> g_own;
QPointer<QWidget> g_current;
QByteArray g_result;

QString readLoginField(os::loginblock::Field field)
{
    os::SharedBlock block;
    // When the block cannot be opened the result is an empty text, which loginUserCode replaces
    // and loginDbAlias passes on.
    if (!block.open(QString::fromLatin1(os::loginblock::Name), os::loginblock::Size,
                    os::SharedBlock::Mode::OpenExisting))
        return {};
    return os::loginblock::readText(block.data(), field);
}

} // namespace

QWidget *ownApplication()
{
    // Widgets need a QApplication; a program without one gets no application object.
    if (!g_own && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        g_own = new QWidget;
        g_own->setObjectName(QStringLiteral("gridtoolApplication"));
    }
    return g_own;
}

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
    g_current = nullptr; // the own object, made when first needed
}

void releaseOwnApplication()
{
    g_current = nullptr;
    // Deleting clears g_own, so a later ownApplication call makes a new widget.
    delete g_own.data();
}

QString loginUserCode()
{
    const QString code = readLoginField(os::loginblock::UserCode);
    return code.isEmpty() ? QStringLiteral("default") : code;
}

QString loginDbAlias()
{
    return readLoginField(os::loginblock::DbAlias);
}

const char *keepResult(const QString &text)
{
    // The bytes live in a file-level buffer, so the returned pointer outlives this call.
    g_result = text.toUtf8();
    return g_result.constData();
}

QString messageTitle()
{
    return QStringLiteral("天枢商业信息管理系统");
}

} // namespace gridtool
