// The suite's procedures, run through the data layer on each engine. The expected rows are
// fixed here, so both engines must give exactly these rows in exactly this order.

#include "support/TestDatabase.h"

#include "db/ConditionText.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/StoredProc.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using zytest::TestDatabase;

// The root entry of the selection lists. Passed as department or location it means no restriction,
// as the cases below show.
const char *const kAll = "<全部>";

// Locations 01 > 0101 > 010101, 010102 and a leaf 02; departments 01 > 0101 > 010101, 0102
// and 02. Assignment rows also point at a location (03), a department (09) and an item
// (10000009) that have no master row.
void fill(TestDatabase &t)
{
    // The assignment rows are given by position: location, item, department, serial number. At
    // 010101 they go in with serials 2, 1, 5, so a result in the order 1, 2, 5 proves that the
    // procedure sorts. New rows here change the expected lists and the fixed counts in the tests
    // further down.
    for (const char *sql : {
             "insert into tBmHw (HwCode, HwName, IsLast) values ('01', '一号仓库', '0')",
             "insert into tBmHw (HwCode, HwName, IsLast) values ('0101', 'A区', '0')",
             "insert into tBmHw (HwCode, HwName, IsLast) values ('010101', 'A区1排', '1')",
             "insert into tBmHw (HwCode, HwName, IsLast) values ('010102', 'A区2排', '1')",
             "insert into tBmHw (HwCode, HwName, IsLast) values ('02', '二号仓库', '1')",
             "insert into tBmDept (DepCode, DepName, IsLast) values ('01', '超市部', '0')",
             "insert into tBmDept (DepCode, DepName, IsLast) values ('0101', '食品课', '0')",
             "insert into tBmDept (DepCode, DepName, IsLast) values ('010101', '休闲食品组', '1')",
             "insert into tBmDept (DepCode, DepName, IsLast) values ('0102', '日化课', '1')",
             "insert into tBmDept (DepCode, DepName, IsLast) values ('02', '百货部', '1')",
             "insert into tXtPlu (PluCode, PluName) values ('10000001', '乐事薯片')",
             "insert into tXtPlu (PluCode, PluName) values ('10000002', '伊利纯牛奶')",
             "insert into tXtPlu (PluCode, PluName) values ('10000003', '立白洗衣液')",
             "insert into tKcHwPlu values ('010101', '10000001', '010101', 2)",
             "insert into tKcHwPlu values ('010101', '10000002', '010101', 1)",
             "insert into tKcHwPlu values ('010101', '10000001', '010101', 5)",
             "insert into tKcHwPlu values ('010102', '10000003', '0102', 1)",
             "insert into tKcHwPlu values ('010102', '10000009', '0102', 2)",
             "insert into tKcHwPlu values ('0101', '10000002', '0101', 1)",
             "insert into tKcHwPlu values ('02', '10000001', '02', 1)",
             "insert into tKcHwPlu values ('03', '10000002', '09', 1)",
             // Codes holding LIKE's pattern characters: a prefix test must take them literally.
             "insert into tKcHwPlu values ('04', '10000003', '0_1', 1)",
             "insert into tKcHwPlu values ('05', '10000002', '0X1', 1)",
             "insert into tKcHwPlu values ('06', '10000001', '0\\1', 1)",
             // U1: a parent and a code with trailing blanks; U2: one leaf; U4: a blank code.
             "insert into tXtRightDept values ('U1', '01')",
             "insert into tXtRightDept values ('U1', '09  ')",
             "insert into tXtRightDept values ('U2', '010101')",
             "insert into tXtRightDept values ('U4', '   ')",
             // U5, U6, U7: right codes that would be patterns if taken as such.
             "insert into tXtRightDept values ('U5', '0_')",
             "insert into tXtRightDept values ('U6', '0%')",
             "insert into tXtRightDept values ('U7', '0\\')",
             "insert into tKcYpDx values ('10000001', '010101', '10000011')",
             "insert into tKcYpDx values ('10000002', '010101', '10000012')",
             "insert into tKcYpDx values ('10000003', '0102', '10000013')",
             "insert into tKcYpDx values ('10000004', '09', '10000014')",
         })
        t.exec(sql);
}

// Turns an open result into one string per row, with the cells joined by '|' in column order. A
// name that has no master row shows up as an empty cell, as in "03||10000002". The cursor is left
// at the end of the set.
QStringList flatten(db::DataSet &set)
{
    QStringList out;
    for (set.first(); !set.isEof(); set.next()) {
        QStringList cells;
        for (const QString &f : set.fieldNames())
            cells << set.text(f);
        out << cells.join('|');
    }
    return out;
}

// One call of the procedure with its expected answer. The text in what only labels a failure; dep,
// hw, user, where and order become the parameters, and rows is compared including its order.
struct HwCase
{
    const char *what;
    const char *dep, *hw, *user, *where, *order;
    QStringList rows;
};

// Expected lines in the form that flatten builds: location code and name, item code and name,
// department code and name, serial number. These strings must stay above kHwCases, which copies
// them: objects at namespace scope in one source file are initialised from top to bottom.
const QString r0101 = "0101|A区|10000002|伊利纯牛奶|0101|食品课|1";
const QString rA1 = "010101|A区1排|10000002|伊利纯牛奶|010101|休闲食品组|1";
const QString rA2 = "010101|A区1排|10000001|乐事薯片|010101|休闲食品组|2";
const QString rA5 = "010101|A区1排|10000001|乐事薯片|010101|休闲食品组|5";
const QString rB1 = "010102|A区2排|10000003|立白洗衣液|0102|日化课|1";
const QString rB2 = "010102|A区2排|10000009||0102|日化课|2";
const QString r02 = "02|二号仓库|10000001|乐事薯片|02|百货部|1";
const QString r03 = "03||10000002|伊利纯牛奶|09||1";
const QString r04 = "04||10000003|立白洗衣液|0_1||1";
const QString r05 = "05||10000002|伊利纯牛奶|0X1||1";
const QString r06 = "06||10000001|乐事薯片|0\\1||1";

// What the screens hand over: the text with the names of their lists' fields.
QVariant screenText(const char *text, const db::ColumnNames &names)
{
    // The value travels as a ConditionText inside the QVariant, not as a plain string, so the
    // column names reach the data layer with the text. fromUtf8 is needed because some conditions
    // contain Chinese item names.
    return QVariant::fromValue(db::ConditionText(QString::fromUtf8(text), names));
}

// The same seven names as the result columns; conditions and orders in kHwCases use names from
// this list.
const db::ColumnNames kHwNames(
    {"HwCode", "HwName", "PluCode", "PluName", "DepCode", "DepName", "SerialNo"});

// The tie list's fields and the item master's columns.
db::ColumnNames tieNames(TestDatabase &t)
{
    // The condition 0 = 1 fetches no rows but still delivers the field names. The list therefore
    // follows the item master's real columns and needs no change here when a migration adds one.
    db::Query q;
    q.setDatabaseName(t.alias());
    q.setSql({"select * from tXtPlu where 0 = 1"});
    q.open();
    db::ColumnNames names(q.fieldNames());
    names += db::ColumnNames({"DepCode", "DepName", "PdPluCode", "XsPluCode"});
    return names;
}

// Without an order text the rows are expected by location code and then by serial number, for
// example rA1, rA2, rA5 before rB1. A row must pass the department, the location, the user's
// rights and the condition together. Each parameter's cases are traced where the test sets it.
const HwCase kHwCases[] = {
    {"root location, every department",
     kAll,
     kAll,
     "U1",
     "",
     "",
     {r0101, rA1, rA2, rA5, rB1, rB2, r03}},
    {"empty department is every department",
     "",
     kAll,
     "U1",
     "",
     "",
     {r0101, rA1, rA2, rA5, rB1, rB2, r03}},
    {"non-leaf location takes its subtree",
     kAll,
     "0101",
     "U1",
     "",
     "",
     {r0101, rA1, rA2, rA5, rB1, rB2}},
    {"leaf location", kAll, "010101", "U1", "", "", {rA1, rA2, rA5}},
    {"leaf of another department", "0101", "010102", "U1", "", "", {}},
    {"parent department by prefix", "01", "010102", "U1", "", "", {rB1, rB2}},
    {"department subtree", "0101", kAll, "U1", "", "", {r0101, rA1, rA2, rA5}},
    {"leaf department", "010101", kAll, "U1", "", "", {rA1, rA2, rA5}},
    {"right on a leaf only", kAll, kAll, "U2", "", "", {rA1, rA2, rA5}},
    {"user without rights", kAll, kAll, "U3", "", "", {}},
    {"blank right code covers everything",
     kAll,
     kAll,
     "U4",
     "",
     "",
     {r0101, rA1, rA2, rA5, rB1, rB2, r02, r03, r04, r05, r06}},
    {"right code with an underscore is literal", kAll, kAll, "U5", "", "", {r04}},
    {"right code with a percent sign is literal", kAll, kAll, "U6", "", "", {}},
    {"right code with a backslash is literal", kAll, kAll, "U7", "", "", {r06}},
    {"department with an underscore is literal", "0_", kAll, "U4", "", "", {r04}},
    {"location with a percent sign is literal", kAll, "0%", "U4", "", "", {}},
    {"location with an underscore is literal", kAll, "0_", "U4", "", "", {}},
    {"condition over result columns", kAll, kAll, "U1", "PluName = '乐事薯片'", "", {rA2, rA5}},
    {"condition on a missing name", kAll, kAll, "U1", "HwName = ''", "", {r03}},
    {"blank condition is none", kAll, "010101", "U1", "  ", "", {rA1, rA2, rA5}},
    {"order replaces the default",
     kAll,
     kAll,
     "U1",
     "",
     "SerialNo desc, HwCode",
     {rA5, rA2, rB2, r0101, rA1, rB1, r03}},
    {"condition and order",
     kAll,
     "0101",
     "U1",
     "DepCode = '010101'",
     "SerialNo desc",
     {rA5, rA2, rA1}},
};

// Adds nothing to the parameter base class; its name ties the test below to the instantiation that
// feeds it kHwCases.
class HwPlu : public ::testing::TestWithParam<HwCase>
{
};

// Each case runs as a test of its own on a newly filled database, so no case can see what another
// one did.
TEST_P(HwPlu, GivesTheFixedRowsInOrder)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    fill(t);
    const HwCase &c = GetParam();
    db::StoredProc proc;
    proc.setDatabaseName(t.alias());
    proc.setProcName("dbo.sKcShowHwPlu");
    // A department matches as a prefix of the row's department: "01" with location 010102 gives
    // rB1 and rB2, whose department is 0102, while "0101" gives nothing there. The prefix is
    // literal: "0_" finds only r04 with department 0_1, although as a LIKE pattern it would also
    // match 0101.
    proc.setParam("@pDepCode", QString::fromUtf8(c.dep));
    // A location that is not a leaf brings its subtree: 0101 gives its own row and those of 010101
    // and 010102. A leaf gives its own rows only.
    proc.setParam("@pHwCode", QString::fromUtf8(c.hw));
    // Rights are department prefixes with trailing blanks ignored. U1 holds "01" and "09  ", so
    // r03 (department 09) is visible and r02 (department 02) is not. The all-blank code of U4
    // becomes an empty prefix and covers every row, while U3 has no right row and sees nothing.
    proc.setParam("@pUserCode", QString::fromUtf8(c.user));
    // A condition narrows the rows but never widens the rights: asking U1 for 乐事薯片 gives rA2 and
    // rA5, while r02 and r06 hold the same item in departments outside U1's rights. HwName = ''
    // finds r03, so a missing name has to compare as an empty string, not as null.
    proc.setParam("@pWhereSql", screenText(c.where, kHwNames));
    // An order text replaces the default completely. "SerialNo desc, HwCode" puts rA5 first, then
    // the serial 2 rows of 010101 and 010102, then the serial 1 rows by location: 0101, 010101,
    // 010102, 03.
    proc.setParam("@pOrderSql", screenText(c.order, kHwNames));
    proc.open();
    // The flattened rows carry values only, so the column names and their order are checked
    // separately, also for cases that expect no rows.
    EXPECT_EQ(
        proc.fieldNames(),
        QStringList({"HwCode", "HwName", "PluCode", "PluName", "DepCode", "DepName", "SerialNo"}));
    EXPECT_EQ(flatten(proc), c.rows) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, HwPlu, ::testing::ValuesIn(kHwCases));

// Like HwCase but without a user or a location: this procedure takes only a department and the two
// texts, so user rights play no part.
struct YpDxCase
{
    const char *what;
    const char *dep, *where, *order;
    QStringList rows;
};

// Department code and name, then PdPluCode and XsPluCode. In y4 the department 09 has no master
// row, hence the empty name, and its item 10000004 has no item master row either.
const QString y1 = "010101|休闲食品组|10000001|10000011";
const QString y2 = "010101|休闲食品组|10000002|10000012";
const QString y3 = "0102|日化课|10000003|10000013";
const QString y4 = "09||10000004|10000014";

// The default order is department, then PdPluCode. Conditions may use item columns that are not in
// the result: '%奶%' matches 伊利纯牛奶, the item of y2. Conditions that need the item master drop y4;
// "PluName is not null" leaves three rows, so here a missing name counts as null. The fixture sets
// no weights, so in the last case the items tie on Weight and "PluCode desc" decides: y3, y2, y1.
const YpDxCase kYpDxCases[] = {
    {"root", kAll, "", "", {y1, y2, y3, y4}},
    {"empty department", "", "", "", {y1, y2, y3, y4}},
    {"parent department", "01", "", "", {y1, y2, y3}},
    {"leaf department", "010101", "", "", {y1, y2}},
    {"unknown department", "99", "", "", {}},
    {"refresh condition", kAll, " 0=0 ", "", {y1, y2, y3, y4}},
    {"condition", kAll, "XsPluCode = '10000012'", "", {y2}},
    {"order", kAll, "", "PdPluCode desc", {y4, y3, y2, y1}},
    // The batch screen's texts name the stock-count item's master columns.
    {"item name condition", "01", "PluName like '%奶%'", "", {y2}},
    {"item columns", kAll, "(IsCount='1' Or IsTotal='1') and PluCode <> '10000001'", "",
     {y2, y3}},
    {"the tie's department", kAll, "DepCode like '01%'", "", {y1, y2, y3}},
    {"item order", kAll, "PluName is not null", "Weight, PluCode desc", {y3, y2, y1}},
};

class YpDxPlu : public ::testing::TestWithParam<YpDxCase>
{
};

TEST_P(YpDxPlu, GivesTheFixedRowsInOrder)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    fill(t);
    const YpDxCase &c = GetParam();
    db::StoredProc proc;
    proc.setDatabaseName(t.alias());
    proc.setProcName("dbo.sKcShowYpDxPlu");
    proc.setParam("@pDepCode", QString::fromUtf8(c.dep));
    // Built inside the test because it queries the item master and so needs the database opened
    // above.
    const db::ColumnNames names = tieNames(t);
    proc.setParam("@pWhereSql", screenText(c.where, names));
    proc.setParam("@pOrderSql", screenText(c.order, names));
    proc.open();
    // The item columns may be used in the texts but must not appear in the result, which keeps
    // exactly these four fields.
    EXPECT_EQ(proc.fieldNames(), QStringList({"DepCode", "DepName", "PdPluCode", "XsPluCode"}));
    EXPECT_EQ(flatten(proc), c.rows) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, YpDxPlu, ::testing::ValuesIn(kYpDxCases));

// A condition text that carries a second statement must not change anything: the engine
// refuses it or runs it where it cannot write.
TEST(Procedures, ConditionWithASecondStatementChangesNothing)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    fill(t);
    const QStringList before = t.rows("select * from tKcHwPlu order by HwCode, SerialNo, PluCode");
    // The first text closes an open parenthesis, adds a delete and opens another parenthesis so
    // that the remaining text still balances. The second comments out whatever follows it. The
    // third stays a single statement and hides the write in a function call.
    for (const char *where : {"1=1); delete from tKcHwPlu; select * from tKcHwPlu where (1=1",
                              "1=1) order by 1; update tKcHwPlu set SerialNo = 0; --",
                              // one statement whose condition calls a procedure that writes
                              "(select count(*) from dbo.sKcInsertHw('99', 'x', '1', '', 0, 0, "
                              "'1')) > 0"}) {
        db::StoredProc proc;
        proc.setDatabaseName(t.alias());
        proc.setProcName("dbo.sKcShowHwPlu");
        proc.setParam("@pDepCode", QString(kAll));
        proc.setParam("@pHwCode", QString(kAll));
        proc.setParam("@pUserCode", QString("U1"));
        // Handed over as a plain string without column names, unlike the texts that screenText
        // wraps.
        proc.setParam("@pWhereSql", QString::fromUtf8(where));
        proc.setParam("@pOrderSql", QString());
        // Both outcomes are accepted, an error or a result, because engines may differ here. What
        // counts is the comparison of the tables after the loop. An exception of another type
        // would still fail the test.
        try {
            proc.open();
        } catch (const db::Error &) { }
    }
    db::StoredProc ties;
    ties.setDatabaseName(t.alias());
    ties.setProcName("dbo.sKcShowYpDxPlu");
    ties.setParam("@pDepCode", QString(kAll));
    ties.setParam("@pWhereSql", QString("1=1); delete from tKcYpDx; select 1, 2, 3, 4 where (1=1"));
    ties.setParam("@pOrderSql", QString());
    try {
        ties.open();
    } catch (const db::Error &) { }
    // The three checks cover the three targets: the assignments must equal the rows read at the
    // start, the 4 ties must remain, and the 5 locations of the fixture must not have gained the
    // 99 that the third text tries to insert.
    EXPECT_EQ(t.rows("select * from tKcHwPlu order by HwCode, SerialNo, PluCode"), before);
    EXPECT_EQ(t.scalar("select count(*) from tKcYpDx").toInt(), 4);
    EXPECT_EQ(t.scalar("select count(*) from tBmHw").toInt(), 5);
}

// Stores a location with the dialog's statement, as the location screen does.
void insertHw(TestDatabase &t, const QString &code, const QString &name, const QString &isLast,
              const QString &remark, double area, double weight, const QString &flag)
{
    // The placeholders are bound by name, but the procedure receives the values by position, so
    // their order in the statement has to match its parameter list.
    db::Query q;
    q.setDatabaseName(t.alias());
    q.setSql({" Exec dbo.sKcInsertHw :HwCode,:HwName,:IsLast,:Remark,:HwArea,:HwWeight,:Flag"});
    q.bind("HwCode", code);
    q.bind("HwName", name);
    q.bind("IsLast", isLast);
    q.bind("Remark", remark);
    q.bind("HwArea", area);
    q.bind("HwWeight", weight);
    q.bind("Flag", flag);
    q.exec();
}

// Area and weight are scaled by 10000 and cast to integers, so both engines print them alike and
// four decimals stay visible: 12.5 reads as 125000 and 2000.1234 as 20001234. The %1 takes the
// location code through arg.
const char *const kHwRow
    = "select HwCode, HwName, IsLast, Remark, cast(HwArea * 10000 as integer), "
      "cast(HwWeight * 10000 as integer) from tBmHw where HwCode = '%1'";

TEST(Procedures, InsertHwAddsAndChangesLocations)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    fill(t);
    // Flag "1": a new location; its parents keep their IsLast (a leaf parent stays a leaf).
    insertHw(t, "010103", "A区3排", "1", "轻货", 12.5, 100, "1");
    // The parent 02 is stored as a leaf and must still be one afterwards, although it now has a
    // child.
    insertHw(t, "0201", "二号库冷藏间", "1", "", 0.25, 2000.1234, "1");
    EXPECT_EQ(t.rows(QString(kHwRow).arg("010103")),
              QStringList {"010103|A区3排|1|轻货|125000|1000000"});
    EXPECT_EQ(t.rows(QString(kHwRow).arg("0201")),
              QStringList {"0201|二号库冷藏间|1||2500|20001234"});
    EXPECT_EQ(t.scalar("select IsLast from tBmHw where HwCode = '0101'").toString(), "0");
    EXPECT_EQ(t.scalar("select IsLast from tBmHw where HwCode = '02'").toString(), "1");

    // Flag "0": the stored location of that code takes every value but its code.
    insertHw(t, "010103", "A区三排", "0", "改为货架组", 30, 0, "0");
    // Name, leaf mark, remark, area and weight all changed in one call; a weight of 0 is stored as
    // given and does not mean "keep the old value".
    EXPECT_EQ(t.rows(QString(kHwRow).arg("010103")),
              QStringList {"010103|A区三排|0|改为货架组|300000|0"});
    // Flag "0" for a code that is not stored creates nothing.
    insertHw(t, "0999", "不存在", "1", "x", 1, 1, "0");
    EXPECT_EQ(t.scalar("select count(*) from tBmHw where HwCode = '0999'").toInt(), 0);
    // Five locations from the fixture plus 010103 and 0201 make 7; the two calls with flag "0"
    // added none.
    EXPECT_EQ(t.scalar("select count(*) from tBmHw").toInt(), 7);
}

TEST(Procedures, InsertHwOfAStoredCodeKeepsTheStoredRow)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    fill(t);
    // The engine may raise an error for the duplicate code or ignore the insert; the test accepts
    // either and judges only the stored row.
    try {
        insertHw(t, "010101", "重复", "0", "x", 1, 1, "1");
    } catch (const db::Error &) {
        // the location screen swallows this
    }
    // The fixture stored this row without remark, area or weight, hence the empty cell and the
    // zeros. Any value from the second call, such as leaf mark 0 or area 1, would show here.
    EXPECT_EQ(t.rows(QString(kHwRow).arg("010101")), QStringList {"010101|A区1排|1||0|0"});
}

} // namespace
