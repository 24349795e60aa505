#pragma once

#include "framework/CodeTree.h"
#include "ui/TreeView.h"

#include <QTreeWidgetItem>

namespace zyt {

// A tree as text: each node's code (the root "*", an empty code "''"), its children in
// parentheses, separated by blanks: "*(01(0101) 02)".
inline QString flatten(const QTreeWidgetItem *node, bool isRoot = true)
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
    if (tree.topLevelItemCount() != 1)
        return QStringLiteral("<%1 top nodes>").arg(tree.topLevelItemCount());
    return flatten(tree.topLevelItem(0));
}

inline QTreeWidgetItem *findNode(QTreeWidgetItem *node, const QString &code)
{
    if (node->parent() && NodeCode(node) == code)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QTreeWidgetItem *found = findNode(node->child(i), code))
            return found;
    }
    return nullptr;
}

inline QTreeWidgetItem *findNode(const ui::TreeView &tree, const QString &code)
{
    return tree.topLevelItemCount() ? findNode(tree.topLevelItem(0), code) : nullptr;
}

} // namespace zyt
