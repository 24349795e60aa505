#pragma once

#include "boundary/Screens.h"

#include <QPointer>
#include <QWidget>

// The module's current application object: owner of every screen and parent of every message
// box. A hidden widget the module makes at attach is its own (OwnApplication); the show
// functions make the host's current, SetOldApplication and detach put the own one back.
QWidget *CurrentApplication();
void SetCurrentApplication(QWidget *application);
QWidget *OwnApplication();
void SetOwnApplication(QWidget *application); // the attach and detach steps only

using CloseProc = void (*)();

// Library-wide state shared by all screens of a kind.
struct LibraryState
{
    CloseProc HwGlCloseProc = nullptr;
    CloseProc YpDxCloseProc = nullptr;
    QPointer<QWidget> LastHwGlScreen;
    QPointer<QWidget> LastYpDxScreen;
};
LibraryState &Library();

// The screens register how they are made, so that the entry need not include them. The kinds
// are the rows of the suite's screen table (boundary/Screens.h).
using suite::ScreenKind;
using ScreenFactory = QWidget *(*)(QWidget *owner);
bool RegisterScreenFactory(ScreenKind kind, ScreenFactory factory);
ScreenFactory ScreenFactoryFor(ScreenKind kind);

// Module initialisation and finalisation of the parts above the entry (the module table of the
// error log): the attach runs every init after mapping the login block, in the order they were
// registered; the detach runs the finis in reverse before unmapping it. An init that throws
// fails the load (the finis of the inits that ran are called). Register from a static
// initialiser; returns true.
using ModuleHook = void (*)();
bool RegisterModuleHooks(ModuleHook init, ModuleHook fini);
void RunModuleInits(); // used by ModuleEntry
void RunModuleFinis(); // used by ModuleEntry
