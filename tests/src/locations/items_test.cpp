// The assignment rules without a window: adding with serial numbers and the duplicate question,
// the three delete forms, the renumber walk, the one-transaction save.
#include "LocationFixture.h"

#include "entry/MainDatabase.h"
#include "locations/LocationItems.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace hwtest;

namespace {

// Calls the assignment functions directly on the fixture's database. The fixture holds numbers 3,
// 7, 8, 12 at 0101 and 1, 5 at 0102, and the expected values below are counted from these.
class ItemsTest : public LocationTest
{
protected:
    // The assignments of the fixture as a list with cached updates, like the screen's.
    std::unique_ptr<db::Query> openList(const QString &where = {})
    {
        // The where text goes into the statement as it is, so it must bring its own "where". The
        // order by location and number matters: the renumber walk follows the rows as they are
        // listed.
        auto list = std::make_unique<db::Query>();
        list->setDatabaseName(MainDatabaseName());
        list->setSql({"select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu " + where
                      + " order by HwCode, SerialNo, PluCode"});
        list->setFieldType("SerialNo", db::FieldType::Integer);
        // Edits and deletes stay in the list until SaveLocationItems writes them with the two
        // statements set below.
        list->setCachedUpdates(true);
        list->setModifySql(LocationItemModifySql());
        list->setDeleteSql(LocationItemDeleteSql());
        list->open();
        return list;
    }
    // Reads the list with its pending edits, while storedRows reads the database; tests compare
    // the two to tell a cached change from a written one.
    static QStringList serials(db::DataSet &list)
    {
        QStringList out;
        for (int row = 0; row < list.recordCount(); ++row)
            out << list.value(row, list.fieldIndex("SerialNo")).toString();
        return out;
    }
};

TEST_F(ItemsTest, AddingToAnEmptyLocationNumbersFromOneInPickOrder)
{
    // An empty location reads as 0, so the first number given is 1. The variable is passed on to
    // the adding functions, which advance it.
    int next = ReadMaxSerialNo("02");
    EXPECT_EQ(next, 0);
    // Each entry is item code, bar code and department. P4 gets 1 because it was picked first,
    // although P1 sorts before it.
    EXPECT_EQ(
        AddPickedItems({"P4+6900000000004+02", "P1+6900000000001+0101", "P3+6900000000003+0102"},
                       "02", next),
        3);
    EXPECT_EQ(storedRows("02"), QStringList({"P4|02|1", "P1|0101|2", "P3|0102|3"}));
    EXPECT_EQ(next, 3);
}

TEST_F(ItemsTest, AddingAfterFiveGivesSixAndSeven)
{
    int next = ReadMaxSerialNo("0102");
    // An assertion, because the expected 6 and 7 below rest on this 5.
    ASSERT_EQ(next, 5);
    AddPickedItems({"P4+6900000000004+02", "P5+6900000000005+0101"}, "0102", next);
    EXPECT_EQ(storedRows("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P4|02|6", "P5|0101|7"}));
}

TEST_F(ItemsTest, DuplicateQuestionNoSkipsWithoutUsingANumber)
{
    zytest::MessageBoxes boxes;
    boxes.answer(ui::IdNo);
    int next = ReadMaxSerialNo("0102");
    // The result is 2 although one row is stored: a skipped duplicate still counts as handled.
    EXPECT_EQ(AddPickedItems({"P2+6900000000002+0101", "P5+6900000000005+0101"}, "0102", next), 2);
    EXPECT_EQ(boxes.texts(), QStringList({"0101部门商品P2在此货位已经存在，继续吗？"}));
    EXPECT_EQ(boxes.calls().at(0).flags, 36);
    EXPECT_EQ(boxes.calls().at(0).title, "天枢商业信息管理系统");
    // P5 gets 6, the number P2 would have had.
    EXPECT_EQ(storedRows("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P5|0101|6"}));
}

TEST_F(ItemsTest, DuplicateQuestionYesStoresASecondPosition)
{
    zytest::MessageBoxes boxes;
    boxes.answer(ui::IdYes);
    int next = ReadMaxSerialNo("0102");
    // The first P2 row at number 1 stays as it is; the second one is added at 6.
    EXPECT_TRUE(AddItemToLocation("P2", "0101", "0102", next));
    EXPECT_EQ(storedRows("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P2|0101|6"}));
}

TEST_F(ItemsTest, TheRootIsNoLocationToAddTo)
{
    zytest::MessageBoxes boxes;
    int next = 0;
    // The root's code is refused with a message before anything is inserted, and the call returns
    // false.
    EXPECT_FALSE(AddItemToLocation("P1", "0101", "<全部>", next));
    EXPECT_EQ(boxes.texts(), QStringList({"请选择一个货位"}));
    EXPECT_EQ(boxes.calls().at(0).flags, 64);
    EXPECT_EQ(database().scalar("select count(*) from tKcHwPlu where HwCode = '<全部>'").toInt(),
              0);
}

TEST_F(ItemsTest, AnEmptyPickOrAnEmptyEntryStopsTheAdding)
{
    int next = 0;
    EXPECT_EQ(AddPickedItems({}, "02", next), 0);
    // An empty first entry ends the run at once, so the P1 behind it is not added.
    EXPECT_EQ(AddPickedItems({"", "P1+x+0101"}, "02", next), 0);
    // P4 is stored before the empty entry is reached and stays stored; P1 behind it is dropped,
    // which gives 1. The x takes the place of the bar code, which is not stored with the
    // assignment.
    EXPECT_EQ(AddPickedItems({"P4+x+02", "", "P1+x+0101"}, "02", next), 1);
    EXPECT_EQ(storedRows("02"), QStringList({"P4|02|1"}));
}

TEST_F(ItemsTest, PickEntriesSplitAtThePlusSigns)
{
    const PickedItem item = ParsePickedItem("P1+6900000000001+0101");
    EXPECT_EQ(item.pluCode, "P1");
    EXPECT_EQ(item.depCode, "0101");
    // Without a second "+" the rest after the first one is taken, as SplitField does.
    EXPECT_EQ(ParsePickedItem("P1+B").depCode, "B");
}

TEST_F(ItemsTest, AnotherUsersNumbersAreNeverTakenTwice)
{
    // Given a number read before another user stored 6 at the location,
    int next = ReadMaxSerialNo("0102");
    database().exec("insert into tKcHwPlu values ('0102','P4','02',6)");
    // the next insert goes past it instead of storing 6 again.
    EXPECT_TRUE(AddItemToLocation("P5", "0101", "0102", next));
    // The caller's variable follows the number really stored, from 5 to 7 and not 6, so the next
    // item of the same pick would go on from there.
    EXPECT_EQ(next, 7);
    EXPECT_EQ(storedRows("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P4|02|6", "P5|0101|7"}));
}

TEST_F(ItemsTest, ARefusedInsertIsSkippedSilentlyAndLeavesAGap)
{
    // A database that refuses one of the rows (here: any row of P3).
    if (zytest::engine() == db::Engine::Postgres) {
        // PostgreSQL needs a function for the trigger to execute, while SQLite takes the raise
        // inside the trigger body.
        database().exec("create function zyRefuse() returns trigger language plpgsql as"
                        " $$ begin raise exception 'refused'; end $$");
        database().exec("create trigger zyRefuseP3 before insert on tKcHwPlu for each row"
                        " when (NEW.PluCode = 'P3') execute function zyRefuse()");
    } else {
        database().exec("create trigger zyRefuseP3 before insert on tKcHwPlu"
                        " when NEW.PluCode = 'P3' begin select raise(abort, 'refused'); end");
    }
    zytest::MessageBoxes boxes;
    int next = ReadMaxSerialNo("02");
    // The refused P3 counts as handled too, hence 3.
    EXPECT_EQ(AddPickedItems({"P4+x+02", "P3+x+0102", "P1+x+0101"}, "02", next), 3);
    EXPECT_TRUE(boxes.texts().isEmpty());
    // P3 had taken 2 when the insert failed and the number is not given back, unlike a duplicate
    // answered with No.
    EXPECT_EQ(storedRows("02"), QStringList({"P4|02|1", "P1|0101|3"}));
    EXPECT_EQ(next, 3);
    // In PostgreSQL a failed statement blocks its whole transaction until a rollback, so a
    // transaction left open here would also stop later inserts.
    EXPECT_FALSE(MainDatabase()->inTransaction());
}

// The codes handed to DeleteLocationItems, the result expected from it, and the rows left of the
// four at 0101 and the two at 0102.
struct DeleteCase
{
    const char *plu;
    const char *dep;
    const char *hw;
    // False means the combination of codes was refused and nothing was deleted.
    bool ran;
    int left0101;
    int left0102;
};

// Joins the fixture with the parameter. SetUp runs anew for each case, so the counts of one case
// do not depend on the deletes of another.
class DeleteFormsTest : public ItemsTest, public testing::WithParamInterface<DeleteCase>
{
};

TEST_P(DeleteFormsTest, DeletesByTheCodesGiven)
{
    const DeleteCase c = GetParam();
    EXPECT_EQ(DeleteLocationItems(c.plu, c.dep, c.hw), c.ran);
    EXPECT_EQ(storedRows("0101").size(), c.left0101);
    EXPECT_EQ(storedRows("0102").size(), c.left0102);
}

// P1 stands at 0101 under 3 and 12, so deleting it leaves two of four rows; department 0101 owns
// three of them, which leaves one. An item without its department is refused, and so is a call
// without a location.
INSTANTIATE_TEST_SUITE_P(
    Forms, DeleteFormsTest,
    testing::Values(DeleteCase {"", "", "0101", true, 0, 2}, // the whole location
                    DeleteCase {"", "0101", "0101", true, 1, 2}, // one department there
                    DeleteCase {"P1", "0101", "0101", true, 2, 2}, // every position of an item
                    DeleteCase {"P1", "", "0101", false, 4, 2},
                    DeleteCase {"P1", "0101", "", false, 4, 2},
                    DeleteCase {"", "", "", false, 4, 2}));

// One walk: the row it starts from, the numbers expected in the whole list, and the row the cursor
// ends on.
struct RenumberCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char *name;
    int startRow; // in the list of both locations: 0101 3,7,8,12 then 0102 1,5
    const char *serials;
    // Counted from 0 like startRow: 4 is the first row of 0102, 5 the last row of the list.
    int cursorAfter;
};

class RenumberTest : public ItemsTest, public testing::WithParamInterface<RenumberCase>
{
};

TEST_P(RenumberTest, RenumbersTheRestOfTheLocation)
{
    const RenumberCase c = GetParam();
    auto list = openList();
    list->moveTo(c.startRow);
    // The start row keeps its number and each following row of the same location gets the one
    // before it plus one. From row 1 with 7, the 8 stays 8 and 12 becomes 9; the walk stops at row
    // 4, where the location changes.
    RenumberFollowingRows(*list);
    EXPECT_EQ(serials(*list).join(','), QString::fromLatin1(c.serials));
    EXPECT_EQ(list->recNo(), c.cursorAfter);
}

// From the last row of 0101 there is nothing to renumber, yet the cursor still steps on to row 4.
// At the end of the list it stays on row 5, as no row follows.
INSTANTIATE_TEST_SUITE_P(
    Walks, RenumberTest,
    testing::Values(RenumberCase {"FromTheMiddle", 1, "3,7,8,9,1,5", 4},
                    RenumberCase {"FromTheFirst", 0, "3,4,5,6,1,5", 4},
                    RenumberCase {"FromTheLastOfALocation", 3, "3,7,8,12,1,5", 4},
                    RenumberCase {"FromTheLastRow", 5, "3,7,8,12,1,5", 5},
                    RenumberCase {"TheLastLocationToTheEnd", 4, "3,7,8,12,1,2", 5}),
    [](const testing::TestParamInfo<RenumberCase> &info) { return info.param.name; });

TEST_F(ItemsTest, RenumberingUsesTheEditedNumberOfTheCurrentRow)
{
    auto list = openList("where HwCode = '0101'");
    list->moveTo(1);
    // The edit is not posted here; the walk still has to count from 20 and not from the stored 7.
    list->setValue("SerialNo", 20);
    RenumberFollowingRows(*list);
    EXPECT_EQ(serials(*list).join(','), "3,20,21,22");
}

TEST_F(ItemsTest, SavingWritesEveryPendingChangeAndClearsThem)
{
    auto list = openList("where HwCode = '0101'");
    list->moveTo(0);
    RenumberFollowingRows(*list);
    list->moveTo(3);
    // This row is stored as 12 but shows 6 after the renumbering. The delete has to find it by its
    // stored number, or the row would still be in the table below.
    list->deleteCurrent();
    SaveLocationItems(*MainDatabase(), *list);
    EXPECT_FALSE(list->hasPendingUpdates());
    EXPECT_EQ(storedRows("0101"), QStringList({"P1|0101|3", "P2|0101|4", "P3|0102|5"}));
}

TEST_F(ItemsTest, ASaveThatMissesARowRollsBackAndKeepsTheChanges)
{
    auto list = openList("where HwCode = '0101'");
    list->moveTo(0);
    RenumberFollowingRows(*list); // 7->4, 8->5, 12->6
    // Another user renumbers the last row meanwhile.
    database().exec("update tKcHwPlu set SerialNo = 13 where HwCode = '0101' and SerialNo = 12");
    // The update looks for the row by its old number 12 and finds none, which fails the save.
    EXPECT_THROW(SaveLocationItems(*MainDatabase(), *list), db::Error);
    EXPECT_FALSE(MainDatabase()->inTransaction());
    // The edits survive the failure, so the user can try again without entering them anew.
    EXPECT_TRUE(list->hasPendingUpdates());
    EXPECT_EQ(serials(*list).join(','), "3,4,5,6");
    // The 7 and 8 are back as well: the updates of the rows that did match were undone with the
    // rest.
    EXPECT_EQ(storedRows("0101"),
              QStringList({"P1|0101|3", "P2|0101|7", "P3|0102|8", "P1|0101|13"}));
    // The connection is usable again at once.
    int next = ReadMaxSerialNo("0101");
    EXPECT_EQ(next, 13);
}

// The save of a renumbering at once (one statement on PostgreSQL) ends as the row-by-row save:
// the same stored rows, and for a row another user changed meanwhile the same error with
// nothing stored; the same for edits that share location, item and department, which always
// go row by row.
TEST_F(ItemsTest, ASaveAtOnceEndsAsTheRowByRowSave)
{
    // The fixture's rows of 0101 again.
    const auto restore = [&] {
        database().exec("delete from tKcHwPlu where HwCode = '0101'");
        database().exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values"
                        " ('0101', 'P1', '0101', 3), ('0101', 'P2', '0101', 7),"
                        " ('0101', 'P3', '0102', 8), ('0101', 'P1', '0101', 12)");
    };
    const QStringList fixture = storedRows("0101");
    ASSERT_EQ(fixture, QStringList({"P1|0101|3", "P2|0101|7", "P3|0102|8", "P1|0101|12"}));
    // Counts the UPDATE statements that reach tKcHwPlu: the save at once must be one on
    // PostgreSQL, not a silent fall back to one per row.
    const bool server = zytest::engine() == db::Engine::Postgres;
    if (server) {
        database().exec("create table zyUpdates (n integer)");
        database().exec("create function zyCountUpdate() returns trigger language plpgsql as"
                        " $$ begin insert into zyUpdates values (1); return null; end $$");
        database().exec("create trigger zyCountUpdates after update on tKcHwPlu"
                        " for each statement execute function zyCountUpdate()");
    }
    const auto updates = [&] {
        const QStringList n = database().rows("select count(*) from zyUpdates");
        database().exec("delete from zyUpdates");
        return n.value(0).toInt();
    };
    struct Outcome
    {
        QStringList stored;
        QString error;
        bool pending = false;
    };
    // Renumbers 0101 from its first row (7->4, 8->5, 12->6), meddled with by another user
    // first, saves it the given way and puts the numbers back.
    const auto save = [&](SaveWay way, const QString &meddle) {
        auto list = openList("where HwCode = '0101'");
        list->moveTo(0);
        RenumberFollowingRows(*list);
        if (!meddle.isEmpty())
            database().exec(meddle);
        Outcome out;
        try {
            SaveLocationItems(*MainDatabase(), *list, way);
        } catch (const db::Error &e) {
            out.error = e.message();
        }
        out.stored = storedRows("0101");
        out.pending = list->hasPendingUpdates();
        restore();
        return out;
    };
    for (const QString &meddle :
         {QString(), QString("update tKcHwPlu set SerialNo = 13 where HwCode = '0101'"
                             " and SerialNo = 12")}) {
        SCOPED_TRACE(meddle.toStdString());
        const Outcome atOnce = save(SaveWay::AtOnce, meddle);
        if (server && meddle.isEmpty())
            EXPECT_EQ(updates(), 1);
        const Outcome rowByRow = save(SaveWay::RowByRow, meddle);
        if (server && meddle.isEmpty())
            EXPECT_EQ(updates(), 3);
        if (server)
            updates();
        EXPECT_EQ(atOnce.stored, rowByRow.stored);
        EXPECT_EQ(atOnce.error, rowByRow.error);
        EXPECT_EQ(atOnce.pending, rowByRow.pending);
        EXPECT_EQ(atOnce.error.isEmpty(), meddle.isEmpty());
        if (meddle.isEmpty())
            EXPECT_EQ(atOnce.stored,
                      QStringList({"P1|0101|3", "P2|0101|4", "P3|0102|5", "P1|0101|6"}));
    }
    // Two rows of one item and department: renumbered together, row by row either way.
    const auto both = [&](SaveWay way) {
        auto list = openList("where HwCode = '0101' and PluCode = 'P1'"); // 3, 12
        list->moveTo(0);
        list->setValue("SerialNo", 12);
        RenumberFollowingRows(*list); // 3->12, 12->13
        Outcome out;
        try {
            SaveLocationItems(*MainDatabase(), *list, way);
        } catch (const db::Error &e) {
            out.error = e.message();
        }
        out.stored = storedRows("0101");
        restore();
        return out;
    };
    const Outcome atOnce = both(SaveWay::AtOnce);
    const Outcome rowByRow = both(SaveWay::RowByRow);
    EXPECT_EQ(atOnce.stored, rowByRow.stored);
    EXPECT_EQ(atOnce.error, rowByRow.error);
    EXPECT_FALSE(atOnce.error.isEmpty()); // 3->12 meets the other 12 as well
    EXPECT_EQ(atOnce.stored, fixture);
}

TEST_F(ItemsTest, ASaveWhoseCommitFailsKeepsTheChangesPending)
{
    // Every statement succeeds; the check deferred to the commit refuses it.
    if (zytest::engine() == db::Engine::Postgres) {
        // A constraint trigger that is initially deferred runs at the commit, so the raise comes
        // after the updates themselves have succeeded.
        database().exec("create function zyRefuse() returns trigger language plpgsql as"
                        " $$ begin raise exception 'refused at commit'; end $$");
        database().exec("create constraint trigger zyRefuseAtCommit after update or delete on"
                        " tKcHwPlu deferrable initially deferred for each row"
                        " execute function zyRefuse()");
    } else {
        database().exec("create table zyParent (Id text primary key)");
        // SQLite has no deferred triggers. Here the update trigger inserts a child row whose
        // parent does not exist, and the deferred foreign key is checked at the commit.
        database().exec("create table zyChild (ParentId text references zyParent (Id)"
                        " deferrable initially deferred)");
        database().exec("create trigger zyRefuseAtCommit after update on tKcHwPlu"
                        " begin insert into zyChild values ('none'); end");
        // SQLite keeps this switch per connection and ignores it inside a transaction, so it is
        // set on the main connection before the save begins.
        QSqlQuery pragma(MainDatabase()->connection());
        ASSERT_TRUE(pragma.exec("PRAGMA foreign_keys = ON"));
    }
    auto list = openList("where HwCode = '0101'");
    list->moveTo(0);
    RenumberFollowingRows(*list); // 7->4, 8->5, 12->6
    EXPECT_THROW(SaveLocationItems(*MainDatabase(), *list), db::Error);
    // SQLite leaves the transaction open when a commit fails on a foreign key, so the save has to
    // roll back itself.
    EXPECT_FALSE(MainDatabase()->inTransaction());
    EXPECT_TRUE(list->hasPendingUpdates());
    EXPECT_EQ(serials(*list).join(','), "3,4,5,6");
    EXPECT_EQ(storedRows("0101"),
              QStringList({"P1|0101|3", "P2|0101|7", "P3|0102|8", "P1|0101|12"}));
}

TEST_F(ItemsTest, ASaveOfIdenticalRowsFailsAsWell)
{
    // The two rows are equal in every column, so no condition can pick just one of them.
    database().exec("insert into tKcHwPlu values ('02','P4','02',1),('02','P4','02',1)");
    auto list = openList("where HwCode = '02'");
    list->moveTo(0);
    list->setValue("SerialNo", 9);
    list->post();
    // The update would change both rows where one was edited. A save therefore needs exactly one
    // matching row for a change: none fails it as in the test with the 13, and two fail it here.
    EXPECT_THROW(SaveLocationItems(*MainDatabase(), *list), db::Error);
    EXPECT_TRUE(list->hasPendingUpdates());
    EXPECT_EQ(storedRows("02"), QStringList({"P4|02|1", "P4|02|1"}));
}

} // namespace

namespace {

// A list narrowed to one department renumbers onto a number a row of another department holds
// at the location: the number stands twice, as the user gave it. The same holds for a row another
// user added meanwhile; only a row changed under the list fails the save.
TEST_F(ItemsTest, ARenumberingMayReachANumberHeldByARowTheListDoesNotShow)
{
    // Leaves out P3 of department 0102, which holds 8 at the same location.
    auto list = openList("where HwCode = '0101' and DepCode = '0101'"); // 3, 7, 12
    list->moveTo(1);
    RenumberFollowingRows(*list); // 12->8, held by P3 of 0102
    // The doubled 8 does not stop the save, because each updated row is still found by its own old
    // number.
    SaveLocationItems(*MainDatabase(), *list);
    EXPECT_FALSE(list->hasPendingUpdates());
    EXPECT_EQ(storedRows("0101"),
              QStringList({"P1|0101|3", "P2|0101|7", "P1|0101|8", "P3|0102|8"}));

    // Opened afresh to start from the numbers just saved.
    auto other = openList("where HwCode = '0101' and DepCode = '0101'"); // 3, 7, 8
    database().exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo)"
                    " values ('0101', 'P9', '0102', 4)");
    // Starting at 3, the walk gives P2 the 4 that P9 has just taken, since P9 is not in this list.
    other->moveTo(0);
    RenumberFollowingRows(*other); // 7->4, 8->5
    SaveLocationItems(*MainDatabase(), *other);
    EXPECT_EQ(storedRows("0101"), QStringList({"P1|0101|3", "P2|0101|4", "P9|0102|4",
                                               "P1|0101|5", "P3|0102|8"}));
}

} // namespace
