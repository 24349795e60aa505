// The message box on real QMessageBox windows, driven off-screen: a timer finds the modal box,
// records what it shows and answers it.
#include "ui/MessageBox.h"
#include "support/MessageBoxes.h"
#include "ui/Placement.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Flag cases put up real modal boxes through runBox, whose timer callback copies what the box
// shows into one of these records and then answers it; the test compares the record once the
// blocking call has returned with its code. Copying has to happen inside the callback, while the
// box is still the active modal widget. The handler tests work the other way, swapping the
// function behind ui::messageBox so that no window opens. The placement test uses its own timer,
// as it needs the box's geometry and not its contents.
struct Seen
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString title;
    QString text;
    bool survivedEscape = false;
};

// EscapeCloseThenNo exists for boxes with Yes and No alone. QMessageBox on its own takes a single
// No button as its escape button, so a returned IdNo would not tell an Escape that closed the box
// from the later click. That act therefore also records whether the box survived.
enum class Act { Enter, Escape, ClickYes, ClickNo, ClickCancel, EscapeCloseThenNo };

// Shows a real box and acts on it once it is up; returns the button code.
int runBox(int flags, Act act, Seen &seen)
{
    // Repeats every 5 ms, because the box does not exist yet when the timer starts; ticks that
    // find no visible modal box simply return and wait for the next.
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before anything else: the processEvents call below could otherwise deliver
        // another tick, and the re-entered callback would append the buttons a second time.
        timer.stop();
        seen.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << box->standardButton(b);
        // Sorted so that the comparison does not depend on the order in which the box lists its
        // buttons.
        std::sort(seen.buttons.begin(), seen.buttons.end());
        // With no default button set the pointer is null, which is recorded as NoButton.
        seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                  : QMessageBox::NoButton;
        seen.title = box->windowTitle();
        seen.text = box->text();
        switch (act) {
        case Act::Enter:
            // The key goes to the box, not to a button, so the dialog itself has to choose its
            // default button. That makes the returned code a second check of the default.
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Act::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Act::ClickYes:
            box->button(QMessageBox::Yes)->click();
            break;
        case Act::ClickNo:
            box->button(QMessageBox::No)->click();
            break;
        case Act::ClickCancel:
            box->button(QMessageBox::Cancel)->click();
            break;
        case Act::EscapeCloseThenNo:
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            // Lets anything the Escape or the close request has queued take effect, so that the
            // check below sees the final state.
            QApplication::processEvents();
            seen.survivedEscape = box->isVisible() && QApplication::activeModalWidget() == box;
            // A box that refused both still blocks in its own event loop; this click ends it and
            // supplies the code.
            box->button(QMessageBox::No)->click();
            break;
        }
    });
    // Has to run before messageBox, which does not return until the box is answered; the ticks are
    // delivered by the box's own event loop. For the same reason the callback may hold references
    // to this function's locals.
    timer.start();
    return ui::messageBox(nullptr, QStringLiteral("确认删除所选择数据吗？"),
                          QStringLiteral("天枢商业信息管理系统"), flags);
}

using SB = QMessageBox::StandardButton;

// One row of the table: the flags go in, the other fields are what the box must show, how it is
// answered and the code that must come back.
struct Case
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char *name;
    int flags;
    QMessageBox::Icon icon;
    QList<SB> buttons; // sorted by enum value
    SB defaultButton;
    Act act;
    int code;
};

class MessageBoxFlags : public testing::TestWithParam<Case>
{
};

// The title and text are the same for every row, since runBox passes fixed strings; only the flags
// and the answer vary.
TEST_P(MessageBoxFlags, ShowsIconButtonsAndReturnsWindowsCode)
{
    const Case &c = GetParam();
    Seen seen;
    const int code = runBox(c.flags, c.act, seen);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    EXPECT_EQ(seen.title, QStringLiteral("天枢商业信息管理系统"));
    EXPECT_EQ(seen.text, QStringLiteral("确认删除所选择数据吗？"));
    EXPECT_EQ(code, c.code);
    if (c.act == Act::EscapeCloseThenNo) {
        EXPECT_TRUE(seen.survivedEscape) << "a Yes/No box must not close on Escape";
    }
}

// These lists follow the enum's values, as runBox sorts what it sees: Ok is below Cancel, and Yes
// is below No.
const QList<SB> ok {SB::Ok};
const QList<SB> okCancel {SB::Ok, SB::Cancel};
const QList<SB> yesNo {SB::Yes, SB::No};

// The flags add up a button set, an icon and a default. For example 36 is 4 + 32: 4 alone gives
// Yes and No without an icon, and 32 adds the question icon. Adding 0x100 to 4 moves the default
// to the second button, so Enter returns IdNo. Escape gives IdCancel where there is a Cancel
// button, but IdOk on a box with Ok alone.
INSTANTIATE_TEST_SUITE_P(
    Windows, MessageBoxFlags,
    testing::Values(
        Case {"PlainOk", 0, QMessageBox::NoIcon, ok, SB::Ok, Act::Enter, ui::IdOk},
        Case {"Error", 16, QMessageBox::Critical, ok, SB::Ok, Act::Enter, ui::IdOk},
        Case {"Warning", 48, QMessageBox::Warning, ok, SB::Ok, Act::Enter, ui::IdOk},
        Case {"Information", 64, QMessageBox::Information, ok, SB::Ok, Act::Enter, ui::IdOk},
        Case {"OkEscapes", 64, QMessageBox::Information, ok, SB::Ok, Act::Escape, ui::IdOk},
        Case {"OkCancelEscape", 1, QMessageBox::NoIcon, okCancel, SB::Ok, Act::Escape,
              ui::IdCancel},
        Case {"OkCancelClick", 1 | 48, QMessageBox::Warning, okCancel, SB::Ok, Act::ClickCancel,
              ui::IdCancel},
        Case {"AskEnterIsYes", 36, QMessageBox::Question, yesNo, SB::Yes, Act::Enter, ui::IdYes},
        Case {"AskYes", 36, QMessageBox::Question, yesNo, SB::Yes, Act::ClickYes, ui::IdYes},
        Case {"AskNo", 36, QMessageBox::Question, yesNo, SB::Yes, Act::ClickNo, ui::IdNo},
        Case {"AskNoEscape", 36, QMessageBox::Question, yesNo, SB::Yes, Act::EscapeCloseThenNo,
              ui::IdNo},
        Case {"YesNoPlain", 4, QMessageBox::NoIcon, yesNo, SB::Yes, Act::ClickYes, ui::IdYes},
        Case {"SecondDefault", 4 | 0x100, QMessageBox::NoIcon, yesNo, SB::No, Act::Enter,
              ui::IdNo}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(MessageBoxHandler, ReplacesTheBoxAndIsRestored)
{
    QList<ui::MessageBoxCall> calls;
    QWidget owner;
    // The setter hands back the handler it replaces, which is kept so that it can be reinstalled
    // below.
    auto previous = ui::setMessageBoxHandler([&](const ui::MessageBoxCall &call) {
        calls << call;
        return int(ui::IdYes);
    });
    EXPECT_EQ(ui::messageBox(&owner, QStringLiteral("继续吗？"), QStringLiteral("T"), 36),
              ui::IdYes);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).parent, &owner);
    EXPECT_EQ(calls.at(0).text, QStringLiteral("继续吗？"));
    EXPECT_EQ(calls.at(0).title, QStringLiteral("T"));
    EXPECT_EQ(calls.at(0).flags, 36);

    // Putting the previous (real) handler back: the next box is a real one again.
    ui::setMessageBoxHandler(previous);
    Seen seen;
    EXPECT_EQ(runBox(64, Act::Enter, seen), ui::IdOk);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    // Still one call: the box just shown went to the real handler and not to the lambda.
    EXPECT_EQ(calls.size(), 1);
}

// One answer is queued for three calls. The first takes IdYes; with the queue empty, a Yes/No box
// (36) gets IdNo and an Ok box (64) gets IdOk. The texts are kept in call order.
TEST(MessageBoxHandler, TestRecorderAnswersFromItsQueue)
{
    zytest::MessageBoxes boxes;
    boxes.answer(ui::IdYes);
    EXPECT_EQ(ui::messageBox(nullptr, QStringLiteral("a"), {}, 36), ui::IdYes);
    EXPECT_EQ(ui::messageBox(nullptr, QStringLiteral("b"), {}, 36), ui::IdNo);
    EXPECT_EQ(ui::messageBox(nullptr, QStringLiteral("c"), {}, 64), ui::IdOk);
    EXPECT_EQ(boxes.texts(), (QStringList {"a", "b", "c"}));
}

} // namespace

// A box whose parent is a hidden widget in the screen's corner (the application object) stands
// in the middle of the screen's available area, as does a dialog placed by centreOnScreen.
TEST(Placement, BoxesAndDialogsStandInTheMiddleOfTheirScreen)
{
    QWidget hiddenParent;
    // Centring on this parent would put the box around 20,15, far from the middle of the area, so
    // the two placements cannot be confused.
    hiddenParent.setGeometry(0, 0, 40, 30);
    const QRect area = ui::availableArea(&hiddenParent);
    ASSERT_FALSE(area.isEmpty());
    QPoint boxCentre;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer.stop();
        boxCentre = box->geometry().center();
        box->button(QMessageBox::Ok)->click();
    });
    timer.start();
    ui::messageBox(&hiddenParent, QStringLiteral("已保存"), QStringLiteral("天枢商业信息管理系统"),
                   ui::MbOk);
    // The tolerance is the sum of both offsets: 2 across and 2 down passes, 3 and 2 does not.
    EXPECT_LE((boxCentre - area.center()).manhattanLength(), 4)
        << boxCentre.x() << "," << boxCentre.y();

    QDialog dialog(&hiddenParent);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QPushButton(QStringLiteral("确定"), &dialog));
    // Called before show, so the position has to be worked out from the size the layout will give
    // the dialog.
    ui::centreOnScreen(&dialog);
    dialog.show();
    EXPECT_LE((dialog.geometry().center() - area.center()).manhattanLength(), 4);
    // Never larger than the area, and inside it.
    QDialog huge;
    // Twice the area each way, so moving the dialog is not enough: it must also be shrunk for the
    // area to contain it.
    huge.resize(area.width() * 2, area.height() * 2);
    ui::centreOnScreen(&huge);
    EXPECT_TRUE(area.contains(huge.geometry())) << huge.width() << "x" << huge.height();
}
