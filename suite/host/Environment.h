#pragma once

#include <QString>

class QCoreApplication;

namespace host {

// The program's name, version and desktop entry; the window icon once a QGuiApplication exists.
void identifyApplication();

// True when the command line asks only for --help or --version: those are answered before the
// QApplication is made, which needs a display.
bool asksForHelpOrVersion(int argc, char **argv);

// Loads Qt's own Chinese catalogue (qtbase_zh_CN.qm from the Qt translations folder), so that
// Qt's standard buttons, dialogs and tooltips read in the store's language. Call before any
// window is made. False (and why) when the catalogue is missing.
bool loadQtTranslations(QCoreApplication *app, QString *error);

// The working directory the host runs in: `dir` when given, else $XDG_STATE_HOME/zy
// (~/.local/state/zy), created with mode 0700. The system's error log zyError.Log is written
// there.
QString defaultWorkDir();
bool enterWorkDir(const QString &dir, QString *error);

} // namespace host
