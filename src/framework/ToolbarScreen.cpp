#include "framework/ToolbarScreen.h"

#include "framework/PrintLibrary.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kButtonWidth = 43;
constexpr int kButtonHeight = 35;
constexpr int kSeparatorWidth = 8;
// Room for the standard set built in createToolBar(): seven buttons and two gaps, 7 * 43 + 2 * 8 =
// 317. Adding a button or changing a width above changes this sum.
constexpr int kToolBarWidth = 317;

// Keeps a stand-in (tool button or menu entry) in step with the action it stands for.
template<typename Apply> void follow(QAction *action, QObject *context, Apply apply)
{
    // Run once by hand, because changed reports later changes only: a button made for an action
    // that is already disabled would otherwise start out enabled.
    apply();
    QObject::connect(action, &QAction::changed, context, apply);
}

} // namespace

TfrmBaseA::TfrmBaseA(QWidget *owner, const QString &name)
    : TfrmBase(owner, name)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    createToolBar();
    createPopupMenu();
}

void TfrmBaseA::createToolBar()
{
    CoolBar1 = new QFrame(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    CoolBar1->setFrameShape(QFrame::StyledPanel);
    CoolBar1->setFrameShadow(QFrame::Raised);
    // A fixed vertical policy keeps the bar at its own height, and the spare height of the window
    // goes to what derived screens append below.
    CoolBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *bar = new QHBoxLayout(CoolBar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(0);

    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    // A minimum and not a fixed width, so that the bar can grow when a screen adds buttons.
    ToolBar1->setMinimumWidth(kToolBarWidth);
    ToolBar1->setAttribute(Qt::WA_TranslucentBackground);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border: 0px; background: transparent; }"));
    // Not stretched across the cool bar: screens append their own buttons.
    bar->addWidget(ToolBar1);
    bar->addStretch(1);
    m_layout->addWidget(CoolBar1);

    // The order of these calls is the order on the bar. No caption is passed here, so the button
    // shows the text of actClose.
    tbtnClose = addToolButton(QStringLiteral("tbtnClose"), actClose);
    addToolSeparator();
    tbtnColumn = addToolButton(QStringLiteral("tbtnColumn"), actColumn, QStringLiteral("选择列"));
    tbtnQuery = addToolButton(QStringLiteral("tbtnQuery"), actQuery, QStringLiteral("条件"));
    tbtnFilt = addToolButton(QStringLiteral("tbtnFilt"), actFilt, QStringLiteral("过滤"));
    tbtnSort = addToolButton(QStringLiteral("tbtnSort"), actSort, QStringLiteral("排序"));
    addToolSeparator();
    tbtnPrint = addToolButton(QStringLiteral("tbtnPrint"), actPrint, QStringLiteral("打印"));
    tbtnPreview = addToolButton(QStringLiteral("tbtnPreview"), actPreview, QStringLiteral("预览"));
}

QToolButton *TfrmBaseA::addToolButton(const QString &name, QAction *action, const QString &caption)
{
    auto *button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setIconSize(QSize(16, 16));
    // The caption is copied once and is not among the things followed below: a later setText() on
    // the action does not reach the button.
    button->setText(caption.isEmpty() ? action->text() : caption);
    // QToolBar wraps the widget in an action of its own. Visibility has to be set on that holder,
    // since hiding a widget inside a tool bar directly does not work.
    QAction *holder = ToolBar1->addWidget(button);
    follow(action, button, [action, button, holder] {
        button->setEnabled(action->isEnabled());
        button->setIcon(action->icon());
        button->setToolTip(action->toolTip());
        holder->setVisible(action->isVisible());
    });
    connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
    return button;
}

void TfrmBaseA::addToolSeparator()
{
    // A plain widget of fixed size instead of QToolBar::addSeparator(), whose width depends on the
    // style; the sum behind kToolBarWidth needs exactly 8.
    auto *gap = new QWidget(ToolBar1);
    gap->setFixedSize(kSeparatorWidth, kButtonHeight);
    ToolBar1->addWidget(gap);
}

void TfrmBaseA::ShowStatusCondition(const QString &description)
{
    // Looked up at each call, so the label may be created after this constructor has run. A
    // description of blanks alone clears the label, prefix included; any other is appended
    // untrimmed.
    if (auto *label = findChild<QLabel *>(QStringLiteral("pnlCondition")))
        label->setText(description.trimmed().isEmpty() ? QString()
                                                       : QStringLiteral("条件：") + description);
}

void TfrmBaseA::ShowStatusMessage(const QString &text)
{
    if (auto *label = findChild<QLabel *>(QStringLiteral("pnlMessage")))
        label->setText(text);
}

void TfrmBaseA::ShowPrintedFile()
{
    const QString file = TakePrintedFile();
    if (!file.isEmpty())
        ShowStatusMessage(QStringLiteral("已保存：") + QDir::toNativeSeparators(file));
}

void TfrmBaseA::attachPopupMenu(QAbstractScrollArea *view, QMenu *menu)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal's position for a scroll area is in viewport coordinates; mapping it through the
    // view itself would shift the menu by the frame and any headers. The lambda keeps a bare
    // pointer to menu, so the menu must live as long as the view can ask for it.
    connect(view, &QWidget::customContextMenuRequested, this,
            [view, menu](const QPoint &pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });
}

QAction *TfrmBaseA::addMenuEntry(QMenu *menu, const QString &name, QAction *action,
                                 const QString &caption, const QKeySequence &shortcut)
{
    auto *entry = new QAction(caption.isEmpty() ? action->text() : caption, menu);
    entry->setObjectName(name);
    // Without a short-cut argument the entry has none; the action's own is not copied.
    if (!shortcut.isEmpty())
        entry->setShortcut(shortcut);
    menu->addAction(entry);
    follow(action, entry, [action, entry] {
        entry->setEnabled(action->isEnabled());
        entry->setVisible(action->isVisible());
        entry->setIcon(action->icon());
    });
    connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
    return entry;
}

void TfrmBaseA::createPopupMenu()
{
    popBaseA = new QMenu(this);
    popBaseA->setObjectName(QStringLiteral("popBaseA"));
    QMenu *m = popBaseA;
    pmnAdd = addMenuEntry(m, QStringLiteral("pmnAdd"), actAdd, QStringLiteral("增加(&A) ..."),
                          QKeySequence(QStringLiteral("Ctrl+A")));
    pmnEdit = addMenuEntry(m, QStringLiteral("pmnEdit"), actEdit, QStringLiteral("修改(&E) ..."),
                           QKeySequence(QStringLiteral("Ctrl+E")));
    pmnDelete
        = addMenuEntry(m, QStringLiteral("pmnDelete"), actDelete, QStringLiteral("删除(&D) ..."),
                       QKeySequence(QStringLiteral("Ctrl+D")));
    m->addSeparator();

    pmnConvert = new QMenu(actConvert->text(), m);
    pmnConvert->setObjectName(QStringLiteral("pmnConvert"));
    // The row that opens a submenu is the action returned here. Enabling, hiding or giving it an
    // icon goes through this action, so follow() drives it and not the QMenu.
    QAction *convertEntry = m->addMenu(pmnConvert);
    // State is followed but nothing is triggered: opening the submenu does not run actConvert, and
    // the work is left to the four entries below.
    follow(actConvert, pmnConvert, [this, convertEntry] {
        convertEntry->setEnabled(actConvert->isEnabled());
        convertEntry->setVisible(actConvert->isVisible());
        convertEntry->setIcon(actConvert->icon());
    });
    pmnConvertToExcel = addMenuEntry(pmnConvert, QStringLiteral("pmnConvertToExcel"),
                                     actConvertToExcel, QStringLiteral("Excel文件格式(&E)..."));
    pmnConvertToText = addMenuEntry(pmnConvert, QStringLiteral("pmnConvertToText"),
                                    actConvertToText, QStringLiteral("文本格式(&T)..."));
    pmnConvertToHtml = addMenuEntry(pmnConvert, QStringLiteral("pmnConvertToHtml"),
                                    actConvertToHtml, QStringLiteral("HTML格式(&P)..."));
    pmnConvert->addSeparator();
    pmnConvertToOther = addMenuEntry(pmnConvert, QStringLiteral("pmnConvertToOther"),
                                     actConvertToOther, QStringLiteral("其它格式(&O)..."));
    m->addSeparator();

    // These two pass no caption and so take the texts of their actions.
    pmnPreview = addMenuEntry(m, QStringLiteral("pmnPreview"), actPreview);
    pmnPrint = addMenuEntry(m, QStringLiteral("pmnPrint"), actPrint);
    m->addSeparator();

    pmnColumn
        = addMenuEntry(m, QStringLiteral("pmnColumn"), actColumn, QStringLiteral("选择列(&C) ..."));
    pmnQuery
        = addMenuEntry(m, QStringLiteral("pmnQuery"), actQuery, QStringLiteral("查询条件(&Q) ..."));
    pmnFilt = addMenuEntry(m, QStringLiteral("pmnFilt"), actFilt, QStringLiteral("过滤(&F) ..."));
    pmnSort = addMenuEntry(m, QStringLiteral("pmnSort"), actSort, QStringLiteral("排序(&O) ..."));
    pmnFind = addMenuEntry(m, QStringLiteral("pmnFind"), actFind, QStringLiteral("定位(&G)..."));
}
