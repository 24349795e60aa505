// The tree view and the tree chooser, built and driven off-screen.
#include "ui/TreeView.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui::TreeView;

// The tree as one text: each node's text, data and leaf flag, children in brackets.
QString flatten(const ui::TreeNode *node)
{
    // A leaf such as 0101 becomes "0101-饮料/10101/1". A node made without a leaf flag ends in a
    // bare slash, so the root starts "<全部>/0/".
    QString out = node->text() + QLatin1Char('/') + TreeView::nodeData(node) + QLatin1Char('/')
        + TreeView::leafFlag(node);
    if (node->childCount() > 0) {
        // Brackets appear only round children, joined in child order, so the text pins both the
        // nesting and the order of siblings.
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i)
            children << flatten(node->child(i));
        out += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return out;
}

// Each icon gets its own pixmap and so its own cacheKey, which is how the tests tell which entry a
// node shows. The red value is i * 8, so the 28 icons used here reach 27 * 8 = 216; from the 33rd
// icon on it would pass 255, the top of a colour's range.
QList<QIcon> numberedIcons(int n)
{
    QList<QIcon> icons;
    for (int i = 0; i < n; ++i) {
        QPixmap p(16, 16);
        p.fill(QColor(i * 8, 0, 0));
        icons << QIcon(p);
    }
    return icons;
}

// "<全部>" with 01 (0101, 0102) and 02.
struct SmallTree
{
    TreeView tree;
    // Plain pointers into the tree, letting a test name a node without searching for it. Nothing
    // here deletes them, and one must not be used after its node has been removed or the tree
    // cleared.
    ui::TreeNode *root, *n01, *n0101, *n0102, *n02;
    SmallTree()
    {
        root = tree.makeNode(QStringLiteral("<全部>"), QStringLiteral("0"));
        n01 = tree.makeNode(QStringLiteral("01-食品"), QStringLiteral("001"), "0");
        n0101 = tree.makeNode(QStringLiteral("0101-饮料"), QStringLiteral("10101"), "1");
        n0102 = tree.makeNode(QStringLiteral("0102-糖果"), QStringLiteral("10102"), "1");
        n02 = tree.makeNode(QStringLiteral("02-日用"), QStringLiteral("102"), "1");
        // The branch is joined up before the root goes into the tree, so the model takes in a
        // finished subtree in one step.
        n01->addChild(n0101);
        n01->addChild(n0102);
        root->addChild(n01);
        root->addChild(n02);
        tree.addTopNode(root);
        // A real size and expanded branches give every node a row, which the key and mouse tests
        // need to reach them.
        tree.resize(300, 300);
        tree.expandAll();
    }
};

TEST(TreeView, BuildsNodesWithTextDataAndLeafFlag)
{
    SmallTree t;
    EXPECT_EQ(t.tree.topNodeCount(), 1);
    EXPECT_EQ(flatten(t.tree.firstNode()),
              QStringLiteral("<全部>/0/[01-食品/001/0[0101-饮料/10101/1,0102-糖果/10102/1],"
                             "02-日用/102/1]"));
    EXPECT_TRUE(t.tree.isHeaderHidden());
    EXPECT_EQ(t.tree.indentation(), 19);
    const QAbstractItemModel *model = t.tree.model();
    // The model's roles must give the same values as the static accessors used by flatten.
    EXPECT_EQ(model->data(t.tree.nodeIndex(t.root), TreeView::NodeDataRole).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(model->data(t.tree.nodeIndex(t.n0101), TreeView::LeafFlagRole).toString(),
              QStringLiteral("1"));
    EXPECT_EQ(model->data(t.tree.nodeIndex(t.n0101), Qt::DisplayRole).toString(),
              QStringLiteral("0101-饮料"));
    TreeView::setNodeData(t.n01, QStringLiteral("101"));
    EXPECT_EQ(TreeView::nodeData(t.n01), QStringLiteral("101"));
    // Building and expanding a tree selects nothing; a node becomes current only when something
    // selects it.
    EXPECT_EQ(t.tree.selectedNode(), nullptr);
}

TEST(TreeView, ClearingRemovesEverythingQuietly)
{
    SmallTree t;
    t.tree.selectNode(t.n02);
    // The spy starts after the first selection, so its count covers the clear alone. The selection
    // does become null there, but without a signal, unlike selectNode(nullptr).
    QSignalSpy changed(&t.tree, &TreeView::nodeChanged);
    t.tree.clearNodes();
    EXPECT_EQ(t.tree.topNodeCount(), 0);
    EXPECT_EQ(t.tree.selectedNode(), nullptr);
    EXPECT_EQ(changed.count(), 0);
    // A new load's root selection is a change again.
    ui::TreeNode *root = t.tree.makeNode(QStringLiteral("<全部>"), QStringLiteral("0"));
    t.tree.addTopNode(root);
    t.tree.selectNode(t.tree.firstNode());
    EXPECT_EQ(changed.count(), 1);
}

// The count rises by one for each real change: 1 by code, 2 by key, 3 by mouse, 4 on deselecting.
// Each signal carries the new node, so its argument is checked along with the count.
TEST(TreeView, NodeChangedOncePerChangeByCodeMouseAndKeyboard)
{
    SmallTree t;
    t.tree.show();
    QSignalSpy changed(&t.tree, &TreeView::nodeChanged);

    t.tree.selectNode(t.root);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<ui::TreeNode *>(), t.root);
    EXPECT_EQ(t.tree.selectedNode(), t.root);
    EXPECT_TRUE(t.root->isSelected());

    t.tree.selectNode(t.root); // no change, no event
    EXPECT_EQ(changed.count(), 1);

    t.tree.setFocus();
    // Down moves to the next visible row, which is 01 because the tree is expanded and the root is
    // current.
    QTest::keyClick(t.tree.viewport(), Qt::Key_Down);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<ui::TreeNode *>(), t.n01);

    // The rectangle is used as viewport coordinates, so the click must go to the viewport and not
    // to the tree widget.
    const QPoint at = t.tree.nodeRect(t.n02).center();
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(2).at(0).value<ui::TreeNode *>(), t.n02);
    EXPECT_EQ(t.tree.selectedNode(), t.n02);

    // Deselecting counts as a change too, and its signal carries a null node that receivers have
    // to expect.
    t.tree.selectNode(nullptr);
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.at(3).at(0).value<ui::TreeNode *>(), nullptr);
}

// The handler is asked lazily and its answer kept per node; a selection change drops the answers
// only of the nodes it touches. The asked list records each call, so an extra visit shows up as an
// extra name.
TEST(TreeView, ImagesFollowTheSelectionWithoutVisitingEveryNode)
{
    SmallTree t;
    const QList<QIcon> icons = numberedIcons(28);
    QStringList asked;
    t.tree.setImageList(icons);
    t.tree.setImageIndexHandler([&](ui::TreeNode *n, bool selected) {
        asked << TreeView::nodeText(n);
        return selected ? 26 : 27;
    });
    EXPECT_TRUE(asked.isEmpty()); // nobody asked before a node is shown or asked for
    // Each node is read twice, by index and by icon, yet the handler runs once for it: five names,
    // not ten.
    for (ui::TreeNode *n : {t.root, t.n01, t.n0101, t.n0102, t.n02}) {
        EXPECT_EQ(TreeView::imageIndex(n), 27);
        EXPECT_EQ(n->icon().cacheKey(), icons.at(27).cacheKey());
    }
    EXPECT_EQ(asked.size(), 5); // once per node, then kept

    asked.clear();
    // Nothing was selected before, so only 0101 is asked again here. Moving on to 02 then asks
    // about 0101, now unselected (27), and 02, now selected (26), which makes three names in all.
    t.tree.selectNode(t.n0101);
    EXPECT_EQ(TreeView::imageIndex(t.n0101), 26);
    EXPECT_EQ(t.n0101->icon().cacheKey(), icons.at(26).cacheKey());
    t.tree.selectNode(t.n02);
    EXPECT_EQ(TreeView::imageIndex(t.n0101), 27);
    EXPECT_EQ(TreeView::imageIndex(t.n02), 26);
    EXPECT_EQ(TreeView::imageIndex(t.root), 27);
    // The new node, then the old and the new one: no other node was asked.
    EXPECT_EQ(asked, (QStringList {"0101-饮料", "0101-饮料", "02-日用"}));

    // Painting asks only for what is shown, once.
    asked.clear();
    // Installing a handler also drops the kept answers: the nodes already answered above are asked
    // again when painted.
    t.tree.setImageIndexHandler([&](ui::TreeNode *n, bool) {
        asked << TreeView::nodeText(n);
        return TreeView::nodeText(n) == QStringLiteral("X") ? 99 : 27;
    });
    // Leaves three rows visible: the root, 01 and 02. The children 0101 and 0102 are hidden, so
    // painting must not ask about them.
    t.tree.collapseAll();
    t.root->setExpanded(true);
    t.tree.show();
    t.tree.grab();
    // The second grab finds the answers kept, so the list holds three names and not six.
    t.tree.grab();
    EXPECT_EQ(asked, (QStringList {"<全部>", "01-食品", "02-日用"}));

    // Nodes added later get theirs too; an index outside the list shows no image.
    ui::TreeNode *x = t.tree.makeNode(QStringLiteral("X"), QStringLiteral("1X"));
    t.tree.addTopNode(x);
    // The list holds 28 icons, 0 to 27. The index 99 is still reported as the handler gave it;
    // only the icon is empty.
    EXPECT_EQ(TreeView::imageIndex(x), 99);
    EXPECT_TRUE(x->icon().isNull());
}

TEST(TreeView, DeletingTheCurrentNodeMovesTheSelectionSafely)
{
    SmallTree t;
    t.tree.setImageList(numberedIcons(28));
    t.tree.setImageIndexHandler(
        [](ui::TreeNode *, bool selected) { return selected ? 26 : 27; });
    t.tree.selectNode(t.n0102);
    // Created after the selection, so the one signal expected is the move caused by the removal.
    QSignalSpy changed(&t.tree, &TreeView::nodeChanged);
    t.tree.removeNode(t.n0102);
    ASSERT_EQ(changed.count(), 1);
    // Which node takes over is left open; it must be a real one, match the signal and already
    // carry the selected image, 26.
    ui::TreeNode *now = changed.at(0).at(0).value<ui::TreeNode *>();
    EXPECT_EQ(now, t.tree.selectedNode());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(TreeView::imageIndex(now), 26);
    EXPECT_EQ(t.n01->childCount(), 1);
}

// The model keeps Qt's rules of a model (rows, parents, the begin/end pairs) through loads,
// additions to a shown tree, removals and clears: the tester aborts the program at the first
// broken one.
TEST(TreeView, ModelKeepsQtsRulesThroughLoadsRemovalsAndClears)
{
    TreeView tree;
    QAbstractItemModel *model = tree.model();
    // Attached while the model is still empty, so it watches every change from the first insertion
    // on.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    tree.resize(300, 300);
    tree.show();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // The second round runs on a cleared model, so anything left over from the first load would
    // break it.
    for (int load = 0; load < 2; ++load) {
        ui::TreeNode *root = tree.makeNode(QStringLiteral("<全部>"), QStringLiteral("0"));
        ui::TreeNode *n00 = tree.makeNode(QStringLiteral("00"), QStringLiteral("100"), "1");
        ui::TreeNode *n01 = tree.makeNode(QStringLiteral("01"), QStringLiteral("001"), "0");
        for (int i = 1; i <= 3; ++i)
            n01->addChild(tree.makeNode(QStringLiteral("010%1").arg(i), QStringLiteral("1"), "1"));
        root->addChild(n00);
        root->addChild(n01);
        tree.addTopNode(root);
        tree.expandAll();
        EXPECT_EQ(model->rowCount(), 1);
        EXPECT_EQ(model->rowCount(tree.nodeIndex(n01)), 3);
        // Into the shown tree: a new leaf under a shown node, a second top node.
        ui::TreeNode *added = tree.makeNode(QStringLiteral("02"), QStringLiteral("102"), "1");
        // Added after the root is in the tree, so the model has to announce this single row
        // itself.
        root->addChild(added);
        EXPECT_EQ(model->rowCount(tree.nodeIndex(root)), 3);
        tree.addTopNode(tree.makeNode(QStringLiteral("其他"), QStringLiteral("9")));
        EXPECT_EQ(model->rowCount(), 2);
        // Removals: a leaf before a branch, a middle leaf, the current node, a whole subtree.
        tree.removeNode(n00);
        // With 00 gone, 01 moves from row 1 to row 0; a row number remembered from before would be
        // wrong here.
        EXPECT_EQ(tree.nodeIndex(n01).row(), 0);
        // Goes down to the first child and back up: the index reached must equal the one nodeIndex
        // builds for the same node.
        EXPECT_EQ(model->parent(model->index(0, 0, tree.nodeIndex(n01))), tree.nodeIndex(n01));
        tree.removeNode(n01->child(1));
        EXPECT_EQ(model->rowCount(tree.nodeIndex(n01)), 2);
        tree.selectNode(n01->child(0));
        tree.removeNode(n01->child(0));
        EXPECT_EQ(model->rowCount(tree.nodeIndex(n01)), 1);
        // Takes its last child along. What remains is the root, 02 and the second top node, hence
        // the three nodes counted below.
        tree.removeNode(n01);
        EXPECT_EQ(model->rowCount(tree.nodeIndex(root)), 1);
        EXPECT_EQ(tree.allNodes().size(), 3);
        tree.clearNodes();
        EXPECT_EQ(model->rowCount(), 0);
    }
    // Each load inserts three times into the model (the root with its branch, 02, the second top
    // node) and removes four times, so two loads give at least 6 and 8. Clearing is one reset per
    // load, exactly 2.
    EXPECT_GE(inserted.count(), 6);
    EXPECT_GE(removed.count(), 8);
    EXPECT_EQ(reset.count(), 2);
}

TEST(TreeView, BuildsAHundredThousandNodesInFiveLevels)
{
    TreeView tree;
    ui::TreeNode *root = tree.makeNode(QStringLiteral("<全部>"), QStringLiteral("0"));
    // Holds the latest node of each level. Levels come in the order 1, 2, 3, 4, so the parent's
    // entry is filled before it is read.
    ui::TreeNode *path[5] = {root};
    int made = 1;
    // The root counts as the first node, so the loop makes 99,999 more. Every fourth one hangs
    // directly under the root, which ends up with 25,000 children.
    for (int i = 0; made < 100000; ++i) {
        const int level = 1 + i % 4; // walks 1,2,3,4: every node under the last of the level above
        ui::TreeNode *n = tree.makeNode(QString::number(i), QStringLiteral("1"), "1");
        path[level - 1]->addChild(n);
        path[level] = n;
        ++made;
    }
    tree.addTopNode(root);
    EXPECT_EQ(tree.allNodes().size(), 100000);
    tree.selectNode(tree.firstNode());
    EXPECT_EQ(tree.selectedNode(), root);
}

// Every way of changing the text must give one signal per change: by code, per typed character,
// and by picking a node with the mouse or with Enter.
TEST(TreeCombo, TextChangedOnTypingPickingAndSetting)
{
    ui::TreeCombo combo;
    combo.resize(200, 24);
    combo.show();
    ui::TreeNode *root = combo.tree()->makeNode(QStringLiteral("<全部>"), QStringLiteral("0"));
    ui::TreeNode *dept
        = combo.tree()->makeNode(QStringLiteral("0101-生鲜"), QStringLiteral("10101"));
    root->addChild(dept);
    combo.tree()->addTopNode(root);
    combo.tree()->expandAll();
    QSignalSpy changed(&combo, &ui::TreeCombo::textChanged);

    combo.setText(QStringLiteral("<全部>"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("<全部>"));

    auto *edit = combo.findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->clear();
    // Drops whatever emptying the field has signalled, so the count below is for the two typed
    // characters only.
    changed.clear();
    QTest::keyClicks(edit, QStringLiteral("01"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(combo.text(), QStringLiteral("01"));

    changed.clear();
    combo.showPopup();
    ASSERT_TRUE(combo.isPopupVisible());
    // Read after the popup is shown, when the tree has its place and size on screen.
    const QPoint at = combo.tree()->nodeRect(dept).center();
    QTest::mouseClick(combo.tree()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(combo.isPopupVisible());
    ASSERT_EQ(changed.count(), 1);
    // Picking puts the node's text into the field, not its data (10101).
    EXPECT_EQ(combo.text(), QStringLiteral("0101-生鲜"));

    // Enter on the popup's current node picks it too.
    changed.clear();
    combo.showPopup();
    combo.tree()->selectNode(root);
    QTest::keyClick(combo.tree()->viewport(), Qt::Key_Return);
    EXPECT_FALSE(combo.isPopupVisible());
    EXPECT_EQ(combo.text(), QStringLiteral("<全部>"));
    // The one signal covers both steps above: moving the current node in the open popup does not
    // add one of its own to that of the pick.
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
