#pragma once

#include "zykc_global.h"

class QWidget;

// The library's exports, by name with C linkage. The show functions make the host's application
// object current, keep its close procedure and return the new screen, created hidden: the host
// shows it (maximised).
extern "C" {
ZYKC_EXPORT QWidget *ShowHwGl(QWidget *application, void (*closeProc)());
ZYKC_EXPORT QWidget *ShowYpDx(QWidget *application, void (*closeProc)());
ZYKC_EXPORT void SetOldApplication();
// The module entry that os::Library calls with the reason code; nonzero on success.
ZYKC_EXPORT int ModuleEntry(int reason);
ZYKC_EXPORT const char *ModuleEntryError();
}
