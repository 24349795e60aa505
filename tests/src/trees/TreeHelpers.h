/*
 * Turns a loaded tree into one line of text, siblings in tree order, and finds nodes by code, so
 * that a test can compare a whole tree at once and then look into single nodes.
 */
#pragma once

#include "framework/CodeTree.h"
#include "ui/TreeView.h"

namespace zyt {

// A tree as text: each node's code (the root "*", an empty code "''"), its children in
// parentheses, separated by blanks: "*(01(0101) 02)".
inline QString flatten(const ui::TreeNode *node, bool isRoot = true)
{
    QString code = isRoot ? QStringLiteral("*") : NodeCode(node);
    if (code.isEmpty())
        code = QStringLiteral("''");
    if (node->childCount() == 0)
        return code;
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << flatten(node->child(i), false);
    return code + u'(' + children.join(u' ') + u')';
}

inline QString flatten(const ui::TreeView &tree)
{
    // A wrong number of top nodes becomes a text that no expected tree equals, so the test fails
    // with the count in view.
    if (tree.topNodeCount() != 1)
        return QStringLiteral("<%1 top nodes>").arg(tree.topNodeCount());
    return flatten(tree.topNode(0));
}

inline ui::TreeNode *findNode(ui::TreeNode *node, const QString &code)
{
    // The root is passed over, having no parent: a search for an empty code must not stop at it.
    if (node->parent() && NodeCode(node) == code)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (ui::TreeNode *found = findNode(node->child(i), code))
            return found;
    }
    return nullptr;
}

inline ui::TreeNode *findNode(const ui::TreeView &tree, const QString &code)
{
    return tree.topNodeCount() ? findNode(tree.topNode(0), code) : nullptr;
}

} // namespace zyt
