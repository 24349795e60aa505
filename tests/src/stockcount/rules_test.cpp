// The eligibility rules of a tie, the picker conditions and the tie store, without a dialog.
#include "StockCountFixture.h"

#include "stockcount/YpDxRules.h"
#include "stockcount/YpDxStore.h"

#include "db/Error.h"

#include <gtest/gtest.h>

using namespace yptest;

namespace {

// Adds nothing of its own; the database, its rows and helpers such as storedTies come with the
// shared fixture.
class RulesTest : public StockCountTest
{
};

// A rule table row: the code, the expected failure ("" when every rule passes) and the name
// handed back.
struct Case
{
    const char *code;
    const char *failure;
    const char *name;
};

// Maps "no failure" to an empty text, so that a passing row can be written as "" in the tables
// below.
QString failureText(const std::optional<QString> &failure)
{
    return failure ? *failure : QString();
}

TEST_F(RulesTest, DepartmentRules)
{
    struct DeptCase
    {
        const char *code;
        const char *parent;
        const char *failure;
        const char *name;
    };
    // The rows also show the order of judging: 0109 does not begin with 0101 either, yet the
    // missing department is what gets reported. The parent rule asks that the code begin with the
    // parent, so 03 under 030 fails, 0101 under itself passes and an empty parent restricts
    // nothing.
    const DeptCase cases[] = {
        {"0109", "0101", "不存在该部门!", ""},
        {"02", "0", "本用户无此部门操作权限!", ""},
        {"01", "01", "非末级部门!", ""},
        {"0103", "01", "非业务部门!", ""},
        {"0102", "0101", "非选定部门的下级部门!", ""},
        {"03", "030", "非选定部门的下级部门!", ""}, // shorter than the parent
        {"0101", "0101", "", "饮料"}, // equal to the parent
        {"0104", "01", "", "烘焙"}, // type 3 is a business department
        {"03", "", "", "散货部"}, // type 0; a right stored with blanks
    };
    for (const DeptCase &c : cases) {
        // A fresh name for each row, so that a refused code cannot show the name of the row
        // before.
        QString name;
        EXPECT_EQ(failureText(CheckDepartment(c.code, c.parent, &name)), QString(c.failure))
            << c.code << " under " << c.parent;
        EXPECT_EQ(name, QString(c.name)) << c.code;
    }
}

TEST_F(RulesTest, StockCountItemRules)
{
    const Case cases[] = {
        {"P404", "商品编号不存在!", ""},
        {"P1T", "有分码总码不能设置为盘点商品!", ""},
        {"P3B", "商品包不能设置为盘点商品!", ""},
        {"PLX", "联销商品不能设置为盘点商品!", ""},
        {"PNT", "不管理金额的商品不能设置为盘点商品!", ""},
        {"PNA", "本部门无此商品!", "无辅助"}, // named before its last rule refuses it
        {"P01", "", "可乐"},
        {"P02", "", "雪碧"}, // type 2, not managing quantities: IsCount is not judged
        {"S04", "不管理金额的商品不能设置为盘点商品!", ""},
    };
    for (const Case &c : cases) {
        QString name;
        EXPECT_EQ(failureText(CheckStockCountItem(c.code, &name)), QString(c.failure)) << c.code;
        EXPECT_EQ(name, QString(c.name)) << c.code;
    }
}

TEST_F(RulesTest, SalesItemRules)
{
    // Several causes share one message here, so such a row proves the refusal but not which
    // condition caused it. The auxiliary check has a text of its own and comes after the name is
    // handed back, as SNA shows.
    const Case cases[] = {
        {"S404", "商品编号不存在!", ""},
        {"PNT", "商品不满足条件!", ""}, // manages quantities
        {"P02", "商品不满足条件!", ""}, // manages amounts
        {"SLX", "商品不满足条件!", ""},
        {"S1T", "商品不满足条件!", ""},
        {"S3B", "商品不满足条件!", ""},
        {"SNA", "本部门无此商品!", "无辅助米"},
        {"S01", "", "白糖"},
        {"S02", "", "大米"},
        {"S04", "", "面粉"}, // any other type; its auxiliary row is of another department
    };
    for (const Case &c : cases) {
        QString name;
        EXPECT_EQ(failureText(CheckSalesItem(c.code, &name)), QString(c.failure)) << c.code;
        EXPECT_EQ(name, QString(c.name)) << c.code;
    }
}

TEST_F(RulesTest, ACodeIsBoundNeverComposed)
{
    // The doubled quote is SQL for a single one, so the stored code is Q'1. The second row is
    // there for the rule that the department must have the item.
    database().exec("insert into tXtPlu (PluCode, PluName, IsTotal) values ('Q''1','引号','1')");
    database().exec("insert into tXtKcAuxInfor (PluCode, DepCode) values ('Q''1','0101')");
    QString name;
    EXPECT_FALSE(CheckStockCountItem("Q'1", &name));
    EXPECT_EQ(name, "引号");
    // Pasted into the statement, this text would make the comparison true for all rows; bound, it
    // is a code that no row has.
    EXPECT_EQ(failureText(CheckStockCountItem("x' or '1'='1")), "商品编号不存在!");
    EXPECT_EQ(failureText(CheckDepartment("0' or '1'='1", "")), "不存在该部门!");
}

TEST_F(RulesTest, PickerConditionsQuoteTheirCodes)
{
    EXPECT_EQ(DepartmentPickerTable("01"), "tBmDept where substr(DepCode,1,2)='01'");
    EXPECT_EQ(StockCountPickerTable("0101"),
              "tXtPlu where DepCode='0101' and IsTotal='1' and JyMode<>'2' and PluType in "
              "('0','2')");
    EXPECT_EQ(SalesPickerTable("0'1"),
              "tXtPlu where DepCode='0''1' and IsCount='0' and IsTotal='0' and JyMode<>'2'  and "
              "PluType in ('0','2')");
    EXPECT_EQ(BatchSalesPickerTable("01"),
              "tXtPlu where DepCode='01' and IsCount='0' and IsTotal='0' and JyMode<>'2'");
    // The length stays 2 for the two characters of 0', although the literal writes the quote
    // twice.
    EXPECT_EQ(DepartmentPickerTable("0'"), "tBmDept where substr(DepCode,1,2)='0'''");

    // The texts are what the grid-tools library runs: they select the rows they promise.
    const auto codes = [this](const QString &table, const char *field) {
        return database().rows(QString("select %1 from %2 order by %1").arg(field, table));
    };
    // The picker is wider than the rule: 01 and 0103 are offered here, though CheckDepartment
    // refuses them.
    EXPECT_EQ(codes(DepartmentPickerTable("01"), "DepCode"),
              QStringList({"01", "0101", "0102", "0103", "0104"}));
    EXPECT_EQ(codes(StockCountPickerTable("0101"), "PluCode"), QStringList({"P01", "P02", "PNA"}));
    EXPECT_EQ(codes(SalesPickerTable("0101"), "PluCode"), QStringList({"S01", "S02", "SNA"}));
    // Without the PluType condition the batch picker adds S04, S1T and S3B; of these three
    // CheckSalesItem accepts just S04.
    EXPECT_EQ(codes(BatchSalesPickerTable("0101"), "PluCode"),
              QStringList({"S01", "S02", "S04", "S1T", "S3B", "SNA"}));
}

TEST_F(RulesTest, StoringATieKeepsAnExistingOne)
{
    EXPECT_TRUE(StoreTie("P02", "S01", "0102"));
    // P01 already has S01 in 0101, so the new sales item is refused. P02 above was free in 0102,
    // because a tie belongs to an item within one department.
    EXPECT_FALSE(StoreTie("P01", "S02", "0101"));
    EXPECT_EQ(storedTies(),
              QStringList({"P01|0101|S01", "P02|0101|S02", "P02|0102|S01", "P03|0102|S01"}));
    EXPECT_TRUE(RemoveTie("P02", "0102"));
    EXPECT_TRUE(RemoveTie("P404", "0102")); // ran, though it touched nothing
    RemoveDepartmentTies("01"); // exact department only
    EXPECT_EQ(storedTies().size(), 3);
    RemoveDepartmentTies("0101");
    EXPECT_EQ(storedTies(), QStringList({"P03|0102|S01"}));

    database().exec("drop table tKcYpDx");
    // False from StoreTie can thus mean a duplicate or a failed statement; the department delete
    // throws instead.
    EXPECT_FALSE(StoreTie("P01", "S01", "0101"));
    EXPECT_FALSE(RemoveTie("P01", "0101"));
    EXPECT_THROW(RemoveDepartmentTies("0101"), db::Error);
}

TEST_F(RulesTest, ItemNamesAreReadForAllCodesAtOnce)
{
    QStringList codes = {"P01", "S01", "P01", "NONE", ""};
    // Makes the list long, so that X1100 near its end is found only if the list is worked through
    // that far.
    for (int i = 0; i < 1200; ++i)
        codes << QString("X%1").arg(i);
    database().exec("insert into tXtPlu (PluCode, PluName) values ('X1100','第1100号'),"
                    "('Q\"1','引号'),('B\\1','斜杠'),('C,{1}','括号'),('码1','汉字码')");
    codes << "Q\"1"
          << "B\\1"
          << "C,{1}"
          << "码1";
    const ItemNames names = ReadItemNames(codes);
    // P01, S01, X1100 and the four codes with special characters: the repeated P01 counts once,
    // and unknown codes get no entry.
    EXPECT_EQ(names.size(), 7);
    EXPECT_EQ(names.value("Q\"1"), "引号");
    EXPECT_EQ(names.value("B\\1"), "斜杠");
    EXPECT_EQ(names.value("C,{1}"), "括号");
    EXPECT_EQ(names.value("码1"), "汉字码");
    EXPECT_EQ(names.value("P01"), "可乐");
    EXPECT_EQ(names.value("S01"), "白糖");
    EXPECT_EQ(names.value("X1100"), "第1100号");
    EXPECT_FALSE(names.contains("NONE"));
    EXPECT_TRUE(ReadItemNames({}).isEmpty());
}

TEST_F(RulesTest, TheCandidateStatementLineByLine)
{
    const QStringList lines = BatchCandidateSql(" 0=0 ", " ");
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], " select ");
    EXPECT_EQ(lines[6], " from tXtPlu A ");
    EXPECT_EQ(lines[7], " Where DepCode Like :DepCode");
    EXPECT_EQ(lines[8], " and (IsCount='1' Or IsTotal='1')");
    EXPECT_EQ(lines[9], " and  0=0 ");
    EXPECT_EQ(BatchCandidateSql("PluCode='P01'", "PluName desc").last(), " Order by PluName desc");
    EXPECT_EQ(lines.mid(1, 5).join("").count(','), 53); // 54 fields
}

} // namespace
