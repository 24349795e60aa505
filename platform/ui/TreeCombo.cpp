/*
 * Pairs a line edit and an arrow button with a pop-up frame that holds a TreeView. The arrow, F4
 * or Alt+Down opens the frame; picking a node closes it and copies the node's text into the edit.
 * The edit alone stores the chosen text, so typing, picking and setText all reach listeners
 * through its textChanged signal, and which node was picked is not remembered.
 */
#include "ui/TreeView.h"

#include "ui/Fonts.h"
#include "ui/TreeModel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The drop-down: a pop-up frame around the tree. Enter or a click on a node picks it.
class Popup : public QFrame
{
public:
    explicit Popup(QWidget *owner)
        : QFrame(owner, Qt::Popup)
    {
        setFrameShape(QFrame::Box);
        setAttribute(Qt::WA_WindowPropagation);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        tree = new TreeView(this);
        tree->setObjectName(QStringLiteral("popupTree"));
        layout->addWidget(tree);
    }
    TreeView *tree;
};

} // namespace

// Plain pointers: each widget has a Qt parent that deletes it, so dropping this struct frees none
// of them.
struct TreeCombo::Private
{
    QLineEdit *edit = nullptr;
    QToolButton *button = nullptr;
    Popup *popup = nullptr;
};

TreeCombo::TreeCombo(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    setFont(songFont(12));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->edit = new QLineEdit(this);
    d->edit->setObjectName(QStringLiteral("edit"));
    d->button = new QToolButton(this);
    d->button->setObjectName(QStringLiteral("dropDown"));
    d->button->setArrowType(Qt::DownArrow);
    d->button->setFocusPolicy(Qt::NoFocus);
    d->button->setFixedWidth(18);
    layout->addWidget(d->edit);
    layout->addWidget(d->button);
    setFocusProxy(d->edit);

    d->popup = new Popup(this);
    d->edit->installEventFilter(this);
    connect(d->edit, &QLineEdit::textChanged, this, &TreeCombo::textChanged);
    connect(d->button, &QToolButton::clicked, this, [this] {
        if (d->popup->isVisible())
            hidePopup();
        else
            showPopup();
    });
    // Shared by click and activation. An invalid index has no node and leaves the text alone. The
    // pop-up is hidden before the text is set, so textChanged handlers run with it already closed.
    auto pick = [this](const QModelIndex &index) {
        const auto *node = TreeModel::nodeAt(index);
        if (!node)
            return;
        hidePopup();
        d->edit->setText(TreeView::nodeText(node));
        d->edit->setFocus();
    };
    connect(d->popup->tree, &QAbstractItemView::clicked, this, pick);
    connect(d->popup->tree, &QAbstractItemView::activated, this, pick);
}

TreeCombo::~TreeCombo() = default;

TreeView *TreeCombo::tree() const
{
    return d->popup->tree;
}

QString TreeCombo::text() const
{
    return d->edit->text();
}

void TreeCombo::setText(const QString &text)
{
    d->edit->setText(text);
}

void TreeCombo::showPopup()
{
    const QPoint below = mapToGlobal(QPoint(0, height()));
    QSize size(qMax(width(), 200), 260);
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Cuts the height to the room under the combo, but not below 80. With the screen's bottom
        // at 1079, a combo ending at 900 gets 179; one ending at 1000 has 79 left and gets 80.
        size.setHeight(qMin(size.height(), qMax(80, area.bottom() - below.y())));
    }
    d->popup->setGeometry(QRect(below, size));
    d->popup->show();
    d->popup->tree->setFocus();
}

void TreeCombo::hidePopup()
{
    d->popup->hide();
}

bool TreeCombo::isPopupVisible() const
{
    return d->popup->isVisible();
}

bool TreeCombo::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the opening key from the edit; other keys go on to it as usual.
    if (watched == d->edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F4
            || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
            showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
