/*
 * Turns exceptions into an error box, so that event handlers can throw while their caller just
 * gets a bool.
 */
#include "ui/Guard.h"

#include "db/Error.h"
#include "ui/MessageBox.h"

#include <QGuiApplication>

namespace ui {

void showErrorBox(QWidget *parent, const QString &message)
{
    messageBox(parent, message, QGuiApplication::applicationDisplayName(), MbOk | MbIconError);
}

QString errorMessage(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::Error *>(&error))
        return dbError->message();
    return QString::fromUtf8(error.what());
}

bool guard(QWidget *parent, const std::function<void()> &handler)
{
    // The text is kept outside the try block so the box opens after the catch has ended, and the
    // exception object is not held while the box waits for the user.
    QString message;
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        message = errorMessage(error);
    } catch (...) {
        message = QStringLiteral("未知错误");
    }
    // The box itself must not let anything escape either (a test handler may throw).
    try {
        showErrorBox(parent, message);
    } catch (...) { }
    return false;
}

} // namespace ui
