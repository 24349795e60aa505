#pragma once

#include "zyplatform_global.h"

#include <QIcon>
#include <QList>
#include <QTreeWidget>

#include <functional>

namespace ui {

// The original's tree view: nodes with text, node data and a leaf flag, a change event when the
// selection changes, and image events that choose each node's image from an image list.
class ZYPLATFORM_EXPORT TreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TreeView(QWidget *parent = nullptr);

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
    // (an index outside the list: no image). It runs when a node is added, for the old and the
    // new current node when the selection changes, and for every node when the list or the
    // handler is set; never while painting.
    void setImageList(const QList<QIcon> &images);
    QList<QIcon> imageList() const { return m_images; }
    using ImageIndexHandler = std::function<int(QTreeWidgetItem *node, bool selected)>;
    void setImageIndexHandler(ImageIndexHandler handler);
    // The image index the node shows now (-1: none).
    static int imageIndex(const QTreeWidgetItem *node);

Q_SIGNALS:
    void nodeChanged(QTreeWidgetItem *node);

private:
    void updateImages(QTreeWidgetItem *previous, QTreeWidgetItem *current);
    void applyImage(QTreeWidgetItem *node, bool selected) const;
    void applyImagesToSubtree(QTreeWidgetItem *node) const;
    void refreshAllImages();
    QList<QIcon> m_images;
    ImageIndexHandler m_imageIndex;
    bool m_clearing = false;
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
    Private *d;
};

} // namespace ui
