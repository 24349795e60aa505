#pragma once

#include "zyplatform_global.h"

#include <QString>

#include <functional>

class QWidget;

namespace ui {

// The application's standard error box: the error's message with the error icon, through
// messageBox() so tests see it.
ZYPLATFORM_EXPORT void showErrorBox(QWidget *parent, const QString &message);

// Runs an event handler so that no exception crosses the Qt event loop: any error escaping it
// is shown in the standard error box. Returns false when the handler threw.
ZYPLATFORM_EXPORT bool guard(QWidget *parent, const std::function<void()> &handler);

// The message of an exception: db::Error's message(), otherwise what() decoded as UTF-8.
ZYPLATFORM_EXPORT QString errorMessage(const std::exception &error);

} // namespace ui
