#pragma once

#include <QPointer>
#include <QWidget>

// The module's current application object: owner of every screen and parent of every message
// box. A hidden widget the module makes at attach is its own (OwnApplication); the show
// functions make the host's current, SetOldApplication and detach put the own one back.
QWidget *CurrentApplication();
void SetCurrentApplication(QWidget *application);
QWidget *OwnApplication();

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

// The screens register how they are made, so that the entry need not include them.
enum class ScreenKind { HwGl, YpDx };
using ScreenFactory = QWidget *(*)(QWidget *owner);
bool RegisterScreenFactory(ScreenKind kind, ScreenFactory factory);
ScreenFactory ScreenFactoryFor(ScreenKind kind);
