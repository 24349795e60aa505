// The tie list screen as the host opens it: show, tree, loads, add through the dialog, delete,
// refresh, sort, the other list tools, print, errors and close.
#include "StockCountFixture.h"

#include "ui/DataGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace yptest;

namespace {

// Drives the tie list screen against a real test database and checks what the clerk sees, what the
// tables hold and what got loaded. Each test opens the screen with showList, moves through the
// tree with select and fires actions with trigger; afterwards it compares the list rows, the
// stored ties, the message boxes and the recorded loads. A load is recorded as
// department|condition|order, so "0104||" is a plain load of 0104. Dialog answers and tool scripts
// must be queued before the trigger that uses them, because the trigger runs the whole action.
// Tests clear loads or boxes midway so that later checks see just the step under test.
class ListScreenTest : public StockCountTest
{
protected:
    // Answers the next tie dialog with the three codes (typed and checked) and presses OK, or
    // Cancel when ok is false.
    static void answerDialog(const QString &dep, const QString &pd, const QString &xs,
                             bool ok = true)
    {
        // The codes are captured by value because the handler runs later, when the action opens
        // the dialog, and by then answerDialog has returned.
        onNextWindow<TfrmSetYpDx>([dep, pd, xs, ok](TfrmSetYpDx *d) {
            focusInto(d, d->edtDepCode);
            for (QLineEdit *box : {d->edtDepCode, d->edtPdPluCode, d->EdtXsPluCode}) {
                box->setText(box == d->edtDepCode ? dep : box == d->edtPdPluCode ? pd : xs);
                // setText alone sends no Return, so the key press is what makes the box check its
                // code. The department goes first, then the counted item, then the sales item.
                QTest::keyClick(box, Qt::Key_Return);
            }
            QTest::mouseClick(ok ? d->btnOk : d->btnCancel, Qt::LeftButton);
        });
    }
};

// Each row reads department code/name, counted item code/name, sales item code/name. The tests cut
// this list by position: mid(0, 2) is the two ties of 0101, and the third belongs to 0102. S01
// stands in two ties, so a sales item may be shared between departments.
const QStringList kEverything
    = {"0101/饮料/P01/可乐/S01/白糖", "0101/饮料/P02/雪碧/S02/大米", "0102/零食/P03/薯片/S01/白糖"};

TEST_F(ListScreenTest, ShowLoadsTheRootWithEmptyTextsAndLeavesAddingOff)
{
    TfrmYpDx *screen = showList();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Library().LastYpDxScreen.data(), screen);
    EXPECT_EQ(screen->windowTitle(), "以盘定销商品");
    EXPECT_TRUE(screen->windowState() & Qt::WindowMaximized);
    // Exactly one load on opening, with the root's own text as the department and both the
    // condition and the order empty.
    EXPECT_EQ(loads, QStringList({"<全部>||"}));
    EXPECT_EQ(YpDxShared().CurDepCode, "<全部>");
    EXPECT_EQ(listRows(screen), kEverything);
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：3");
    EXPECT_EQ(logRows(), QStringList({"KC|以盘定销商品管理模块|进入|P"}));

    // Adding is off because the root is selected and it is not a leaf department; the tools that
    // need rows are on because three ties are shown.
    for (const char *off : {"actAdd", "ActBatchAdd", "actQuery", "actSave", "actPrnDesign"})
        EXPECT_FALSE(enabled(screen, off)) << off;
    for (const char *on : {"actClose", "actColumn", "actFilt", "ActRefresh", "actSort",
                           "ActDelYpDx", "ActDelAll", "actPrint", "actPreview", "actNext"})
        EXPECT_TRUE(enabled(screen, on)) << on;
    EXPECT_FALSE(action(screen, "actQuery")->isVisible());

    // All departments, the root open one level, the images of the image list.
    ui::TreeNode *root = screen->ftvItem->firstNode();
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(node(screen->ftvItem, "01")->isExpanded());
    QStringList nodes;
    for (const ui::TreeNode *n : screen->ftvItem->allNodes())
        nodes << ui::TreeView::nodeText(n);
    // Collapsed branches are listed too: 01 is closed, yet its four children appear between it and
    // 02, in tree order.
    EXPECT_EQ(nodes,
              QStringList({"<全部>", "01-食品部", "0101-饮料", "0102-零食", "0103-外包",
                           "0104-烘焙", "02-日化部", "03-散货部"}));
    // Index and image name are checked as a pair, 27 with the open folder for the expanded root
    // and 26 with the closed one for 01. A reordered image list would keep the indexes but fail on
    // the names.
    EXPECT_EQ(ui::TreeView::imageIndex(root), 27);
    EXPECT_EQ(ui::TreeView::imageIndex(node(screen->ftvItem, "01")), 26);
    EXPECT_EQ(screen->ftvItem->image(26).name(), "folder");
    EXPECT_EQ(screen->ftvItem->image(27).name(), "folder-open");
}

// Pins the fixed face of the screen: column order, captions, shortcuts, menu order and tool
// buttons. Other tests here address columns by index, such as 1 for DepName, 3 for PdPluName and 5
// for XsPluName, so a changed order breaks them as well.
TEST_F(ListScreenTest, GridColumnsActionsAndMenus)
{
    TfrmYpDx *screen = showList();
    QStringList columns;
    for (const ui::GridColumn &c : screen->dgrdHead->columns())
        columns << c.fieldName + ":" + c.title;
    EXPECT_EQ(columns,
              QStringList({"DepCode:部门编码", "DepName:部门名称", "PdPluCode:盘点编码",
                           "PdPluName:盘点名称", "XsPluCode:销售编码", "XsPluName:销售名称"}));
    EXPECT_EQ(screen->dgrdHead->column(5).width, 155);
    EXPECT_FALSE(screen->dgrdHead->isFooterVisible());
    EXPECT_TRUE(screen->dgrdHead->isRowSelect());
    EXPECT_TRUE(screen->dgrdHead->isReadOnly());

    // Object name, caption and shortcut. Captions are compared exactly, including the & of the
    // access key and the space that ends the caption of actAdd; an empty shortcut means that the
    // action has none.
    const QList<std::tuple<const char *, const char *, const char *>> table = {
        {"actAdd", "增加(&A) ", ""},        {"ActBatchAdd", "批量增加(&B)", ""},
        {"ActDelYpDx", "删除", "Alt+D"},    {"ActDelAll", "删除全部", ""},
        {"actPreview", "打印预览(&V)", ""}, {"actPrint", "打印(&P)", "Ctrl+P"},
        {"ActRefresh", "刷新(&R)", ""},
    };
    for (const auto &[name, caption, shortcut] : table) {
        QAction *a = action(screen, name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(shortcut)) << name;
    }
    QStringList menu;
    for (QAction *a : screen->pmnHead->actions())
        menu << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(menu,
              QStringList({"actAdd", "ActBatchAdd", "ActDelYpDx", "ActDelAll", "-", "actPreview",
                           "actPrint"}));
    auto *refresh = screen->ToolBar1->findChild<QToolButton *>("tbtnRefresh");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), "刷新");
    QStringList buttons;
    for (QToolButton *b : screen->ToolBar1->findChildren<QToolButton *>()) {
        // Qt puts a tool button of its own into a tool bar for the actions that do not fit, so
        // only buttons with the screen's name prefix are taken.
        if (!b->objectName().startsWith("tbtn"))
            continue;
        buttons << b->text();
        EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
    }
    // Only the last three are fixed here: of ten buttons, for instance, mid(7) would be compared.
    EXPECT_EQ(buttons.mid(buttons.size() - 3), QStringList({"刷新", "导入", "导出"}));
}

// Adding depends on the kind of department selected, deleting everything on the rows shown. 0101
// is a leaf and allows both; 01 is a branch that shows rows and so allows just the second.
TEST_F(ListScreenTest, ALeafEnablesAddingABranchDoesNot)
{
    TfrmYpDx *screen = showList();
    select(screen, "0101");
    EXPECT_EQ(YpDxShared().CurDepCode, "0101");
    EXPECT_EQ(listRows(screen), kEverything.mid(0, 2));
    EXPECT_TRUE(enabled(screen, "actAdd"));
    EXPECT_TRUE(enabled(screen, "ActBatchAdd"));

    select(screen, "01");
    EXPECT_EQ(loads.last(), "01||");
    // A branch shows the ties of the departments below it: 01 covers 0101 and 0102, which together
    // hold all three.
    EXPECT_EQ(listRows(screen), kEverything);
    EXPECT_FALSE(enabled(screen, "actAdd"));
    EXPECT_FALSE(enabled(screen, "ActBatchAdd"));
    EXPECT_TRUE(enabled(screen, "ActDelAll"));
}

TEST_F(ListScreenTest, AnEmptyListDisablesItsTools)
{
    TfrmYpDx *screen = showList();
    select(screen, "0104");
    // Open with no rows is a different state from closed, which is what a failed load leaves
    // behind.
    EXPECT_TRUE(screen->spShowXcPlu->isOpen());
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：0");
    for (const char *off :
         {"actSort", "ActDelYpDx", "ActDelAll", "actPreview", "actPrint", "actFirst", "actNext"})
        EXPECT_FALSE(enabled(screen, off)) << off;
    // 0104 is a leaf, so the first tie can be added although there is nothing to sort, delete or
    // print.
    EXPECT_TRUE(enabled(screen, "actAdd"));
}

TEST_F(ListScreenTest, ACodeWithoutAnItemShowsAnEmptyName)
{
    // One tie lacks its counted item and the other its sales item, so both name lookups meet an
    // unknown code. They go in before the screen opens, so its loads can see them.
    database().exec("insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values "
                    "('GONE','0104','S02'),('P01','0104','GONE2')");
    TfrmYpDx *screen = showList();
    select(screen, "0104");
    // The ties stay in the list with an empty name: "GONE//S02" has nothing between the slashes
    // where the name would stand.
    EXPECT_EQ(listRows(screen),
              QStringList({"0104/烘焙/GONE//S02/大米", "0104/烘焙/P01/可乐/GONE2/"}));
}

TEST_F(ListScreenTest, NamesAreReadOncePerBlockOfRowsNotPerRowOrPaint)
{
    TfrmYpDx *screen = showList();
    EXPECT_EQ(listRows(screen), kEverything); // the first name read reads all three rows'
    EXPECT_EQ(screen->nameReads(), 1);
    database().exec("drop table tXtPlu"); // any later name lookup would fail
    // Three rows need two steps to reach the last, so the third press tries to go past the end,
    // and that must not read names either.
    for (int i = 0; i < 3; ++i)
        trigger(screen, "actNext");
    // grab() paints the widget into a pixmap at once, so the cells are drawn while the item table
    // is gone.
    screen->dgrdHead->grab();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(listRows(screen), kEverything);
    EXPECT_EQ(screen->nameReads(), 1);

    // The next load reads the names again; its failure is the load's.
    trigger(screen, "ActRefresh");
    // The table is still gone, so the new name read fails, and the load reports it with its own
    // text and leaves the list closed.
    EXPECT_EQ(boxes.texts(), QStringList({"显示以盘定销商品出错！请查看日志！"}));
    EXPECT_FALSE(screen->spShowXcPlu->isOpen());
}

// The whole path of a successful add: the dialog returns three codes, the tie is stored, and the
// selected department is loaded again once without a box.
TEST_F(ListScreenTest, AddingATieThroughTheDialog)
{
    TfrmYpDx *screen = showList();
    select(screen, "0104");
    // Drops the loads from opening and selecting, so that the comparison below sees just the
    // reload after the add.
    loads.clear();
    answerDialog("0104", "P03", "S02");
    trigger(screen, "actAdd");
    EXPECT_TRUE(boxes.calls().isEmpty()) << boxes.texts().join(",").toStdString();
    EXPECT_TRUE(storedTies().contains("P03|0104|S02"));
    EXPECT_EQ(loads, QStringList({"0104||"}));
    EXPECT_EQ(listRows(screen), QStringList({"0104/烘焙/P03/薯片/S02/大米"}));
}

// The server ends the connection while the tie is inserted: one box with the screen's failure
// text, nothing stored, no reload; the same add once the database is back stores it.
TEST_F(ListScreenTest, ATieAddLosingItsConnectionShowsOneBoxAndCanBeRepeated)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "an SQLite connection cannot be lost in the middle of a statement";
    TfrmYpDx *screen = showList();
    select(screen, "0104");
    // A sequence counts the inserts because nextval is not undone by a rollback. The first insert
    // draws 1 and loses its connection, the repeated one draws 2 and goes through; a counter kept
    // in a table would be rolled back and end every attempt.
    database().exec("create sequence zytie_writes");
    database().exec("create function zytie_drop() returns trigger language plpgsql as $$ begin "
                    "if nextval('zytie_writes') = 1 then perform pg_terminate_backend("
                    "pg_backend_pid()); end if; return null; end $$");
    // The trigger fires after the row is written but before the statement completes, so the
    // session ends with the insert uncommitted and the server discards it.
    database().exec("create trigger zytie_drop_trg after insert on tKcYpDx for each row "
                    "execute function zytie_drop()");
    const QStringList before = storedTies();
    loads.clear();
    answerDialog("0104", "P03", "S02");
    trigger(screen, "actAdd");
    const QString failed = QStringLiteral("以盘定销商品:以盘定销商品增加失败.\r");
    const QStringList shown = boxes.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(failed)) << shown[0].toStdString();
    // The text must be longer than the fixed part that ends in \r; an equal length would mean that
    // the reason was lost.
    EXPECT_GT(shown[0].size(), failed.size()) << "the error's message follows";
    EXPECT_EQ(storedTies(), before);
    EXPECT_TRUE(loads.isEmpty()) << "no reload after the failure";

    // Without this the box of the first attempt would still be counted against the second.
    boxes.clear();
    answerDialog("0104", "P03", "S02");
    trigger(screen, "actAdd");
    EXPECT_TRUE(boxes.calls().isEmpty()) << boxes.texts().join(",").toStdString();
    EXPECT_TRUE(storedTies().contains("P03|0104|S02"));
    EXPECT_EQ(loads, QStringList({"0104||"}));
}

// Counted item and department identify a tie. P01 in 0101 already sells as S01, so adding it with
// S02 changes nothing: no box appears, S01 stays, and the list is loaded again as after a real
// add.
TEST_F(ListScreenTest, ADuplicateKeepsItsSalesItemSilentlyAndStillReloads)
{
    TfrmYpDx *screen = showList();
    select(screen, "0101");
    loads.clear();
    answerDialog("0101", "P01", "S02");
    trigger(screen, "actAdd");
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(storedTies(), QStringList({"P01|0101|S01", "P02|0101|S02", "P03|0102|S01"}));
    EXPECT_EQ(loads, QStringList({"0101||"}));
}

// Three ways to end the dialog without a tie: Cancel, OK with an empty sales item, and a
// department outside the selected one. The boxes are compared after all three, so the single text
// also proves that the first two were silent.
TEST_F(ListScreenTest, ACancelledOrIncompleteDialogStoresNothingAndDoesNotReload)
{
    TfrmYpDx *screen = showList();
    select(screen, "0104");
    loads.clear();
    answerDialog("0104", "P03", "S02", false);
    trigger(screen, "actAdd");
    answerDialog("0104", "P03", ""); // OK without a sales item
    trigger(screen, "actAdd");
    answerDialog("0101", "P03", "S02"); // refused department: not below 0104
    trigger(screen, "actAdd");
    EXPECT_EQ(boxes.texts(), QStringList({"非选定部门的下级部门!"}));
    EXPECT_EQ(storedTies().size(), 3);
    EXPECT_TRUE(loads.isEmpty());
}

// Refresh sets the condition " 0=0 ", which holds for every row and so filters nothing, but it
// makes the later loads distinguishable. It belongs to the screen: selecting another department
// keeps it, and opening a new screen starts without it.
TEST_F(ListScreenTest, RefreshSetsTheConditionForEveryLaterLoadUntilANewScreen)
{
    TfrmYpDx *screen = showList();
    trigger(screen, "ActRefresh");
    select(screen, "0101");
    select(screen, "01");
    EXPECT_EQ(loads, QStringList({"<全部>||", "<全部>| 0=0 |", "0101| 0=0 |", "01| 0=0 |"}));
    screen->close();
    loads.clear();
    showList();
    EXPECT_EQ(loads, QStringList({"<全部>||"}));
}

// What decides about the reload is whether an order is set after the dialog, not how the dialog
// was closed. A reply of 0 is a cancel; a reply of 1 carries the order after the bar.
TEST_F(ListScreenTest, SortReloadsWheneverAnOrderIsSet)
{
    TfrmYpDx *screen = showList();
    tools.script({"gtOrderDialog=0"}); // cancelled with no order: nothing reloads
    trigger(screen, "actSort");
    // The one load is that of opening the screen.
    EXPECT_EQ(loads.size(), 1);

    tools.script({"gtOrderDialog=1|PdPluCode desc"});
    trigger(screen, "actSort");
    EXPECT_EQ(loads.last(), "<全部>||PdPluCode desc");
    EXPECT_EQ(rowsOf(screen->spShowXcPlu, {"PdPluCode"}), QStringList({"P03", "P02", "P01"}));

    tools.script({"gtOrderDialog=0"}); // cancelled, the earlier order still set: reloads
    trigger(screen, "actSort");
    // Opening, the confirmed sort and this cancel make three loads.
    EXPECT_EQ(loads.size(), 3);
    EXPECT_EQ(loads.last(), "<全部>||PdPluCode desc");
    trigger(screen, "ActRefresh"); // keeps the order
    EXPECT_EQ(loads.last(), "<全部>| 0=0 |PdPluCode desc");
    // Scripting new replies does not reset the call record, so all three dialogs are counted.
    EXPECT_EQ(tools.calls("gtOrderDialog").size(), 3);
}

// A single delete takes the row under the cursor, a full delete takes the selected department;
// both load the list again when they succeed.
TEST_F(ListScreenTest, DeletingOneTieAndAllOfADepartment)
{
    TfrmYpDx *screen = showList();
    select(screen, "0101");
    // The cursor moves to P02, the second tie of 0101, so the check below also shows that the
    // current row goes and not the first.
    screen->spShowXcPlu->last();
    trigger(screen, "ActDelYpDx");
    EXPECT_EQ(storedTies(), QStringList({"P01|0101|S01", "P03|0102|S01"}));
    EXPECT_EQ(listRows(screen), kEverything.mid(0, 1));

    select(screen, "<全部>");
    loads.clear();
    // The root's text is passed on as a department code, matches no tie and deletes none. The
    // statement still succeeds, so the list is loaded again.
    trigger(screen, "ActDelAll"); // nothing has the department "<全部>"
    EXPECT_EQ(storedTies().size(), 2);
    EXPECT_EQ(loads, QStringList({"<全部>||"}));
    select(screen, "0101");
    trigger(screen, "ActDelAll");
    EXPECT_EQ(storedTies(), QStringList({"P03|0102|S01"}));
    EXPECT_EQ(screen->pnlRecordcount->text(), "记录数：0");
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST_F(ListScreenTest, DeletingStaysWithinTheClerksDepartmentsAndIsLogged)
{
    // A clerk limited to 0101, and 0202 holding ties of its own.
    database().exec("delete from tXtRightDept");
    database().exec("insert into tXtRightDept (UserCode, DepCode) values ('0001','0101')");
    // 0202 is a real leaf outside the clerk's rights. Its ties use the same item codes as those of
    // 0101, so a delete that ignored the department would show up in the stored ties.
    database().exec("insert into tBmDept (DepCode, DepName, IsLast, DepType) values "
                    "('0202','洗涤','1','1')");
    database().exec("insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values "
                    "('P01','0202','S01'),('P02','0202','S02')");
    const QStringList before = storedTies();
    TfrmYpDx *screen = showList();
    select(screen, "0202");
    // Looking is not limited by the rights: both ties of 0202 are listed, so the deletions below
    // have rows to act on.
    ASSERT_EQ(screen->pnlRecordcount->text(), "记录数：2");

    // Outside the rights: nothing goes. 删除全部 fails as a failed statement does (the error
    // box, no reload); 删除 as quietly as its failed statement, with a word in the strip.
    loads.clear();
    trigger(screen, "ActDelAll");
    EXPECT_EQ(boxes.texts(), QStringList({"本用户无此部门操作权限!"}));
    trigger(screen, "ActDelYpDx");
    // Still the one box from the full delete; the single delete added none.
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(), "本用户无此部门操作权限!");
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(storedTies(), before);

    // Within them: one log row per deletion, naming the department and the ties that went.
    select(screen, "0101");
    screen->spShowXcPlu->first();
    trigger(screen, "ActDelYpDx");
    trigger(screen, "ActDelAll");
    trigger(screen, "ActDelAll"); // nothing left: no row
    // P01 went with the single delete and P02 with the full one, one row each as the log says. The
    // ties of 0102 and 0202 are untouched, including those with the same item codes.
    EXPECT_EQ(storedTies(), QStringList({"P03|0102|S01", "P01|0202|S01", "P02|0202|S02"}));
    EXPECT_EQ(logRows().filter("删除"),
              QStringList({"KC|以盘定销商品管理模块|删除以盘定销 部门0101 盘点商品P01：1 条|P",
                           "KC|以盘定销商品管理模块|删除全部以盘定销 部门0101：1 条|P"}));
    // The box from the refused delete is still the only one, so the permitted deletions raised
    // none.
    EXPECT_EQ(boxes.texts().size(), 1);
}

// No band between the tool bar and the tree and grid; each column as wide as its texts, so a
// long name is not cut while the grid has room.
TEST_F(ListScreenTest, NoEmptyBandAndColumnsSizedToTheirContents)
{
    const QString longName = "特级手工精选有机高山云雾绿茶礼盒装";
    database().exec("update tXtPlu set PluName = '" + longName + "' where PluCode = 'P02'");
    TfrmYpDx *screen = showList();
    // Pending layout work has to run first, or the geometry and widths read below could be stale.
    QApplication::processEvents();
    EXPECT_TRUE(screen->Panel1->isHidden());
    // bottom() of a QRect is the last pixel row inside it, so two touching widgets differ by 1;
    // the limit of 2 leaves room for one pixel between them.
    EXPECT_LE(screen->Splitter1->geometry().top() - screen->CoolBar1->geometry().bottom(), 2);

    const QFontMetrics metrics = screen->dgrdHead->view()->fontMetrics();
    const ui::GridColumn pdName = screen->dgrdHead->column(3);
    ASSERT_EQ(pdName.fieldName, "PdPluName");
    EXPECT_GE(pdName.width, metrics.horizontalAdvance(longName));
    for (int c = 0; c < screen->dgrdHead->columnCount(); ++c) {
        const ui::GridColumn column = screen->dgrdHead->column(c);
        EXPECT_GE(column.width, metrics.horizontalAdvance(column.title)) << c;
    }
    EXPECT_GE(screen->dgrdHead->column(5).width, 155); // the last column keeps its width
}

// The widths come from the title and the first 200 rows only: texts repeated, the longest of
// those rows early on and longer ones further down give the widths of measuring every one of
// the first 200 rows.
TEST_F(ListScreenTest, ColumnWidthsMeasureTheFirstRowsOnly)
{
    QStringList items, ties;
    for (int i = 0; i < 300; ++i) {
        // Padded to three digits, 7 gives Q007, so the codes sort as text in the same order as the
        // numbers.
        const QString code = QString("Q%1").arg(i, 3, 10, QChar('0'));
        // Names repeat; row 12's is the longest of the first 200, row 252's longer still.
        QString name = QStringList({"水", "矿泉水", "天然矿泉水"}).at(i % 3);
        // P01 and P02 of the fixture come before the Q codes, which moves each item down by two:
        // item 10 is row 12 and item 250 is row 252.
        if (i == 10)
            name = QString(20, QChar(0x8D27));
        if (i == 250)
            name = QString(30, QChar(0x8D27));
        items << QString("('%1','%2','0','1','1','1','0101')").arg(code, name);
        // S05 is tied to item 250 alone, so its long name lies beyond the measured rows in the
        // sales column as well.
        ties << QString("('%1','0101','%2')").arg(code, i == 250 ? "S05" : "S01");
    }
    // The sales item of row 252 only, with a longer name than any sales name before it.
    items << QString("('S05','%1','0','0','0','1','0101')").arg(QString(30, QChar(0x8D27)));
    database().exec("insert into tXtPlu (PluCode, PluName, PluType, IsCount, IsTotal, JyMode,"
                    " DepCode) values "
                    + items.join(','));
    database().exec("insert into tXtKcAuxInfor (PluCode, DepCode) select PluCode, '0101' from"
                    " tXtPlu where PluCode like 'Q%'");
    database().exec("insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values "
                    + ties.join(','));
    TfrmYpDx *screen = showList();
    QApplication::processEvents();
    select(screen, "0101");
    const db::DataSet *list = screen->spShowXcPlu;
    // 300 new ties and the two that 0101 already had. The row check after it confirms the shift by
    // two that the row numbers rely on: row 250 holds Q248.
    ASSERT_EQ(list->recordCount(), 302);
    ASSERT_EQ(list->value(250, list->fieldIndex("PdPluCode")).toString(), "Q248");

    const QFontMetrics metrics = screen->dgrdHead->view()->fontMetrics();
    // The upper limit for a column is 32 wide characters. The names of 20 and 30 stay below it, so
    // the limit cannot hide the difference between measuring row 252 and leaving it out.
    const int widest = metrics.horizontalAdvance(QString(32, QChar(0x8D27)));
    QList<int> expected, widths;
    for (int c = 0; c < screen->dgrdHead->columnCount(); ++c) {
        const ui::GridColumn column = screen->dgrdHead->column(c);
        int width = metrics.horizontalAdvance(column.title);
        for (int r = 0; r < 200; ++r)
            width = std::max(width, metrics.horizontalAdvance(
                                        list->value(r, list->fieldIndex(column.fieldName))
                                            .toString()));
        // The limit applies before the 12 pixels are added, so the widest possible column is 32
        // characters plus 12. Only the last column has a lower bound, 155, applied at the end.
        width = std::min(width, widest) + 12;
        expected << (c == 5 ? std::max(width, 155) : width);
        widths << column.width;
    }
    EXPECT_EQ(widths, expected);
    // Neither name column is widened by row 252.
    const int further = metrics.horizontalAdvance(QString(30, QChar(0x8D27))) + 12;
    EXPECT_LT(widths.at(3), further);
    EXPECT_LT(widths.at(5), further);
}

// Dropping the table makes the delete statement fail while the rows already read stay in memory.
// The failure shows no box and causes no reload, so both ties remain on the screen; a reload would
// fail and close the list.
TEST_F(ListScreenTest, ASingleDeleteErrorIsSilentAndLeavesTheList)
{
    TfrmYpDx *screen = showList();
    select(screen, "0101");
    database().exec("drop table tKcYpDx");
    loads.clear();
    trigger(screen, "ActDelYpDx");
    EXPECT_TRUE(boxes.calls().isEmpty()) << boxes.texts().join(",").toStdString();
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(listRows(screen), kEverything.mid(0, 2));
}

TEST_F(ListScreenTest, ADeleteOnAClosedListDoesNothing)
{
    TfrmYpDx *screen = showList();
    select(screen, "0101");
    screen->spShowXcPlu->close();
    loads.clear();
    // Called directly and not through the action, since the action is disabled when the list is
    // closed and might not reach the method at all.
    screen->ActDelYpDxExecute();
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(storedTies().size(), 3);
}

// Unlike the single delete, a failed full delete is reported, with the error icon and without a
// reload.
TEST_F(ListScreenTest, ADeleteAllErrorReachesTheErrorBoxAndDoesNotReload)
{
    TfrmYpDx *screen = showList();
    select(screen, "0101");
    database().exec("drop table tKcYpDx");
    loads.clear();
    trigger(screen, "ActDelAll");
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].flags, int(ui::MbIconError));
    EXPECT_TRUE(loads.isEmpty());
}

// A failed load is told twice: the clerk gets a fixed text that points to the log, and the log row
// of type E carries the cause.
TEST_F(ListScreenTest, ALoadErrorIsShownAndLogged)
{
    TfrmYpDx *screen = showList();
    database().exec("drop table tKcYpDx");
    trigger(screen, "ActRefresh");
    EXPECT_EQ(boxes.texts(), QStringList({"显示以盘定销商品出错！请查看日志！"}));
    EXPECT_EQ(boxes.calls()[0].flags, int(ui::MbIconError));
    EXPECT_FALSE(screen->spShowXcPlu->isOpen());
    const QStringList errors = database().rows(
        "select SysType, LogPosition, LogType, LogContent from tXtSysLog where LogType = 'E'");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("KC|以盘定销|E|")) << errors[0].toStdString();
    // PostgreSQL folds unquoted names to lower case in its messages, hence the comparison without
    // regard to case.
    EXPECT_TRUE(errors[0].contains("tKcYpDx", Qt::CaseInsensitive)) << errors[0].toStdString();
    EXPECT_FALSE(enabled(screen, "ActDelYpDx"));
}

TEST_F(ListScreenTest, ColumnsFilterPreviewAndPrint)
{
    TfrmYpDx *screen = showList();
    // One reply for each tool: the chooser hides DepName, which is column 1, and the filter tool
    // returns a condition that leaves P02 alone.
    tools.script({"gtFieldChooser=hide=DepName", "gtNarrowRows=1|PdPluCode = 'P02'"});
    trigger(screen, "actColumn");
    EXPECT_TRUE(tools.calls("gtFieldChooser")[0].endsWith("\tfrmYpDx"));
    EXPECT_FALSE(screen->dgrdHead->column(1).visible);
    trigger(screen, "actFilt");
    EXPECT_EQ(rowsOf(screen->spShowXcPlu, {"PdPluCode"}), QStringList({"P02"}));
    tools.script({"gtNarrowRows=0"});
    trigger(screen, "actFilt"); // the earlier filter goes first
    // Three rows again although the tool was cancelled, because the old condition is removed
    // before the tool opens and is not put back.
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 3);

    trigger(screen, "actPreview");
    trigger(screen, "actPrint");
    const QStringList printed = tools.reportViewLog().filter("rows=");
    ASSERT_EQ(printed.size(), 2);
    // Preview and print hand the same grid, row count and title to the report viewer and differ
    // just in the call they end in.
    EXPECT_TRUE(printed[0].startsWith("rvViewPages\t"));
    EXPECT_TRUE(printed[1].startsWith("rvOutputPages\t"));
    for (const QString &line : printed)
        EXPECT_TRUE(line.contains("\tdgrdHead\trows=3\t以盘定销商品\t")) << line.toStdString();

    // The viewer now fails while printing. The unload must still be the last entry in its log, so
    // an exception does not leave the viewer loaded.
    tools.scriptReportView({"rvOutputPages=THROW"});
    trigger(screen, "actPrint");
    EXPECT_EQ(boxes.calls().size(), 1); // the standard error box, after the clean-up
    EXPECT_EQ(tools.reportViewLog().last(), "unload");
}

TEST_F(ListScreenTest, ClosingLogsAndCallsTheCloseProcedureOnce)
{
    // A QPointer turns null when its object is destroyed, which makes the deletion of the screen
    // visible without touching freed memory.
    QPointer<TfrmYpDx> screen = showList();
    screen->close();
    // Deferred deletions wait for an event loop that the test does not run, so they are delivered
    // by hand; otherwise the screen would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(closeCalls(), 1);
    EXPECT_EQ(logRows(),
              QStringList({"KC|以盘定销商品管理模块|进入|P", "KC|以盘定销商品管理模块|退出|P"}));
}

} // namespace
