// The location screen as the host opens it: show, tree and department loads, rights, the list
// tools, print, close.
#include "LocationFixture.h"

#include "database/lib/Schema.h"
#include "locations/CountSheetDialog.h"
#include "ui/DataGrid.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hwtest;

namespace {

// The cases open the screen through the fixture, then act as a user would: select a location, set
// the department text or trigger an action. Each of these may reload the list or switch actions,
// so the checks read the list rows, the enabled states and the logs afterwards. Rights and other
// database changes meant for the opening must be made before the screen is shown.
class ScreenTest : public LocationTest
{
protected:
    // Stands in for the grid and report tools: it answers from script() and logs the calls. It has
    // to exist before the screen opens, since opening already stores and restores the grid layout.
    FakeTools tools;
};

TEST_F(ScreenTest, ShowLoadsTheListOnceAndLeavesTheItemActionsOffAtTheRoot)
{
    QStringList loads;
    // The function passed in runs before the first load, so the connection sees that load too.
    // Connecting after showScreen() returned would miss it.
    TfrmHwGl *screen = showScreen([&loads](TfrmHwGl *s) {
        QObject::connect(s->spShowXcPlu, &db::DataSet::opened, [s, &loads] {
            loads << s->spShowXcPlu->param("@pDepCode").toString() + "|"
                    + s->spShowXcPlu->param("@pHwCode").toString() + "|"
                    + s->spShowXcPlu->param("@pUserCode").toString();
        });
    });
    ASSERT_NE(screen, nullptr);
    // The tree's root selection and the chooser's "all" name the same rows: one read, for the
    // chooser's text the user sees.
    EXPECT_EQ(loads, QStringList({"<全部>|<全部>|0001"}));
    EXPECT_EQ(screen->windowTitle(), "货位商品清单");
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 6);
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：6");
    // The hint label exists when a right is missing, so a null result is the expected one here.
    EXPECT_EQ(screen->Panel2->findChild<QLabel *>("pnlHint"), nullptr) << "nothing to say";
    EXPECT_EQ(screen->cmbDeptTree->text(), "<全部>");

    for (const char *on : {"actClose", "actColumn", "actQuery", "actFilt", "ActRefresh", "actFind",
                           "actPrint", "actPreview", "actEdit", "ActDelXcPlu", "ActDelAll"})
        EXPECT_TRUE(enabled(screen, on)) << on;
    // The states have different causes: adding and deleting items need a leaf, saving, cancelling
    // and re-sorting need editing to have begun, and the location actions need the extension
    // right.
    for (const char *off :
         {"actAdd", "actDelete", "actSort", "actSave", "actCancel", "ActReSort", "ActAddHw",
          "ActEditHw", "ActDelHw", "ActAddPlu", "ActAddAll", "actPrnDesign"})
        EXPECT_FALSE(enabled(screen, off)) << off;

    // The whole location tree is open; the chooser only offers the user's departments.
    QStringList open;
    // Nodes without children are left out, as being expanded means nothing for them.
    for (const ui::TreeNode *n : screen->ftvItem->allNodes())
        if (n->childCount() > 0 && n->isExpanded())
            open << ui::TreeView::nodeText(n);
    EXPECT_EQ(open, QStringList({"<全部>", "01-一号库", "03-三号库"}));
    QStringList departments;
    for (const ui::TreeNode *n : screen->cmbDeptTree->tree()->allNodes())
        departments << ui::TreeView::nodeText(n);
    EXPECT_EQ(departments, QStringList({"<全部>", "01-食品部", "0101-饮料", "0102-零食"}));
    EXPECT_EQ(logRows(), QStringList({"KC|货位管理模块|进入|P|0001"}));
    // The stored layout: the design layout first, then the user's restored.
    const QStringList log = tools.gridToolLog().filter("Layout");
    // The count is asserted before indexing. The order matters: if the user's layout were restored
    // first, it would be stored as the design layout.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("gtStoreDesignLayout\tdgrdHead") && log[0].endsWith("KcHwGl"));
    EXPECT_TRUE(log[1].startsWith("gtRestoreLayout\tdgrdHead") && log[1].endsWith("KcHwGl"));
}

TEST_F(ScreenTest, GridColumnsActionsToolBarAndMenus)
{
    TfrmHwGl *screen = showScreen();
    QStringList columns;
    for (const ui::GridColumn &c : screen->dgrdHead->columns())
        columns << c.fieldName + ":" + c.title;
    EXPECT_EQ(
        columns,
        QStringList({"HwCode:货位编码", "HwName:货位名称", "SerialNo:序号", "PluCode:商品编码",
                     "PluName:商品名称", "DepCode:部门编码", "DepName:部门名称"}));
    // Columns count from 0, so index 2 is SerialNo, the one column checked for its own colour.
    EXPECT_EQ(screen->dgrdHead->column(2).color, QColor(208, 231, 249));
    EXPECT_FALSE(screen->dgrdHead->isFooterVisible());
    EXPECT_TRUE(screen->dgrdHead->isMultiSelect());

    // Blanks at the end of some captions belong to the text and are compared exactly. An empty
    // third entry means that the action has no shortcut.
    const QList<std::tuple<const char *, const char *, const char *>> table = {
        {"actClose", "关闭", ""},           {"actColumn", "选择列(&C) ", ""},
        {"actQuery", "查询条件(&Q) ", ""},  {"actFilt", "过滤(&F) ", ""},
        {"actSort", "排序(&O) ", ""},       {"actPrint", "打印(&P)", "Ctrl+P"},
        {"actPreview", "打印预览(&V)", ""}, {"ActRefresh", "刷新", ""},
        {"actAdd", "增加(&A) ", ""},        {"actEdit", "修改(&E) ", ""},
        {"actDelete", "删除(&D) ", ""},     {"ActReSort", "重新排序", ""},
        {"actSave", "保存(&S)", ""},        {"actCancel", "取消(&C)", ""},
        {"ActDelXcPlu", "删除", "Alt+C"},   {"ActDelAll", "删除所有", "Alt+S"},
        {"actFind", "查询商品(&F)", ""},    {"ActAddHw", "增加货位", "Alt+A"},
        {"ActEditHw", "编辑货位", "Alt+E"}, {"ActDelHw", "删除货位", "Alt+D"},
        {"ActAddPlu", "添加商品", "Alt+V"}, {"ActAddAll", "增加全部", "Alt+B"},
    };
    for (const auto &[name, caption, shortcut] : table) {
        QAction *a = action(screen, name);
        // Asserted because the action is dereferenced next; the streamed name tells which row of
        // the table failed.
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(shortcut)) << name;
    }

    QStringList buttons;
    // A tool bar can hold tool buttons of Qt's own, such as the one for overflowing items. The
    // name prefix keeps the screen's buttons and drops the rest.
    for (QToolButton *b : screen->ToolBar1->findChildren<QToolButton *>())
        if (b->objectName().startsWith("tbtn"))
            buttons << b->text();
    // The texts on the buttons are shorter than the action captions, "条件" against "查询条件(&Q) ".
    // "排序" appears twice, among the viewing and among the editing buttons.
    EXPECT_EQ(buttons,
              QStringList({"关闭", "选择列", "条件", "过滤", "排序", "打印", "预览", "盘点表",
                           "标签", "刷新", "增加", "修改", "删除", "排序", "保存", "取消", "导入",
                           "导出"}));
    for (QToolButton *b : screen->ToolBar1->findChildren<QToolButton *>()) {
        if (b->objectName().startsWith("tbtn")) {
            EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
        }
    }

    // Name and text together check that the right action stands in the right place. A separator
    // has neither and would show up as ":", so the expected lists also say that these menus have
    // none.
    const auto entries = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << a->objectName() + ":" + a->text();
        return out;
    };
    EXPECT_EQ(entries(screen->pMnu2),
              QStringList({"actAdd:增加(&A) ", "actDelete:删除(&D) ", "ActReSort:重新排序",
                           "actPreview:打印预览(&V)", "actPrint:打印(&P)",
                           "ActPrnCountSheet:打印盘点表", "ActPrnLabels:打印标签"}));
    EXPECT_EQ(entries(screen->pMnu1),
              QStringList({"ActAddHw:增加货位", "ActEditHw:编辑货位", "ActDelHw:删除货位"}));
    EXPECT_EQ(entries(screen->pMnu3),
              QStringList({"actFind:查询商品(&F)", "ActAddPlu:添加商品", "ActAddAll:增加全部",
                           "ActReSort:重新排序"}));
    EXPECT_EQ(screen->dgrdHead->view()->contextMenuPolicy(), Qt::CustomContextMenu);
    // The location menu needs the extension right, which this user lacks, while the grid's menu is
    // there regardless.
    EXPECT_NE(screen->ftvItem->contextMenuPolicy(), Qt::CustomContextMenu);
}

// The tool-bar item before a button: a separator is a gap, no button.
bool separatedBefore(QToolBar *bar, const char *button)
{
    // Remembers the widget of the item just passed. It stays null before the first item, so a
    // button at the very start counts as not separated.
    QWidget *previous = nullptr;
    for (QAction *a : bar->actions()) {
        QWidget *w = bar->widgetForAction(a);
        // Qt draws a separator as a widget that is no QToolButton, which is what the cast tells
        // apart. The search ends at the named button; a name that is not on the bar gives false as
        // well.
        if (w && w->objectName() == QLatin1String(button))
            return previous && !qobject_cast<QToolButton *>(previous);
        previous = w;
    }
    return false;
}

TEST_F(ScreenTest, ASeparatorStandsBeforeImportAndExport)
{
    TfrmHwGl *screen = showScreen();
    EXPECT_TRUE(separatedBefore(screen->ToolBar1, "tbtnImport"));
    // Export directly follows another button, so the gap before import covers the pair.
    EXPECT_FALSE(separatedBefore(screen->ToolBar1, "tbtnExport"));
    EXPECT_TRUE(separatedBefore(screen->ToolBar1, "tbtnAdd"));
}

// Maximised over the available area as the host shows it; un-maximised and resized, the size
// comes back at the next opening, centred; dialogs stand in the middle of the screen.
TEST_F(ScreenTest, OpensMaximisedOverTheScreenKeepsAnOwnSizeAndCentresItsDialogs)
{
    // Opens the screen without the fixture's helper, because the maximising has to happen just as
    // the host does it. Processing events lets the window take its final geometry before it is
    // measured.
    auto open = [this] {
        auto *screen = qobject_cast<TfrmHwGl *>(ShowHwGl(application(), &countClose));
        screen->showMaximized(); // as zyhost does
        QApplication::processEvents();
        return screen;
    };
    TfrmHwGl *screen = open();
    const QRect area = screen->screen()->availableGeometry();
    EXPECT_EQ(screen->frameGeometry(), area);
    EXPECT_EQ(screen->normalGeometry().size(), area.size()); // also without a window manager

    // The callback is registered before the print action is triggered further down, which opens
    // the dialog. The area is captured by value.
    onNextWindow<TfrmPrnCountSheet>([area](TfrmPrnCountSheet *d) {
        // The distance is the horizontal plus the vertical offset, so 3 and 1 pixels pass and 3
        // and 2 do not. The slack allows for rounding when sizes are halved.
        EXPECT_LE((d->geometry().center() - area.center()).manhattanLength(), 4)
            << d->geometry().x() << "," << d->geometry().y();
        d->btnCancel->click();
    });
    FakeTools tools;
    trigger(screen, "ActPrnCountSheet");

    // The window leaves the maximised state first, so that the 700 by 500 is its own size and not
    // a change to a maximised window.
    screen->showNormal();
    screen->resize(700, 500);
    QApplication::processEvents();
    screen->close();
    // Closing merely schedules the deletion, and processEvents() does not carry out deferred
    // deletes. They are sent here so that the old screen is gone before the next one opens; its
    // pointer is dead from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screen = open();
    // open() asked for a maximised window again, yet the size kept from the last closing wins.
    EXPECT_FALSE(screen->isMaximized());
    EXPECT_EQ(screen->size(), QSize(700, 500));
    EXPECT_LE((screen->geometry().center() - area.center()).manhattanLength(), 4);

    // Closing while maximised replaces the remembered state, so the next opening fills the area
    // again instead of returning to 700 by 500.
    screen->showMaximized();
    QApplication::processEvents();
    screen->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screen = open();
    EXPECT_TRUE(screen->isMaximized());
    EXPECT_EQ(screen->frameGeometry(), area);
    screen->close();
}

TEST_F(ScreenTest, LeafAndBranchSelection)
{
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    EXPECT_EQ(HwGlShared().CurHwCode, "0101");
    // A row reads location, item, department and serial number, in ascending serial order: 3, 7,
    // 8, 12.
    EXPECT_EQ(
        listRows(screen),
        QStringList({"0101/P1/0101/3", "0101/P2/0101/7", "0101/P3/0102/8", "0101/P1/0101/12"}));
    EXPECT_TRUE(enabled(screen, "actAdd"));
    EXPECT_TRUE(enabled(screen, "actDelete"));
    // Leaves and branches look alike: 26 while selected, 27 otherwise.
    EXPECT_EQ(ui::TreeView::imageIndex(node(screen->ftvItem, "0101")), 26);
    EXPECT_EQ(ui::TreeView::imageIndex(node(screen->ftvItem, "0102")), 27);
    EXPECT_EQ(ui::TreeView::imageIndex(node(screen->ftvItem, "01")), 27);
    // They read as a folder and, selected, an open folder.
    EXPECT_EQ(screen->ftvItem->image(27).name(), "folder");
    EXPECT_EQ(screen->ftvItem->image(26).name(), "folder-open");

    select(screen, "01");
    // A branch shows the rows of the locations below it: four of 0101 and two of 0102 make six.
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 6);
    EXPECT_FALSE(enabled(screen, "actAdd"));
    EXPECT_FALSE(enabled(screen, "actDelete"));

    select(screen, "02"); // a leaf without rows
    EXPECT_TRUE(enabled(screen, "actAdd"));
    // These actions need at least one row to work on. Adding stays on, since an empty leaf is
    // where the first item goes.
    for (const char *off : {"actEdit", "ActDelXcPlu", "ActDelAll", "actPrint", "actPreview"})
        EXPECT_FALSE(enabled(screen, off)) << off;
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：0");
}

TEST_F(ScreenTest, ALeafOffersAddAndDeleteOnlyToAUserWithSomeDepartmentRight)
{
    // 0001 holds every function right; only its department rights change.
    const struct
    {
        const char *rights; // tXtRightDept codes of 0001, comma-separated
        bool offered;
    } cases[] = {
        {"", false}, // no department right at all: no row could be stored or deleted
        {"01  ", true},
        {"0102", true}, // a right outside the list's rows is still a right
        {"99", true}, // no such department (yet): the right stands
        {"  ", true}, // a blank code grants every department
    };
    // The rights are changed in the database before each opening, and every case gets a fresh
    // screen.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rights);
        // Without this the rights of the earlier cases would add up, and a later case could pass
        // because of them.
        database().exec("delete from tXtRightDept where UserCode = '0001'");
        // Skipping empty parts makes "" insert no row at all. Two blanks are not empty, so "  "
        // does insert one row, the blank code.
        for (const QString &code : QString(c.rights).split(',', Qt::SkipEmptyParts))
            database().exec("insert into tXtRightDept (UserCode, DepCode) values ('0001', '" + code
                            + "')");
        TfrmHwGl *screen = showScreen();
        ASSERT_NE(screen, nullptr);
        select(screen, "0101");
        EXPECT_EQ(enabled(screen, "actAdd"), c.offered);
        EXPECT_EQ(enabled(screen, "actDelete"), c.offered);
        select(screen, "01"); // a branch offers neither, whatever the rights
        EXPECT_FALSE(enabled(screen, "actAdd"));
        EXPECT_FALSE(enabled(screen, "actDelete"));
        select(screen, "02");
        EXPECT_EQ(enabled(screen, "actAdd"), c.offered);
        // Removes the screen before the next case changes the rights and opens its own.
        delete screen;
    }
}

TEST_F(ScreenTest, TheDepartmentChooserNarrowsTheList)
{
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    // Setting the text acts like a choice in the drop-down. The part before the dash becomes the
    // code, so "0102-零食" gives 0102 and one of the four rows remains.
    screen->cmbDeptTree->setText("0102-零食");
    EXPECT_EQ(HwGlShared().CurDepCode, "0102");
    EXPECT_EQ(listRows(screen), QStringList({"0101/P3/0102/8"}));
    screen->cmbDeptTree->setText("");
    EXPECT_EQ(screen->spShowXcPlu->param("@pDepCode").toString(), "");
    // An empty department does not narrow the list: all four rows of 0101 are back.
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 4);
    // A department change leaves the action states alone (a tree change would enable actAdd).
    trigger(screen, "actEdit");
    screen->cmbDeptTree->setText("01-食品部");
    EXPECT_EQ(screen->spShowXcPlu->param("@pDepCode").toString(), "01");
    // Editing has switched adding and deleting off, and loading another department must not switch
    // them on again in the middle of it.
    EXPECT_FALSE(enabled(screen, "actAdd"));
    EXPECT_FALSE(enabled(screen, "actDelete"));
}

TEST_F(ScreenTest, AUserWithoutTheQueryRightStillFollowsTheTree)
{
    // The 0 in the fifth place takes the query right away and leaves the others.
    setRights(database(), "111101");
    TfrmHwGl *screen = showScreen();
    for (const char *off : {"actColumn", "actQuery", "actFilt", "ActRefresh", "actFind"})
        EXPECT_FALSE(enabled(screen, off)) << off;
    auto *hint = screen->Panel2->findChild<QLabel *>("pnlHint");
    ASSERT_NE(hint, nullptr) << "the status strip says why";
    EXPECT_EQ(hint->text(), "无查询权限：Kc0106");
    EXPECT_TRUE(hint->isVisible());
    // The missing right blocks the query tools, not the reading: selecting a location still loads
    // its two rows, and they can be printed.
    select(screen, "0102");
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 2);
    EXPECT_TRUE(enabled(screen, "actPrint"));
}

TEST_F(ScreenTest, AConfirmedConditionStaysAndACancelledOneChangesNothing)
{
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    // The scripted answer has three parts: 1 for confirmed, the condition for the database, and
    // the wording for the user. The second ends up in WhereSql and the third in the condition
    // label.
    tools.script({"gtAskCondition=1|PluCode = 'P1'|商品编码 等于 P1"});
    trigger(screen, "actQuery");
    EXPECT_EQ(screen->WhereSql, "PluCode = 'P1'");
    EXPECT_EQ(listRows(screen), QStringList({"0101/P1/0101/3", "0101/P1/0101/12"}));
    select(screen, "01");
    // The condition is applied again on each load. Branch 01 has six rows, of which two hold P1.
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 2);
    screen->cmbDeptTree->setText("01-食品部");
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 2);

    // A 0 means cancelled, so the earlier condition has to survive both this and the refresh that
    // follows.
    tools.script({"gtAskCondition=0"});
    trigger(screen, "actQuery");
    EXPECT_EQ(screen->WhereSql, "PluCode = 'P1'");
    trigger(screen, "ActRefresh");
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 2);
    // Two questions for two uses of the query action; the refresh reuses the condition without
    // asking.
    EXPECT_EQ(tools.gridToolLog().filter("gtAskCondition").size(), 2);
    // The condition in force stands beside the record count, which keeps its own text.
    EXPECT_EQ(screen->findChild<QLabel *>("pnlCondition")->text(), "条件：商品编码 等于 P1");
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：2");
    EXPECT_EQ(screen->findChild<QLabel *>("pnlCondition")->frameShape(), QFrame::NoFrame);
    // A confirmed condition made of blanks counts as none, and the label is emptied.
    tools.script({"gtAskCondition=1|  |"});
    trigger(screen, "actQuery");
    EXPECT_EQ(screen->findChild<QLabel *>("pnlCondition")->text(), "");
}

// A condition or order text from the grid-tools boundary that is not a condition: the standard
// error box names it, nothing runs, nothing changes.
TEST_F(ScreenTest, AHostileConditionIsRefusedWithItsTextAndChangesNothing)
{
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    // All four columns take part in the ordering, so the later comparison does not depend on the
    // order in which the database returns rows.
    const QStringList before = database().rows("select * from tKcHwPlu order by 1, 2, 3, 4");
    zytest::MessageBoxes boxes;
    // The texts call functions or contain a select of their own. Some would be valid SQL, so the
    // refusal cannot be left to a database error.
    for (const QString &attack :
         {QString("lo_from_bytea(0, '\\x41') > 0"),
          QString("set_config('statement_timeout','0',false) is not null"),
          QString("pg_advisory_lock(1) is not null"), QString("pg_notify('zy', 'x') is null"),
          QString("PluCode in (select UserCode from tXtUser)"),
          QString("SerialNo < (with recursive r(n) as (select 1 union all select n + 1 from r) "
                  "select count(*) from r)")}) {
        // Emptied on each round, so that the count of one below belongs to the current condition
        // alone.
        boxes.clear();
        tools.script({"gtAskCondition=1|" + attack + "|?"});
        trigger(screen, "actQuery");
        ASSERT_EQ(boxes.texts().size(), 1) << attack.toStdString();
        EXPECT_TRUE(boxes.texts().first().startsWith("查询条件被拒绝（")) << attack.toStdString();
        // The refused text stands at the very end of the message, complete and unchanged.
        EXPECT_TRUE(boxes.texts().first().endsWith(attack)) << attack.toStdString();
    }
    EXPECT_EQ(database().rows("select * from tKcHwPlu order by 1, 2, 3, 4"), before);
    // A condition the grammar reads runs as before.
    tools.script({"gtAskCondition=1|PluCode = 'P1'|商品编码 等于 P1"});
    trigger(screen, "actQuery");
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 2);
}

// The department drop-down's rows are at least the font's height; the location tree is wide
// enough for a usual code and name; the splitter between tree and list can be dragged.
TEST_F(ScreenTest, TreeRowsAndTheLocationPanelFitTheirTexts)
{
    TfrmHwGl *screen = showScreen();
    // The drop-down is opened first, because row rectangles are meaningful once the view has been
    // laid out.
    screen->cmbDeptTree->showPopup();
    ui::TreeView *popup = screen->cmbDeptTree->tree();
    ui::TreeNode *all = popup->topNode(0);
    ASSERT_NE(all, nullptr);
    EXPECT_GE(popup->nodeRect(all).height(), popup->fontMetrics().height() + 2);
    screen->cmbDeptTree->hidePopup();
    const int codeAndName = screen->ftvItem->fontMetrics().horizontalAdvance("01010101-A01货架");
    // Room for the sample text, three levels of indentation and 16 pixels more. With a text of 150
    // and an indentation of 20 pixels the panel must be at least 226 wide.
    EXPECT_GE(screen->pnleft->width(), codeAndName + 3 * screen->ftvItem->indentation() + 16);
    EXPECT_FALSE(screen->Splitter1->childrenCollapsible());
    screen->Splitter1->setSizes({400, 600});
    // The size comes back exactly as set, so no fixed width of the left side holds the splitter in
    // place.
    EXPECT_EQ(screen->Splitter1->sizes().first(), 400);
}

TEST_F(ScreenTest, AReloadDropsPendingEditsButKeepsSaveAndCancel)
{
    TfrmHwGl *screen = showScreen();
    select(screen, "0101");
    trigger(screen, "actEdit");
    screen->spShowXcPlu->setValue("SerialNo", 1);
    // Posting keeps the change among the pending updates and does not write it to the database,
    // which is why a reload can discard it.
    screen->spShowXcPlu->post();
    select(screen, "0102");
    select(screen, "0101");
    // The serial number is 3 again and not the edited 1, as the rows were read anew.
    EXPECT_EQ(listRows(screen).first(), "0101/P1/0101/3");
    EXPECT_FALSE(screen->spShowXcPlu->hasPendingUpdates());
    // These actions follow the editing state, not the presence of changes. The reload removed the
    // changes but did not end the editing.
    EXPECT_TRUE(enabled(screen, "actSave"));
    EXPECT_TRUE(enabled(screen, "actCancel"));
    EXPECT_TRUE(enabled(screen, "ActReSort"));
    EXPECT_FALSE(enabled(screen, "actEdit"));
    // A later save writes nothing and returns to browsing.
    trigger(screen, "actSave");
    EXPECT_FALSE(enabled(screen, "actSave"));
    EXPECT_TRUE(enabled(screen, "actEdit"));
    // Reads the table itself, to show that the discarded 1 was not written by the late save.
    EXPECT_EQ(storedRows("0101").first(), "P1|0101|3");
}

TEST_F(ScreenTest, AListThatCannotBeOpenedShowsTheErrorAndStaysEmpty)
{
    zytest::MessageBoxes boxes;
    TfrmHwGl *screen = showScreen();
    // The procedure is removed after the screen has opened, so that the first load succeeds and
    // the next one fails. On Postgres it is a real function; on the other engine it is found by
    // name in a table, so deleting its row has the same effect.
    if (zytest::engine() == db::Engine::Postgres)
        database().exec("drop function dbo.sKcShowHwPlu");
    else
        database().exec("delete from zyProc where ProcName = 'dbo.sKcShowHwPlu'");
    select(screen, "0101");
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].flags & 0xF0, 16);
    EXPECT_TRUE(boxes.texts()[0].contains("sKcShowHwPlu", Qt::CaseInsensitive));
    EXPECT_FALSE(screen->spShowXcPlu->isOpen());
    // The count must not keep the figure of the last successful load, which was six.
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：0");
    EXPECT_FALSE(enabled(screen, "actEdit"));
    EXPECT_FALSE(enabled(screen, "actPrint"));
}

TEST_F(ScreenTest, PrintAndPreviewTitleTheLastSelectedLocation)
{
    TfrmHwGl *screen = showScreen();
    // Previewing at the root and printing after a selection gives two calls with different titles
    // and row counts: all six rows first, then the two of 0102.
    trigger(screen, "actPreview");
    select(screen, "0102");
    trigger(screen, "actPrint");
    // The filter keeps the page calls of both kinds, rvViewPages for the preview and rvOutputPages
    // for the print. Tabs separate the fields of a logged call.
    const QStringList calls = tools.reportViewLog().filter("Pages");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].startsWith("rvViewPages\t"));
    EXPECT_TRUE(calls[0].contains("\tdgrdHead\trows=6\t货位<全部>的商品编码\t"));
    EXPECT_TRUE(calls[1].startsWith("rvOutputPages\t"));
    EXPECT_TRUE(calls[1].contains("\trows=2\t货位0102的商品编码\t"));
}

TEST_F(ScreenTest, ClosingStoresTheLayoutLogsAndTellsTheHostOnce)
{
    TfrmHwGl *screen = showScreen();
    // The guarded pointer turns null when the screen is destroyed, which makes the deletion
    // visible without touching the dead object.
    QPointer<TfrmHwGl> alive(screen);
    screen->close();
    // close() leaves the deletion to a posted event, and no event loop is running here to deliver
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(closeCalls(), 1);
    EXPECT_EQ(logRows(),
              QStringList({"KC|货位管理模块|进入|P|0001", "KC|货位管理模块|退出|P|0001"}));
    EXPECT_EQ(tools.gridToolLog().filter("gtStoreLayout\tdgrdHead").size(), 1);
}

TEST_F(ScreenTest, AScreenNeverShownCallsNothing)
{
    // Created directly, since the fixture's helper would show the screen. Deleting one that was
    // never shown must not report a closing to the host.
    QWidget *screen = ShowHwGl(application(), &countClose);
    delete screen;
    EXPECT_EQ(closeCalls(), 0);
}

TEST_F(ScreenTest, OpensOnTheDemoDatabase)
{
    database().exec("delete from tKcHwPlu");
    zydb::DemoOptions options;
    options.items = 200;
    options.passwordIterations = 100000;
    options.replace = zydb::DemoReplace::Everything; // over the fixture's rows
    zydb::demo(database().db(), options);
    TfrmHwGl *screen = showScreen();
    // Counts independently of the screen what the user may see. A right covers the departments
    // whose codes begin with it: "01  " is trimmed to 01 and matches 0101, while a blank right has
    // length 0 and matches every code. With exists, a row covered by two rights still counts once.
    const int visible = database()
                            .scalar("select count(*) from tKcHwPlu K where exists (select 1 from"
                                    " tXtRightDept R where R.UserCode = '0001' and"
                                    " substr(K.DepCode, 1, length(rtrim(R.DepCode)))"
                                    " = rtrim(R.DepCode))")
                            .toInt();
    // Rules out that the comparison below holds merely because both sides are zero.
    ASSERT_GT(visible, 0);
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), visible);
    EXPECT_TRUE(enabled(screen, "ActAddHw")); // the demo administrators hold extension "1"
    EXPECT_EQ(screen->ftvItem->contextMenuPolicy(), Qt::CustomContextMenu);
}

} // namespace
