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

    // Building: nodes can be made before they are in the tree (cheap); adding a finished top
    // node inserts its whole subtree at once.
    static QTreeWidgetItem *makeNode(const QString &text, const QString &nodeData,
                                     const QString &leafFlag = {});
    void addTopNode(QTreeWidgetItem *node);
    void clearNodes();

    static QString nodeText(const QTreeWidgetItem *node);
    static QString nodeData(const QTreeWidgetItem *node);
    static void setNodeData(QTreeWidgetItem *node, const QString &data);
    static QString leafFlag(const QTreeWidgetItem *node);

    QTreeWidgetItem *selectedNode() const;
    // Selects the node (nullptr clears) and raises nodeChanged.
    void selectNode(QTreeWidgetItem *node);
    QTreeWidgetItem *firstNode() const;

    // Images: the handler returns an index into the image list for a node, selected or not.
    void setImageList(const QList<QIcon> &images);
    using ImageIndexHandler = std::function<int(QTreeWidgetItem *node, bool selected)>;
    void setImageIndexHandler(ImageIndexHandler handler);

Q_SIGNALS:
    void nodeChanged(QTreeWidgetItem *node);

private:
    void updateImages(QTreeWidgetItem *previous, QTreeWidgetItem *current);
    QList<QIcon> m_images;
    ImageIndexHandler m_imageIndex;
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

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    struct Private;
    Private *d;
};

} // namespace ui
