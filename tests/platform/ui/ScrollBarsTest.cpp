// Scroll bars painted in bands: the style's own pixels, every fill on the painting thread.
#include "ui/DataGrid.h"
#include "ui/ScrollBars.h"
#include "ui/TreeView.h"

#include <QApplication>
#include <QImage>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyle>
#include <QTableView>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Shape
{
    const char *name;
    Qt::Orientation orientation;
    QSize size;
    int maximum;
    int page;
    int value;
    bool enabled;
};

void shape(QScrollBar &bar, const Shape &s)
{
    bar.setOrientation(s.orientation);
    bar.resize(s.size);
    bar.setRange(0, s.maximum);
    bar.setPageStep(s.page);
    bar.setValue(s.value);
    bar.setEnabled(s.enabled);
}

// The first pixel where two paints differ, or nothing.
std::string difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

TEST(ScrollBars, BandsPaintTheStylesOwnPixels)
{
    const Shape shapes[] = {
        {"tall, slider at the top", Qt::Vertical, {17, 711}, 99'970, 30, 0, true},
        {"tall, slider in the middle", Qt::Vertical, {17, 711}, 99'970, 30, 50'000, true},
        {"tall, slider at the end", Qt::Vertical, {17, 711}, 99'970, 30, 99'970, true},
        {"tall, long slider across bands", Qt::Vertical, {17, 500}, 40, 60, 13, true},
        {"tall, nothing to scroll, disabled", Qt::Vertical, {17, 600}, 0, 30, 0, false},
        {"wide", Qt::Horizontal, {900, 17}, 2000, 400, 700, true},
        {"shorter than a band", Qt::Vertical, {17, 60}, 100, 10, 40, true},
        {"an odd height", Qt::Vertical, {23, 387}, 1000, 77, 333, true},
    };
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        QScrollBar plain;
        QScrollBar banded;
        shape(plain, s);
        shape(banded, s);
        banded.setStyle(ui::bandedScrollBarStyle());
        ASSERT_NE(banded.style(), plain.style());
        const QImage whole = plain.grab().toImage();
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(difference(whole, banded.grab().toImage()), std::string());
    }
}

// Every thread of Qt's pool is held busy while a tall scroll bar paints: a fill handed to the
// pool would wait for them, so the paint ends only while they are held if no fill left this
// thread. (After ten seconds they are let go, and the case fails.)
TEST(ScrollBars, ATallScrollBarPaintsWithoutThePoolsThreads)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore hold;
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            started.release();
            hold.acquire();
        });
    }
    started.acquire(threads);

    std::mutex m;
    std::condition_variable painted;
    bool done = false;
    bool waitedForPool = false;
    std::thread keeper([&] {
        std::unique_lock lock(m);
        if (!painted.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
            waitedForPool = true;
        hold.release(threads);
    });

    QScrollBar bar(Qt::Vertical);
    shape(bar, {"tall", Qt::Vertical, {17, 900}, 99'970, 30, 40'000, true});
    bar.setStyle(ui::bandedScrollBarStyle());
    const QImage image = bar.grab().toImage();
    {
        std::lock_guard lock(m);
        done = true;
    }
    painted.notify_one();
    keeper.join();
    pool->waitForDone();
    EXPECT_FALSE(image.isNull());
    EXPECT_FALSE(waitedForPool);
}

TEST(ScrollBars, GridsAndTreesPaintTheirTallScrollBarsInBands)
{
    ui::DataGrid grid;
    ui::TreeView tree;
    QStyle *banded = ui::bandedScrollBarStyle();
    EXPECT_EQ(grid.view()->verticalScrollBar()->style(), banded);
    EXPECT_EQ(tree.verticalScrollBar()->style(), banded);
    // A wide bar paints whole (its pieces would not be the same pixels): the widget's own style.
    EXPECT_EQ(grid.view()->horizontalScrollBar()->style(), grid.view()->style());
    // Over the application's style: what it draws is the application's look.
    const auto *proxy = qobject_cast<QProxyStyle *>(banded);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name(), QApplication::style()->name());
}

} // namespace
