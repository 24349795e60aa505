#pragma once

#include "zyplatform_global.h"

#include "ui/TreeNode.h"

#include <QIcon>
#include <QList>
#include <QTreeView>

#include <functional>
#include <initializer_list>
#include <memory>

namespace ui {

class TreeModel;

// The screens' tree view: nodes with text, node data and a leaf flag, a change event when the
// selection changes, and image events that choose each node's image from an image list. The
// nodes are the tree's own compact TreeNode records (see TreeModel), shown through a model.
class ZYPLATFORM_EXPORT TreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TreeView(QWidget *parent = nullptr);
    ~TreeView() override;

    // What the model hands out for a node besides its text.
    enum Role {
        NodeDataRole = Qt::UserRole,
        LeafFlagRole = Qt::UserRole + 1,
        ImageIndexRole = Qt::UserRole + 2
    };

    // Building: nodes are made in the tree's store before they are in the tree (cheap);
    // adding a finished top node inserts its whole subtree at once.
    TreeNode *makeNode(const QString &text, const QString &nodeData,
                       const QString &leafFlag = {});
    // The same from UTF-8 parts joined (a loader's texts as the database hands them out).
    TreeNode *makeNode(std::initializer_list<QByteArrayView> text,
                       std::initializer_list<QByteArrayView> nodeData, QByteArrayView leafFlag);
    void addTopNode(TreeNode *node);
    // Takes the node and its subtree out of the tree; the current node moves to a neighbour
    // (nodeChanged). The records stay readable until the tree is cleared.
    void removeNode(TreeNode *node);
    // Removes every node without raising nodeChanged (a load selects its new root afterwards),
    // also nodes made and not added yet; their memory is kept for the next load.
    void clearNodes();

    int topNodeCount() const;
    TreeNode *topNode(int index) const;
    // Every node in the order the tree shows them expanded (each node before its children).
    QList<TreeNode *> allNodes() const;
    // Where the model shows the node (invalid while it is not in the tree).
    QModelIndex nodeIndex(const TreeNode *node) const;
    QRect nodeRect(const TreeNode *node) const;

    static QString nodeText(const TreeNode *node);
    static QString nodeData(const TreeNode *node);
    static void setNodeData(TreeNode *node, const QString &data);
    static QString leafFlag(const TreeNode *node);

    TreeNode *selectedNode() const;
    // Makes the node current and selected (nullptr clears). nodeChanged fires once for every
    // change of the current node, whether by code, mouse or keyboard; selecting the node that is
    // already current changes nothing and raises nothing.
    void selectNode(TreeNode *node);
    TreeNode *firstNode() const;

    // Images: the handler returns an index into the image list for a node, selected or not
    // (an index outside the list: no image). A node asks it once, when it is first shown or
    // asked for its image, and again for the old and the new current node when the selection
    // changes; setting the list or the handler makes every node ask again when next shown. So
    // a load of 100,000 nodes asks only for the few that are painted.
    void setImageList(const QList<QIcon> &images);
    QList<QIcon> imageList() const;
    QIcon image(int index) const { return imageList().value(index); } // empty outside the list
    using ImageIndexHandler = std::function<int(TreeNode *node, bool selected)>;
    void setImageIndexHandler(ImageIndexHandler handler);
    // The image index the node shows now (-1: none).
    static int imageIndex(const TreeNode *node);

Q_SIGNALS:
    void nodeChanged(ui::TreeNode *node);

private:
    void updateImages(TreeNode *previous, TreeNode *current);
    TreeModel *m_model;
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
    std::unique_ptr<Private> d;
};

} // namespace ui
