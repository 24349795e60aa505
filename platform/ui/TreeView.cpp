#include "ui/TreeView.h"

#include "ui/Fonts.h"
#include "ui/Guard.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace ui {

namespace {
// The image index a node shows, beside its node data and leaf flag.
constexpr int ImageIndexRole = Qt::UserRole + 2;

// Rows at least as high as the font's line plus a small margin: without images a small font
// gives rows that cut the tops of the characters.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), option.fontMetrics.height() + 4));
        return size;
    }
};
} // namespace

namespace detail {

// A node keeps its data, leaf flag and image index as plain members instead of QTreeWidgetItem's
// role lists (a load makes 100,000 of them), and asks its tree for its image index only when
// shown or asked: never a pass over all nodes.
class TreeNode : public QTreeWidgetItem
{
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 19;
    TreeNode(const QString &text, const QString &data, const QString &leaf)
        : QTreeWidgetItem(Type)
        , m_text(text)
        , m_data(data)
        , m_leaf(leaf)
    { }

    ~TreeNode() override
    {
        // Deleting the current node moves the current item while only the base part is left:
        // the tree must not treat this node as one of its own then.
        if (auto *tree = qobject_cast<TreeView *>(treeWidget())) {
            if (tree->currentItem() == this)
                tree->m_dying = this;
        }
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return m_text;
            case TreeView::NodeDataRole:
                return m_data;
            case TreeView::LeafFlagRole:
                return m_leaf;
            case ImageIndexRole:
                return imageIndex();
            case Qt::DecorationRole: {
                const int index = imageIndex();
                if (index < 0)
                    return {};
                return static_cast<const TreeView *>(treeWidget())->image(index);
            }
            default:
                break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant &value) override
    {
        if (column == 0
            && (role == Qt::DisplayRole || role == Qt::EditRole || role == TreeView::NodeDataRole
                || role == TreeView::LeafFlagRole)) {
            QString &slot = role == TreeView::NodeDataRole ? m_data
                : role == TreeView::LeafFlagRole           ? m_leaf
                                                           : m_text;
            slot = value.toString();
            emitDataChanged();
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

    int imageIndex() const
    {
        auto *tree = qobject_cast<TreeView *>(treeWidget());
        if (!tree || !tree->m_imageIndex)
            return -1;
        if (m_generation != tree->m_imageGeneration) {
            // Marked first: a handler that fails is not asked again at every paint.
            m_generation = tree->m_imageGeneration;
            auto *self = const_cast<TreeNode *>(this);
            m_image = tree->askImageIndex(self, self == tree->currentItem());
        }
        return m_image;
    }

    void refreshImage(bool selected)
    {
        auto *tree = qobject_cast<TreeView *>(treeWidget());
        if (!tree || !tree->m_imageIndex)
            return;
        m_generation = tree->m_imageGeneration;
        const int index = tree->askImageIndex(this, selected);
        if (index != m_image) {
            m_image = index;
            emitDataChanged();
        }
    }

private:
    QString m_text;
    QString m_data;
    QString m_leaf;
    mutable int m_image = -1;
    mutable quint32 m_generation = 0;
};

} // namespace detail

using detail::TreeNode;

TreeView::TreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setFont(songFont(12));
    setItemDelegate(new RowDelegate(this));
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
    return new TreeNode(text, nodeData, leafFlag);
}

void TreeView::addTopNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    addTopLevelItem(node);
}

TreeView::~TreeView()
{
    // Nothing is announced while the nodes go with the tree.
    m_clearing = true;
    blockSignals(true);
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

int TreeView::askImageIndex(QTreeWidgetItem *node, bool selected)
{
    int index = -1;
    // The handler is the screen's code: an error there must not leave the event loop.
    guard(this, [&] { index = m_imageIndex(node, selected); });
    return index;
}

void TreeView::refreshAllImages()
{
    ++m_imageGeneration;
    viewport()->update();
}

void TreeView::updateImages(QTreeWidgetItem *previous, QTreeWidgetItem *current)
{
    if (previous && previous == m_dying)
        previous = nullptr;
    m_dying = nullptr;
    if (previous && previous != current && previous->type() == TreeNode::Type)
        static_cast<TreeNode *>(previous)->refreshImage(false);
    if (current && current->type() == TreeNode::Type)
        static_cast<TreeNode *>(current)->refreshImage(true);
}

} // namespace ui
