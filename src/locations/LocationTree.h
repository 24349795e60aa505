#pragma once

#include <QString>

namespace db {
class Table;
}
namespace ui {
class TreeCombo;
class TreeNode;
class TreeView;
} // namespace ui

// The location tree of the location screen: every tBmHw row under "<全部>", text code-name,
// node data IsLast + code, IsLast as the leaf flag. Loading selects the root.
void LoadLocationTree(ui::TreeView *tree);

// The drop-down tree of the department chooser: the tBmDept rows the user may see (their DepCode
// begins with one of the user's tXtRightDept codes, blanks at the right removed); the user code is
// bound, never written into the statement.
void LoadDepartmentTree(ui::TreeCombo *chooser, const QString &userCode);

// Deletes the selected leaf location with its row in table (open on tBmHw), as the code-tree
// loader does for any hierarchy: refuses non-leaf nodes, makes a parent whose last child goes a
// leaf, reloads the tree when a row was removed meanwhile. Assignments are kept.
void DeleteLocationLeaf(ui::TreeView *tree, db::Table &table);

// The location code of a node's text ("<全部>" for the root); empty without a node.
QString LocationCodeOf(const ui::TreeNode *node);
