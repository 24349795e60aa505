#pragma once

#include <QString>

class QWidget;

// What the grid-tools library keeps while it is loaded: its own application object and the one
// the caller handed over (the parent of every dialog), and who is logged in.
namespace gridtool {

// The library's own application object: a hidden widget made on first use.
QWidget *ownApplication();
// The parent of dialogs and message boxes: the caller's application, else the library's own.
QWidget *currentApplication();
// An entry point that receives an application object makes it current; null keeps the current.
void setCurrentApplication(QWidget *application);
// SetOldApplication: the library's own application object becomes current again.
void restoreOwnApplication();
// Detach: the own application object goes away.
void releaseOwnApplication();

// From the login block "misVirual": the user code (keys the stored settings; "default" when no
// block is there) and the database alias the plug-in connected with.
QString loginUserCode();
QString loginDbAlias();

// The text an entry point returns; valid until the next call or until the library is unloaded.
const char *keepResult(const QString &text);

// The fixed title of every message box of the suite.
QString messageTitle();

} // namespace gridtool
