/*
 * Pushes the wait cursor onto Qt's override stack and pops it at most once, guarded by m_set.
 */
#include "ui/WaitCursor.h"

#include <QApplication>

namespace ui {

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_set = true;
}

WaitCursor::~WaitCursor()
{
    restore();
}

void WaitCursor::restore()
{
    if (!m_set)
        return;
    m_set = false;
    QApplication::restoreOverrideCursor();
}

} // namespace ui
