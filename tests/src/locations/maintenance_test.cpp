// Location maintenance: the dialog, adding, editing and deleting locations, and who is offered
// the maintenance menu.
#include "LocationFixture.h"

#include "locations/CreateHw.h"
#include "locations/LocationStore.h"

#include "db/Table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace hwtest;

namespace {

// The cases open the real screen on a test database and work its modal dialog from inside. A
// callback given to onNextWindow must be registered before the action is triggered, because
// trigger() returns after the dialog has closed. The callback fills or inspects the dialog, and
// the checks afterwards read the stored row, the tree and the action states.
class MaintenanceTest : public LocationTest
{
protected:
    FakeTools tools;

    // The rights have to be in the database before the screen opens. The third argument grants the
    // extension; without it the maintenance actions stay off even with every ordinary right.
    TfrmHwGl *showMaintainer()
    {
        setRights(database(), "111111", true);
        return showScreen();
    }
    // Fills the five boxes, ticks the leaf flag, confirms.
    static void fillAndConfirm(TfrmCreateHw *dialog, const QStringList &texts, bool leaf)
    {
        // The order of the boxes is the order of the texts, so a caller passes five entries. In
        // {"04", "四号库", "12.5", "300", "新建"} the 12.5 becomes the area and the 300 the weight.
        const QList<QLineEdit *> boxes = {dialog->edtHwCode, dialog->edtHwName, dialog->edtHwArea,
                                          dialog->edtHwWeight, dialog->edtRemark};
        for (int i = 0; i < boxes.size(); ++i) {
            // When editing, the code box is read-only. Read-only stops the user but not clear(),
            // so without this skip the code would be emptied. The caller's first text is ignored
            // then.
            if (boxes[i]->isReadOnly())
                continue;
            boxes[i]->clear();
            boxes[i]->insert(texts[i]); // Chinese comes through the input method, not as keys
        }
        // insert() sends no key event, and the dialog reconsiders its confirm button on a key.
        // Without this key the button could still be disabled, click() would do nothing and the
        // dialog would stay open.
        QTest::keyClick(dialog->edtRemark, Qt::Key_End); // one more key with all five filled
        dialog->chkIsLast->setChecked(leaf);
        dialog->btnOk->click();
    }
    // Gives one string per row with the columns joined by bars, and an empty list when the code is
    // not stored. Remark comes before area and weight here, unlike in the dialog:
    // "04|四号库|1|新建|12.5|300".
    QStringList location(const QString &code)
    {
        return database().rows("select HwCode, HwName, IsLast, Remark, HwArea, HwWeight from tBmHw"
                               " where HwCode = '"
                               + code + "'");
    }
};

TEST_F(MaintenanceTest, OnlyTheExtendedFunctionOffersTheMenuAndRightsEnableItsEntries)
{
    // Packs four states into one text: tree menu, add, edit, delete. "1101" means that the menu is
    // offered and just editing is off.
    const auto offered = [](TfrmHwGl *s) {
        return QString("%1%2%3%4")
            .arg(s->ftvItem->contextMenuPolicy() == Qt::CustomContextMenu ? 1 : 0)
            .arg(enabled(s, "ActAddHw") ? 1 : 0)
            .arg(enabled(s, "ActEditHw") ? 1 : 0)
            .arg(enabled(s, "ActDelHw") ? 1 : 0);
    };
    EXPECT_EQ(offered(showScreen()), "0000"); // every right, no extension

    // The extension right granted, but only another extended function.
    setRights(database(), "111111", true);
    database().exec("update tXtRightFuncEx set FunExCode = '2'");
    EXPECT_EQ(offered(showScreen()), "0000");

    // The places of the rights text can be read from the results. A 0 in the third place turns
    // editing off, giving "1101"; zeros in the second and fourth turn adding and deleting off,
    // giving "1010".
    setRights(database(), "110111", true); // no update right
    TfrmHwGl *screen = showScreen();
    EXPECT_EQ(offered(screen), "1101");
    setRights(database(), "101011", true); // update only
    EXPECT_EQ(offered(showScreen()), "1010");

    // A right click on the tree pops up the location menu.
    Q_EMIT screen->ftvItem->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(screen->pMnu1->isVisible());
    // An open popup takes the application's mouse and keyboard input, so it is closed before the
    // test ends.
    screen->pMnu1->close();
}

TEST_F(MaintenanceTest, TheDialogLooksAndWalksAsTheSuiteExpects)
{
    auto *dialog = new TfrmCreateHw(application());
    EXPECT_EQ(dialog->windowTitle(), "增加货位");
    EXPECT_EQ(dialog->GroupBox1->title(), "货位属性");
    const QList<QPair<QLabel *, QString>> labels = {{dialog->lblHwCode, "货位编号："},
                                                    {dialog->lblHwName, "货位名称："},
                                                    {dialog->lblHwArea, "货位面积(平方米)："},
                                                    {dialog->lblHwWeight, "货位承重（公斤）："},
                                                    {dialog->lblRemark, "说    明："}};
    for (const auto &[label, text] : labels)
        EXPECT_EQ(label->text(), text);
    EXPECT_EQ(dialog->chkIsLast->text(), "是否末级仓位");
    EXPECT_EQ(dialog->btnOk->text(), "确认");
    EXPECT_EQ(dialog->btnCancel->text(), "取消");
    EXPECT_TRUE(dialog->btnOk->isDefault());

    // The callback runs while exec() below is waiting, since focus can be walked only in a window
    // that is shown.
    onNextWindow<TfrmCreateHw>([](TfrmCreateHw *d) {
        QWidget *order[] = {d->edtHwCode,   d->edtHwName, d->edtHwArea,
                            d->edtHwWeight, d->edtRemark, d->chkIsLast};
        EXPECT_EQ(d->focusWidget(), d->edtHwCode);
        for (int i = 1; i < 6; ++i) {
            // The key goes to whichever widget has the focus, so each step starts where the last
            // one ended. Five presses lead from the code box to the check box, although btnOk is
            // the default button that Return would otherwise address.
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
            EXPECT_EQ(d->focusWidget(), order[i]) << i;
        }
        QTest::keyClick(d->focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(d->focusWidget(), d->edtRemark);
        QTest::keyClick(d->edtRemark, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog->exec(), TfrmCreateHw::Rejected);
    // Leaving is logged after a cancel too, so entries for entering and leaving come in pairs.
    EXPECT_EQ(logRows(),
              QStringList({"KC|增加货位模块|进入|P|0001", "KC|增加货位模块|退出|P|0001"}));
}

TEST_F(MaintenanceTest, ConfirmWaitsForAKeyWithAllFiveBoxesFilledAndBlanksCount)
{
    auto *dialog = new TfrmCreateHw(application());
    // Proves that the callback ran; expectations inside a callback that is never called would pass
    // unnoticed.
    bool checked = false;
    onNextWindow<TfrmCreateHw>([&checked](TfrmCreateHw *d) {
        QTest::keyClicks(d->edtHwCode, "04");
        d->edtHwName->insert("四号库"); // typed through the input method
        QTest::keyClicks(d->edtHwArea, "1");
        QTest::keyClicks(d->edtHwWeight, "2");
        EXPECT_FALSE(d->btnOk->isEnabled());
        // The dialog looks at the boxes when a key arrives, before the box has taken the
        // character. The key that fills the last box therefore does not enable the button, but the
        // next one does, even a key such as End that changes no text.
        QTest::keyClick(d->edtRemark, Qt::Key_Space); // the box was empty when the key came
        EXPECT_FALSE(d->btnOk->isEnabled());
        QTest::keyClick(d->edtRemark, Qt::Key_End); // now it holds a blank
        EXPECT_TRUE(d->btnOk->isEnabled());
        // Emptying a box after the button is enabled does not take the permission back. The name
        // is put in again so that the record confirmed below is complete.
        d->edtHwName->clear();
        QTest::keyClick(d->edtHwName, Qt::Key_End);
        EXPECT_TRUE(d->btnOk->isEnabled()); // never disabled again
        d->edtHwName->insert("四号库"); // typed through the input method
        checked = true;
        d->btnOk->click();
    });
    // exec() fills this record when the dialog is accepted. The typed "1" arrives as the number
    // 1.0, and the untouched check box as "0".
    LocationRecord entered;
    EXPECT_EQ(dialog->exec(&entered), TfrmCreateHw::Accepted);
    EXPECT_TRUE(checked);
    EXPECT_EQ(entered.hwCode, "04");
    EXPECT_EQ(entered.remark, ""); // the blank is trimmed away
    EXPECT_EQ(entered.hwArea, 1.0);
    EXPECT_EQ(entered.isLast, "0");
}

TEST_F(MaintenanceTest, AddingUnderTheRootStoresANewLocationAndReloadsTheTree)
{
    TfrmHwGl *screen = showMaintainer();
    QString caption;
    onNextWindow<TfrmCreateHw>([&caption](TfrmCreateHw *d) {
        caption = d->GroupBox1->title();
        fillAndConfirm(d, {"04", "四号库", "12.5", "300", "新建"}, true);
    });
    trigger(screen, "ActAddHw");
    // The root is selected after opening, so the caption names the code for all locations as the
    // parent.
    EXPECT_EQ(caption, "货位属性(上级编码：<全部>)");
    EXPECT_EQ(location("04"), QStringList({"04|四号库|1|新建|12.5|300"}));
    EXPECT_NE(node(screen->ftvItem, "04"), nullptr);
    // A reload selects the root and leaves it collapsed, whereas the first opening expands the
    // tree. The new node is found all the same, as a collapsed tree still holds its nodes.
    EXPECT_EQ(screen->ftvItem->selectedNode(), screen->ftvItem->firstNode());
    EXPECT_FALSE(screen->ftvItem->firstNode()->isExpanded());
    // The reloaded tree carries the leaf flags again: the item actions follow them.
    select(screen, "04");
    EXPECT_TRUE(enabled(screen, "actAdd"));
    EXPECT_TRUE(enabled(screen, "actDelete"));
    select(screen, "01");
    EXPECT_FALSE(enabled(screen, "actAdd"));
    EXPECT_FALSE(enabled(screen, "actDelete"));
}

TEST_F(MaintenanceTest, AddingWithoutASelectedNodeShowsAnEmptyParentCode)
{
    TfrmHwGl *screen = showMaintainer();
    screen->ftvItem->selectNode(nullptr);
    // The shared code lags behind the selection here, yet the caption checked below has an empty
    // parent. The two must not be taken for the same value.
    EXPECT_EQ(HwGlShared().CurHwCode, "<全部>"); // kept without a selected node
    EXPECT_FALSE(enabled(screen, "actAdd"));
    QString caption;
    onNextWindow<TfrmCreateHw>([&caption](TfrmCreateHw *d) {
        caption = d->GroupBox1->title();
        d->btnCancel->click();
    });
    trigger(screen, "ActAddHw");
    EXPECT_EQ(caption, "货位属性(上级编码：)");
    // Six is the number of locations before the dialog opened, so the cancelled one added nothing.
    EXPECT_EQ(database().scalar("select count(*) from tBmHw").toInt(), 6);
}

TEST_F(MaintenanceTest, AddingAnExistingCodeOverwritesItWithoutAQuestion)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showMaintainer();
    select(screen, "01");
    QString caption;
    onNextWindow<TfrmCreateHw>([&caption](TfrmCreateHw *d) {
        caption = d->GroupBox1->title();
        // The code is typed in full, "0102" and not "02" below the parent 01. The stored row goes
        // from "0102|B区|1||20|1000" to the new values in all columns but the code, including the
        // leaf flag, which drops from 1 to 0.
        fillAndConfirm(d, {"0102", "B区新", "21", "1100", "改"}, false);
    });
    trigger(screen, "ActAddHw");
    EXPECT_EQ(caption, "货位属性(上级编码：01)");
    EXPECT_EQ(location("0102"), QStringList({"0102|B区新|0|改|21|1100"}));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(MaintenanceTest, ANumberThatIsNoNumberStoresNothing)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showMaintainer();
    onNextWindow<TfrmCreateHw>([](TfrmCreateHw *d) {
        // The text "abc" gets past the confirm button, which asks for filled boxes and not for
        // numbers. It fails when it is converted, before anything is stored.
        fillAndConfirm(d, {"05", "五号库", "abc", "1", "x"}, true);
    });
    trigger(screen, "ActAddHw");
    EXPECT_TRUE(location("05").isEmpty());
    // Asserted rather than expected, because the next lines index the first call.
    ASSERT_EQ(boxes.calls().size(), 1);
    // The mask keeps bits 4 to 7 of the flags, so the other bits may have any value.
    EXPECT_EQ(boxes.calls()[0].flags & 0xF0, 16);
    EXPECT_EQ(boxes.texts()[0], "“abc”不是有效的数值");
    EXPECT_EQ(node(screen->ftvItem, "05"), nullptr);
}

TEST_F(MaintenanceTest, EditingShowsTheStoredValuesAndCannotChangeTheCode)
{
    TfrmHwGl *screen = showMaintainer();
    select(screen, "0101");
    QStringList shown;
    onNextWindow<TfrmCreateHw>([&shown](TfrmCreateHw *d) {
        // The stored values are collected before fillAndConfirm overwrites them, and compared once
        // the dialog has closed.
        shown << d->edtHwCode->text() << d->edtHwName->text() << d->edtHwArea->text()
              << d->edtHwWeight->text() << d->edtRemark->text()
              << (d->chkIsLast->isChecked() ? "1" : "0");
        EXPECT_TRUE(d->edtHwCode->isReadOnly());
        // Boxes filled by the program do not enable the button; as when adding, a key has to come
        // first.
        EXPECT_FALSE(d->btnOk->isEnabled());
        QTest::keyClicks(d->edtHwCode, "99"); // read-only: nothing changes
        fillAndConfirm(d, {"", "A区甲", "13", "850", "靠窗"}, true);
    });
    trigger(screen, "ActEditHw");
    EXPECT_EQ(shown, QStringList({"0101", "A区", "12.5", "800", "靠门", "1"}));
    EXPECT_EQ(location("0101"), QStringList({"0101|A区甲|1|靠窗|13|850"}));
    // This row would exist if the typed 99 had been appended to the code 0101.
    EXPECT_TRUE(location("010199").isEmpty());
}

TEST_F(MaintenanceTest, ALocationWithoutARemarkNeedsOneTypedAndCancelStoresNothing)
{
    TfrmHwGl *screen = showMaintainer();
    select(screen, "0102"); // its remark is empty
    bool checked = false;
    onNextWindow<TfrmCreateHw>([&checked](TfrmCreateHw *d) {
        EXPECT_EQ(d->GroupBox1->title(), "货位属性");
        EXPECT_EQ(d->windowTitle(), "增加货位");
        // Four boxes are filled and the remark is empty, so a key in another box cannot enable the
        // button.
        QTest::keyClick(d->edtHwName, Qt::Key_End);
        EXPECT_FALSE(d->btnOk->isEnabled());
        QTest::keyClicks(d->edtRemark, "x");
        EXPECT_FALSE(d->btnOk->isEnabled()); // the box was empty when the key came
        QTest::keyClick(d->edtRemark, Qt::Key_End);
        EXPECT_TRUE(d->btnOk->isEnabled());
        checked = true;
        d->btnCancel->click();
    });
    ui::TreeNode *selected = screen->ftvItem->selectedNode();
    trigger(screen, "ActEditHw");
    EXPECT_TRUE(checked);
    EXPECT_EQ(location("0102"), QStringList({"0102|B区|1||20|1000"}));
    // A reload would have moved the selection to the root, as it does after adding.
    EXPECT_EQ(screen->ftvItem->selectedNode(), selected); // the tree was not reloaded
}

TEST_F(MaintenanceTest, DeletingIsForLeavesAndTheLastChildMakesItsParentALeaf)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showMaintainer();
    // Location 01 has children, so deleting it is refused with a message and the row stays.
    select(screen, "01");
    trigger(screen, "ActDelHw");
    EXPECT_EQ(boxes.texts(), QStringList({"所选记录为非明细记录,不能删除!"}));
    EXPECT_EQ(boxes.calls()[0].title, "注意");
    EXPECT_EQ(location("01").size(), 1);

    // Gives the leaf an assigned item first, to show below that deleting a location leaves its
    // assignments alone.
    database().exec("insert into tKcHwPlu values ('0301','P1','0101',1)");
    select(screen, "0301");
    trigger(screen, "ActDelHw");
    EXPECT_TRUE(location("0301").isEmpty());
    // 0301 was the one child of 03, so 03 becomes a leaf in the table. The tree node agrees: its
    // data "103" is the flag 1 followed by the code 03.
    EXPECT_EQ(database().scalar("select IsLast from tBmHw where HwCode = '03'").toString(), "1");
    EXPECT_EQ(ui::TreeView::nodeData(node(screen->ftvItem, "03")), "103");
    EXPECT_EQ(node(screen->ftvItem, "0301"), nullptr);
    EXPECT_EQ(storedRows("0301"), QStringList({"P1|0101|1"})); // assignments are kept
    EXPECT_FALSE(screen->tblTree->isOpen());
}

} // namespace
