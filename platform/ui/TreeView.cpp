/*
 * Shows a tree of nodes whose storage, structure and images are kept by the model created in the
 * constructor; the view converts between node pointers and model indexes. Nodes are made first,
 * then added, and from there the view's current index stands for the selected node. A change of
 * that index arrives from the selection model, refreshes the images of the old and new node and is
 * then announced through nodeChanged. The m_clearing flag mutes this path while nodes are cleared
 * or destroyed.
 */
#include "ui/TreeView.h"

#include "ui/Fonts.h"
#include "ui/ScrollBars.h"
#include "ui/TreeModel.h"

#include <QStyledItemDelegate>

namespace ui {

namespace {
// Rows at least as high as the font's line plus a small margin: without images a small font
// gives rows that cut the tops of the characters.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A font line of 16 pixels gives at least 20; a base hint of 24, say for a larger icon,
        // stays 24.
        size.setHeight(qMax(size.height(), option.fontMetrics.height() + 4));
        return size;
    }
};
} // namespace

TreeView::TreeView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new TreeModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view may then measure one row and use its height for the others, so a long tree doesn't
    // ask the delegate about each node.
    setUniformRowHeights(true);
    setFont(songFont(12));
    setItemDelegate(new RowDelegate(this));
    paintScrollBarsInBands(this);
    // Has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the wrong one.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (m_clearing)
                    return;
                TreeNode *now = TreeModel::nodeAt(current);
                // Images come before the signal, so a nodeChanged listener already finds them
                // updated.
                updateImages(TreeModel::nodeAt(previous), now);
                Q_EMIT nodeChanged(now);
            });
}

TreeView::~TreeView()
{
    // Nothing is announced while the nodes go with the tree.
    m_clearing = true;
    // Blocking covers only signals sent by this view; currentChanged comes from the selection
    // model, so the lambda needs the flag as well.
    blockSignals(true);
}

TreeNode *TreeView::makeNode(const QString &text, const QString &nodeData,
                             const QString &leafFlag)
{
    // The UTF-8 temporaries live until this call returns, which is as long as the views on them
    // are valid.
    return m_model->makeNode({text.toUtf8()}, {nodeData.toUtf8()}, leafFlag.toUtf8());
}

TreeNode *TreeView::makeNode(std::initializer_list<QByteArrayView> text,
                             std::initializer_list<QByteArrayView> nodeData,
                             QByteArrayView leafFlag)
{
    return m_model->makeNode(text, nodeData, leafFlag);
}

void TreeView::addTopNode(TreeNode *node)
{
    m_model->addChild(nullptr, node);
}

void TreeView::removeNode(TreeNode *node)
{
    m_model->removeNode(node);
}

void TreeView::clearNodes()
{
    m_clearing = true;
    m_model->clear();
    m_clearing = false;
}

int TreeView::topNodeCount() const
{
    return m_model->top().childCount();
}

TreeNode *TreeView::topNode(int index) const
{
    return m_model->top().child(index);
}

QList<TreeNode *> TreeView::allNodes() const
{
    QList<TreeNode *> out;
    // Each entry holds a node and the index of its next child, so depth costs no recursion. With
    // top nodes A (child A1) and B the result is A, A1, B.
    std::vector<std::pair<const TreeNode *, int>> path {{&m_model->top(), 0}};
    while (!path.empty()) {
        auto &[node, next] = path.back();
        if (next == node->childCount()) {
            path.pop_back();
            continue;
        }
        // The index moves on before the child is pushed: emplace_back may reallocate the vector,
        // after which node and next must not be used.
        TreeNode *child = node->child(next++);
        out << child;
        if (child->childCount() > 0)
            path.emplace_back(child, 0);
    }
    return out;
}

QModelIndex TreeView::nodeIndex(const TreeNode *node) const
{
    return m_model->indexOf(node);
}

QRect TreeView::nodeRect(const TreeNode *node) const
{
    // In viewport coordinates; an invalid index gives an empty rectangle.
    return visualRect(m_model->indexOf(node));
}

QString TreeView::nodeText(const TreeNode *node)
{
    return node ? node->text() : QString();
}

QString TreeView::nodeData(const TreeNode *node)
{
    if (!node)
        return {};
    const QByteArrayView data = node->dataUtf8();
    return QString::fromUtf8(data.data(), data.size());
}

void TreeView::setNodeData(TreeNode *node, const QString &data)
{
    if (node)
        node->m_model->setNodeData(node, data.toUtf8());
}

QString TreeView::leafFlag(const TreeNode *node)
{
    return node ? QString::fromUtf8(node->m_leaf.data, node->m_leaf.size) : QString();
}

TreeNode *TreeView::selectedNode() const
{
    return TreeModel::nodeAt(currentIndex());
}

void TreeView::selectNode(TreeNode *node)
{
    if (node == selectedNode())
        return;
    if (node)
        selectionModel()->setCurrentIndex(m_model->indexOf(node),
                                          QItemSelectionModel::ClearAndSelect);
    else
        setCurrentIndex(QModelIndex());
}

TreeNode *TreeView::firstNode() const
{
    // In an empty tree this is nullptr, as child() checks the index against the count.
    return topNode(0);
}

void TreeView::setImageList(const QList<QIcon> &images)
{
    m_model->setImageList(images);
    viewport()->update();
}

QList<QIcon> TreeView::imageList() const
{
    return m_model->imageList();
}

void TreeView::setImageIndexHandler(ImageIndexHandler handler)
{
    m_model->setImageIndexHandler(std::move(handler));
    viewport()->update();
}

int TreeView::imageIndex(const TreeNode *node)
{
    return node ? node->m_model->imageIndex(node) : -1;
}

// The old node is asked as unselected, then the new one as selected; if both are the same node,
// only the second request is made.
void TreeView::updateImages(TreeNode *previous, TreeNode *current)
{
    // A node being removed is asked nothing more.
    if (previous && previous != current && !previous->m_removed)
        m_model->refreshImage(previous, false);
    if (current)
        m_model->refreshImage(current, true);
}

} // namespace ui
