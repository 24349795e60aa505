#pragma once

#include "host/Login.h"

#include <QString>

namespace host {

enum ExitCode { Ok = 0, Usage = 1, LoginFailed = 2, LoadFailed = 3, ScreenFailed = 4 };

// What the command line fixed for every login of one zyhost run.
struct SessionOptions
{
    bool scripted = false; // failures go to stderr only, no message box
    QString screenKind; // "hwgl", "ypdx", or empty for the launcher
    QString screenshot; // absolute, or empty
    QString workDir; // absolute, or empty for the default
};

// Every failure goes to stderr; an interactive session also sees it in a message box.
int fail(bool scripted, const QString &text, int code);

// One login's run, in the application's event loop: its login block, the system, the launcher
// or the screen asked for; everything is closed, unloaded and removed again before it returns
// the exit code. Sets *loggedOut when the user chose 注销 (the caller asks for a login again).
int runSession(const SessionOptions &options, const LoginData &data, bool *loggedOut);

} // namespace host
