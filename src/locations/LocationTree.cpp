/*
 * Binds the generic code-tree functions to the location and department tables, so that the screen
 * needs no table or column names. Loading and deleting locations pass the same columns, which must
 * stay in step because the deletion works on nodes the loader made.
 */
#include "locations/LocationTree.h"

#include "common/TextUtils.h"
#include "entry/MainDatabase.h"
#include "framework/CodeTree.h"

#include "ui/TreeView.h"

namespace {

const QString kIsLast = QStringLiteral("IsLast");

} // namespace

void LoadLocationTree(ui::TreeView *tree)
{
    LoadCodeTree(tree, MainDatabaseName(), QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                 QStringLiteral("HwName"), kIsLast, kIsLast);
}

void LoadDepartmentTree(ui::TreeCombo *chooser, const QString &userCode)
{
    // The condition compares as many leading characters as the trimmed right code has: a right
    // "01" admits departments "01" and "0102" but not "02".
    LoadCodeTree(chooser, MainDatabaseName(), QStringLiteral("tBmDept"), QStringLiteral("DepCode"),
                 QStringLiteral("DepName"), QString(), kIsLast,
                 QStringLiteral("where exists (select 1 from tXtRightDept R"
                                " where R.UserCode = :UserCode"
                                " and substr(tBmDept.DepCode, 1, length(rtrim(R.DepCode)))"
                                " = rtrim(R.DepCode))"),
                 {{QStringLiteral("UserCode"), userCode}});
}

void DeleteLocationLeaf(ui::TreeView *tree, db::Table &table)
{
    DeleteCodeTreeLeaf(tree, table, QStringLiteral("HwCode"), QStringLiteral("HwName"), kIsLast,
                       kIsLast);
}

QString LocationCodeOf(const ui::TreeNode *node)
{
    // A node text "0101-A" gives "0101"; the null test comes first because nodeText needs a node.
    return node ? SplitField(ui::TreeView::nodeText(node), u'-', u'L') : QString();
}
