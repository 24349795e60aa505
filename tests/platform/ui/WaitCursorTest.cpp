// The wait cursor as a scope object: it takes away exactly the cursor it set, once.
#include "ui/WaitCursor.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

Qt::CursorShape shownCursor()
{
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                          : Qt::ArrowCursor;
}

TEST(WaitCursor, LastsForItsScopeAndTakesAwayOnlyItsOwn)
{
    QApplication::setOverrideCursor(Qt::BusyCursor); // another caller's
    {
        ui::WaitCursor waiting;
        EXPECT_EQ(shownCursor(), Qt::WaitCursor);
        waiting.restore();
        EXPECT_EQ(shownCursor(), Qt::BusyCursor);
        waiting.restore(); // once only
        EXPECT_EQ(shownCursor(), Qt::BusyCursor);
    } // nor again at the end of the scope
    EXPECT_EQ(shownCursor(), Qt::BusyCursor);
    try {
        ui::WaitCursor waiting;
        throw std::runtime_error("on the way");
    } catch (const std::runtime_error &) {
        EXPECT_EQ(shownCursor(), Qt::BusyCursor) << "an error leaving the scope takes it away";
    }
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
