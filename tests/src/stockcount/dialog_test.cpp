// The tie dialog driven as a user would: typing, leaving boxes, pickers, keys, OK and Cancel.
#include "StockCountFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace yptest;

namespace {

// Drives a TfrmSetYpDx through real focus changes, key presses and mouse clicks. The outcome is
// read from its public boxes and fields, from the message boxes recorded in boxes, and from the
// pickers scripted and logged by tools. A value is checked when its box loses the focus, so the
// tests depend on which box holds it: openDialog starts in the department box, and each
// typeAndEnter expects the focus where the step before left it.
class DialogTest : public StockCountTest
{
protected:
    // A dialog for the leaf 0101 (unless told otherwise), shown, active, focus in the
    // department box.
    TfrmSetYpDx *openDialog(const QString &parent = "0101")
    {
        // Not deleted by the fixture: closing the dialog schedules its deletion, as the first test
        // confirms.
        dialog = new TfrmSetYpDx(application());
        dialog->ParentDepCode = parent;
        dialog->show();
        focusInto(dialog, dialog->edtDepCode);
        return dialog;
    }
    // Types text into the focused box (replacing what it held) and presses Enter.
    void typeAndEnter(QLineEdit *box, const QString &text)
    {
        // A failed ASSERT returns from this helper alone, so the calling test is marked failed but
        // runs on. The macro also needs a function returning void.
        ASSERT_EQ(QApplication::focusWidget(), box);
        // Setting the text checks nothing by itself. Enter moves the focus on, and leaving the box
        // is what runs the check.
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QStringList warnings() const
    {
        // Gives the calls since the last boxes.clear() in order, each as flags, colon and text,
        // for example "48:非业务部门!". The title is tested with EXPECT because ASSERT cannot be used
        // in a function that returns a value.
        QStringList out;
        for (const ui::MessageBoxCall &call : boxes.calls()) {
            EXPECT_EQ(call.title, "天枢商业信息管理系统");
            out << QString::number(call.flags) + ":" + call.text;
        }
        return out;
    }

    // Becomes null by itself when the dialog is deleted, which lets a test see that it was freed.
    QPointer<TfrmSetYpDx> dialog;
};

TEST_F(DialogTest, AValidTieIsCompleteAndReturnedTrimmed)
{
    openDialog();
    EXPECT_EQ(dialog->windowTitle(), "设置以盘定销商品");
    EXPECT_EQ(frmSetYpDx(), dialog.data());
    typeAndEnter(dialog->edtDepCode, " 0101 ");
    EXPECT_EQ(dialog->edtDepName->text(), "饮料");
    EXPECT_EQ(dialog->AcceptedDepCode, "0101");
    typeAndEnter(dialog->edtPdPluCode, "P01  ");
    EXPECT_EQ(dialog->edtPdPluName->text(), "可乐");
    typeAndEnter(dialog->EdtXsPluCode, "  S01");
    EXPECT_EQ(dialog->edtXsPluName->text(), "白糖");
    // Each accepted value passes the focus on, so three Enters from the department box end on OK.
    EXPECT_EQ(QApplication::focusWidget(), dialog->btnOk);
    EXPECT_TRUE(boxes.calls().isEmpty());

    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    EXPECT_EQ(dialog->modalResult(), TfrmSetYpDx::Accepted);
    EXPECT_TRUE(dialog->isComplete());
    EXPECT_EQ(dialog->PdPluCode, "P01");
    EXPECT_EQ(dialog->XsPluCode, "S01");
    // deleteLater() takes effect when control returns to an event loop, and the test body runs
    // outside one. The deferred deletions are therefore delivered by hand before the pointer is
    // tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()); // freed once closed
    EXPECT_EQ(frmSetYpDx(), nullptr);
}

TEST_F(DialogTest, ARefusedValueIsWarnedEmptiedAndTheFocusReturns)
{
    // With 01 as parent, 0103 lies below it by its code, so the refusal comes from the kind of
    // department and not from its place in the tree.
    openDialog("01");
    typeAndEnter(dialog->edtDepCode, "0103");
    EXPECT_EQ(warnings(), QStringList({"48:非业务部门!"}));
    EXPECT_EQ(dialog->edtDepCode->text(), "");
    EXPECT_EQ(dialog->AcceptedDepCode, "");
    EXPECT_EQ(QApplication::focusWidget(), dialog->edtDepCode);

    // Without this the next comparison would still hold the warning about 0103.
    boxes.clear();
    typeAndEnter(dialog->edtDepCode, "0101");
    typeAndEnter(dialog->edtPdPluCode, "P3B");
    EXPECT_EQ(warnings(), QStringList({"48:商品包不能设置为盘点商品!"}));
    EXPECT_EQ(QApplication::focusWidget(), dialog->edtPdPluCode);
    typeAndEnter(dialog->edtPdPluCode, "P01");
    typeAndEnter(dialog->EdtXsPluCode, "P02");
    // The list was not cleared after P3B, so it now holds two warnings and the newest is the one
    // to test.
    EXPECT_EQ(warnings().last(), "48:商品不满足条件!");
    EXPECT_EQ(dialog->EdtXsPluCode->text(), "");
    EXPECT_EQ(dialog->edtXsPluName->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), dialog->EdtXsPluCode);
}

TEST_F(DialogTest, AnItemWithoutAuxiliaryRowShowsItsNameWhileRefused)
{
    openDialog();
    typeAndEnter(dialog->edtDepCode, "0101");
    QStringList seen; // the name box at the moment each warning is up
    // Stands in for the fixture's recorder and runs while the warning is up, before the refused
    // box is emptied. That is the one moment at which the name of a refused item can be seen.
    const ui::MessageBoxHandler previous
        = ui::setMessageBoxHandler([&](const ui::MessageBoxCall &c) {
              seen << c.text + "|" + dialog->edtPdPluName->text() + "|"
                      + dialog->edtXsPluName->text();
              return int(ui::IdOk);
          });
    typeAndEnter(dialog->edtPdPluCode, "PNA");
    EXPECT_EQ(dialog->edtPdPluName->text(), "");
    typeAndEnter(dialog->edtPdPluCode, "P01");
    typeAndEnter(dialog->EdtXsPluCode, "SNA");
    // The handler holds a reference to the local list seen, so it must be replaced before the test
    // returns.
    ui::setMessageBoxHandler(previous);
    // For PNA the entry ends in an empty part because no sales item has been entered yet. For SNA
    // the accepted 可乐 stands beside the refused item's name.
    EXPECT_EQ(seen, QStringList({"本部门无此商品!|无辅助|", "本部门无此商品!|可乐|无辅助米"}));
    EXPECT_EQ(dialog->edtXsPluName->text(), "");
    EXPECT_EQ(dialog->EdtXsPluCode->text(), "");
}

TEST_F(DialogTest, LeavingABoxUnchangedRunsNoQuery)
{
    openDialog();
    typeAndEnter(dialog->edtDepCode, "0101");
    typeAndEnter(dialog->edtPdPluCode, "P01");
    // Any read of the department or item tables would fail from now on.
    database().exec("drop table tBmDept");
    database().exec("drop table tXtPlu");
    // The focus was in the sales box. The department box now takes it holding 0101 and is left
    // with the same text, so there is nothing to check.
    dialog->edtDepCode->setFocus();
    QTest::keyClick(dialog->edtDepCode, Qt::Key_Return);
    QTest::keyClick(dialog->edtPdPluCode, Qt::Key_Return);
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(dialog->AcceptedDepCode, "0101");
    EXPECT_EQ(dialog->edtPdPluName->text(), "可乐");

    // A changed value is checked, so the failing read reaches the standard error box.
    dialog->edtPdPluCode->setFocus();
    // The box took the focus holding P01, so P02 counts as a change and the dropped tXtPlu is
    // read.
    typeAndEnter(dialog->edtPdPluCode, "P02");
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].flags, int(ui::MbIconError));
}

TEST_F(DialogTest, EmptyingTheDepartmentWithdrawsItAndOkIsIncomplete)
{
    openDialog();
    typeAndEnter(dialog->edtDepCode, "0101");
    typeAndEnter(dialog->edtPdPluCode, "P01");
    typeAndEnter(dialog->EdtXsPluCode, "S01");
    dialog->edtDepCode->setFocus();
    // An empty department is no error: no warning appears, but the code accepted earlier and its
    // name are withdrawn.
    typeAndEnter(dialog->edtDepCode, "");
    EXPECT_EQ(dialog->AcceptedDepCode, "");
    EXPECT_EQ(dialog->edtDepName->text(), "");
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    // OK closes the dialog as Accepted even when a part is missing. A caller has to ask
    // isComplete() as well before using the codes.
    EXPECT_EQ(dialog->modalResult(), TfrmSetYpDx::Accepted);
    EXPECT_FALSE(dialog->isComplete());
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST_F(DialogTest, OkWithAnEmptyItemBoxIsIncomplete)
{
    // Each round opens a dialog of its own, the one before having been closed by OK. An empty item
    // box lets the focus pass without a warning, otherwise the focus test in typeAndEnter would
    // fail at the next box.
    for (const char *empty : {"pd", "xs"}) {
        openDialog();
        typeAndEnter(dialog->edtDepCode, "0101");
        typeAndEnter(dialog->edtPdPluCode, QString(empty) == "pd" ? "" : "P01");
        typeAndEnter(dialog->EdtXsPluCode, QString(empty) == "xs" ? "" : "S01");
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        EXPECT_EQ(dialog->modalResult(), TfrmSetYpDx::Accepted) << empty;
        EXPECT_FALSE(dialog->isComplete()) << empty;
    }
}

TEST_F(DialogTest, OkClickedFromARefusedBoxReadsWhatTheCheckLeft)
{
    openDialog();
    typeAndEnter(dialog->edtDepCode, "0101");
    typeAndEnter(dialog->edtPdPluCode, "P01");
    dialog->EdtXsPluCode->setText("SLX"); // typed, still in the box
    // The press takes the focus from the sales box before the click is carried out. The check
    // therefore refuses SLX and empties the box first, and OK then reads an empty code.
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    EXPECT_EQ(warnings(), QStringList({"48:商品不满足条件!"}));
    EXPECT_EQ(dialog->modalResult(), TfrmSetYpDx::Accepted);
    EXPECT_EQ(dialog->XsPluCode, "");
    EXPECT_FALSE(dialog->isComplete());
}

TEST_F(DialogTest, CancelWithAnUntestedValueShowsNoMessage)
{
    openDialog();
    dialog->edtDepCode->setText("9999");
    // The department box is left with a value that was never checked, yet no warning may hold up
    // the cancelling.
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(dialog->modalResult(), TfrmSetYpDx::Rejected);
    EXPECT_FALSE(dialog->isComplete());
}

TEST_F(DialogTest, KeysWalkTheTabStopsEscapeCancelsAndEnterIsSwallowed)
{
    openDialog();
    // All boxes are empty here, and an empty box does not hold the focus back.
    QTest::keyClick(dialog->edtDepCode, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->edtPdPluCode);
    // Key_Enter is the key on the number pad and Key_Return the main one; both must move the
    // focus.
    QTest::keyClick(dialog->edtPdPluCode, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), dialog->EdtXsPluCode);
    QTest::keyClick(dialog->EdtXsPluCode, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->btnOk);
    // Enter on the OK button moves on instead of pressing it.
    QTest::keyClick(dialog->btnOk, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->btnCancel);
    EXPECT_TRUE(dialog->isVisible());
    // Shift turns the direction round, for Enter as for Tab below.
    QTest::keyClick(dialog->btnCancel, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->btnOk);
    QTest::keyClick(dialog->btnOk, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->EdtXsPluCode);
    // Key preview: the Enter key never reaches a box.
    int returns = 0;
    // A QLineEdit emits returnPressed when it handles Enter itself, so a count of zero shows that
    // the dialog took the key first.
    QObject::connect(dialog->EdtXsPluCode, &QLineEdit::returnPressed, [&returns] { ++returns; });
    QTest::keyClick(dialog->EdtXsPluCode, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->btnOk);
    QTest::keyClick(dialog->btnOk, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), dialog->EdtXsPluCode);
    EXPECT_EQ(returns, 0);

    QTest::keyClick(dialog->EdtXsPluCode, Qt::Key_Escape);
    EXPECT_EQ(dialog->modalResult(), TfrmSetYpDx::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DialogTest, ControlsCaptionsAndTabStops)
{
    openDialog();
    QStringList texts;
    const QList<QWidget *> controls
        = {dialog->Label1,   dialog->Label2,   dialog->Label3, dialog->btnDepCode,
           dialog->btnPdPlu, dialog->btnXsPlu, dialog->btnOk,  dialog->btnCancel};
    // Labels and buttons share no base class with a text() method, so the caption is read through
    // the property both have.
    for (QWidget *w : controls)
        texts << w->objectName() + "=" + w->property("text").toString();
    EXPECT_EQ(
        texts,
        QStringList({"Label1=选择部门：", "Label2=盘点商品：", "Label3=销售商品：", "btnDepCode=…",
                     "btnPdPlu=…", "btnXsPlu=…", "btnOk=确认(&O)", "btnCancel=取消(&C)"}));
    for (QLineEdit *name : {dialog->edtDepName, dialog->edtPdPluName, dialog->edtXsPluName})
        EXPECT_TRUE(name->isReadOnly()) << name->objectName().toStdString();
    // Tab walks the code boxes and the two buttons only, then wraps round.
    QStringList stops;
    // Five stops and six steps: the sixth name is the first again, which shows the wrap. The
    // picker buttons and the read-only name boxes must not turn up.
    for (int i = 0; i < 6; ++i) {
        stops << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(stops,
              QStringList({"edtDepCode", "edtPdPluCode", "EdtXsPluCode", "btnOk", "btnCancel",
                           "edtDepCode"}));
}

TEST_F(DialogTest, TheDepartmentPickerChecksWhatItReturnsAndKeepsTheBoxWhenCancelled)
{
    openDialog("01");
    // The scripted answer is the result, 1 for a choice and 0 for cancel, followed by the chosen
    // code and name joined by a plus sign.
    tools.script({"gtPickOneRow=1|0101+饮料"});
    QTest::mouseClick(dialog->btnDepCode, Qt::LeftButton);
    EXPECT_EQ(dialog->edtDepCode->text(), "0101");
    EXPECT_EQ(dialog->edtDepName->text(), "饮料");
    EXPECT_EQ(dialog->AcceptedDepCode, "0101");
    // The click moved the focus to the button; after a pick it is back in the department box.
    EXPECT_EQ(QApplication::focusWidget(), dialog->edtDepCode);
    const QStringList calls = tools.calls("gtPickOneRow");
    ASSERT_EQ(calls.size(), 1);
    // The first two fields of the logged call are left out. The condition compares as many
    // characters as the parent code has: 01 gives substr(DepCode,1,2)='01'.
    EXPECT_EQ(calls[0].split('\t').mid(2),
              QStringList({"tBmDept where substr(DepCode,1,2)='01'", "DepCode|DepName",
                           "部门编码|部门名称", "0"}));

    tools.script({"gtPickOneRow=0"});
    QTest::mouseClick(dialog->btnDepCode, Qt::LeftButton);
    EXPECT_EQ(dialog->edtDepCode->text(), "0101");
    EXPECT_EQ(dialog->AcceptedDepCode, "0101");

    // The department the box held when it took the focus is not checked again.
    database().exec("drop table tBmDept");
    // With the table gone a check would raise an error box, so the silence shows that picking 0101
    // again reads nothing.
    tools.script({"gtPickOneRow=1|0101+饮料"});
    QTest::mouseClick(dialog->btnDepCode, Qt::LeftButton);
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(dialog->AcceptedDepCode, "0101");
    database().exec("create table tBmDept (DepCode varchar(8), DepName varchar(20), "
                    "IsLast char(1), DepType char(1))");
    // 01 is stored with IsLast '0', so the pick below is refused as a department that is not at
    // the lowest level.
    database().exec("insert into tBmDept values ('01','食品部','0','1')");

    tools.script({"gtPickOneRow=1|01+食品部"});
    QTest::mouseClick(dialog->btnDepCode, Qt::LeftButton);
    EXPECT_EQ(warnings(), QStringList({"48:非末级部门!"}));
    EXPECT_EQ(dialog->edtDepCode->text(), "");
    EXPECT_EQ(dialog->AcceptedDepCode, "");
    EXPECT_EQ(QApplication::focusWidget(), dialog->edtDepCode);
}

TEST_F(DialogTest, AnItemPickerFillsBothBoxesUncheckedAndEmptiesThemWhenCancelled)
{
    openDialog();
    // Takes the focus off the department box while it is still empty, so that the odd code set
    // next is not checked on leaving.
    QTest::keyClick(dialog->edtDepCode, Qt::Key_Return);
    dialog->edtDepCode->setText("01'01"); // set while the box has no focus: never checked
    // PNA is refused when typed, as an earlier test shows, but is taken over when picked.
    tools.script({"gtPickRows=1|PNA+无辅助"});
    QTest::mouseClick(dialog->btnPdPlu, Qt::LeftButton);
    EXPECT_EQ(dialog->edtPdPluCode->text(), "PNA");
    EXPECT_EQ(dialog->edtPdPluName->text(), "无辅助");
    EXPECT_EQ(QApplication::focusWidget(), dialog->btnPdPlu);

    dialog->edtDepCode->setText("0101");
    tools.script({"gtPickRows=1|SNA+无辅助米"});
    QTest::mouseClick(dialog->btnXsPlu, Qt::LeftButton);
    EXPECT_EQ(dialog->EdtXsPluCode->text(), "SNA");
    EXPECT_EQ(dialog->edtXsPluName->text(), "无辅助米");
    EXPECT_TRUE(boxes.calls().isEmpty()); // a picked item is not checked

    const QStringList calls = tools.calls("gtPickRows");
    ASSERT_EQ(calls.size(), 2);
    // The quote in 01'01 must arrive doubled in the condition. The department comes from the text
    // of the box as it stands, accepted or not.
    EXPECT_EQ(calls[0].split('\t').mid(2),
              QStringList({"tXtPlu where DepCode='01''01' and IsTotal='1' and JyMode<>'2' and "
                           "PluType in ('0','2')",
                           "PluCode|PluName", "商品编码|商品名称", "0", "2"}));
    // Sales items need IsTotal '0' where stock-count items need '1'. The text is compared
    // literally, including the two spaces before the last "and".
    EXPECT_EQ(calls[1].split('\t').mid(2),
              QStringList({"tXtPlu where DepCode='0101' and IsCount='0' and IsTotal='0' and "
                           "JyMode<>'2'  and PluType in ('0','2')",
                           "PluCode|PluName", "商品编码|商品名称", "0", "2"}));

    // Unlike the department picker, a cancelled item picker empties its code and name.
    tools.script({"gtPickRows=0"});
    QTest::mouseClick(dialog->btnPdPlu, Qt::LeftButton);
    QTest::mouseClick(dialog->btnXsPlu, Qt::LeftButton);
    for (QLineEdit *box :
         {dialog->edtPdPluCode, dialog->edtPdPluName, dialog->EdtXsPluCode, dialog->edtXsPluName})
        EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
}

} // namespace
