/*
 * Keeps a tree of TreeNode records in block storage and presents it to Qt's views as a one-column
 * item model. Callers make a node first and attach it later; the model signals a change only when
 * the place it happens in hangs from the hidden top node, which holds() decides. Each index
 * carries its node's address, so indexOf and nodeAt convert both ways without a lookup. Image
 * indexes are fetched from a handler on demand and cached in the node, with a generation number
 * marking old answers as stale.
 */
#include "ui/TreeModel.h"

#include "ui/Guard.h"
#include "ui/TreeView.h"

#include <cstring>
#include <new>

namespace ui {

namespace {
constexpr std::size_t BlockSize = std::size_t(1) << 20;
} // namespace

// Bump allocation in blocks that a clear rewinds and keeps for the next load. Nodes, child
// lists and texts need no destructor, so nothing in a block is ever freed on its own.
struct TreeModel::Store
{
    struct Block
    {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks;
    std::size_t current = 0; // the block being filled
    std::size_t used = 0; // bytes of it given out

    // Rounds the fill mark up to the alignment, which must be a power of two: with 13 bytes used
    // and align 8 the piece starts at 16, and a size of 100 leaves used at 116. A piece that
    // doesn't fit moves on to the next block, and the tail left behind stays idle until a rewind.
    void *allocate(std::size_t size, std::size_t align)
    {
        for (;;) {
            if (current < blocks.size()) {
                const std::size_t at = (used + align - 1) & ~(align - 1);
                if (at + size <= blocks[current].size) {
                    used = at + size;
                    return blocks[current].bytes.get() + at;
                }
                if (used > 0 || blocks[current].size >= size) {
                    ++current;
                    used = 0;
                    continue;
                }
            }
            // No block left, or the next one is too small for this request: a new one here.
            const std::size_t bytes = std::max(BlockSize, size + align);
            // Inserted in front of a block that is too small, which stays available for later
            // requests. Only the Block records shift; the bytes stay put, so pointers already
            // given out remain valid. The next turn of the loop fits, as the block has at least
            // size + align bytes.
            blocks.insert(blocks.begin() + std::ptrdiff_t(current),
                          Block {std::make_unique_for_overwrite<char[]>(bytes), bytes});
            used = 0;
        }
    }

    // Later allocations overwrite what was handed out before, so no node or text pointer may be
    // used across a rewind.
    void rewind()
    {
        current = 0;
        used = 0;
    }
};

TreeModel::TreeModel(TreeView *view)
    : QAbstractItemModel(view)
    , m_view(view)
    , m_store(std::make_unique<Store>())
{
    // The top node is a member, not part of the store, so it outlives every clear. Its flag makes
    // TreeNode::parent() hide it and removeNode refuse it.
    m_top.m_model = this;
    m_top.m_top = true;
}

TreeModel::~TreeModel() = default;

namespace {

qsizetype joinedSize(std::initializer_list<QByteArrayView> parts)
{
    qsizetype size = 0;
    for (const QByteArrayView part : parts)
        size += part.size();
    return size;
}

// Copies the parts to *at, which moves past them.
TreeNode::Text join(std::initializer_list<QByteArrayView> parts, char *&at)
{
    char *out = at;
    for (const QByteArrayView part : parts) {
        // An empty view may have a null pointer, which memcpy must not get even for zero bytes.
        if (!part.isEmpty())
            std::memcpy(at, part.data(), std::size_t(part.size()));
        at += part.size();
    }
    return {at == out ? nullptr : out, at - out};
}

} // namespace

TreeNode::Text TreeModel::keep(std::initializer_list<QByteArrayView> parts)
{
    const qsizetype size = joinedSize(parts);
    if (size == 0)
        return {};
    char *at = static_cast<char *>(m_store->allocate(std::size_t(size), 1));
    return join(parts, at);
}

// The node comes first because only it needs alignment; the text bytes follow directly, each join
// advancing the write position for the next. The parts are copied, so the caller's buffers may go
// afterwards.
TreeNode *TreeModel::makeNode(std::initializer_list<QByteArrayView> text,
                              std::initializer_list<QByteArrayView> data, QByteArrayView leaf)
{
    // The node and its three texts in one piece of the store.
    const qsizetype texts = joinedSize(text) + joinedSize(data) + leaf.size();
    char *at = static_cast<char *>(
        m_store->allocate(sizeof(TreeNode) + std::size_t(texts), alignof(TreeNode)));
    auto *node = new (at) TreeNode;
    at += sizeof(TreeNode);
    node->m_model = this;
    node->m_text = join(text, at);
    node->m_data = join(data, at);
    node->m_leaf = join({leaf}, at);
    return node;
}

void TreeModel::append(TreeNode *parent, TreeNode *child)
{
    // Capacity goes 4, 8, 16 and so on: the fifth child moves four pointers into an array of
    // eight. The old array stays unused in the store until the next clear.
    if (parent->m_childCount == parent->m_childCapacity) {
        const int capacity = parent->m_childCapacity == 0 ? 4 : parent->m_childCapacity * 2;
        auto **children = static_cast<TreeNode **>(
            m_store->allocate(sizeof(TreeNode *) * std::size_t(capacity), alignof(TreeNode *)));
        if (parent->m_childCount > 0)
            std::memcpy(children, parent->m_children,
                        sizeof(TreeNode *) * std::size_t(parent->m_childCount));
        parent->m_children = children;
        parent->m_childCapacity = capacity;
    }
    child->m_parent = parent;
    child->m_row = parent->m_childCount;
    parent->m_children[parent->m_childCount++] = child;
}

// Climbs to the root, so a node under a detached or removed ancestor counts as outside too. Null
// gives false.
bool TreeModel::holds(const TreeNode *node) const
{
    while (node && node != &m_top) {
        if (node->m_removed)
            return false;
        node = node->m_parent;
    }
    return node == &m_top;
}

void TreeModel::addChild(TreeNode *parent, TreeNode *child)
{
    if (!parent)
        parent = &m_top;
    // A node is attached at most once: one that already has a parent, was removed earlier or
    // belongs to another model is ignored.
    if (!child || child->m_model != this || child->m_parent || child->m_removed || child == parent)
        return;
    // Views know nothing of a detached parent, so no signal is due. Its whole subtree is announced
    // later as one row, when its topmost node is attached.
    if (!holds(parent)) {
        append(parent, child);
        return;
    }
    beginInsertRows(indexOf(parent), parent->m_childCount, parent->m_childCount);
    append(parent, child);
    endInsertRows();
}

void TreeModel::removeNode(TreeNode *node)
{
    if (!node || node->m_model != this || node->m_top || node->m_removed)
        return;
    TreeNode *parent = node->m_parent;
    // Must be asked before the mark below, since holds() is false for a removed node.
    const bool shown = holds(node);
    // Marked first: the view moves its current node away from it while it is still there.
    node->m_removed = true;
    if (shown)
        beginRemoveRows(indexOf(parent), node->m_row, node->m_row);
    if (parent) {
        // Closes the gap and renumbers, because indexes are built from m_row: removing row 1 of 4
        // moves rows 2 and 3 to 1 and 2.
        for (int i = node->m_row + 1; i < parent->m_childCount; ++i) {
            parent->m_children[i - 1] = parent->m_children[i];
            parent->m_children[i - 1]->m_row = i - 1;
        }
        --parent->m_childCount;
    }
    node->m_parent = nullptr;
    if (shown)
        endRemoveRows();
}

void TreeModel::setNodeData(TreeNode *node, QByteArrayView data)
{
    if (!node)
        return;
    // The new text takes fresh space even if it is shorter; the old bytes are reclaimed only by
    // clear().
    node->m_data = keep({data});
    changed(node);
}

void TreeModel::clear()
{
    beginResetModel();
    // The top node's child array lies in the store as well, so it must be dropped along with the
    // nodes before the space is reused.
    m_top.m_children = nullptr;
    m_top.m_childCount = 0;
    m_top.m_childCapacity = 0;
    m_store->rewind();
    endResetModel();
}

QModelIndex TreeModel::indexOf(const TreeNode *node) const
{
    // The hidden top node maps to the invalid index, which is how Qt names the root.
    if (!node || node == &m_top || !holds(node))
        return {};
    return createIndex(node->m_row, 0, const_cast<TreeNode *>(node));
}

void TreeModel::changed(TreeNode *node)
{
    const QModelIndex at = indexOf(node);
    if (at.isValid())
        Q_EMIT dataChanged(at, at);
}

void TreeModel::setImageList(const QList<QIcon> &images)
{
    m_images = images;
    // Makes every cached index stale without visiting the nodes. New nodes start at generation 0
    // and the model at 1, so they ask too.
    ++m_imageGeneration;
}

void TreeModel::setImageIndexHandler(ImageIndexHandler handler)
{
    m_imageIndex = std::move(handler);
    ++m_imageGeneration;
}

int TreeModel::imageIndex(const TreeNode *node) const
{
    if (!m_imageIndex || !holds(node))
        return -1;
    // The early mark also stops recursion: if the handler asks for this same node's image, it gets
    // the old cached value.
    if (node->m_generation != m_imageGeneration) {
        // Marked first: a handler that fails is not asked again at every paint.
        node->m_generation = m_imageGeneration;
        auto *self = const_cast<TreeNode *>(node);
        int index = -1;
        // The handler is the screen's code: an error there must not leave the event loop.
        guard(m_view, [&] { index = m_imageIndex(self, self == m_view->selectedNode()); });
        node->m_image = index;
    }
    return node->m_image;
}

void TreeModel::refreshImage(TreeNode *node, bool selected)
{
    if (!m_imageIndex || !holds(node))
        return;
    // Asks even when the cache is current, since the answer may depend on selection. The caller
    // passes the state. Views are told only of a real change: 2 to 3 repaints the node, 2 to 2
    // does not.
    node->m_generation = m_imageGeneration;
    int index = -1;
    guard(m_view, [&] { index = m_imageIndex(node, selected); });
    if (index != node->m_image) {
        node->m_image = index;
        changed(node);
    }
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const TreeNode *above = parent.isValid() ? nodeAt(parent) : &m_top;
    if (column != 0 || row < 0 || row >= above->m_childCount)
        return {};
    return createIndex(row, 0, above->m_children[row]);
}

QModelIndex TreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    TreeNode *above = nodeAt(child)->m_parent;
    if (!above || above == &m_top)
        return {};
    return createIndex(above->m_row, 0, above);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children. The invalid root index has column -1 and so passes on to the top
    // nodes.
    if (parent.column() > 0)
        return 0;
    return parent.isValid() ? nodeAt(parent)->m_childCount : m_top.m_childCount;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TreeNode *node = nodeAt(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->text();
    case TreeView::NodeDataRole:
        return QString::fromUtf8(node->m_data.data, node->m_data.size);
    case TreeView::LeafFlagRole:
        return QString::fromUtf8(node->m_leaf.data, node->m_leaf.size);
    case TreeView::ImageIndexRole:
        return imageIndex(node);
    case Qt::DecorationRole: {
        const int image = imageIndex(node);
        // Covers both -1 and an index past the end of the list: the row is drawn without an icon.
        if (image < 0 || image >= m_images.size())
            return {};
        return m_images.at(image);
    }
    default:
        return {};
    }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // Without the editable flag, views offer no in-place editing although EditRole returns the
    // text.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The node's own calls, which need its tree.

void TreeNode::addChild(TreeNode *child)
{
    if (m_model)
        m_model->addChild(this, child);
}

QIcon TreeNode::icon() const
{
    if (!m_model)
        return {};
    // Goes through data(), so a node not yet painted asks the handler here; a node outside the
    // tree gives an empty icon.
    return m_model->data(m_model->indexOf(this), Qt::DecorationRole).value<QIcon>();
}

bool TreeNode::isExpanded() const
{
    const QModelIndex at = m_model ? m_model->indexOf(this) : QModelIndex();
    return at.isValid() && m_model->view()->isExpanded(at);
}

void TreeNode::setExpanded(bool expanded)
{
    const QModelIndex at = m_model ? m_model->indexOf(this) : QModelIndex();
    if (at.isValid())
        m_model->view()->setExpanded(at, expanded);
}

bool TreeNode::isSelected() const
{
    const QModelIndex at = m_model ? m_model->indexOf(this) : QModelIndex();
    return at.isValid() && m_model->view()->selectionModel()->isSelected(at);
}

} // namespace ui
