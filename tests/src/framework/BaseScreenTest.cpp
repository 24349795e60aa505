// The base screens: the common action set, show and close behaviour, the navigation actions
// over a real data set, the tool bar and pop-up menu, and the layouts.
#include "framework/ListScreen.h"
#include "framework/TreeGridScreen.h"

#include "support/MessageBoxes.h"
#include "support/TestDatabase.h"

#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A screen that enables nothing in its own FormShow and adds one action of each tag.
class TfrmProbe : public TfrmBaseARpt
{
public:
    explicit TfrmProbe(QWidget *owner)
        : TfrmBaseARpt(owner, QStringLiteral("frmProbe"))
    {
        // The last argument is the tag that decides what the first show does: tag 0 gets disabled,
        // tag 1 stays enabled.
        ActOwnPlain = createAction(QStringLiteral("ActOwnPlain"), QStringLiteral("自己的"), 0);
        ActOwnKept = createAction(QStringLiteral("ActOwnKept"), QStringLiteral("保留"), 1);
    }
    void FormShow() override
    {
        // The base part runs first, so when the counter rises the untagged actions have already
        // been disabled.
        TfrmBaseARpt::FormShow();
        ++shows;
    }
    void FormClose(CloseAction &action) override
    {
        // The base part and the count come before the throw, so a failing close is one that fails
        // late, after the base has done its share.
        TfrmBaseARpt::FormClose(action);
        ++closes;
        if (failOnClose)
            throw db::Error(QStringLiteral("关闭失败"));
    }
    // Replaces the base handler without calling it, so a run of actColumn leaves only a count.
    void actColumnExecute() override { ++columnRuns; }

    QAction *ActOwnPlain = nullptr;
    QAction *ActOwnKept = nullptr;
    int shows = 0;
    int closes = 0;
    int columnRuns = 0;
    bool failOnClose = false;
};

// Collects the object names of the enabled actions and sorts them, so a comparison does not depend
// on the order of creation. The sort is case-sensitive, which puts ActOwnKept before actClose.
QStringList enabledActions(const TfrmBase &screen)
{
    QStringList names;
    for (QAction *action : screen.screenActions()) {
        if (action->isEnabled())
            names << action->objectName();
    }
    names.sort();
    return names;
}

void flushDeletes()
{
    // Deferred deletions posted outside an event loop are not run by processEvents(), so they are
    // sent explicitly first; the second call then handles whatever the deletions left in the
    // queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One expected action. The category and tag are compared with dynamic properties of the action,
// and an empty shortcut stands for none.
struct ActionRow
{
    const char *name;
    const char *category;
    const char *caption;
    const char *shortcut;
    int tag;
};

// The order of the rows is part of the expectation, since row i is compared with the i-th action
// of the list. Captions are compared exactly, trailing blanks included. The rows with tag 1 are
// the ones that survive the first show.
const ActionRow kActionTable[] = {
    {"actConvert", "File", "数据格式转化", "", 1},
    {"actConvertToExcel", "File", "Excel文件格式(&E)", "", 0},
    {"actConvertToText", "File", "文本格式(&T)", "", 0},
    {"actConvertToHtml", "File", "HTML格式(&P)", "", 0},
    {"actConvertToOther", "File", "其它格式(&O)", "", 0},
    {"actPreview", "File", "打印预览(&V)", "", 0},
    {"actPrint", "File", "打印(&P)", "Ctrl+P", 0},
    {"actAdd", "Operate", "增加(&A) ", "", 0},
    {"actEdit", "Operate", "修改(&E) ", "", 0},
    {"actDelete", "Operate", "删除(&D) ", "", 0},
    {"actSave", "Operate", "保存(&S)", "", 0},
    {"actCancel", "Operate", "取消(&C)", "", 0},
    {"actFirst", "Operate", "首条(&F)", "", 0},
    {"actPrior", "Operate", "上条(&P) ", "", 0},
    {"actNext", "Operate", "下条(&N) ", "", 0},
    {"actLast", "Operate", "末条(&L) ", "", 0},
    {"actColumn", "Operate", "选择列(&C) ", "", 0},
    {"actSort", "Operate", "排序(&O) ", "", 0},
    {"actQuery", "Operate", "查询条件(&Q) ", "", 0},
    {"actFilt", "Operate", "过滤(&F) ", "", 0},
    {"actFind", "Operate", "定位(&G)", "", 0},
    {"actClose", "File", "关闭", "", 1},
    {"actCheck", "Assess", "actCheck", "", 0},
    {"actApply", "Assess", "actApply", "", 0},
    {"actAssess", "Assess", "actAssess", "", 0},
    {"actAccount", "Assess", "入帐", "", 0},
    {"ActOther", "Operate", "其它", "", 0},
    {"ActAssistant", "Operate", "参考", "", 0},
    {"actPrnDesign", "File", "打印格式设计...", "", 0},
};

} // namespace

TEST(BaseScreen, CommonActionSetWordForWord)
{
    TfrmBase screen(nullptr);
    const QList<QAction *> listed = screen.aclBase->actions();
    // Has to stop the test on a mismatch, because the loop indexes the table with positions from
    // the list.
    ASSERT_EQ(listed.size(), int(std::size(kActionTable)));
    for (int i = 0; i < listed.size(); ++i) {
        const ActionRow &row = kActionTable[i];
        SCOPED_TRACE(row.name);
        // The lookup by name and the lookup by position must give the same object, which proves
        // both the name and the order.
        QAction *action = screen.findChild<QAction *>(QString::fromLatin1(row.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(listed.at(i), action); // declared order
        EXPECT_EQ(action->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(action->property("category").toString(), QString::fromLatin1(row.category));
        EXPECT_EQ(action->property("tag").toInt(), row.tag);
        // An empty text gives an empty key sequence, which equals the shortcut of an action that
        // has none.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
    }
    // The screen has not been shown here, so this action is disabled from construction on, while
    // an ordinary untagged one such as actPrint is still enabled.
    EXPECT_FALSE(screen.actPrnDesign->isEnabled());
    EXPECT_TRUE(screen.actPrint->isEnabled());
}

TEST(BaseScreen, FormDefaultsAndIcons)
{
    TfrmBase screen(nullptr);
    EXPECT_TRUE(screen.isWindow());
    EXPECT_EQ(screen.objectName(), QStringLiteral("frmBase"));
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("基本窗体"));
    EXPECT_EQ(screen.font().pixelSize(), 12);
    ASSERT_EQ(screen.imlBase.size(), 28);
    // An icon whose image can't be loaded still exists as an object but gives a null pixmap, so
    // the pixmap is what has to be tested.
    for (const QIcon &icon : screen.imlBase)
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    ASSERT_NE(screen.PopOtherOp, nullptr);
    EXPECT_EQ(screen.PopOtherOp->objectName(), QStringLiteral("PopOtherOp"));
    EXPECT_TRUE(screen.PopOtherOp->actions().isEmpty());
}

TEST(BaseScreen, ShowDisablesEveryUntaggedActionOnce)
{
    auto *screen = new TfrmProbe(nullptr);
    EXPECT_TRUE(screen->ActOwnPlain->isEnabled());
    screen->show();
    EXPECT_EQ(screen->shows, 1);
    // Of the common actions only actClose and actConvert carry tag 1; with the probe's ActOwnKept
    // they make the three that remain. ActOwnPlain has tag 0 and is disabled like the common ones.
    EXPECT_EQ(enabledActions(*screen), (QStringList {"ActOwnKept", "actClose", "actConvert"}));
    EXPECT_FALSE(screen->actPrnDesign->isEnabled());

    // Showing again after a hide is no second show.
    screen->actAdd->setEnabled(true);
    // actAdd was enabled by hand after the first show. If a second show ran the form's show step
    // again, it would be disabled and the count would be 2.
    screen->hide();
    screen->show();
    EXPECT_EQ(screen->shows, 1);
    EXPECT_TRUE(screen->actAdd->isEnabled());
    delete screen;
}

TEST(BaseScreen, ClosingAlwaysDestroysTheScreen)
{
    zytest::MessageBoxes boxes;
    // Three ways to close: through the action, through the window itself, and through the action
    // with an error thrown on the way. Each round needs a new screen, because the one before is
    // destroyed.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        auto *probe = new TfrmProbe(nullptr);
        QPointer<TfrmProbe> screen(probe);
        screen->show();
        if (way == 0) {
            screen->actClose->trigger();
        } else if (way == 1) {
            screen->close(); // the window's close box
        } else {
            screen->failOnClose = true; // the screen's own part fails after the base part
            screen->actClose->trigger();
        }
        // The screen may still be on the call stack when it closes, so its destruction can be
        // deferred and has to be flushed before the pointer is tested.
        flushDeletes();
        EXPECT_TRUE(screen.isNull());
    }
    // Only the third round reports anything. Its exception has to be caught on the way out and
    // shown as a message, without keeping the screen alive.
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("关闭失败")});
}

TEST(BaseScreen, ToolBarButtonsFollowTheirActions)
{
    TfrmProbe screen(nullptr);
    struct Row
    {
        QToolButton *button;
        QAction *action;
        const char *name;
        const char *caption;
    };
    const Row rows[] = {
        {screen.tbtnClose, screen.actClose, "tbtnClose", "关闭"},
        {screen.tbtnColumn, screen.actColumn, "tbtnColumn", "选择列"},
        {screen.tbtnQuery, screen.actQuery, "tbtnQuery", "条件"},
        {screen.tbtnFilt, screen.actFilt, "tbtnFilt", "过滤"},
        {screen.tbtnSort, screen.actSort, "tbtnSort", "排序"},
        {screen.tbtnPrint, screen.actPrint, "tbtnPrint", "打印"},
        {screen.tbtnPreview, screen.actPreview, "tbtnPreview", "预览"},
    };
    // Shown before the checks, because the buttons get their final places in the layout and the
    // show disables the untagged actions that the buttons mirror.
    screen.show();
    // Starts below zero so that a first button at x = 0 still counts as being further right.
    int left = -1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.button, nullptr);
        EXPECT_EQ(row.button->objectName(), QString::fromLatin1(row.name));
        EXPECT_EQ(row.button->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(row.button->size(), QSize(43, 35));
        EXPECT_EQ(row.button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(row.button->isEnabled(), row.action->isEnabled());
        EXPECT_GT(row.button->x(), left); // left to right
        left = row.button->x();
    }
    EXPECT_TRUE(screen.tbtnClose->isEnabled());
    EXPECT_FALSE(screen.tbtnColumn->isEnabled());

    // Only the action is changed; the button has to follow it. The click then goes back through
    // the action to the probe's handler, which raises columnRuns to 1.
    screen.actColumn->setEnabled(true);
    EXPECT_TRUE(screen.tbtnColumn->isEnabled());
    screen.tbtnColumn->click();
    EXPECT_EQ(screen.columnRuns, 1);
    screen.actColumn->setVisible(false);
    QApplication::processEvents(); // the tool bar lays its buttons out again
    EXPECT_FALSE(screen.tbtnColumn->isVisible());
    screen.actColumn->setVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(screen.tbtnColumn->isVisible());
}

TEST(BaseScreen, PopupMenuEntriesAreBoundToTheirActions)
{
    TfrmProbe screen(nullptr);
    struct Row
    {
        const char *name;
        const char *caption;
        const char *shortcut;
        QAction *action;
    };
    // The entries have texts and shortcuts of their own and share only state and handler with the
    // action. actPrint has Ctrl+P, for example, while pmnPrint has no shortcut.
    const Row rows[] = {
        {"pmnAdd", "增加(&A) ...", "Ctrl+A", screen.actAdd},
        {"pmnEdit", "修改(&E) ...", "Ctrl+E", screen.actEdit},
        {"pmnDelete", "删除(&D) ...", "Ctrl+D", screen.actDelete},
        {"pmnConvertToExcel", "Excel文件格式(&E)...", "", screen.actConvertToExcel},
        {"pmnConvertToText", "文本格式(&T)...", "", screen.actConvertToText},
        {"pmnConvertToHtml", "HTML格式(&P)...", "", screen.actConvertToHtml},
        {"pmnConvertToOther", "其它格式(&O)...", "", screen.actConvertToOther},
        {"pmnPreview", "打印预览(&V)", "", screen.actPreview},
        {"pmnPrint", "打印(&P)", "", screen.actPrint},
        {"pmnColumn", "选择列(&C) ...", "", screen.actColumn},
        {"pmnQuery", "查询条件(&Q) ...", "", screen.actQuery},
        {"pmnFilt", "过滤(&F) ...", "", screen.actFilt},
        {"pmnSort", "排序(&O) ...", "", screen.actSort},
        {"pmnFind", "定位(&G)...", "", screen.actFind},
    };
    // The show disables the untagged actions, which gives each entry the disabled state the loop
    // starts from.
    screen.show();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The search is recursive, so it also finds the conversion entries, which sit one level
        // deeper in a sub-menu.
        auto *entry = screen.popBaseA->findChild<QAction *>(QString::fromLatin1(row.name));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(entry->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
        EXPECT_FALSE(entry->isEnabled()); // its action is untagged
        // Enabling the action must enable the entry at once, with no refresh in between.
        row.action->setEnabled(true);
        EXPECT_TRUE(entry->isEnabled());
    }
    // The conversion entries sit in a sub-menu that follows actConvert.
    EXPECT_EQ(screen.pmnConvertToExcel->parent(), screen.pmnConvert);
    // actConvert has tag 1 and so is still enabled after the show; the sub-menu has to be enabled
    // with it and disabled with it.
    EXPECT_TRUE(screen.pmnConvert->menuAction()->isEnabled());
    screen.actConvert->setEnabled(false);
    EXPECT_FALSE(screen.pmnConvert->menuAction()->isEnabled());
    // Triggering an entry runs its action's handler.
    screen.pmnColumn->trigger();
    // This works because the loop enabled actColumn; triggering a disabled action does nothing.
    EXPECT_EQ(screen.columnRuns, 1);
    // The menu stays unattached: no entry is reachable from the screen itself.
    EXPECT_EQ(screen.contextMenuPolicy(), Qt::DefaultContextMenu);
}

TEST(BaseScreen, TreeAndGridLayout)
{
    TfrmProbe screen(nullptr);
    screen.resize(1000, 700);
    screen.show();
    EXPECT_EQ(screen.Panel1->height(), 41);
    EXPECT_EQ(screen.Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(screen.pnleft->width(), 217);
    EXPECT_EQ(screen.ftvItem->indentation(), 19);
    EXPECT_EQ(screen.Splitter1->handleWidth(), 2);
    EXPECT_EQ(screen.Splitter1->widget(0), screen.pnleft);
    EXPECT_EQ(screen.Splitter1->widget(1), screen.pnlRight);
    EXPECT_EQ(screen.dgrdHead->parentWidget(), screen.pnlRight);
    // This base leaves its grid without data, so a derived screen has to set the source itself.
    EXPECT_EQ(screen.dgrdHead->dataSource(), nullptr);
    EXPECT_EQ(screen.Panel2->height(), 20);
    EXPECT_EQ(screen.pnlRecordcount->text(), QStringLiteral("记录数："));
    EXPECT_EQ(screen.pnlRecordcount->width(), 256);
    // The window's extra width goes to the grid, not to the tree.
    screen.resize(1200, 700);
    // The new size reaches the splitter's children through events, so they have to be processed
    // before the width is read.
    QApplication::processEvents();
    // Of the 200 extra pixels none may go to the tree, which keeps the 217 it had at a width of
    // 1000.
    EXPECT_EQ(screen.pnleft->width(), 217);
}

TEST(BaseScreen, ListLayoutAndGridSettings)
{
    TfrmBaseACx screen(nullptr);
    screen.resize(900, 600);
    screen.show();
    EXPECT_EQ(screen.pnlTop->height(), 58);
    EXPECT_EQ(screen.pnlTop->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(screen.dgrdHead->parentWidget(), screen.pnlHead);
    EXPECT_EQ(screen.pnlHead->parentWidget(), screen.Panel2);
    // The list screen comes wired: the grid reads from dsHead, and dsHead from qryHead. A derived
    // screen only has to supply the query.
    EXPECT_EQ(screen.dgrdHead->dataSource(), screen.dsHead);
    EXPECT_EQ(screen.dsHead->dataSet(), screen.qryHead);
    EXPECT_EQ(screen.qryHead->objectName(), QStringLiteral("qryHead"));
    // No rows have been loaded, so the count reads 0; the tree and grid screen shows the same
    // label without a number.
    EXPECT_EQ(screen.pnlRecordcount->text(), QStringLiteral("记录数：0"));
    EXPECT_EQ(screen.Panel1->height(), 20);
    EXPECT_EQ(screen.imlBaseACx.size(), 1);
    // Checks the order from top to bottom: tool bar, top panel, grid area, record count.
    EXPECT_LT(screen.CoolBar1->y(), screen.pnlTop->y());
    EXPECT_LT(screen.pnlTop->y(), screen.Panel2->y());
    EXPECT_LT(screen.Panel2->y(), screen.Panel1->y());

    ui::DataGrid *grid = screen.dgrdHead;
    EXPECT_TRUE(grid->isFooterVisible());
    EXPECT_EQ(grid->font().pixelSize(), 12);
    // Header and footer take their background from the Button role of the palette, so both have to
    // be set to the same colour.
    EXPECT_EQ(grid->view()->horizontalHeader()->palette().color(QPalette::Button),
              QColor(242, 249, 253));
    EXPECT_EQ(grid->footerView()->palette().color(QPalette::Button), QColor(242, 249, 253));
}

// The navigation actions over a real data set.
class NavigationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_database = std::make_unique<zytest::TestDatabase>(false);
        m_query.setDatabaseName(m_database->alias());
        // The source is tied to the query once; the tests open and close the query behind it, and
        // the screen sees that state through the source.
        m_source.setDataSet(&m_query);
    }
    // Closes the query first so that the text can be replaced. The empty variant keeps the Code
    // column but has a condition that is never true, so the set is open with no rows.
    void openRows(bool empty)
    {
        m_query.close();
        m_query.setSql({QStringLiteral("select 'A' as Code union all select 'B'"
                                       " union all select 'C'")});
        if (empty)
            m_query.setSql({QStringLiteral("select 'A' as Code where 1 = 0")});
        m_query.open();
    }
    // Gives a known starting point: a later 1111 means the update changed nothing, and 0000 means
    // it switched all four off.
    void enableAll(TfrmBase &screen)
    {
        for (QAction *a : {screen.actFirst, screen.actPrior, screen.actNext, screen.actLast})
            a->setEnabled(true);
    }
    // One digit each for first, prior, next and last, so 0011 means that only next and last are
    // enabled.
    static QString navState(const TfrmBase &screen)
    {
        QString s;
        for (QAction *a : {screen.actFirst, screen.actPrior, screen.actNext, screen.actLast})
            s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

    // Declared before the query so that it is destroyed after it; the query uses its alias.
    std::unique_ptr<zytest::TestDatabase> m_database;
    db::Query m_query;
    db::DataSource m_source;
};

TEST_F(NavigationTest, AbsentOrClosedSourceChangesNothing)
{
    TfrmBase screen(nullptr);
    screen.show();
    // The four actions are untagged, so the show has disabled them.
    EXPECT_EQ(navState(screen), QStringLiteral("0000"));
    enableAll(screen);
    screen.UpdateNavActions(nullptr);
    EXPECT_EQ(navState(screen), QStringLiteral("1111"));
    screen.UpdateNavActions(&m_source); // its data set is closed
    EXPECT_EQ(navState(screen), QStringLiteral("1111"));
    // The third case with nothing to follow: a source exists but has no data set, so there is no
    // state to read.
    db::DataSource withoutSet;
    screen.UpdateNavActions(&withoutSet);
    EXPECT_EQ(navState(screen), QStringLiteral("1111"));
}

TEST_F(NavigationTest, OpenEmptySetDisablesAllFour)
{
    TfrmBase screen(nullptr);
    // Enabled first, so that 0000 can only come from the update.
    enableAll(screen);
    openRows(true);
    screen.UpdateNavActions(&m_source);
    EXPECT_EQ(navState(screen), QStringLiteral("0000"));
}

TEST_F(NavigationTest, FollowsTheCursorThroughTheBoundActions)
{
    TfrmBase screen(nullptr);
    // Binds the four actions to the query. Their enabled state is brought up to date by
    // UpdateNavActions, which the test calls itself after the moves.
    screen.setNavigationSource(&m_source);
    openRows(false);
    screen.UpdateNavActions(&m_source);
    EXPECT_EQ(navState(screen), QStringLiteral("0011")); // at the beginning after opening

    screen.actNext->trigger();
    EXPECT_EQ(m_query.text(QStringLiteral("Code")), QStringLiteral("B"));
    screen.UpdateNavActions(&m_source);
    // On B, the middle of the three rows, there are rows both ways, so all four are enabled.
    EXPECT_EQ(navState(screen), QStringLiteral("1111"));

    screen.actLast->trigger();
    screen.UpdateNavActions(&m_source);
    EXPECT_EQ(m_query.text(QStringLiteral("Code")), QStringLiteral("C"));
    screen.actNext->trigger(); // past the end: stays, end of data
    EXPECT_EQ(m_query.text(QStringLiteral("Code")), QStringLiteral("C"));
    screen.UpdateNavActions(&m_source);
    EXPECT_EQ(navState(screen), QStringLiteral("1100"));

    screen.actFirst->trigger();
    screen.UpdateNavActions(&m_source);
    EXPECT_EQ(m_query.text(QStringLiteral("Code")), QStringLiteral("A"));
    EXPECT_EQ(navState(screen), QStringLiteral("0011"));
    screen.actPrior->trigger(); // before the beginning
    // Rows count from 0, so the cursor is still on A. In state 0011 actPrior is disabled, and its
    // trigger does not move the query.
    EXPECT_EQ(m_query.recNo(), 0);
}

TEST_F(NavigationTest, UnboundActionsDoNothing)
{
    TfrmBase screen(nullptr);
    openRows(false);
    // The actions are enabled so that the triggers get through; what is missing is a call of
    // setNavigationSource.
    enableAll(screen);
    screen.actLast->trigger();
    screen.actNext->trigger();
    // Had actLast reached the query, the cursor would be on row 2, the last of A, B and C.
    EXPECT_EQ(m_query.recNo(), 0);
    EXPECT_TRUE(m_query.isBof());
}
