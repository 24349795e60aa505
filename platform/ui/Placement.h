#pragma once

#include "zyplatform_global.h"

#include <QRect>

class QScreen;
class QWidget;

namespace ui {

// The screen a window of the program belongs on: that of `near` when it is on screen, else that
// of the active window, else the primary screen.
ZYPLATFORM_EXPORT QScreen *screenFor(const QWidget *near = nullptr);

// Moves a top-level window (a box, a picker, a dialog), laid out at its size first when it has
// none yet, so that it stands centred in the available area of screenFor(near), and inside it.
// Called before the window is shown; Qt then leaves the place alone.
ZYPLATFORM_EXPORT void centreOnScreen(QWidget *window, const QWidget *near = nullptr);

// The available area of screenFor(near): what a maximised window covers, also where no
// window manager maximises it.
ZYPLATFORM_EXPORT QRect availableArea(const QWidget *near = nullptr);

} // namespace ui
