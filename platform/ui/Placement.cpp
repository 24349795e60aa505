/*
 * Picks the screen a window belongs on and centres the window there before it is shown.
 * centreOnScreen() gets its area from availableArea(), which asks screenFor() and yields an empty
 * rectangle when there is no screen; the window is then left where it is.
 */
#include "ui/Placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace ui {

QScreen *screenFor(const QWidget *near)
{
    // Tests the enclosing window, since a hidden one may not have reached its final screen yet.
    if (near && near->window()->isVisible())
        return near->window()->screen();
    if (const QWidget *active = QApplication::activeWindow())
        return active->screen();
    // The topmost visible window of the program (the screen that opened the dialog).
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if ((*it)->isVisible() && (*it)->isWindow() && !(*it)->isMinimized())
            return (*it)->screen();
    return QGuiApplication::primaryScreen();
}

QRect availableArea(const QWidget *near)
{
    const QScreen *screen = screenFor(near);
    return screen ? screen->availableGeometry() : QRect();
}

void centreOnScreen(QWidget *window, const QWidget *near)
{
    if (!window)
        return;
    const QRect area = availableArea(near ? near : window->parentWidget());
    if (area.isEmpty())
        return;
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    // WA_Resized marks a size set explicitly, which is kept; otherwise the activated layout
    // decides.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    QSize size = window->size().boundedTo(area.size());
    if (size != window->size())
        window->resize(size);
    QRect placed(QPoint(0, 0), size);
    // In a 1920x1040 area at the origin, a 400x200 window lands at (760, 420).
    placed.moveCenter(area.center());
    window->move(placed.topLeft());
}

} // namespace ui
