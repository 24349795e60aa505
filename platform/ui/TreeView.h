#pragma once

#include "zyplatform_global.h"

#include <QIcon>
#include <QList>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace ui {

namespace detail {
class TreeNode;
}

// The original's tree view: nodes with text, node data and a leaf flag, a change event when the
// selection changes, and image events that choose each node's image from an image list.
class ZYPLATFORM_EXPORT TreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TreeView(QWidget *parent = nullptr);
    ~TreeView() override;

    // Where a node keeps its data (column 0): the text in Qt::DisplayRole, these in user roles.
    enum Role { NodeDataRole = Qt::UserRole, LeafFlagRole = Qt::UserRole + 1 };

    // Building: nodes can be made before they are in the tree (cheap); adding a finished top
    // node inserts its whole subtree at once.
    static QTreeWidgetItem *makeNode(const QString &text, const QString &nodeData,
                                     const QString &leafFlag = {});
    void addTopNode(QTreeWidgetItem *node);
    // Removes every node without raising nodeChanged (a load selects its new root afterwards).
    void clearNodes();

    static QString nodeText(const QTreeWidgetItem *node);
    static QString nodeData(const QTreeWidgetItem *node);
    static void setNodeData(QTreeWidgetItem *node, const QString &data);
    static QString leafFlag(const QTreeWidgetItem *node);

    QTreeWidgetItem *selectedNode() const;
    // Makes the node current and selected (nullptr clears). nodeChanged fires once for every
    // change of the current node, whether by code, mouse or keyboard; selecting the node that is
    // already current changes nothing and raises nothing.
    void selectNode(QTreeWidgetItem *node);
    QTreeWidgetItem *firstNode() const;

    // Images: the handler returns an index into the image list for a node, selected or not
    // (an index outside the list: no image). A node made by makeNode asks it once, when it is
    // first shown or asked for its image, and again for the old and the new current node when
    // the selection changes; setting the list or the handler makes every node ask again when
    // next shown. So a load of 100,000 nodes asks only for the few that are painted.
    void setImageList(const QList<QIcon> &images);
    QList<QIcon> imageList() const { return m_images; }
    QIcon image(int index) const { return m_images.value(index); } // empty outside the list
    using ImageIndexHandler = std::function<int(QTreeWidgetItem *node, bool selected)>;
    void setImageIndexHandler(ImageIndexHandler handler);
    // The image index the node shows now (-1: none).
    static int imageIndex(const QTreeWidgetItem *node);

Q_SIGNALS:
    void nodeChanged(QTreeWidgetItem *node);

private:
    friend class detail::TreeNode;
    void updateImages(QTreeWidgetItem *previous, QTreeWidgetItem *current);
    int askImageIndex(QTreeWidgetItem *node, bool selected);
    void refreshAllImages();
    QList<QIcon> m_images;
    ImageIndexHandler m_imageIndex;
    quint32 m_imageGeneration = 1; // a node whose generation differs asks again
    bool m_clearing = false;
    QTreeWidgetItem *m_dying = nullptr; // the current node while it is being deleted
};

// An editable chooser with a drop-down tree; textChanged fires on every change of the text,
// whether typed, picked from the tree or set by code.
class ZYPLATFORM_EXPORT TreeCombo : public QWidget
{
    Q_OBJECT
public:
    explicit TreeCombo(QWidget *parent = nullptr);
    ~TreeCombo() override;

    TreeView *tree() const;
    QString text() const;
    void setText(const QString &text);
    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
