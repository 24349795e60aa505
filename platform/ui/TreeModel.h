#pragma once

#include "ui/TreeNode.h"

#include <QAbstractItemModel>
#include <QList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ui {

class TreeView;

// The nodes of one TreeView. They, their child lists and their texts are carved out of a few
// large blocks, so a load of 100,000 nodes costs no allocation per node and clearing it only
// rewinds the blocks, which the next load fills again.
class TreeModel : public QAbstractItemModel
{
public:
    explicit TreeModel(TreeView *view);
    ~TreeModel() override;

    // A node in no tree position yet, its texts joined from UTF-8 parts.
    TreeNode *makeNode(std::initializer_list<QByteArrayView> text,
                       std::initializer_list<QByteArrayView> data, QByteArrayView leaf);
    // parent nullptr: a top node.
    void addChild(TreeNode *parent, TreeNode *child);
    void removeNode(TreeNode *node);
    void setNodeData(TreeNode *node, QByteArrayView data);
    // Drops every node, also those made and not added yet.
    void clear();

    const TreeNode &top() const { return m_top; }
    // Whether the node is in the tree now (not removed, not waiting to be added).
    bool holds(const TreeNode *node) const;
    QModelIndex indexOf(const TreeNode *node) const;
    static TreeNode *nodeAt(const QModelIndex &index)
    {
        return static_cast<TreeNode *>(index.internalPointer());
    }
    TreeView *view() const { return m_view; }

    // Images: asked of the handler lazily (see TreeView); -1 without one.
    using ImageIndexHandler = std::function<int(TreeNode *node, bool selected)>;
    void setImageList(const QList<QIcon> &images);
    const QList<QIcon> &imageList() const { return m_images; }
    void setImageIndexHandler(ImageIndexHandler handler);
    int imageIndex(const TreeNode *node) const;
    // Asks again now for a node whose selection changed, showing the new image.
    void refreshImage(TreeNode *node, bool selected);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Store;
    TreeNode::Text keep(std::initializer_list<QByteArrayView> parts);
    void append(TreeNode *parent, TreeNode *child);
    void changed(TreeNode *node);

    TreeView *m_view;
    std::unique_ptr<Store> m_store;
    TreeNode m_top;
    QList<QIcon> m_images;
    ImageIndexHandler m_imageIndex;
    quint32 m_imageGeneration = 1;
};

} // namespace ui
