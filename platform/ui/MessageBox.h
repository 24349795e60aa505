#pragma once

#include "zyplatform_global.h"

#include <QString>

#include <functional>

class QWidget;

namespace ui {

// The suite's message-box flag values and button codes (those of the Windows message box):
// MB_OK 0, MB_YESNO 4, MB_ICONHAND 16, MB_ICONQUESTION 32, MB_ICONEXCLAMATION 48,
// MB_ICONASTERISK 64; IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7.
enum MessageBoxFlag {
    MbOk = 0,
    MbOkCancel = 1,
    MbYesNo = 4,
    MbIconError = 16,
    MbIconQuestion = 32,
    MbIconWarning = 48,
    MbIconInformation = 64,
};
enum MessageBoxButton { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

struct MessageBoxCall
{
    QWidget *parent = nullptr;
    QString text;
    QString title;
    int flags = 0;
};

// Shows a modal QMessageBox with the flags' buttons and icon; returns the button code.
ZYPLATFORM_EXPORT int messageBox(QWidget *parent, const QString &text, const QString &title,
                                 int flags);

// Tests replace the box: the handler answers (returns a button code) and records every call.
// An empty handler restores the real box. Returns the previous handler.
using MessageBoxHandler = std::function<int(const MessageBoxCall &)>;
ZYPLATFORM_EXPORT MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

} // namespace ui
