#pragma once

#include "zyplatform_global.h"

#include <QByteArrayView>
#include <QIcon>
#include <QString>

namespace ui {

class TreeModel;

// One node of a TreeView. Nodes live in their tree's store, made by TreeView::makeNode and
// valid until the tree is cleared or destroyed; a node removed from the tree stays readable
// until then. The texts are kept as UTF-8 and become QStrings only when asked for.
class ZYPLATFORM_EXPORT TreeNode
{
public:
    // The node above this one; none for a top node or a node not added anywhere yet.
    TreeNode *parent() const { return m_parent && !m_parent->m_top ? m_parent : nullptr; }
    int childCount() const { return m_childCount; }
    TreeNode *child(int index) const
    {
        return index >= 0 && index < m_childCount ? m_children[index] : nullptr;
    }
    // Appends a node that is in no tree position yet (ignored otherwise); the tree shows it at
    // once when this node is shown.
    void addChild(TreeNode *child);

    QString text() const { return QString::fromUtf8(m_text.data, m_text.size); }
    QByteArrayView textUtf8() const { return {m_text.data, m_text.size}; }
    QByteArrayView dataUtf8() const { return {m_data.data, m_data.size}; }
    // The image the node shows now.
    QIcon icon() const;

    // State in the tree's view; false and ignored while the node is not in the tree.
    bool isExpanded() const;
    void setExpanded(bool expanded);
    bool isSelected() const;

    // UTF-8 bytes in the tree's store.
    struct Text
    {
        const char *data = nullptr;
        qsizetype size = 0;
    };

private:
    friend class TreeModel;
    friend class TreeView;

    TreeModel *m_model = nullptr;
    TreeNode *m_parent = nullptr;
    TreeNode **m_children = nullptr; // in the tree's store, grown by doubling
    int m_childCount = 0;
    int m_childCapacity = 0;
    int m_row = 0; // place under the parent
    Text m_text;
    Text m_data;
    Text m_leaf;
    mutable int m_image = -1;
    mutable quint32 m_generation = 0; // a node whose generation differs asks again
    bool m_top = false; // the hidden node above the top nodes
    bool m_removed = false;
};

} // namespace ui
