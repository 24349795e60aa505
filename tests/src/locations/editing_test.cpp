// Assignment editing on the screen: add through the picker, the deletes, renumber, save, cancel,
// and the Browsing and Editing states.
#include "LocationFixture.h"

#include "framework/GridTools.h"

#include "db/Database.h"
#include "db/Error.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using namespace hwtest;

namespace {

// The fake tools are a member, so they exist before a test opens its screen and outlive the test
// body.
class EditingTest : public LocationTest
{
protected:
    FakeTools tools;

    // Browsing and Editing as the states of the six actions, "save cancel resort edit add del".
    static QString states(TfrmHwGl *s)
    {
        // One digit per action, 1 for enabled. "111000" is Editing: save, cancel and renumber.
        // "000111" is Browsing with a leaf selected: edit, add and delete. "000100" is Browsing at
        // the root, where there is no single location to add to or delete from.
        QString out;
        for (const char *name :
             {"actSave", "actCancel", "ActReSort", "actEdit", "actAdd", "actDelete"})
            out += enabled(s, name) ? '1' : '0';
        return out;
    }
};

TEST_F(EditingTest, AddingThroughThePickerNumbersOnAndReloads)
{
    TfrmHwGl *screen = showScreen();
    select(screen, "02");
    // The scripted pick returns two rows, each with item, bar code and department joined by "+".
    // Location 02 is empty, so they are numbered 1 and 2.
    tools.script({"gtPickRows=1|P4+6900000000004+02|P1+6900000000001+0101"});
    trigger(screen, "actAdd");
    EXPECT_EQ(storedRows("02"), QStringList({"P4|02|1", "P1|0101|2"}));
    // The reloaded list shows what the user's departments allow (01 and below).
    EXPECT_EQ(listRows(screen), QStringList({"02/P1/0101/2"}));
    const QStringList pick = tools.gridToolLog().filter("gtPickRows");
    ASSERT_EQ(pick.size(), 1);
    // Skips the first two fields of the log line and pins the rest: the tables with their join,
    // the columns and their titles.
    EXPECT_EQ(pick[0].section('\t', 2),
              "tXtKc K,tXtPlu P Where K.PluCode=P.PluCode \t"
              "K.PluCode|P.BarCode|K.DepCode|P.PluName\t商品编码|商品条码|部门编码|商品名称\t1\t3");
    // An empty pick stores nothing and does not reload.
    tools.script({"gtPickRows=0"});
    int opened = 0;
    // Connected after the first add, so that add's reload is not counted and the counter shows
    // only what the empty pick causes.
    QObject::connect(screen->spShowXcPlu, &db::DataSet::opened, [&opened] { ++opened; });
    trigger(screen, "actAdd");
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(storedRows("02").size(), 2);
}

// The server ends the connection while 增加 stores the second of three picked items: one box
// with the screen's failure text and no reload; the first item is stored whole, nothing of the
// others. 增加 again once the database is back asks about the first and stores the rest.
TEST_F(EditingTest, AddLosingItsConnectionStopsWithOneBoxAndCanBeRepeated)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "an SQLite connection cannot be lost in the middle of a statement";
    TfrmHwGl *screen = showScreen();
    select(screen, "02");
    database().exec("create sequence zyadd_writes");
    database().exec("create function zyadd_drop() returns trigger language plpgsql as $$ begin "
                    "if nextval('zyadd_writes') = 2 then perform pg_terminate_backend("
                    "pg_backend_pid()); end if; return null; end $$");
    database().exec("create trigger zyadd_drop_trg after insert on tKcHwPlu for each row "
                    "execute function zyadd_drop()");
    const QString pick = "gtPickRows=1|P4+6900000000004+02|P1+6900000000001+0101"
                         "|P2+6900000000002+0101";
    zytest::MessageBoxes boxes;
    int opened = 0;
    QObject::connect(screen->spShowXcPlu, &db::DataSet::opened, [&opened] { ++opened; });
    tools.script({pick});
    trigger(screen, "actAdd");
    const QStringList shown = boxes.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith("货位商品清单:货位商品清单增加失败.\r")) << shown[0].toStdString();
    EXPECT_GT(shown[0].size(), QString("货位商品清单:货位商品清单增加失败.\r").size());
    EXPECT_EQ(opened, 0) << "no reload after the failure";
    EXPECT_EQ(storedRows("02"), QStringList({"P4|02|1"}));
    EXPECT_EQ(logRows().filter("货位商品清单增加失败：").size(), 1);

    boxes.clear();
    boxes.answer(ui::IdNo);
    tools.script({pick});
    trigger(screen, "actAdd");
    EXPECT_EQ(boxes.texts(), QStringList({"02部门商品P4在此货位已经存在，继续吗？"}));
    EXPECT_EQ(storedRows("02"), QStringList({"P4|02|1", "P1|0101|2", "P2|0101|3"}));
    EXPECT_EQ(opened, 1);
}

// The real grid-tools library behind the bridge: the picker shows the item's name as a fourth
// column, but its answer holds exactly the three fields asked for, so a name (with a blank and
// a "+" here, which would split an entry) can never be read as the item or the department.
TEST_F(EditingTest, ThePickersAnswerKeepsExactlyTheThreeReturnedFields)
{
    const QString previous
        = SetGridToolFileName(QStringLiteral(ZY_BUILD_LIB_DIR "/libgridtool.so"));
    const auto restore = qScopeGuard([&previous] { SetGridToolFileName(previous); });
    database().exec("update tXtPlu set PluName = 'Orange Juice+2' where PluCode = 'P5'");
    QStringList shownTitles;
    const auto pickRows = [&shownTitles](const QStringList &codes) {
        auto *timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, codes, &shownTitles] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            // The picker stands in the middle of its screen, not over the hidden application
            // object in the corner.
            const QRect area = dialog->screen()->availableGeometry();
            EXPECT_LE((dialog->geometry().center() - area.center()).manhattanLength(), 4);
            auto *view = dialog->findChild<QTableView *>("tblRows");
            QAbstractItemModel *model = view->model();
            shownTitles.clear();
            for (int c = 0; c < model->columnCount(); ++c)
                shownTitles << model->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < model->rowCount(); ++r)
                if (codes.contains(model->index(r, 0).data().toString().trimmed()))
                    model->setData(model->index(r, 0), Qt::Checked, Qt::CheckStateRole);
            dialog->findChild<QPushButton *>("btnOk")->click();
        });
        timer->start();
    };

    // At the bridge, with the screen's own table, fields and titles.
    pickRows({"P5", "P3"});
    const QStringList entries
        = PickMany(QStringLiteral("tXtKc K,tXtPlu P Where K.PluCode=P.PluCode "),
                   QStringLiteral("K.PluCode|P.BarCode|K.DepCode|P.PluName"),
                   QStringLiteral("商品编码|商品条码|部门编码|商品名称"), 3);
    EXPECT_EQ(shownTitles, QStringList({"商品编码", "商品条码", "部门编码", "商品名称"}));
    ASSERT_EQ(entries.size(), 2) << entries.join(' ').toStdString();
    for (const QString &entry : entries)
        EXPECT_EQ(entry.split('+').size(), 3) << entry.toStdString();
    QStringList sorted = entries;
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({"P3+6900000000003+0102", "P5+6900000000005+0101"}));

    // And through 增加: the rows stored are the picked items and departments.
    TfrmHwGl *screen = showScreen();
    select(screen, "02");
    pickRows({"P5"});
    trigger(screen, "actAdd");
    EXPECT_EQ(storedRows("02"), QStringList({"P5|0101|1"}));
}

TEST_F(EditingTest, DeleteTakesTheMarkedRowsOrElseTheCurrentOne)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    // Rows count from 0, so this is serial 7. The answer No must leave all four rows stored.
    screen->spShowXcPlu->moveTo(1);
    boxes.answer(ui::IdNo);
    trigger(screen, "actDelete");
    EXPECT_EQ(storedRows("0101").size(), 4);

    // Marks serials 3 and 12 while the row moved to before was 7. That 7 survives shows that
    // marked rows take precedence over the current one.
    screen->dgrdHead->markRow(0);
    screen->dgrdHead->markRow(3);
    boxes.answer(ui::IdYes);
    trigger(screen, "actDelete");
    EXPECT_EQ(storedRows("0101"), QStringList({"P2|0101|7", "P3|0102|8"}));
    // Marks left over would turn the next delete, meant for the current row, back into one of
    // marked rows.
    EXPECT_TRUE(screen->dgrdHead->markedRows().isEmpty());

    // Only 7 and 8 are left, so row 1 is now serial 8.
    screen->spShowXcPlu->moveTo(1);
    boxes.answer(ui::IdYes);
    trigger(screen, "actDelete");
    EXPECT_EQ(storedRows("0101"), QStringList({"P2|0101|7"}));
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：1");
    // Each of the three deletes asked once, the refused one included.
    EXPECT_EQ(boxes.texts(), QStringList(3, "确认删除所选择数据吗？"));
    EXPECT_EQ(states(screen), "000111");
}

TEST_F(EditingTest, AltCRemovesEveryPositionOfTheItemAndAltSTheWholeLocation)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    trigger(screen, "ActDelXcPlu"); // current row: P1/0101 at 3; 12 goes with it
    EXPECT_EQ(listRows(screen), QStringList({"0101/P2/0101/7", "0101/P3/0102/8"}));
    select(screen, "01");
    screen->spShowXcPlu->moveTo(2); // the first row of 0102
    // The location is taken from the current row, not from the selected branch 01: 0102 is emptied
    // while 0101 keeps its two rows.
    trigger(screen, "ActDelAll");
    EXPECT_TRUE(storedRows("0102").isEmpty());
    EXPECT_EQ(storedRows("0101").size(), 2);
    // Unlike actDelete, neither of these two actions asks first.
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(EditingTest, RenumberAndSaveAcrossTheList)
{
    TfrmHwGl *screen = showScreen();
    EXPECT_EQ(states(screen), "000100");
    trigger(screen, "actEdit");
    EXPECT_EQ(states(screen), "111000");
    EXPECT_FALSE(screen->dgrdHead->isReadOnly());
    screen->spShowXcPlu->moveTo(1); // 0101 at 7
    // Numbers on from the current row: 7 and 8 stay and 12 becomes 9. The row above, at 3, is not
    // touched.
    trigger(screen, "ActReSort");
    EXPECT_EQ(screen->spShowXcPlu->recNo(), 4); // stopped at the first row of 0102
    trigger(screen, "ActReSort"); // from 0102 at 1: 5 becomes 2
    // One save writes the changes of both locations.
    trigger(screen, "actSave");
    EXPECT_EQ(states(screen), "000100");
    EXPECT_EQ(storedRows("0101"),
              QStringList({"P1|0101|3", "P2|0101|7", "P3|0102|8", "P1|0101|9"}));
    EXPECT_EQ(storedRows("0102"), QStringList({"P2|0101|1", "P3|0102|2"}));
}

// The department chooser hides P3 of 0102 at 8; renumbering the shown rows onto 8 is stored.
TEST_F(EditingTest, ADepartmentNarrowedRenumberingIsSavedWithTheNumbersGiven)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    screen->cmbDeptTree->setText("0101-饮料");
    select(screen, "0101");
    ASSERT_EQ(listRows(screen),
              QStringList({"0101/P1/0101/3", "0101/P2/0101/7", "0101/P1/0101/12"}));
    trigger(screen, "actEdit");
    screen->spShowXcPlu->moveTo(1);
    trigger(screen, "ActReSort"); // 12 -> 8
    trigger(screen, "actSave");
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(states(screen), "000111");
    // Told beside the record count, without a box.
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(), "已保存 1 行");
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：3");
    EXPECT_EQ(storedRows("0101"),
              QStringList({"P1|0101|3", "P2|0101|7", "P1|0101|8", "P3|0102|8"}));
    // It speaks of that save only: the next load clears it (a failed save too, below).
    trigger(screen, "ActRefresh");
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(), "");
}

TEST_F(EditingTest, ASaveAnotherUserSpoiledIsRolledBackReportedLoggedAndKept)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    trigger(screen, "actEdit");
    trigger(screen, "ActReSort"); // 3, 4, 5, 6
    database().exec("delete from tKcHwPlu where HwCode = '0101' and SerialNo = 8");
    screen->ShowStatusMessage("已保存 4 行"); // an earlier save's
    trigger(screen, "actSave");
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(), "");
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].flags, 16);
    EXPECT_TRUE(boxes.texts()[0].startsWith("货位商品清单:货位商品清单保存失败.\r"));
    const QString error
        = boxes.texts()[0].mid(QString("货位商品清单:货位商品清单保存失败.\r").size());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(logRows().last(), "KC|货位商品清单|货位商品清单保存失败：" + error + "|P|0001");
    EXPECT_EQ(storedRows("0101"), QStringList({"P1|0101|3", "P2|0101|7", "P1|0101|12"}));
    EXPECT_TRUE(screen->spShowXcPlu->hasPendingUpdates());
    EXPECT_EQ(states(screen), "111000");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The engine refuses one write-back (its message is Chinese): the save fails with that message
// in the box and the log row, the rows written before it are rolled back, the edits stay.
TEST_F(EditingTest, AWriteBackTheEngineRefusesFailsTheSaveWithTheEnginesMessage)
{
    // Both branches refuse an update to a serial above 5 with the same message; PostgreSQL needs a
    // separate function for its trigger. Rows already stored above 5 are not affected, as the
    // trigger looks only at updates.
    if (zytest::engine() == db::Engine::Sqlite) {
        database().exec("create trigger tKcHwPluLimit before update on tKcHwPlu"
                        " when new.SerialNo > 5 begin select raise(abort, '序号不能超过5'); end");
    } else {
        database().exec("create function limitSerial() returns trigger language plpgsql as"
                        " $$ begin if new.SerialNo > 5 then raise exception '序号不能超过5';"
                        " end if; return new; end $$");
        database().exec("create trigger tKcHwPluLimit before update on tKcHwPlu"
                        " for each row execute function limitSerial()");
    }
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    trigger(screen, "actEdit");
    trigger(screen, "ActReSort"); // 3, 4, 5, 6: the last one is refused
    trigger(screen, "actSave");
    ASSERT_EQ(boxes.texts().size(), 1);
    const QString prefix = "货位商品清单:货位商品清单保存失败.\r";
    ASSERT_TRUE(boxes.texts()[0].startsWith(prefix));
    const QString error = boxes.texts()[0].mid(prefix.size());
    // The row is named by the number it was loaded with, 12, not by the refused 6, so the user can
    // find it among the stored rows.
    EXPECT_TRUE(error.startsWith("修改行（HwCode=0101，SerialNo=12，PluCode=P1，DepCode=0101）保存失败："))
        << error.toStdString();
    EXPECT_TRUE(error.contains("序号不能超过5")) << error.toStdString();
    EXPECT_EQ(logRows().last(), "KC|货位商品清单|货位商品清单保存失败：" + error + "|P|0001");
    EXPECT_EQ(storedRows("0101"), QStringList({"P1|0101|3", "P2|0101|7", "P3|0102|8",
                                               "P1|0101|12"}));
    // Three changes are pending, 7 to 4, 8 to 5 and 12 to 6; the first row keeps its 3 and needs
    // no update.
    EXPECT_EQ(screen->spShowXcPlu->pendingUpdateCount(), 3);
    EXPECT_EQ(states(screen), "111000");
}

TEST_F(EditingTest, AFailedSaveOrCancelTakesAwayNoCursorButItsOwn)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    trigger(screen, "actEdit");
    trigger(screen, "ActReSort");
    // Another caller's cursor, set before the handlers run.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Override cursors form one stack for the whole application. The guard empties it even when an
    // ASSERT leaves the test early, so no cursor reaches the tests that follow.
    const auto clear = qScopeGuard([] {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    });
    // Checks the shape as well, because a wait cursor left on top of the caller's would also count
    // as an override cursor.
    auto callersCursorStays = [] {
        return QApplication::overrideCursor()
            && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    };

    database().exec("delete from tKcHwPlu where HwCode = '0101' and SerialNo = 8");
    trigger(screen, "actSave");
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("货位商品清单:货位商品清单保存失败.\r"));
    EXPECT_TRUE(callersCursorStays()) << "the save's wait cursor is gone, the caller's stays";

    // The cancel fails on the way: a listener of the list throws while it is put back.
    QObject::connect(screen->spShowXcPlu, &db::DataSet::rowsReset, screen,
                     [] { throw db::Error("列表无法复原"); });
    boxes.answer(ui::IdYes);
    trigger(screen, "actCancel");
    // The three texts are the failed save, the question of the cancel and the failed cancel.
    ASSERT_EQ(boxes.texts().size(), 3);
    EXPECT_EQ(boxes.texts()[2], "货位商品清单:货位商品清单取消失败.\r列表无法复原");
    EXPECT_TRUE(callersCursorStays()) << "the cancel took away a cursor it never set";
    // Taking off the caller's one cursor must leave none, which shows that neither handler left
    // its own underneath.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(EditingTest, CancelAnsweredNoKeepsEditingAndYesRestoresTheLoadedNumbers)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    trigger(screen, "actEdit");
    trigger(screen, "ActReSort");
    boxes.answer(ui::IdNo);
    trigger(screen, "actCancel");
    EXPECT_EQ(boxes.texts(), QStringList({"确定要取消吗？"}));
    EXPECT_EQ(states(screen), "111000");
    // Answering No keeps the renumbering: the last row still shows 6 instead of the loaded 12.
    EXPECT_EQ(listRows(screen).last(), "0101/P1/0101/6");
    boxes.answer(ui::IdYes);
    trigger(screen, "actCancel");
    EXPECT_EQ(states(screen), "000111");
    // The edits were only pending, so the loaded number comes back once they are dropped.
    EXPECT_EQ(listRows(screen).last(), "0101/P1/0101/12");
    EXPECT_FALSE(screen->spShowXcPlu->hasPendingUpdates());
}

TEST_F(EditingTest, DeleteRightWithoutUpdateRight)
{
    zytest::MessageBoxes boxes;
    // The third digit, the update right, is withdrawn. ActDelAll goes with it, while the other two
    // deletes need only the delete right.
    setRights(database(), "110111");
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    EXPECT_FALSE(enabled(screen, "actEdit"));
    EXPECT_FALSE(enabled(screen, "ActDelAll"));
    EXPECT_TRUE(enabled(screen, "ActDelXcPlu"));
    boxes.answer(ui::IdYes);
    trigger(screen, "actDelete");
    EXPECT_EQ(storedRows("0101").size(), 3);
    // Looked at again after the delete, since setting the actions anew must not enable editing for
    // a user without the right.
    EXPECT_FALSE(enabled(screen, "actEdit"));
    EXPECT_TRUE(enabled(screen, "actDelete"));
}

TEST_F(EditingTest, TheListTakesNoNewRows)
{
    TfrmHwGl *screen = showScreen();
    // Items are added through the picker, which stores them and reloads the list; a row typed into
    // the grid would bypass its numbering.
    EXPECT_FALSE(screen->spShowXcPlu->canInsert());
}

} // namespace
