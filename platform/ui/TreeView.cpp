#include "ui/TreeView.h"

#include "ui/Fonts.h"
#include "ui/Guard.h"

#include <QHeaderView>
#include <QStack>

namespace ui {

namespace {
// Kept beside the icon so tests and screens can ask which image a node shows.
constexpr int ImageIndexRole = Qt::UserRole + 2;
} // namespace

TreeView::TreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setFont(songFont(12));
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
                if (m_clearing)
                    return;
                updateImages(previous, current);
                Q_EMIT nodeChanged(current);
            });
}

QTreeWidgetItem *TreeView::makeNode(const QString &text, const QString &nodeData,
                                    const QString &leafFlag)
{
    auto *node = new QTreeWidgetItem(QStringList {text});
    node->setData(0, NodeDataRole, nodeData);
    if (!leafFlag.isEmpty())
        node->setData(0, LeafFlagRole, leafFlag);
    return node;
}

void TreeView::addTopNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // Images go on while the nodes are outside the tree: no model signal per node.
    applyImagesToSubtree(node);
    addTopLevelItem(node);
}

void TreeView::clearNodes()
{
    m_clearing = true;
    clear();
    m_clearing = false;
}

QString TreeView::nodeText(const QTreeWidgetItem *node)
{
    return node ? node->text(0) : QString();
}

QString TreeView::nodeData(const QTreeWidgetItem *node)
{
    return node ? node->data(0, NodeDataRole).toString() : QString();
}

void TreeView::setNodeData(QTreeWidgetItem *node, const QString &data)
{
    if (node)
        node->setData(0, NodeDataRole, data);
}

QString TreeView::leafFlag(const QTreeWidgetItem *node)
{
    return node ? node->data(0, LeafFlagRole).toString() : QString();
}

QTreeWidgetItem *TreeView::selectedNode() const
{
    return currentItem();
}

void TreeView::selectNode(QTreeWidgetItem *node)
{
    if (node == currentItem())
        return;
    if (node)
        setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect);
    else
        setCurrentItem(nullptr);
}

QTreeWidgetItem *TreeView::firstNode() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

void TreeView::setImageList(const QList<QIcon> &images)
{
    m_images = images;
    refreshAllImages();
}

void TreeView::setImageIndexHandler(ImageIndexHandler handler)
{
    m_imageIndex = std::move(handler);
    refreshAllImages();
}

int TreeView::imageIndex(const QTreeWidgetItem *node)
{
    if (!node)
        return -1;
    const QVariant v = node->data(0, ImageIndexRole);
    return v.isValid() ? v.toInt() : -1;
}

void TreeView::applyImage(QTreeWidgetItem *node, bool selected) const
{
    if (!node || !m_imageIndex)
        return;
    int index = -1;
    // The handler is the screen's code: an error there must not leave the event loop.
    guard(const_cast<TreeView *>(this), [&] { index = m_imageIndex(node, selected); });
    if (index == imageIndex(node) && node->data(0, ImageIndexRole).isValid())
        return;
    node->setData(0, ImageIndexRole, index);
    node->setIcon(0, index >= 0 && index < m_images.size() ? m_images.at(index) : QIcon());
}

void TreeView::applyImagesToSubtree(QTreeWidgetItem *node) const
{
    if (!m_imageIndex)
        return;
    QStack<QTreeWidgetItem *> stack;
    stack.push(node);
    while (!stack.isEmpty()) {
        QTreeWidgetItem *n = stack.pop();
        applyImage(n, n == currentItem());
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push(n->child(i));
    }
}

void TreeView::refreshAllImages()
{
    if (!m_imageIndex)
        return;
    setUpdatesEnabled(false);
    for (int i = 0; i < topLevelItemCount(); ++i)
        applyImagesToSubtree(topLevelItem(i));
    setUpdatesEnabled(true);
}

void TreeView::updateImages(QTreeWidgetItem *previous, QTreeWidgetItem *current)
{
    if (previous && previous != current)
        applyImage(previous, false);
    if (current)
        applyImage(current, true);
}

} // namespace ui
