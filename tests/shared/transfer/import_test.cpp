// The import rules of assignments and ties on a real database of either engine: every reason
// a row is refused, updates in place, counted-up numbers, the all-or-nothing write and the
// round trip through a file.
#include "src/locations/LocationFixture.h"
#include "src/stockcount/StockCountFixture.h"
#include "support/TestDatabase.h"

#include "transfer/Assignments.h"
#include "transfer/Reads.h"
#include "transfer/Ties.h"

#include "db/Error.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using transfer::RowAction;
using zytest::TestDatabase;

io::Table table(const QStringList &header, const QList<QStringList> &rows)
{
    io::Table t;
    t.header = header;
    t.rows = rows;
    for (int i = 0; i < rows.size(); ++i)
        t.lines << i + 2;
    return t;
}

const QStringList kAssignmentHeader = {"货位编码", "商品编码", "部门编码", "序号"};
const QStringList kTieHeader = {"部门编码", "盘点编码", "销售编码"};

// Sorting by all four columns fixes the order of the rows, so lists can be compared as they are on
// either engine. A row reads as 0101|P1|0101|3.
QStringList assignments(TestDatabase &t)
{
    return t.rows("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                  " order by HwCode, SerialNo, PluCode, DepCode");
}

// One row of an assignment file and what its plan must say of it.
struct AssignmentCase
{
    // The cells in the order of kAssignmentHeader; an empty last cell asks for a number to be
    // counted up.
    QStringList row;
    RowAction action;
    const char *reason; // the whole reason, or with Reason::Part a part of it
    int serialNo; // where the row is not refused
};
// With Part, an empty expected text matches every reason, so accepted rows are judged by action
// and number alone. Whole also requires that their reason is empty.
enum class Reason { Whole, Part };

// The plan of the cases' rows (lines 2 on), each row checked against its case.
transfer::ImportPlan checkedPlan(const transfer::ImportUser &user,
                                 const std::vector<AssignmentCase> &cases, Reason reason)
{
    QList<QStringList> rows;
    for (const auto &c : cases)
        rows << c.row;
    const transfer::ImportPlan plan
        = transfer::PlanAssignmentImport(user, table(kAssignmentHeader, rows));
    EXPECT_EQ(size_t(plan.rows.size()), cases.size());
    // Bounded by both sizes, so a plan of the wrong length is reported above and does not run past
    // either list. Tests that index the plan afterwards assert the size themselves.
    for (int i = 0; i < plan.rows.size() && size_t(i) < cases.size(); ++i) {
        SCOPED_TRACE(rows[i].join('/').toStdString());
        const transfer::PlanRow &row = plan.rows[i];
        EXPECT_EQ(row.line, i + 2);
        EXPECT_EQ(row.action, cases[i].action) << row.reason.toStdString();
        const QString expected = QString::fromUtf8(cases[i].reason);
        EXPECT_TRUE(reason == Reason::Whole ? row.reason == expected
                                            : row.reason.contains(expected))
            << row.reason.toStdString();
        // A refused row gets no number, so the 0 in its case is only a filler and is not compared.
        if (row.action != RowAction::Refused) {
            EXPECT_EQ(row.serialNo, cases[i].serialNo);
        }
    }
    return plan;
}

class AssignmentImport : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        // Held by pointer, so that the database is made after the engine check above and not
        // together with the fixture.
        m_db = std::make_unique<TestDatabase>();
        hwtest::fillFixture(*m_db);
        // A leaf department outside user 0001's rights, with a stock record of P4.
        m_db->exec("insert into tXtKc (PluCode, DepCode) values ('P4','0102')");
        m_user.databaseName = m_db->db().databaseName();
        // With a user set, the department rule applies and rows of departments outside the user's
        // rights are refused. Tests that need the rule off reset this.
        m_user.rightsUser = QStringLiteral("0001");
    }
    TestDatabase &db() { return *m_db; }

    std::unique_ptr<TestDatabase> m_db;
    transfer::ImportUser m_user;
};

// Numbers are counted up per location from the highest one: 0102 stands at 5, so its two rows
// without a number get 6 and 7. A row without a number whose item is already there keeps the
// stored one, as P3 keeps 8. 99999999999 is refused because it does not fit a 32-bit number.
TEST_F(AssignmentImport, EveryRowGetsItsActionOrTheReasonItIsRefused)
{
    // 0101 holds P1/0101 3, P2/0101 7, P3/0102 8, P1/0101 12; 0102 holds P2/0101 1, P3/0102 5.
    const std::vector<AssignmentCase> cases = {
        {{"0101", "P1", "0101", "3"}, RowAction::Unchanged, "", 3},
        {{"0101", "P1", "0101", "12"}, RowAction::Unchanged, "", 12},
        {{"0101", "P2", "0101", "9"}, RowAction::Updated, "", 9},
        {{"0101", "P3", "0102", ""}, RowAction::Unchanged, "", 8},
        {{"0101", "P5", "0101", "20"}, RowAction::Added, "", 20},
        {{"0102", "P5", "0101", ""}, RowAction::Added, "", 6},
        {{"0102", "P1", "0101", ""}, RowAction::Added, "", 7},
        {{"0102", "P1", "0101", ""}, RowAction::Refused, "与第8行重复", 0},
        {{"ZZ", "P1", "0101", "1"}, RowAction::Refused, "货位ZZ不存在", 0},
        {{"01", "P1", "0101", "1"}, RowAction::Refused, "货位01不是末级货位", 0},
        {{"0101", "PX", "0101", "1"}, RowAction::Refused, "商品PX不存在", 0},
        {{"0101", "P1", "0909", "1"}, RowAction::Refused, "部门0909不存在", 0},
        {{"0101", "P4", "02", "1"}, RowAction::Refused, "本用户无部门02的操作权限", 0},
        {{"0101", "P4", "0101", "1"}, RowAction::Refused, "部门0101没有商品P4的库存记录", 0},
        {{"0101", "P5", "0101", "abc"}, RowAction::Refused, "序号“abc”不是有效的数字", 0},
        {{"0101", "P5", "0101", "0"}, RowAction::Refused, "不是有效的数字", 0},
        {{"0101", "P5", "0101", "1.5"}, RowAction::Refused, "不是有效的数字", 0},
        {{"0101", "P5", "0101", "99999999999"}, RowAction::Refused, "不是有效的数字", 0},
        {{"", "P5", "0101", "1"}, RowAction::Refused, "缺少货位编码", 0},
    };
    // Part, because the refused number cases give only the end of their message.
    const transfer::ImportPlan plan = checkedPlan(m_user, cases, Reason::Part);
    ASSERT_EQ(size_t(plan.rows.size()), cases.size());
    EXPECT_EQ(plan.summary(), "新增 3 行，更新 1 行，不变 3 行，拒绝 12 行");
    EXPECT_EQ(assignments(db()).size(), 6); // a plan writes nothing

    // The refused rows stay in the plan and the apply passes over them. Six stored rows and three
    // added ones make nine, with P2 moved in place from 7 to 9 and so sorted after P3.
    transfer::ApplyAssignmentImport(db().db(), plan);
    EXPECT_EQ(assignments(db()),
              QStringList({"0101|P1|0101|3", "0101|P3|0102|8", "0101|P2|0101|9", "0101|P1|0101|12",
                           "0101|P5|0101|20", "0102|P2|0101|1", "0102|P3|0102|5", "0102|P5|0101|6",
                           "0102|P1|0101|7"}));
}

TEST_F(AssignmentImport, WithoutTheDepartmentRuleEveryDepartmentIsOpen)
{
    // No user at all means no department rule, which is not the same as a user without rights, who
    // is refused.
    m_user.rightsUser.reset();
    const auto plan = transfer::PlanAssignmentImport(
        m_user, table(kAssignmentHeader, {{"0101", "P4", "02", ""}}));
    EXPECT_EQ(plan.rows[0].action, RowAction::Added);
    // The highest number at 0101 is 12, so the next one is 13.
    EXPECT_EQ(plan.rows[0].serialNo, 13);
}

TEST_F(AssignmentImport, StoredCodesCompareWithoutTheirBlanksInAnyScript)
{
    // The stock record of P6 is stored with blanks on both sides and the file has the bare code.
    // The item with a Chinese code checks that the comparison is not limited to ASCII.
    db().exec("insert into tXtPlu (PluCode, PluName) values ('P6', '苹果'), ('果汁1', '果汁')");
    db().exec("insert into tXtKc (PluCode, DepCode) values (' P6 ','0101'), ('果汁1','0101')");
    const auto plan = transfer::PlanAssignmentImport(
        m_user,
        table(kAssignmentHeader, {{"0102", "P6", "0101", ""}, {"0102", "果汁1", "0101", ""}}));
    EXPECT_EQ(plan.summary(), "新增 2 行，更新 0 行，不变 0 行，拒绝 0 行")
        << plan.rows[0].reason.toStdString() << plan.rows[1].reason.toStdString();
}

TEST_F(AssignmentImport, PaddedStoredCodesRepeatsAndOtherDepartmentsDecideEveryRow)
{
    // P6's stock is in 0102 and, by a padded code that no department has, in "0101 "; P5 stands
    // at 0102 by a padded item code; 0301 holds nothing.
    db().exec("insert into tXtPlu (PluCode, PluName) values ('P6', '苹果')");
    // The trailing blank in the department code makes it a code of its own: P6 has no stock in
    // 0101, although a padded item code does match its item.
    db().exec("insert into tXtKc (PluCode, DepCode) values ('P6','0101 '), ('P6','0102')");
    // The padded P5 raises the highest number at 0102 to 9, so the counting in the cases below
    // starts at 10.
    db().exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo)"
              " values ('0102','P5 ','0101',9)");
    const std::vector<AssignmentCase> cases = {
        {{"0102", "P6", "0102", ""}, RowAction::Added, "", 10},
        {{"0102", "P6", "0101", ""}, RowAction::Refused, "部门0101没有商品P6的库存记录", 0},
        {{"0102", "P3", "0101", ""}, RowAction::Refused, "部门0101没有商品P3的库存记录", 0},
        {{"0102", "p1", "0101", ""}, RowAction::Refused, "商品p1不存在", 0},
        {{"0102", "P1", "0101", ""}, RowAction::Added, "", 11},
        {{"0102", "P5", "0101", ""}, RowAction::Unchanged, "", 9},
        {{"0102", "P5", "0101", "2"}, RowAction::Added, "", 2},
        {{"0102", "P5", "0101", ""}, RowAction::Refused, "与第7行重复", 0},
        {{"0301", "P1", "0101", "4"}, RowAction::Added, "", 4},
        {{"0301", "P1", "0101", "4"}, RowAction::Refused, "与第10行重复", 0},
        {{"0301", "P2", "0101", "4"}, RowAction::Added, "", 4},
        {{"0301", "P1", "0101", ""}, RowAction::Added, "", 5},
        {{"0301", "P1", "0101", ""}, RowAction::Refused, "与第13行重复", 0},
        {{"0301", "P3", "0102", ""}, RowAction::Added, "", 6},
        {{"0101", "P3", "0102", "8"}, RowAction::Unchanged, "", 8},
        {{"0101", "P1", "0101", "5"}, RowAction::Updated, "", 5},
    };
    // Whole, so that the accepted rows are also checked to carry no reason.
    const transfer::ImportPlan plan = checkedPlan(m_user, cases, Reason::Whole);
    ASSERT_EQ(size_t(plan.rows.size()), cases.size());
    EXPECT_EQ(plan.rows[6].storedCount, 1); // P5/0101 stood at 0102 once
    // P1/0101 stands at 0101 with 3 and with 12, and the file's 5 matches neither. The update
    // takes the row with 3, and the plan keeps that old number.
    EXPECT_EQ(plan.rows[15].oldSerialNo, 3);
}

TEST_F(AssignmentImport, ACodeReadBackIsFoundByItsBytesAsByItsText)
{
    // The stored texts around the file's codes: blanks of ASCII and of other scripts at either
    // end, case, blanks inside.
    const QStringList stored = {"Q1",         " Q1",        "Q1  ",        "\tQ1\r\n",
                                "Q1\v\f",     "q1",         "Q 1",         QString::fromUtf8("Q1　"),
                                QString::fromUtf8("　Q1"), QString::fromUtf8("\u00a0Q1"),
                                QString::fromUtf8("果汁1"), QString::fromUtf8(" 果汁1 "),
                                QString::fromUtf8("果汁1\u2003"), "Q1x"};
    QSqlQuery insert(db().db().connection());
    // The codes are bound as values so that tabs, line ends and wide blanks reach the database
    // exactly as listed.
    insert.prepare("insert into tXtPlu (PluCode, PluName) values (?, '')");
    for (const QString &code : stored) {
        insert.addBindValue(code);
        ASSERT_TRUE(insert.exec()) << code.toStdString();
    }
    // Numbers are given in the order of adding, from 0: Q1 is 0, q1 is 1, Q 1 is 2 and 果汁1 is 3. A
    // code that was not added is found as -1.
    transfer::CodeNumbers codes;
    for (const char *code : {"Q1", "q1", "Q 1", "果汁1", ""})
        codes.add(QString::fromUtf8(code));
    QHash<QString, int> found; // stored text -> the number found by its bytes
    // The column is selected twice: the first copy is looked up, by its bytes and by its text, and
    // the second gives the stored text as the key of the result.
    transfer::SelectIn(db().db().databaseName(),
                       "select PluCode, PluCode from tXtPlu where PluCode in", stored,
                       [&](const transfer::Row &r) {
                           const int byBytes = codes.find(r, 0);
                           // The two lookups have to agree on every stored form, or the same code
                           // would match in one place and not in another.
                           EXPECT_EQ(byBytes, codes.find(r.text(0))) << r.text(0).toStdString();
                           found.insert(QString::fromUtf8(r.bytes(1).toByteArray()), byBytes);
                       });
    // The keys keep their blanks, so equal sizes mean that every stored text came back and that
    // none was taken for another.
    ASSERT_EQ(found.size(), stored.size());
    for (const QString &code : stored) {
        // Blanks at the ends do not count, in any script: all padded forms of Q1 give 0. Case and
        // blanks inside do count, so q1 and Q 1 keep their own numbers, and Q1x is not found.
        const int expected = code == "q1" ? 1
            : code == "Q 1"               ? 2
            : code.contains(QString::fromUtf8("果汁1")) ? 3
            : code == "Q1x"               ? -1
                                          : 0;
        EXPECT_EQ(found.value(code), expected) << code.toStdString();
    }
}

// The file has one row to add and one to update, so taking one right away must refuse exactly one
// of them and leave the other as it was.
TEST_F(AssignmentImport, TheInsertAndUpdateRightsAreAskedPerRow)
{
    m_user.mayInsert = false;
    const io::Table file
        = table(kAssignmentHeader, {{"0101", "P5", "0101", ""}, {"0101", "P2", "0101", "9"}});
    auto plan = transfer::PlanAssignmentImport(m_user, file);
    EXPECT_EQ(plan.rows[0].reason, "本用户无增加权限");
    EXPECT_EQ(plan.rows[1].action, RowAction::Updated);
    m_user.mayInsert = true;
    m_user.mayUpdate = false;
    // The rights are judged while planning, so the plan has to be made again after the user
    // changes.
    plan = transfer::PlanAssignmentImport(m_user, file);
    EXPECT_EQ(plan.rows[0].action, RowAction::Added);
    EXPECT_EQ(plan.rows[1].reason, "本用户无修改权限");
}

TEST_F(AssignmentImport, AFileWithoutTheCodeColumnsIsRefusedWhole)
{
    // Without 部门编码 no row could be judged, so the whole file is refused by an exception and there
    // is no plan with a reason for each row.
    EXPECT_THROW(transfer::PlanAssignmentImport(
                     m_user, table({"货位编码", "商品编码", "序号"}, {{"0101", "P1", "1"}})),
                 io::FileError);
    // 序号 may be absent: every row is counted up.
    const auto plan = transfer::PlanAssignmentImport(
        m_user, table({"部门编码", "商品编码", "货位编码"}, {{"0101", "P5", "0102"}}));
    EXPECT_EQ(plan.rows[0].action, RowAction::Added);
    EXPECT_EQ(plan.rows[0].serialNo, 6);
}

TEST_F(AssignmentImport, CountedUpNumbersMovePastRowsStoredMeanwhile)
{
    // The highest number at 0102 is 5, so the plan shows 6 and 7. These are a preview, and the
    // write counts again.
    const auto plan = transfer::PlanAssignmentImport(
        m_user, table(kAssignmentHeader, {{"0102", "P5", "0101", ""}, {"0102", "P1", "0101", ""}}));
    EXPECT_EQ(plan.rows[0].serialNo, 6);
    // A second connection plays another user who stores a row between the preview and the write.
    auto other = db().openSecond("other");
    QSqlQuery(other->connection())
        .exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo)"
              " values ('0102','P3','0102',10)");
    transfer::ApplyAssignmentImport(db().db(), plan);
    // The row stored meanwhile has 10, so the counting goes on from there: P5 gets 11 and P1 gets
    // 12, in the order of the file.
    EXPECT_EQ(db().rows("select PluCode, SerialNo from tKcHwPlu where HwCode = '0102'"
                        " order by SerialNo"),
              QStringList({"P2|1", "P3|5", "P3|10", "P5|11", "P1|12"}));
}

TEST_F(AssignmentImport, ARowChangedSinceThePreviewWritesNothingAtAll)
{
    // Three kinds of write: an insert with its own number, an insert with a counted one, and an
    // update of P2 from 7 to 9.
    const auto plan = transfer::PlanAssignmentImport(m_user,
                                                     table(kAssignmentHeader,
                                                           {{"0102", "P5", "0101", "2"},
                                                            {"0101", "P5", "0101", ""},
                                                            {"0101", "P2", "0101", "9"}}));
    ASSERT_EQ(plan.writes(), 3);
    // P2's number is now 4 while the plan expects 7. The row comes last in the file, so the two
    // good inserts before it have to be undone or held back too.
    db().exec("update tKcHwPlu set SerialNo = 4 where HwCode = '0101' and PluCode = 'P2'");
    // Read after the change above, so the comparison expects the other user's 4 to stay.
    const QStringList before = assignments(db());
    EXPECT_THROW(transfer::ApplyAssignmentImport(db().db(), plan), db::Error);
    EXPECT_EQ(assignments(db()), before);
    // A transaction left open would still hold its locks and catch the next statements on this
    // connection.
    EXPECT_FALSE(db().db().inTransaction());
}

TEST_F(AssignmentImport, ARoundTripThroughEitherFileGivesTheSameRows)
{
    const io::Table exported = transfer::ExportAssignments(db().db().databaseName(), {}, {}, {});
    ASSERT_EQ(exported.rows.size(), 6);
    EXPECT_EQ(exported.header, transfer::AssignmentColumns());
    // The four columns the import needs come first, then three names for the reader. The import
    // has to accept a file with these extra columns.
    EXPECT_EQ(exported.rows[0], QStringList({"0101", "P1", "0101", "3", "A区", "可乐", "饮料"}));
    const QStringList before = assignments(db());
    QTemporaryDir dir;
    for (const char *name : {"round.csv", "round.xlsx"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        io::WriteTableFile(path, exported, {3});
        // With the table emptied, every row has to come from the file. All six count as added, and
        // their numbers are written as they stand in it.
        db().exec("delete from tKcHwPlu");
        const auto plan = transfer::PlanAssignmentImport(m_user, io::ReadTableFile(path));
        EXPECT_EQ(plan.count(RowAction::Added), 6) << plan.summary().toStdString();
        transfer::ApplyAssignmentImport(db().db(), plan);
        EXPECT_EQ(assignments(db()), before);
    }
    // Narrowed as the list is: a branch's locations, a department, the user's rights.
    EXPECT_EQ(transfer::ExportAssignments(db().db().databaseName(), "0102", {}, {}).rows.size(), 2);
    // <全部> as the location means all of them: department 0102 has P3 once at 0101 and once at
    // 0102, hence two rows.
    EXPECT_EQ(
        transfer::ExportAssignments(db().db().databaseName(), "<全部>", "0102", {}).rows.size(), 2);
    // A user with no rights left gets no rows; an empty list of rights must not be taken for no
    // rule.
    db().exec("delete from tXtRightDept");
    EXPECT_TRUE(transfer::ExportAssignments(db().db().databaseName(), {}, {}, QString("0001"))
                    .rows.isEmpty());
}

class TieImport : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
        yptest::fillFixture(*m_db);
        m_user.databaseName = m_db->db().databaseName();
        m_user.rightsUser = QStringLiteral("0001");
    }
    QStringList ties()
    {
        // Department and 盘点编码 together identify a tie, so sorting by these two is enough to fix
        // the order.
        return m_db->rows("select DepCode, PdPluCode, XsPluCode from tKcYpDx"
                          " order by DepCode, PdPluCode");
    }

    std::unique_ptr<TestDatabase> m_db;
    transfer::ImportUser m_user;
};

TEST_F(TieImport, TheTieDialogsRulesDecideEveryRow)
{
    const struct
    {
        QStringList row;
        RowAction action;
        const char *reason;
    } cases[] = {
        {{"0101", "P01", "S01"}, RowAction::Unchanged, ""},
        {{"0101", "P02", "S01"}, RowAction::Updated, ""},
        {{"0102", "P01", "S02"}, RowAction::Added, ""},
        {{"0102", "P01", "S01"}, RowAction::Refused, "与第4行重复"},
        {{"0909", "P01", "S01"}, RowAction::Refused, "部门0909：不存在该部门!"},
        {{"02", "P01", "S01"}, RowAction::Refused, "本用户无此部门操作权限!"},
        {{"01", "P01", "S01"}, RowAction::Refused, "非末级部门!"},
        {{"0103", "P01", "S01"}, RowAction::Refused, "非业务部门!"},
        {{"0101", "PZZ", "S01"}, RowAction::Refused, "盘点商品PZZ：商品编号不存在!"},
        {{"0101", "P1T", "S01"}, RowAction::Refused, "有分码总码不能设置为盘点商品!"},
        {{"0101", "PNA", "S01"}, RowAction::Refused, "本部门无此商品!"},
        {{"0101", "P03", "SLX"}, RowAction::Refused, "销售商品SLX：商品不满足条件!"},
        {{"0101", "P03", "SNA"}, RowAction::Refused, "本部门无此商品!"},
        {{"0101", "P03", ""}, RowAction::Refused, "缺少销售编码"},
    };
    QList<QStringList> rows;
    for (const auto &c : cases)
        rows << c.row;
    const auto plan = transfer::PlanTieImport(m_user, table(kTieHeader, rows));
    for (int i = 0; i < plan.rows.size(); ++i) {
        SCOPED_TRACE(rows[i].join('/').toStdString());
        EXPECT_EQ(plan.rows[i].action, cases[i].action) << plan.rows[i].reason.toStdString();
        // An empty expected reason matches any text, so the first three rows are judged by their
        // action alone.
        EXPECT_TRUE(plan.rows[i].reason.contains(QString::fromUtf8(cases[i].reason)))
            << plan.rows[i].reason.toStdString();
    }
    transfer::ApplyTieImport(m_db->db(), plan);
    // 0102|P03|S01 was stored before and is not in the file: an import adds and updates but does
    // not delete what the file leaves out.
    EXPECT_EQ(ties(),
              QStringList({"0101|P01|S01", "0101|P02|S01", "0102|P01|S02", "0102|P03|S01"}));
}

TEST_F(TieImport, TheChosenDepartmentBoundsTheRows)
{
    // The user may work in 0101, as the test above shows, but the chosen department 0102 does not
    // contain it.
    m_user.parentDepCode = QStringLiteral("0102");
    const auto plan = transfer::PlanTieImport(m_user, table(kTieHeader, {{"0101", "P03", "S02"}}));
    EXPECT_EQ(plan.rows[0].reason, "部门0101：非选定部门的下级部门!");
}

TEST_F(TieImport, ATieStoredMeanwhileWritesNothing)
{
    const auto plan = transfer::PlanTieImport(
        m_user, table(kTieHeader, {{"0101", "P02", "S01"}, {"0102", "P01", "S02"}}));
    ASSERT_EQ(plan.writes(), 2);
    // The same key as the planned second row, with another sales code. The plan saw no tie there,
    // so writing S02 would overwrite or double what was stored meanwhile.
    m_db->exec("insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values ('P01','0102','S01')");
    const QStringList before = ties();
    EXPECT_THROW(transfer::ApplyTieImport(m_db->db(), plan), db::Error);
    // The update of 0101/P02 was still valid, yet it must not be written either.
    EXPECT_EQ(ties(), before);
}

TEST_F(TieImport, ARoundTripGivesTheSameTies)
{
    const io::Table exported = transfer::ExportTies(m_db->db().databaseName(), {});
    // Three codes and then three names. The import reads the codes, and the names are there for
    // the reader.
    EXPECT_EQ(exported.rows[0], QStringList({"0101", "P01", "S01", "饮料", "可乐", "白糖"}));
    EXPECT_EQ(transfer::ExportTies(m_db->db().databaseName(), "0102").rows.size(), 1);
    const QStringList before = ties();
    QTemporaryDir dir;
    const QString path = dir.filePath("ties.xlsx");
    io::WriteTableFile(path, exported);
    m_db->exec("delete from tKcYpDx");
    const auto plan = transfer::PlanTieImport(m_user, io::ReadTableFile(path));
    // All three ties count as added because the table was emptied. The written rows are then
    // compared with the list taken before.
    EXPECT_EQ(plan.count(RowAction::Added), 3);
    transfer::ApplyTieImport(m_db->db(), plan);
    EXPECT_EQ(ties(), before);
}

} // namespace
