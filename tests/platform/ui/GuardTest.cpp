// The guard keeps every exception inside the handler and shows it in the standard error box.
#include "ui/Guard.h"
#include "db/Error.h"
#include "support/MessageBoxes.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The name becomes part of the generated test name, so it must be unique and use only letters,
// digits or underscores. The message is the exact text the box has to show.
struct GuardCase
{
    const char *name;
    std::function<void()> handler;
    QString message;
};

class GuardShows : public testing::TestWithParam<GuardCase>
{
};

TEST_P(GuardShows, TheErrorsMessageAsAnErrorBox)
{
    // The box takes its title from the application's display name, so the name is set before the
    // guard runs.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("天枢商业信息管理系统"));
    zytest::MessageBoxes boxes;
    QWidget owner;
    // False tells the caller that the handler did not finish. The owner passed here must come back
    // as the parent of the box.
    EXPECT_FALSE(ui::guard(&owner, GetParam().handler));
    ASSERT_EQ(boxes.calls().size(), 1);
    const ui::MessageBoxCall call = boxes.calls().at(0);
    EXPECT_EQ(call.text, GetParam().message);
    EXPECT_EQ(call.flags, ui::MbOk | ui::MbIconError);
    EXPECT_EQ(call.title, QStringLiteral("天枢商业信息管理系统"));
    EXPECT_EQ(call.parent, &owner);
}

// The last case throws an int, which carries no message, so the guard falls back on a fixed text.
// The others must show their own text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Errors, GuardShows,
    testing::Values(GuardCase {"DbError",
                               [] { throw db::Error(QStringLiteral("no such table: tBmHw")); },
                               QStringLiteral("no such table: tBmHw")},
                    GuardCase {"DbErrorSubclass",
                               [] { throw db::FilterError(QStringLiteral("过滤条件错误")); },
                               QStringLiteral("过滤条件错误")},
                    GuardCase {"StdException", [] { throw std::runtime_error("请输入销售码！"); },
                               QStringLiteral("请输入销售码！")},
                    GuardCase {"Unknown", [] { throw 42; }, QStringLiteral("未知错误")}),
    [](const testing::TestParamInfo<GuardCase> &info) { return std::string(info.param.name); });

TEST(Guard, QuietHandlerShowsNothing)
{
    zytest::MessageBoxes boxes;
    bool ran = false;
    // True means the handler ran to its end. A null owner is accepted.
    EXPECT_TRUE(ui::guard(nullptr, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST(Guard, ABoxThatThrowsDoesNotEscapeEither)
{
    // This handler replaces the one for the whole process, so the previous one is kept and put
    // back; otherwise later boxes would throw too.
    auto previous = ui::setMessageBoxHandler(
        [](const ui::MessageBoxCall &) -> int { throw std::runtime_error("box failed"); });
    // Two exceptions occur here, the handler's and then the box's own. Neither may leave guard(),
    // and the result is still false.
    EXPECT_FALSE(ui::guard(nullptr, [] { throw std::runtime_error("x"); }));
    ui::setMessageBoxHandler(previous);
}

TEST(Guard, ErrorMessagePrefersTheDbMessage)
{
    const db::Error dbError(QStringLiteral("连接失败"));
    EXPECT_EQ(ui::errorMessage(dbError), QStringLiteral("连接失败"));
    // The text of a standard exception is read as UTF-8: these three bytes become one character.
    EXPECT_EQ(ui::errorMessage(std::runtime_error("\xe4\xb8\xad")), QStringLiteral("中"));
}

TEST(Guard, ShowErrorBoxUsesTheErrorFlags)
{
    zytest::MessageBoxes boxes;
    ui::showErrorBox(nullptr, QStringLiteral("出错"));
    ASSERT_EQ(boxes.calls().size(), 1);
    // The flags are compared with the plain number, so a changed value of the named constants
    // would be noticed here.
    EXPECT_EQ(boxes.calls().at(0).flags, 16);
    EXPECT_EQ(boxes.calls().at(0).text, QStringLiteral("出错"));
}

} // namespace
