/*
 * Checks how LoadCodeTree turns the rows of a table into a tree. The tests fill tTreeCase, load it
 * and compare the result as a flattened text or node by node. Under one root, a row hangs below
 * the stored row whose code is its longest prefix, and its node carries a text, the flag joined to
 * the code, and a leaf number. Further tests cover repeated loads, broken text, refused
 * statements, a failure half way and bound conditions. The table is made once for a suite and
 * emptied before each test, so no test sees the rows of another.
 */
#include "TreeHelpers.h"
#include "src/common/LoginFixture.h"

#include "db/Error.h"
#include "framework/CodeTree.h"
#include "ui/TreeView.h"

#include <gtest/gtest.h>

namespace {

// A hierarchy table of its own: no key, so that empty and repeated codes can be stored.
class CodeTreeTest : public zyt::DatabaseSuite
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseSuite::SetUpTestSuite();
        if (!s_attached)
            return;
        db().exec("create table tTreeCase (Code varchar(40), Name varchar(60), Flag char(1),"
                  " Leaf numeric(18,4), Note varchar(10))");
    }
    void SetUp() override
    {
        DatabaseSuite::SetUp();
        // A skip in the base SetUp ends just that function, not this one, so the statement has to
        // be guarded.
        if (!IsSkipped())
            db().exec("delete from tTreeCase");
    }
    // The leaf value goes into the statement unquoted, so that "null" stores a null and "2.5" a
    // number. The other values are quoted as they are and must not contain a quote. The name is
    // derived from the code: 0101 becomes 名0101.
    void insert(const QString &code, const QString &flag = QStringLiteral("1"),
                const QString &leaf = QStringLiteral("null"), const QString &note = QString())
    {
        db().exec(QStringLiteral("insert into tTreeCase (Code, Name, Flag, Leaf, Note)"
                                 " values ('%1', '名%1', '%2', %3, '%4')")
                      .arg(code, flag, leaf, note));
    }
    void load(ui::TreeView &tree, const QString &leafField = QStringLiteral("Leaf"),
              const QString &condition = {}, const ConditionParams &params = {})
    {
        LoadCodeTree(&tree, db().alias(), QStringLiteral("tTreeCase"), QStringLiteral("Code"),
                     QStringLiteral("Name"), leafField, QStringLiteral("Flag"), condition, params);
    }
};

// The message of the db::Error that body throws; "<no error>" when it throws none.
template<typename Body> QString errorOf(Body body)
{
    // Another kind of exception passes through and fails the test.
    try {
        body();
    } catch (const db::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct PlacementCase
{
    const char *name;
    QStringList codes;
    QString tree;
};

class PlacementTest : public CodeTreeTest, public testing::WithParamInterface<PlacementCase>
{
};

TEST_P(PlacementTest, RowsHangUnderTheirLongestPresentPrefix)
{
    for (const QString &code : GetParam().codes)
        insert(code);
    ui::TreeView tree;
    load(tree);
    EXPECT_EQ(zyt::flatten(tree), GetParam().tree);
}

// "1234567890123456789012345": level k of the chain has the first k characters.
QStringList chain(int levels)
{
    // Three levels give 1, 12 and 123: each code is a prefix of the next, so each row lies one
    // level deeper.
    const QString digits = QStringLiteral("1234567890123456789012345");
    QStringList codes;
    for (int k = 1; k <= levels; ++k)
        codes << digits.left(k);
    return codes;
}

// The chain of 25 levels with a second child of level 21 and a second top row after it.
QStringList deepCodes()
{
    // Level 22 is level 21 plus a 2, so level 21 plus a 9 is its sibling. Placing it means going
    // back from level 25 to 21, and the final "2" goes back to the root.
    return chain(25) + QStringList {chain(21).last() + u'9', QStringLiteral("2")};
}

// Builds the expected text from the inside out, c.at(k) being level k + 1. Level 25 is wrapped by
// 24 to 22, the result joins the extra child ending in 9 under level 21, and levels 20 to 1 wrap
// the whole.
QString deepTree()
{
    const QStringList c = chain(25);
    QString inner = c.at(24);
    for (int k = 23; k >= 21; --k)
        inner = c.at(k) + u'(' + inner + u')';
    QString text = c.at(20) + u'(' + inner + u' ' + c.at(20) + u'9' + u')';
    for (int k = 19; k >= 0; --k)
        text = c.at(k) + u'(' + text + u')';
    return QStringLiteral("*(") + text + QStringLiteral(" 2)");
}

// In absent_middle_level 0101 is not stored, so 010101 goes under 01 beside 0102; in
// no_present_prefix 0101 has no 01 above it and stands on top. An empty code does not count as a
// prefix, so 01 stays beside the empty ones. The non-ASCII rows are inserted with 甲 first but
// expected with 乙 first, in code order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    testing::Values(
        PlacementCase {"empty_table", {}, "*"},
        PlacementCase {
            "prefixes", {"01", "0101", "010101", "0102", "02"}, "*(01(0101(010101) 0102) 02)"},
        PlacementCase {"absent_middle_level",
                       {"01", "010101", "0102", "03", "030101"},
                       "*(01(010101 0102) 03(030101))"},
        PlacementCase {"no_present_prefix", {"0101", "010101", "02"}, "*(0101(010101) 02)"},
        PlacementCase {"unequal_lengths", {"1", "10", "11", "2", "20"}, "*(1(10 11) 2(20))"},
        PlacementCase {"nearest_ancestor_wins",
                       {"1", "12", "123", "124", "13", "2"},
                       "*(1(12(123 124) 13) 2)"},
        PlacementCase {
            "empty_codes_stay_on_top", {"", "", "01", "0101", "02"}, "*('' '' 01(0101) 02)"},
        PlacementCase {"non_ascii_codes", {"甲", "甲乙", "甲乙丙", "甲丁", "乙"},
                       "*(乙 甲(甲丁 甲乙(甲乙丙)))"},
        // Deeper than the prefix stack's first size: every row in place.
        PlacementCase {"deep_chain", deepCodes(), deepTree()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CodeTreeTest, NodesCarryTextDataAndLeafFlag)
{
    insert("01", "0", "0");
    insert("0101", "1", "1");
    insert("0102", "1", "2.5");
    insert("0103", "1", "null");
    insert("02", "1", "100.125");
    ui::TreeView tree;
    // Connected before the load, so the list records the changes that the load itself announces.
    QList<ui::TreeNode *> changes;
    QObject::connect(&tree, &ui::TreeView::nodeChanged,
                     [&](ui::TreeNode *node) { changes << node; });
    load(tree);

    ui::TreeNode *root = tree.topNode(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(ui::TreeView::nodeText(root), QStringLiteral("<全部>"));
    EXPECT_EQ(ui::TreeView::nodeData(root), QStringLiteral("0"));
    EXPECT_EQ(ui::TreeView::leafFlag(root), QString());
    EXPECT_EQ(NodeCode(root), QString());
    // The root ends selected, and selecting it was announced.
    EXPECT_EQ(tree.selectedNode(), root);
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last(), root);

    // The data is the flag followed by the code: 0 and 01 give 001, and the root above has the
    // flag alone. A null leaf value reads as 0, and the trailing zeros of numeric(18,4) are
    // dropped, 2.5000 showing as 2.5.
    const struct
    {
        const char *code, *text, *data, *leaf;
    } expected[] = {
        {"01", "01-名01", "001", "0"},           {"0101", "0101-名0101", "10101", "1"},
        {"0102", "0102-名0102", "10102", "2.5"}, {"0103", "0103-名0103", "10103", "0"},
        {"02", "02-名02", "102", "100.125"},
    };
    for (const auto &e : expected) {
        ui::TreeNode *node = zyt::findNode(tree, QString::fromUtf8(e.code));
        ASSERT_TRUE(node) << e.code;
        EXPECT_EQ(ui::TreeView::nodeText(node), QString::fromUtf8(e.text));
        EXPECT_EQ(ui::TreeView::nodeData(node), QString::fromUtf8(e.data));
        EXPECT_EQ(ui::TreeView::leafFlag(node), QString::fromUtf8(e.leaf)) << e.code;
        EXPECT_EQ(NodeCode(node), QString::fromUtf8(e.code));
    }
}

TEST_F(CodeTreeTest, WithoutLeafFieldTheLeafFlagsStayEmpty)
{
    // The row stores 3, which must not show: with no leaf field named the flag is empty, not the 0
    // that a null gives.
    insert("01", "0", "3");
    ui::TreeView tree;
    load(tree, QString());
    ui::TreeNode *node = zyt::findNode(tree, QStringLiteral("01"));
    ASSERT_TRUE(node);
    EXPECT_EQ(ui::TreeView::leafFlag(node), QString());
    EXPECT_EQ(ui::TreeView::nodeData(node), QStringLiteral("001"));
}

TEST_F(CodeTreeTest, OneColumnCanBeDataFlagAndLeafFlag)
{
    insert("01", "0");
    insert("0101", "1");
    ui::TreeView tree;
    LoadCodeTree(&tree, db().alias(), QStringLiteral("tTreeCase"), QStringLiteral("Code"),
                 QStringLiteral("Name"), QStringLiteral("Flag"), QStringLiteral("Flag"));
    EXPECT_EQ(ui::TreeView::leafFlag(zyt::findNode(tree, QStringLiteral("01"))),
              QStringLiteral("0"));
    EXPECT_EQ(ui::TreeView::leafFlag(zyt::findNode(tree, QStringLiteral("0101"))),
              QStringLiteral("1"));
}

TEST_F(CodeTreeTest, EachLoadReplacesTheTree)
{
    insert("01");
    ui::TreeView tree;
    load(tree);
    insert("02");
    load(tree);
    // A load that added to the old nodes would leave a second root, which flatten reports as "<2
    // top nodes>", or 01 twice.
    EXPECT_EQ(zyt::flatten(tree), QStringLiteral("*(01 02)"));
}

TEST_F(CodeTreeTest, LargeLoadsReloadAndEditCleanly)
{
    // Enough rows to fill several of the tree's blocks; every code six digits, so all top rows.
    db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000)"
              " insert into tTreeCase (Code, Name, Flag, Leaf)"
              " select cast(i + 100000 as varchar(40)),"
              " '货位名称' || cast(i as varchar(10)) || '甲乙丙丁戊己庚辛壬癸', '1', i % 3 from n");
    ui::TreeView tree;
    tree.resize(300, 400);
    // The tree is visible, so the second load replaces nodes that a shown view is using.
    tree.show();
    for (int round = 0; round < 2; ++round) {
        load(tree);
        ui::TreeNode *root = tree.firstNode();
        ASSERT_TRUE(root);
        ASSERT_EQ(root->childCount(), 20000);
        // Each round reads the rows afresh: the edit of the round before is gone.
        EXPECT_EQ(ui::TreeView::nodeData(root->child(4)), QStringLiteral("1100005"));
        // Row i has the code i + 100000 and is child i - 1: 7777 gives 107777 with the leaf flag
        // 7777 % 3 = 1. The first, an inner and the last row are tried.
        for (int i : {1, 7777, 20000}) {
            const ui::TreeNode *node = root->child(i - 1);
            const QString code = QString::number(i + 100000);
            EXPECT_EQ(ui::TreeView::nodeText(node),
                      code + "-货位名称" + QString::number(i) + "甲乙丙丁戊己庚辛壬癸");
            EXPECT_EQ(ui::TreeView::nodeData(node), "1" + code);
            EXPECT_EQ(ui::TreeView::leafFlag(node), QString::number(i % 3));
            EXPECT_EQ(node->parent(), root);
        }
        // An edit after the load reads back, next to untouched nodes.
        ui::TreeNode *edited = root->child(4);
        // The edit must reach just this node and be seen both through the static getter and
        // through the model's role.
        ui::TreeView::setNodeData(edited, QStringLiteral("1已改"));
        EXPECT_EQ(ui::TreeView::nodeData(edited), QStringLiteral("1已改"));
        EXPECT_EQ(ui::TreeView::nodeData(root->child(5)), QStringLiteral("1100006"));
        EXPECT_EQ(tree.model()->data(tree.nodeIndex(edited), ui::TreeView::NodeDataRole),
                  QStringLiteral("1已改"));
    }
    // The root counts too: 20000 rows and one.
    EXPECT_EQ(tree.allNodes().size(), 20001);
}

TEST_F(CodeTreeTest, BrokenUtf8CodesArePlacedByTheTextsTheyShow)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "only SQLite keeps bytes that are no UTF-8 in a text";
    // "0" and a stray byte each: both show as "0" and the replacement character, so the third
    // row's text starts with the second's although its bytes do not. (The driver converts the
    // first row when it executes, so the broken rows come after a plain one.)
    for (const char *row : {"'00', 'x'", "cast(X'30FE' as text), cast(X'61E794' as text)",
                            "cast(X'30FF31' as text), 'b'"})
        db().exec(QStringLiteral("insert into tTreeCase (Code, Name, Flag) values (%1, '1')")
                      .arg(QLatin1String(row)));
    ui::TreeView tree;
    load(tree);
    const QString shown = QStringLiteral("0\uFFFD");
    // The third code is the second's shown text plus a 1, so it hangs below it; compared by bytes
    // it would be a top row.
    EXPECT_EQ(zyt::flatten(tree), "*(00 " + shown + "(" + shown + "1))");
    // The name ends in half a character: shown as decoding it alone shows it.
    const ui::TreeNode *broken = tree.firstNode()->child(1);
    EXPECT_EQ(ui::TreeView::nodeText(broken), shown + "-" + QString::fromUtf8("a\xE7\x94"));
    EXPECT_EQ(ui::TreeView::nodeData(broken), "1" + shown);
}

TEST_F(CodeTreeTest, ARefusedStatementLeavesTheFormerNodes)
{
    insert("01");
    insert("0101");
    ui::TreeView tree;
    load(tree);
    // Stored after the load, so that 02 would give away a failing load that had rebuilt the tree.
    insert("02");
    // The refusal reaches the user's error box: it says so in the system's language.
    EXPECT_TRUE(errorOf([&] {
                    LoadCodeTree(&tree, db().alias(), QStringLiteral("tTreeCase"),
                                 QStringLiteral("NoSuchColumn"), QStringLiteral("Name"), QString(),
                                 QStringLiteral("Flag"));
                }).startsWith(QStringLiteral("语句执行失败：")));
    EXPECT_TRUE(errorOf([&] {
                    // The condition names a parameter that is given no value and ends in a bare
                    // "and".
                    load(tree, QStringLiteral("Leaf"), QStringLiteral("where Code = :Missing and"));
                }).startsWith(QStringLiteral("语句执行失败：")));
    EXPECT_THROW(LoadCodeTree(&tree, QStringLiteral("no_such_database"),
                              QStringLiteral("tTreeCase"), QStringLiteral("Code"),
                              QStringLiteral("Name"), QString(), QStringLiteral("Flag")),
                 db::Error);
    EXPECT_EQ(zyt::flatten(tree), QStringLiteral("*(01(0101))"));
}

TEST_F(CodeTreeTest, ALeafFlagThatIsNoNumberStopsTheLoad)
{
    // Note is a text column that serves as the leaf field below: the first value reads as a
    // number, the second does not.
    insert("01", "1", "null", "1");
    insert("02", "1", "null", "abc");
    insert("03", "1", "null", "2");
    ui::TreeView tree;
    // 03 has a valid value but is not reached. A failure while rows are read leaves the new tree
    // cut short, unlike a refused statement, which keeps the old one.
    EXPECT_EQ(errorOf([&] { load(tree, QStringLiteral("Note")); }),
              QStringLiteral("“abc”不是有效的数值"));
    // What was read before stays, and nothing is selected.
    EXPECT_EQ(zyt::flatten(tree), QStringLiteral("*(01)"));
    // The root is selected after the last row, so a load that broke off has no selection.
    EXPECT_EQ(tree.selectedNode(), nullptr);
}

TEST_F(CodeTreeTest, RowConditionTakesItsValuesAsBoundTexts)
{
    for (const char *code : {"01", "0101", "0102", "02", "0201"})
        insert(QString::fromLatin1(code));
    db().exec("create table tTreeRight (UserCode varchar(20), Code varchar(40))");
    // The trailing blanks are why the condition trims: without rtrim the pattern would be "01  %"
    // and match none of the codes.
    db().exec("insert into tTreeRight values ('0001', '01  ')");
    db().exec("insert into tTreeRight values ('x''y', '0201')");
    const QString condition
        = QStringLiteral("where exists (select 1 from tTreeRight R where R.UserCode = :UserCode"
                         " and tTreeCase.Code like rtrim(R.Code) || '%')");
    ui::TreeView tree;
    load(tree, QStringLiteral("Leaf"), condition,
         {{QStringLiteral("UserCode"), QStringLiteral("0001")}});
    EXPECT_EQ(zyt::flatten(tree), QStringLiteral("*(01(0101 0102))"));
    // A value with a quote is a value, not statement text.
    load(tree, QStringLiteral("Leaf"), condition,
         {{QStringLiteral("UserCode"), QStringLiteral("x'y")}});
    // 02 is filtered out, so 0201 has no prefix among the rows read and goes on top.
    EXPECT_EQ(zyt::flatten(tree), QStringLiteral("*(0201)"));
    load(tree, QStringLiteral("Leaf"), condition,
         {{QStringLiteral("UserCode"), QStringLiteral("nobody")}});
    EXPECT_EQ(zyt::flatten(tree), QStringLiteral("*"));
    EXPECT_EQ(tree.selectedNode(), tree.topNode(0));
    // SetUp empties tTreeCase alone, so this table has to be removed by the test that made it.
    db().exec("drop table tTreeRight");
}

TEST_F(CodeTreeTest, FillsTheTreeOfAChooser)
{
    insert("01");
    insert("0101");
    ui::TreeCombo combo;
    // A TreeCombo is accepted in place of a tree view; the nodes end up in the tree it holds.
    LoadCodeTree(&combo, db().alias(), QStringLiteral("tTreeCase"), QStringLiteral("Code"),
                 QStringLiteral("Name"), QStringLiteral("Leaf"), QStringLiteral("Flag"));
    EXPECT_EQ(zyt::flatten(*combo.tree()), QStringLiteral("*(01(0101))"));
}

} // namespace
