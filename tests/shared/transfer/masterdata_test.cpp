// The master-data imports on a real database of either engine: every reason a row is refused,
// the hierarchy's leaves, updates that name what changes, the all-or-nothing write with its
// log row, and items whose flags the tie rules then accept.
#include "src/locations/LocationFixture.h"
#include "support/TestDatabase.h"

#include "transfer/CodeNames.h"
#include "transfer/MasterData.h"
#include "transfer/TieRules.h"
#include "transfer/Ties.h"

#include "db/Error.h"

#include <gtest/gtest.h>

namespace {

using transfer::MasterKind;
using zytest::TestDatabase;

io::Table csv(const QByteArray &text)
{
    return io::ParseCsv(text);
}

// Each row of the plan as "line|action|reason".
QStringList outcome(const transfer::ImportPlan &plan)
{
    QStringList out;
    for (const transfer::PlanRow &row : plan.rows)
        out << QStringLiteral("%1|%2|%3")
                   .arg(row.line)
                   .arg(transfer::ActionText(row.action), row.reason);
    return out;
}

class MasterData : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
        hwtest::fillFixture(*m_db);
    }
    transfer::ImportPlan plan(MasterKind kind, const QByteArray &text)
    {
        return transfer::PlanMasterImport(kind, m_db->db().databaseName(), csv(text));
    }
    void apply(MasterKind kind, const transfer::ImportPlan &p)
    {
        transfer::ApplyMasterImport(m_db->db(), kind, p, {"", "zydb", "导入：测试"});
    }
    std::unique_ptr<TestDatabase> m_db;
};

struct Case
{
    const char *name;
    MasterKind kind;
    QByteArray file;
    QStringList expected;
};

// The fixture holds departments 01 > 0101, 0102 and 02, locations 01 > 0101, 0102, 02, 03 >
// 0301, items P1 … P5 and their stock records; items stand at 0101 and 0102.
const Case kCases[] = {
    {"DepartmentCells",
     MasterKind::Departments,
     "部门编码,部门名称,末级,部门类型\n"
     "03,生鲜部,,\n"
     "0101,酒水饮料,,\n"
     "04-1,错,,\n"
     "040000001,长,,\n"
     "05,,,\n"
     "06,一二三四五六七八九十一,,\n"
     "07,类型,,5\n"
     "08,末级,是的,\n"
     "03,又一个,,\n"
     ",无编码,,\n",
     {"2|新增|", "3|更新|部门名称：饮料→酒水饮料", "4|拒绝|部门编码“04-1”只能由字母和数字组成",
      "5|拒绝|部门编码“040000001”超过8位", "6|拒绝|新部门缺少部门名称",
      "7|拒绝|部门名称超过20个字节（一个汉字占2个字节）", "8|拒绝|部门类型“5”应为1、2、3或4",
      "9|拒绝|末级“是的”应为1或0", "10|拒绝|与第2行重复", "11|拒绝|缺少部门编码"}},
    {"DepartmentTree",
     MasterKind::Departments,
     "部门编码,部门名称,末级\n"
     "0201,牙具,1\n" // below 02, a stored leaf the file leaves alone
     "01,食品部,1\n" // has departments below it
     "0101,饮料,0\n" // holds stock records
     "0103,粮油,\n" // becomes a leaf below the branch 01
     "09,仓库,0\n"
     "0901,一号仓,1\n",
     {"2|拒绝|上级部门02是末级部门（把它的末级改为0）", "3|拒绝|部门01有下级部门，不能是末级",
      "4|拒绝|部门0101已有库存记录，不能改为非末级部门", "5|新增|", "6|新增|", "7|新增|"}},
    {"LocationTree",
     MasterKind::Locations,
     "货位编码,货位名称,末级,备注,面积,承重\n"
     "0101,A区,0,,,\n" // holds items
     "0201,二号库一架,,,,\n" // below the empty leaf 02, left a leaf
     "02,二号库,0,,,\n" // becomes a branch: it holds no items
     "030101,C区一架,,,1.5,x\n"
     "0302,D区,,,2.50,100\n",
     {"2|拒绝|货位0101已有商品，不能改为非末级货位", "3|新增|", "4|更新|末级：1→0",
      "5|拒绝|承重“x”不是有效的数字", "6|新增|"}},
    {"Items",
     MasterKind::Items,
     "商品编码,商品名称,商品条码,部门编码,零售价,商品类型,管理数量,管理金额,经营方式\n"
     "P6,矿泉水,6900000000006,0101,2,0,1,1,1\n"
     "P7,散称,,01,,,,,\n" // a branch department
     "P8,冰糖,,101,,,,,\n" // a stripped leading zero
     "P9,无部门,,,,,,,\n"
     "P1,可乐,,,3.5,,0,,\n" // kept where empty
     "P10,牛奶,,0101,,4,,,\n"
     "P11,酸奶,,0101,,,,,4\n"
     "P12,果汁,690000000001234,0101,,,,,\n",
     {"2|新增|", "3|拒绝|部门01不是末级部门",
      "4|拒绝|部门101不存在（是否为 0101？表格程序可能去掉了前导零）", "5|拒绝|新商品缺少部门编码",
      "6|更新|零售价：0→3.5；管理数量：1→0", "7|拒绝|商品类型“4”应为0、1、2或3",
      "8|拒绝|经营方式“4”应为1、2或3", "9|拒绝|商品条码“690000000001234”超过13位"}},
    {"Stock",
     MasterKind::Stock,
     "商品编码,部门编码,库存数量,库存金额,库存下限,库存上限\n"
     "P1,0101,10,25.5,1,50\n" // a stored record without its auxiliary row
     "P2,0101,,,,\n"
     "P4,0102,3,,,\n" // a new record
     "P9,0101,1,,,\n"
     "P1,102,1,,,\n"
     "P1,01,1,,,\n"
     "P3,0102,many,,,\n"
     "P4,0102,4,,,\n",
     {"2|更新|库存数量：0→10；库存金额：0→25.5；库存下限：→1；库存上限：→50",
      "3|更新|补上库存辅助信息", "4|新增|", "5|拒绝|商品P9不存在",
      "6|拒绝|部门102不存在（是否为 0102？表格程序可能去掉了前导零）", "7|拒绝|部门01不是末级部门",
      "8|拒绝|库存数量“many”不是有效的数字", "9|拒绝|与第4行重复"}},
};

class MasterDataCases : public MasterData, public testing::WithParamInterface<Case>
{
};

TEST_P(MasterDataCases, EveryRowGetsItsActionOrItsReason)
{
    EXPECT_EQ(outcome(plan(GetParam().kind, GetParam().file)).join('\n').toStdString(),
              GetParam().expected.join('\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Files, MasterDataCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MasterData, ANewStoreGetsDepartmentsLocationsItemsAndStockTheTieRulesAccept)
{
    TestDatabase empty;
    m_db = std::make_unique<TestDatabase>(); // an empty store
    const std::pair<MasterKind, QByteArray> files[]
        = {{MasterKind::Departments, "部门编码,部门名称,末级,部门类型\n01,食品部,,\n0101,散货,,\n"},
           {MasterKind::Locations, "货位编码,货位名称\n01,卖场\n0101,散货区\n"},
           {MasterKind::Items,
            "商品编码,商品名称,商品条码,部门编码,管理数量,管理金额\n"
            "10020002,散装坚果,,0101,0,1\n10020003,散装坚果称重,,0101,0,0\n"},
           {MasterKind::Stock, "商品编码,部门编码,库存金额\n10020002,0101,800\n10020003,0101,\n"}};
    for (const auto &[kind, text] : files) {
        const transfer::ImportPlan p = plan(kind, text);
        ASSERT_FALSE(p.hasRefusals()) << outcome(p).join('\n').toStdString();
        apply(kind, p);
        EXPECT_EQ(plan(kind, text).count(transfer::RowAction::Unchanged), p.rows.size());
    }
    EXPECT_EQ(m_db->rows("select DepCode, IsLast, DepType from tBmDept order by 1"),
              QStringList({"01|0|1", "0101|1|1"}));
    EXPECT_EQ(m_db->rows("select HwCode, HwName, IsLast from tBmHw order by 1"),
              QStringList({"01|卖场|0", "0101|散货区|1"}));
    EXPECT_EQ(m_db->rows("select PluCode, DepCode, PluType, IsCount, IsTotal, JyMode from tXtPlu"
                         " order by 1"),
              QStringList({"10020002|0101|0|0|1|1", "10020003|0101|0|0|0|1"}));
    EXPECT_EQ(m_db->scalar("select count(*) from tXtKcAuxInfor").toInt(), 2);
    EXPECT_EQ(m_db->rows("select LogPosition, LogContent from tXtSysLog").size(), 4);

    // The flags make a stock-count item and a sales item of the tie dialog.
    const transfer::RuleContext rules {m_db->db().databaseName(), std::nullopt};
    EXPECT_EQ(transfer::CheckTieDepartment(rules, "0101", ""), std::nullopt);
    EXPECT_EQ(transfer::CheckTieStockCountItem(rules, "10020002"), std::nullopt);
    EXPECT_EQ(transfer::CheckTieSalesItem(rules, "10020003"), std::nullopt);
}

TEST_F(MasterData, AKeyStoredMeanwhileWritesNothingNotEvenTheLogRow)
{
    const transfer::ImportPlan p
        = plan(MasterKind::Items, "商品编码,商品名称,部门编码\nP6,矿泉水,0101\nP7,苏打水,0101\n");
    ASSERT_EQ(p.count(transfer::RowAction::Added), 2);
    m_db->exec("insert into tXtPlu (PluCode, PluName, DepCode) values ('P7','别人的','0102')");
    try {
        apply(MasterKind::Items, p);
        ADD_FAILURE() << "the import went through";
    } catch (const db::Error &error) {
        EXPECT_TRUE(error.message().startsWith("第3行：商品P7无法增加")) << error.what();
        EXPECT_EQ(error.message(), "第3行：商品P7无法增加（已被其他用户增加），请重新导入");
    }
    EXPECT_EQ(m_db->scalar("select count(*) from tXtPlu where PluCode = 'P6'").toInt(), 0);
    EXPECT_EQ(m_db->scalar("select PluName from tXtPlu where PluCode = 'P7'").toString(), "别人的");
    EXPECT_EQ(m_db->scalar("select count(*) from tXtSysLog").toInt(), 0);
}

// An add the database refuses for another reason (here a rule of the table, as a role without
// INSERT would be refused) gives the engine's own words and blames no other user.
TEST_F(MasterData, AnAddRefusedForAnotherReasonGivesTheRealErrorWithoutAGuess)
{
    const transfer::ImportPlan p = plan(MasterKind::Departments, "部门编码,部门名称\n03,百货\n");
    ASSERT_EQ(p.count(transfer::RowAction::Added), 1);
    if (zytest::engine() == db::Engine::Postgres) {
        m_db->exec("create function zy_refuse() returns trigger language plpgsql as"
                   " $$ begin raise exception 'no adds to tbmdept'; end $$");
        m_db->exec("create trigger zy_refuse before insert on tBmDept for each row"
                   " execute function zy_refuse()");
    } else {
        m_db->exec("create trigger zy_refuse before insert on tBmDept"
                   " begin select raise(abort, 'no adds to tbmdept'); end");
    }
    try {
        apply(MasterKind::Departments, p);
        ADD_FAILURE() << "the import went through";
    } catch (const db::Error &error) {
        EXPECT_TRUE(error.message().startsWith("第2行：部门03无法增加：")) << error.what();
        EXPECT_TRUE(error.message().contains("no adds to tbmdept")) << error.what();
        EXPECT_FALSE(error.message().contains("其他用户")) << error.what();
    }
    EXPECT_EQ(m_db->scalar("select count(*) from tBmDept where DepCode = '03'").toInt(), 0);
    EXPECT_EQ(m_db->scalar("select count(*) from tXtSysLog").toInt(), 0);
}

// The names beside the codes of a tie import, and the hint where the department lost its zero.
TEST_F(MasterData, TieCodesGetTheirNamesAndAStrippedZeroItsHint)
{
    transfer::ImportUser user;
    user.databaseName = m_db->db().databaseName();
    transfer::ImportPlan p
        = transfer::PlanTieImport(user, csv("部门编码,盘点编码,销售编码\n0101,P1,P2\n101,P1,P2\n"));
    transfer::DescribeTieCodes(user.databaseName, p);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0].names, QStringList({"饮料", "可乐", "雪碧"}));
    EXPECT_EQ(p.rows[1].reason, "部门101：不存在该部门!（是否为 0101？表格程序可能去掉了前导零）");
}

TEST_F(MasterData, AFileWithoutItsKeyColumnsIsRefusedWhole)
{
    EXPECT_THROW(plan(MasterKind::Stock, "商品编码,库存数量\nP1,3\n"), io::FileError);
    EXPECT_THROW(plan(MasterKind::Locations, "货位名称\nA\n"), io::FileError);
}

} // namespace
