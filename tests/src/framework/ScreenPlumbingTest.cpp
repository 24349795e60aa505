// The plumbing every screen shares through the base screen: guarded connections, the screen's
// own actions, the modal loop and its result.
#include "framework/BaseScreen.h"

#include "support/MessageBoxes.h"

#include "db/Error.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Exercises what a screen inherits from TfrmBase: handlers whose errors end in a message box,
// actions registered by the screen, and the modal loop with its result. The small screen declared
// here has a button and an action that lead to the same counting handler, and it can be told to
// fail there or while closing. Modal tests queue the closing step before they enter execModal(),
// because that call does not return until the screen closes. They then flush deferred deletions to
// see that the screen is freed.
class TfrmPlumbing : public TfrmBase
{
public:
    explicit TfrmPlumbing(QWidget *owner)
        : TfrmBase(owner, QStringLiteral("frmPlumbing"))
    {
        btnRun = new QPushButton(QStringLiteral("运行"), this);
        connectGuarded(btnRun, &QPushButton::clicked, &TfrmPlumbing::btnRunClick);
        ActOwn = screenAction(QStringLiteral("ActOwn"), QStringLiteral("自己的"),
                              QStringLiteral("Alt+O"), &TfrmPlumbing::ActOwnExecute, 3);
    }
    void FormClose(CloseAction &action) override
    {
        TfrmBase::FormClose(action);
        // Recorded after the base class has run but before the possible throw, so the event is
        // there even when closing fails.
        events << QStringLiteral("FormClose:%1").arg(modalResult());
        if (failOnClose)
            throw db::Error(QStringLiteral("关闭失败"));
    }
    void btnRunClick()
    {
        // Counted before the throw, so a failed run still shows up in runs.
        ++runs;
        if (!failure.isEmpty())
            throw db::Error(failure);
    }
    void ActOwnExecute() { btnRunClick(); }
    void answer(ModalResult result) { finish(result); }

    QPushButton *btnRun = nullptr;
    QAction *ActOwn = nullptr;
    int runs = 0;
    // Doubles as the switch and the message: while it is empty the handler succeeds.
    QString failure;
    bool failOnClose = false;
    QStringList events;
};

// Runs work once the nested loop of execModal() is running.
void whenShown(const std::function<void()> &work)
{
    QTimer::singleShot(0, work);
}

void flushDeletes()
{
    // Deferred deletions normally wait for control to return to an event loop. The tests run none
    // after execModal(), so the events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ScreenPlumbing, AGuardedHandlerRunsAndItsErrorGoesToTheErrorBox)
{
    zytest::MessageBoxes boxes;
    TfrmPlumbing screen(nullptr);
    screen.btnRun->click();
    EXPECT_EQ(screen.runs, 1);
    EXPECT_TRUE(boxes.texts().isEmpty());

    screen.failure = QStringLiteral("处理失败");
    screen.btnRun->click(); // the error stops in the guard: click() returns normally
    // The screen has not been shown yet, so the action is still enabled and its trigger reaches
    // the handler.
    screen.ActOwn->trigger();
    // One good click, one failing click and one failing trigger make three runs, but only two
    // messages.
    EXPECT_EQ(screen.runs, 3);
    EXPECT_EQ(boxes.texts(), (QStringList {QStringLiteral("处理失败"), QStringLiteral("处理失败")}));
}

TEST(ScreenPlumbing, AGuardedConnectionEndsWithTheScreen)
{
    QPushButton outside;
    int runs = 0;
    {
        TfrmPlumbing screen(nullptr);
        // The button does not belong to the screen and outlives it, so the connection has to end
        // with the screen rather than with the sender.
        screen.connectGuarded(&outside, &QPushButton::clicked, &TfrmPlumbing::btnRunClick);
        outside.click();
        // Copied out because the screen is destroyed at the closing brace.
        runs = screen.runs;
    }
    outside.click(); // reaches no screen
    EXPECT_EQ(runs, 1);
}

TEST(ScreenPlumbing, AScreenActionRunsItsHandlerOnceTheScreenEnablesIt)
{
    zytest::MessageBoxes boxes;
    TfrmPlumbing screen(nullptr);
    ASSERT_EQ(screen.findChild<QAction *>(QStringLiteral("ActOwn")), screen.ActOwn);
    EXPECT_TRUE(screen.screenActions().contains(screen.ActOwn));
    screen.show();
    // Untagged: off once shown, so that a trigger (its short-cut, a menu) runs nothing.
    EXPECT_FALSE(screen.ActOwn->isEnabled());
    // Triggering a disabled QAction emits nothing, so the count stays at 0 until the action is
    // enabled.
    screen.ActOwn->trigger();
    EXPECT_EQ(screen.runs, 0);
    screen.ActOwn->setEnabled(true);
    screen.ActOwn->trigger();
    EXPECT_EQ(screen.runs, 1);
    // Its handler runs through the guard: a failure is shown, not thrown.
    screen.failure = QStringLiteral("处理失败");
    screen.ActOwn->trigger();
    EXPECT_EQ(screen.runs, 2);
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("处理失败")});
}

// Four ways of closing lead to the same sequence. The close box and actClose name no result of
// their own, and the caller then gets Rejected.
TEST(ScreenPlumbing, ExecModalAnswersTheResultTheScreenClosedWith)
{
    struct Row
    {
        const char *way;
        std::function<void(TfrmPlumbing *)> close;
        TfrmBase::ModalResult expected;
    };
    const Row rows[] = {
        {"ok", [](TfrmPlumbing *s) { s->answer(TfrmBase::Accepted); }, TfrmBase::Accepted},
        {"cancel", [](TfrmPlumbing *s) { s->answer(TfrmBase::Rejected); }, TfrmBase::Rejected},
        {"close box", [](TfrmPlumbing *s) { s->close(); }, TfrmBase::Rejected},
        {"actClose", [](TfrmPlumbing *s) { s->actClose->trigger(); }, TfrmBase::Rejected},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.way);
        // The screen frees itself after closing, and QPointer turns null at that moment, so the
        // last check can see it.
        QPointer<TfrmPlumbing> screen(new TfrmPlumbing(nullptr));
        QStringList events;
        // The events are copied while the screen still exists, since they are its own member and
        // go with it.
        QObject::connect(screen.data(), &TfrmBase::finished, [&events, &screen](int result) {
            events = screen->events;
            events << QStringLiteral("finished:%1").arg(result);
        });
        bool modal = false;
        whenShown([&] {
            // Has to be read inside the nested loop, before row.close ends the modal state.
            modal = screen->isModal() && screen->isVisible();
            row.close(screen);
        });
        EXPECT_EQ(screen->execModal(), row.expected);
        EXPECT_TRUE(modal);
        // FormClose sees the result already; finished comes once, after it.
        const QString result = QString::number(row.expected);
        EXPECT_EQ(events, (QStringList {"FormClose:" + result, "finished:" + result}));
        flushDeletes();
        EXPECT_TRUE(screen.isNull()); // freed once closed
    }
}

// An error thrown while closing is shown in a box and changes nothing else: the loop ends, the
// result stays Accepted and the screen is still freed.
TEST(ScreenPlumbing, AFailingFormCloseStillEndsTheModalLoop)
{
    zytest::MessageBoxes boxes;
    QPointer<TfrmPlumbing> screen(new TfrmPlumbing(nullptr));
    screen->failOnClose = true;
    whenShown([&screen] { screen->answer(TfrmBase::Accepted); });
    EXPECT_EQ(screen->execModal(), TfrmBase::Accepted);
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("关闭失败")});
    flushDeletes();
    EXPECT_TRUE(screen.isNull());
}
