/*
 * Deletes nodes through DeleteCodeTreeLeaf and then compares the message boxes raised, the rows
 * left in tBmHw and the shape of the tree. The fixture refills the table and loads the tree before
 * each test; deleteNode selects a node and deletes it, while rows() and zyt::flatten turn table
 * and tree into one string each. The tree holds what was loaded and does not follow later changes
 * to the table, and the last two tests use this to bring about conflicts with another user.
 */
#include "TreeHelpers.h"
#include "src/common/LoginFixture.h"

#include "db/Table.h"
#include "framework/CodeTree.h"
#include "support/MessageBoxes.h"
#include "ui/MessageBox.h"
#include "ui/TreeView.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Locations: 01 (0101 only child), 02 (0201, 0202), 03 (0301 only child), 04 a top leaf.
class DeleteLeafTest : public zyt::DatabaseSuite
{
protected:
    void SetUp() override
    {
        DatabaseSuite::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested again
        // here before db() is used.
        if (IsSkipped())
            return;
        // The tests compare the whole table, so any other row would break the expected strings.
        db().exec("delete from tBmHw");
        const char *rows[][2] = {{"01", "0"},   {"0101", "1"}, {"02", "0"},   {"0201", "1"},
                                 {"0202", "1"}, {"03", "0"},   {"0301", "1"}, {"04", "1"}};
        // The code fills both places marked %1, so 0101 gets the name 货位0101.
        for (auto &r : rows)
            db().exec(
                QStringLiteral(
                    "insert into tBmHw (HwCode, HwName, IsLast) values ('%1', '货位%1', '%2')")
                    .arg(QLatin1String(r[0]), QLatin1String(r[1])));
        // The rows must be in the table by now, because the tree shows only what this load finds.
        load();
        m_table.setDatabaseName(db().alias());
        m_table.setTableName(QStringLiteral("tBmHw"));
        m_table.setKeyFields({QStringLiteral("HwCode")});
    }
    void load()
    {
        LoadCodeTree(&m_tree, db().alias(), QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                     QStringLiteral("HwName"), QStringLiteral("IsLast"), QStringLiteral("IsLast"));
    }
    // Selects the node of code ("" for the root) and deletes it as the location screen does.
    void deleteNode(const QString &code)
    {
        // The root has no code to search for, so it is taken by position.
        m_tree.selectNode(code.isEmpty() ? m_tree.topNode(0) : zyt::findNode(m_tree, code));
        // Opened for this one deletion and closed after it, so no table stays open from SetUp
        // while a test changes rows behind it.
        m_table.open();
        DeleteCodeTreeLeaf(&m_tree, m_table, QStringLiteral("HwCode"), QStringLiteral("HwName"),
                           QStringLiteral("IsLast"), QStringLiteral("IsLast"));
        m_table.close();
    }
    QString rows()
    {
        // The order by makes the string comparable: columns are joined by a bar and rows by a
        // space, as in 01|0 0101|1.
        return db().rows("select HwCode, IsLast from tBmHw order by HwCode").join(u' ');
    }

    ui::TreeView m_tree;
    db::Table m_table;
};

const QString AllRows = QStringLiteral("01|0 0101|1 02|0 0201|1 0202|1 03|0 0301|1 04|1");
// The star is the root and brackets hold the children of the node before them, so 02(0201 0202) is
// 02 with two children.
const QString FullTree = QStringLiteral("*(01(0101) 02(0201 0202) 03(0301) 04)");

TEST_F(DeleteLeafTest, RootAndNonLeafNodesAreRefused)
{
    // Both cases can share one fixture because a refusal changes nothing; the second round starts
    // from the same rows and tree.
    for (const QString &code : {QString(), QStringLiteral("02")}) {
        zytest::MessageBoxes boxes;
        deleteNode(code);
        // Has to be an ASSERT, since first() on an empty list is not allowed.
        ASSERT_EQ(boxes.calls().size(), 1);
        EXPECT_EQ(boxes.calls().first().text, QStringLiteral("所选记录为非明细记录,不能删除!"));
        EXPECT_EQ(boxes.calls().first().title, QStringLiteral("注意"));
        EXPECT_EQ(boxes.calls().first().flags, ui::MbOk);
        EXPECT_EQ(rows(), AllRows);
        EXPECT_EQ(zyt::flatten(m_tree), FullTree);
    }
}

TEST_F(DeleteLeafTest, NothingSelectedDoesNothing)
{
    zytest::MessageBoxes boxes;
    // No selection differs from a selected root: the root brings a message, this must stay silent.
    // deleteNode cannot be used, as it always makes a selection from its code.
    m_tree.selectNode(nullptr);
    m_table.open();
    DeleteCodeTreeLeaf(&m_tree, m_table, QStringLiteral("HwCode"), QStringLiteral("HwName"),
                       QStringLiteral("IsLast"), QStringLiteral("IsLast"));
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(rows(), AllRows);
}

struct DeleteCase
{
    const char *name;
    const char *code;
    const char *rowsAfter;
    const char *treeAfter;
    const char *parentCode; // its node data afterwards
    const char *parentData;
};

class DeleteCaseTest : public DeleteLeafTest, public testing::WithParamInterface<DeleteCase>
{
};

TEST_P(DeleteCaseTest, RemovesTheRowAndTheNode)
{
    const DeleteCase &c = GetParam();
    zytest::MessageBoxes boxes;
    deleteNode(QString::fromLatin1(c.code));
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(rows(), QString::fromLatin1(c.rowsAfter));
    EXPECT_EQ(zyt::flatten(m_tree), QString::fromLatin1(c.treeAfter));
    // An empty parentCode marks a leaf directly below the root, which has no parent row to look
    // at.
    if (*c.parentCode) {
        ui::TreeNode *parent = zyt::findNode(m_tree, QString::fromLatin1(c.parentCode));
        ASSERT_TRUE(parent);
        // The node data is the IsLast value followed by the code, so 01 turned into a leaf gives
        // 101, while 02 with a child left gives 002.
        EXPECT_EQ(ui::TreeView::nodeData(parent), QString::fromLatin1(c.parentData));
        // The leaf flag stays as loaded until the next load.
        EXPECT_EQ(ui::TreeView::leafFlag(parent), QStringLiteral("0"));
    }
}

// Deleting 0101 leaves 01 without children, so its IsLast goes from 0 to 1. Deleting 0201 leaves
// 0202 behind, so 02 keeps 0. The name becomes part of the test name and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteCaseTest,
    testing::Values(DeleteCase {"only_child_makes_parent_a_leaf", "0101",
                                "01|1 02|0 0201|1 0202|1 03|0 0301|1 04|1",
                                "*(01 02(0201 0202) 03(0301) 04)", "01", "101"},
                    DeleteCase {"child_with_siblings", "0201",
                                "01|0 0101|1 02|0 0202|1 03|0 0301|1 04|1",
                                "*(01(0101) 02(0202) 03(0301) 04)", "02", "002"},
                    DeleteCase {"top_level_leaf", "04",
                                "01|0 0101|1 02|0 0201|1 0202|1 03|0 0301|1",
                                "*(01(0101) 02(0201 0202) 03(0301))", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DeleteLeafTest, ARowDeletedByAnotherUserIsReportedAndTheTreeReloaded)
{
    // Another user removes 0201 and adds 05 after the tree was loaded.
    {
        // The block ends the second connection before the deletion starts, and the query goes
        // before the connection it uses.
        auto other = db().openSecond(QStringLiteral("other_user"));
        QSqlQuery query(other->connection());
        ASSERT_TRUE(query.exec("delete from tBmHw where HwCode = '0201'"));
        ASSERT_TRUE(
            query.exec("insert into tBmHw (HwCode, HwName, IsLast) values ('05', 'x', '1')"));
    }
    zytest::MessageBoxes boxes;
    // The node can still be found, because the tree was loaded before the row went.
    deleteNode(QStringLiteral("0201"));
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls().first().text, QStringLiteral("此数据记录已经被其他人删除了!"));
    EXPECT_EQ(boxes.calls().first().title, QStringLiteral("提示信息"));
    EXPECT_EQ(boxes.calls().first().flags, ui::MbOk);
    // 05 was never in the loaded tree, so its presence proves a reload and not just the removal of
    // 0201.
    EXPECT_EQ(zyt::flatten(m_tree), QStringLiteral("*(01(0101) 02(0202) 03(0301) 04 05)"));
    EXPECT_EQ(m_tree.selectedNode(), m_tree.topNode(0));
}

TEST_F(DeleteLeafTest, AParentDeletedByAnotherUserIsReportedAfterTheLeafWent)
{
    db().exec("delete from tBmHw where HwCode = '03'");
    zytest::MessageBoxes boxes;
    // The leaf's own row exists and is deleted; the message comes from the parent 03, whose row is
    // gone when its flag would have to change.
    deleteNode(QStringLiteral("0301"));
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("此数据记录已经被其他人删除了!")});
    EXPECT_EQ(rows(), QStringLiteral("01|0 0101|1 02|0 0201|1 0202|1 04|1"));
    // 03 disappears as well, although only 0301 was selected, so the tree again matches the table.
    EXPECT_EQ(zyt::flatten(m_tree), QStringLiteral("*(01(0101) 02(0201 0202) 04)"));
}

} // namespace
