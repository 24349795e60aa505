/*
 * Checks what the message functions hand to the box underneath and what they make of its answer. A
 * zytest::MessageBoxes object must exist before the call; it records the text, title, flags and
 * parent, and supplies the button code. The parent comes from the current application, which the
 * parameterised test swaps in and out around the call.
 */
#include "common/MsgBox.h"
#include "entry/Application.h"
#include "support/MessageBoxes.h"
#include "ui/MessageBox.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString Title = QString::fromUtf8("天枢商业信息管理系统");

struct KindCase
{
    // Becomes the end of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    void (*show)(const QString &);
    int flags;
};

class MessageKindTest : public testing::TestWithParam<KindCase>
{
};

TEST_P(MessageKindTest, ShowsTheTextUnderTheSystemTitleOverTheApplication)
{
    QWidget application;
    // The widget lives on this stack frame, so the former application goes back right after the
    // call, before an ASSERT can leave the function.
    QWidget *previous = CurrentApplication();
    SetCurrentApplication(&application);
    zytest::MessageBoxes boxes;
    // The percent sign and the quotes must arrive unchanged: the text is data, not a format.
    GetParam().show(QStringLiteral("已保存 100% 'ok'"));
    SetCurrentApplication(previous);
    ASSERT_EQ(boxes.calls().size(), 1);
    const ui::MessageBoxCall call = boxes.calls().first();
    EXPECT_EQ(call.text, QStringLiteral("已保存 100% 'ok'"));
    EXPECT_EQ(call.title, Title);
    EXPECT_EQ(call.flags, GetParam().flags);
    EXPECT_EQ(call.parent, &application);
}

// The lambda around MsgAsk drops its result to fit the void pointer. Its 36 equals ui::MbYesNo |
// ui::MbIconQuestion, the value the MsgAsk test expects.
INSTANTIATE_TEST_SUITE_P(Kinds, MessageKindTest,
                         testing::Values(KindCase {"info", &MsgInfo, 64},
                                         KindCase {"error", &MsgError, 16},
                                         KindCase {"warn", &MsgWarn, 48},
                                         KindCase {"ask", [](const QString &t) { MsgAsk(t); }, 36}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MsgAsk, TrueOnlyForYes)
{
    zytest::MessageBoxes boxes;
    // An answer serves one call, so each is set just before the call it is meant for.
    boxes.answer(ui::IdYes);
    EXPECT_TRUE(MsgAsk(QStringLiteral("删除吗？")));
    boxes.answer(ui::IdNo);
    EXPECT_FALSE(MsgAsk(QStringLiteral("删除吗？")));
    // Without an answer the recorder closes a Yes/No box with No.
    EXPECT_FALSE(MsgAsk(QStringLiteral("删除吗？")));
    ASSERT_EQ(boxes.calls().size(), 3);
    for (const auto &call : boxes.calls())
        EXPECT_EQ(call.flags, ui::MbYesNo | ui::MbIconQuestion);
}

TEST(ShowMsgBox, ReturnsTheButtonCode)
{
    zytest::MessageBoxes boxes;
    boxes.answer(ui::IdCancel);
    EXPECT_EQ(ShowMsgBox(QStringLiteral("x"), ui::MbOkCancel), ui::IdCancel);
    boxes.answer(ui::IdOk);
    EXPECT_EQ(ShowMsgBox(QStringLiteral("x"), ui::MbOkCancel), ui::IdOk);
    EXPECT_EQ(boxes.calls().at(0).flags, ui::MbOkCancel);
}

} // namespace
