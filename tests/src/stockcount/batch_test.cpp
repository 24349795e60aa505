// The batch screen: candidates, the sales picker, "设置" through the latest list screen, the
// list tools and the stored sort.
#include "StockCountFixture.h"

#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/GridHeader.h"
#include "ui/Guard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace yptest;

namespace {

class BatchTest : public StockCountTest
{
protected:
    // The list screen of the export, and a batch screen for depCode shown over it (not modal,
    // so the test can drive it).
    TfrmBatchSet *openBatch(const QString &depCode = "01")
    {
        list = showList();
        loads.clear();
        batch = new TfrmBatchSet(list);
        BatchShared().BatchDepCode = depCode;
        batch->show();
        return batch;
    }
    // The candidates' codes in code order (the statement has no order of its own).
    QStringList candidates() const
    {
        QStringList codes = rowsOf(batch->qryHead, {"PluCode"});
        codes.sort();
        return codes;
    }
    int rowOf(const QString &code) const
    {
        return rowsOf(batch->qryHead, {"PluCode"}).indexOf(code);
    }
    void pickSales(const QString &answer)
    {
        tools.script({"gtPickRows=" + answer});
        QTest::mouseClick(batch->btnXsPlu, Qt::LeftButton);
    }

    TfrmYpDx *list = nullptr;
    QPointer<TfrmBatchSet> batch;
};

TEST_F(BatchTest, ShowLogsReadsTheStoredSortAndLoadsNothing)
{
    tools.script({"gtStoredOrder=PluCode desc"});
    openBatch();
    EXPECT_EQ(batch->windowTitle(), "批量设置以盘定销商品");
    EXPECT_EQ(logRows().last(), "KC|以盘定销商品设置|进入|P");
    EXPECT_EQ(tools.calls("gtStoredOrder"), QStringList({"gtStoredOrder\tfrmBatchSetHeadDefCol"}));
    EXPECT_EQ(BatchShared().BatchOrderSql, "PluCode desc");
    EXPECT_FALSE(batch->qryHead->isOpen());
    for (const char *on : {"actColumn", "actQuery", "actFilt", "actSort", "actClose"})
        EXPECT_TRUE(enabled(batch, on)) << on;
    for (const char *off : {"actSave", "actCancel", "actPrint", "actPreview"})
        EXPECT_FALSE(enabled(batch, off)) << off;
    EXPECT_FALSE(batch->chkMultSelect->isChecked());
    EXPECT_FALSE(batch->dgrdHead->isMultiSelect());
    EXPECT_TRUE(batch->EdtXsPluCode->isReadOnly());
    EXPECT_FALSE(batch->EdtXsPluCode->focusPolicy() & Qt::TabFocus);

    // The stored sort orders the first refresh.
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    EXPECT_EQ(rowsOf(batch->qryHead, {"PluCode"}),
              QStringList({"PNT", "PNA", "PLX", "P3B", "P1T", "P03", "P02", "P01"}));
}

TEST_F(BatchTest, ToolBarColumnsAndTitles)
{
    openBatch();
    QStringList buttons;
    for (QAction *holder : batch->ToolBar1->actions())
        if (auto *b = qobject_cast<QToolButton *>(batch->ToolBar1->widgetForAction(holder));
            b && holder->isVisible())
            buttons << b->text();
    EXPECT_EQ(buttons,
              QStringList({"关闭", "选择列", "条件", "过滤", "排序", "刷新", "设置", "取消"}));
    EXPECT_TRUE(batch->ToolButton2->isEnabled());
    EXPECT_EQ(batch->Label1->text(), "销售商品编码：");
    EXPECT_EQ(batch->btnXsPlu->text(), "…");
    EXPECT_EQ(batch->chkMultSelect->text(), "选择多列");
    EXPECT_TRUE(batch->edtXsPluName->isReadOnly());
    QStringList menu;
    for (QAction *a : batch->pmnHead->actions())
        menu << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(menu,
              QStringList(
                  {"actColumn", "actQuery", "actFilt", "actSort", "-", "actPreview", "actPrint"}));
    EXPECT_TRUE(batch->dgrdHead->isRowSelect());
    EXPECT_TRUE(batch->dgrdHead->isReadOnly());

    const QList<ui::GridColumn> columns = batch->dgrdHead->columns();
    ASSERT_EQ(columns.size(), 54);
    EXPECT_EQ(columns[0].fieldName + ":" + columns[0].title, "PluCode:商品编码");
    EXPECT_EQ(columns[8].fieldName + ":" + columns[8].title, "ColorCode:颜色|编码");
    EXPECT_EQ(columns[24].fieldName + ":" + columns[24].title, "HJPrice:进价|含税");
    EXPECT_EQ(columns[34].fieldName + ":" + columns[34].title, "IsCount:商品属性|管理数量");
    EXPECT_EQ(columns[53].fieldName + ":" + columns[53].title, "ZxUserName:执行人|名称");
    EXPECT_TRUE(batch->dgrdHead->isFooterVisible());

    // Every listed field is in the statement, in the same order, and the formats follow the
    // user's decimals once loaded.
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    QStringList fields;
    for (const ui::GridColumn &c : columns)
        fields << c.fieldName;
    // (PostgreSQL folds the unquoted names of the statement to lower case.)
    EXPECT_EQ(batch->qryHead->fieldNames().join(',').toLower(), fields.join(',').toLower());
    const db::DataSet *set = batch->qryHead;
    EXPECT_EQ(set->fieldDef(set->fieldIndex("HJPrice")).displayFormat, ",0.0000");
    EXPECT_EQ(set->fieldDef(set->fieldIndex("PfPrice")).displayFormat, ",0.00");
    EXPECT_EQ(set->fieldDef(set->fieldIndex("Weight")).displayFormat, ",0.00");
}

TEST_F(BatchTest, RefreshLoadsEveryCandidateOfTheDepartmentPrefix)
{
    openBatch();
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    EXPECT_EQ(BatchShared().BatchWhereSql, " 0=0 ");
    // Quantities or amounts: PNT manages quantities only and is offered, the sales items not.
    EXPECT_EQ(candidates(), QStringList({"P01", "P02", "P03", "P1T", "P3B", "PLX", "PNA", "PNT"}));
    EXPECT_EQ(batch->pnlRecordcount->text(), "记录数：8");
    EXPECT_EQ(batch->dgrdHead->hint(), "查询条件:");

    BatchShared().BatchDepCode = " 0102 "; // the prefix is taken without its blanks
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    EXPECT_EQ(candidates(), QStringList({"P03"}));
    BatchShared().BatchDepCode = "";
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton); // no department: nothing happens
    EXPECT_EQ(candidates(), QStringList({"P03"}));
}

TEST_F(BatchTest, SetStaysOffUntilRowsAndASalesItemExist)
{
    openBatch("0101");
    pickSales("1|S04+面粉");
    EXPECT_EQ(batch->EdtXsPluCode->text(), "S04");
    EXPECT_EQ(batch->edtXsPluName->text(), "面粉");
    EXPECT_FALSE(enabled(batch, "actSave"));
    EXPECT_EQ(tools.calls("gtPickRows")[0].split('\t').mid(2),
              QStringList({"tXtPlu where DepCode='0101' and IsCount='0' and IsTotal='0' and "
                           "JyMode<>'2'",
                           "PluCode|PluName", "商品编码|商品名称", "0", "2"}));
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    EXPECT_TRUE(enabled(batch, "actSave"));
    EXPECT_TRUE(enabled(batch, "actCancel"));
    pickSales("0"); // cancelled: both boxes emptied
    EXPECT_EQ(batch->EdtXsPluCode->text(), "");
    EXPECT_EQ(batch->edtXsPluName->text(), "");
    EXPECT_FALSE(enabled(batch, "actSave"));
    pickSales("1|S01+白糖"); // while rows are shown: at once
    EXPECT_TRUE(enabled(batch, "actSave"));

    // Cancel closes the list and empties the boxes; save keeps its state but does nothing.
    trigger(batch, "actCancel");
    EXPECT_FALSE(batch->qryHead->isOpen());
    EXPECT_EQ(batch->EdtXsPluCode->text(), "");
    EXPECT_TRUE(enabled(batch, "actSave"));
    trigger(batch, "actSave");
    EXPECT_EQ(storedTies().size(), 3);
    EXPECT_TRUE(loads.isEmpty());
}

TEST_F(BatchTest, SetTiesEveryListedCandidateAndKeepsExistingTies)
{
    openBatch("0101");
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    pickSales("1|S04+面粉");
    trigger(batch, "actSave");
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(storedTies(),
              QStringList({"P01|0101|S01", "P02|0101|S02", "P1T|0101|S04", "P3B|0101|S04",
                           "PLX|0101|S04", "PNA|0101|S04", "PNT|0101|S04", "P03|0102|S01"}));
    EXPECT_TRUE(batch->qryHead->isEof());
    EXPECT_EQ(loads, QStringList({"0101| 0=0 |"}));
    EXPECT_EQ(list->spShowXcPlu->recordCount(), 7);
    // No completion message, no log entry; the screen stays open.
    EXPECT_EQ(logRows().last(), "KC|以盘定销商品设置|进入|P");
    EXPECT_TRUE(batch->isVisible());
}

// The batch's condition names item-master columns; the reloaded tie list takes it over the
// stock-count items of the ties: no error box, the department's matching ties.
TEST_F(BatchTest, SetWithAConditionReloadsTheTiesTheConditionMatches)
{
    openBatch("0101");
    tools.script({"gtAskCondition=1|PluName like '%糖%' or PluName = '可乐'|商品名称 包含 糖"});
    trigger(batch, "actQuery");
    ASSERT_EQ(candidates(), QStringList({"P01", "PNT"}));
    pickSales("1|S04+面粉");
    trigger(batch, "actSave");
    EXPECT_TRUE(boxes.calls().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(storedTies(), QStringList({"P01|0101|S01", "P02|0101|S02", "PNT|0101|S04",
                                         "P03|0102|S01"}));
    ASSERT_EQ(loads.size(), 1);
    EXPECT_TRUE(list->spShowXcPlu->isOpen());
    EXPECT_EQ(rowsOf(list->spShowXcPlu, {"PdPluCode", "XsPluCode"}),
              QStringList({"P01/S01", "PNT/S04"}));
    EXPECT_EQ(list->spShowXcPlu->fieldNames().first(4),
              QStringList({"DepCode", "DepName", "PdPluCode", "XsPluCode"}));
    // Both screens say what happened and which condition the lists follow (P01 was tied).
    EXPECT_EQ(batch->findChild<QLabel *>("pnlMessage")->text(), "已设置 1 个商品");
    EXPECT_EQ(batch->findChild<QLabel *>("pnlCondition")->text(), "条件：商品名称 包含 糖");
    EXPECT_EQ(list->findChild<QLabel *>("pnlMessage")->text(), "已设置 1 个商品");
    EXPECT_EQ(list->findChild<QLabel *>("pnlCondition")->text(), "条件：商品名称 包含 糖");
    EXPECT_EQ(list->pnlRecordcount->text(), "记录数：2");
    // The list's own reload follows no condition and says none.
    trigger(list, "ActRefresh");
    EXPECT_EQ(list->findChild<QLabel *>("pnlCondition")->text(), "");
}

TEST_F(BatchTest, SetOnAnEmptyListDoesNothing)
{
    openBatch("0101");
    tools.script({"gtAskCondition=1|1=0|无"});
    trigger(batch, "actQuery");
    ASSERT_TRUE(batch->qryHead->isOpen());
    ASSERT_EQ(batch->qryHead->recordCount(), 0);
    pickSales("1|S01+白糖");
    EXPECT_FALSE(enabled(batch, "actSave"));
    batch->actSaveExecute();
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(storedTies().size(), 3);
}

TEST_F(BatchTest, EveryTieGoesUnderTheBatchDepartment)
{
    openBatch("01"); // candidates of 0101 and 0102, tied in 01 itself
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    pickSales("1|S01+白糖");
    trigger(batch, "actSave");
    EXPECT_EQ(database().rows("select count(*) from tKcYpDx where DepCode = '01'"),
              QStringList({"8"}));
    EXPECT_EQ(loads, QStringList({"01| 0=0 |"}));
}

TEST_F(BatchTest, MarkedRowsOnlyAndNoMarksStillReloads)
{
    openBatch("0101");
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    pickSales("1|S02+大米");
    batch->chkMultSelect->setChecked(true);
    EXPECT_TRUE(batch->dgrdHead->isMultiSelect());
    trigger(batch, "actSave");
    EXPECT_EQ(storedTies().size(), 3);
    EXPECT_EQ(loads, QStringList({"0101| 0=0 |"}));

    batch->dgrdHead->markRow(rowOf("PNA"));
    batch->dgrdHead->markRow(rowOf("P1T"));
    trigger(batch, "actSave");
    EXPECT_EQ(database().rows("select PdPluCode from tKcYpDx where XsPluCode = 'S02' order by 1"),
              QStringList({"P02", "P1T", "PNA"}));
    EXPECT_EQ(loads.size(), 2);

    batch->chkMultSelect->setChecked(false);
    EXPECT_TRUE(batch->dgrdHead->markedRows().isEmpty());
}

TEST_F(BatchTest, WithoutASalesCodeSaveStopsWithItsError)
{
    openBatch("0101");
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    ui::guard(batch, [this] { batch->actSaveExecute(); });
    EXPECT_EQ(boxes.texts(), QStringList({"请输入销售码！"}));
    EXPECT_EQ(storedTies().size(), 3);
    EXPECT_TRUE(loads.isEmpty());
}

TEST_F(BatchTest, TheQueryNarrowsACancelledOneKeepsTheRows)
{
    openBatch("0101");
    tools.script({"gtAskCondition=1|PluCode in ('P01','PNT')|商品编码 属于 P01,PNT"});
    trigger(batch, "actQuery");
    EXPECT_EQ(tools.calls("gtAskCondition")[0].split('\t').last(), "JhPlu");
    EXPECT_EQ(candidates(), QStringList({"P01", "PNT"}));
    EXPECT_EQ(batch->dgrdHead->hint(), "查询条件:商品编码 属于 P01,PNT");

    tools.script({"gtAskCondition=0"});
    trigger(batch, "actQuery");
    EXPECT_EQ(BatchShared().BatchWhereSql, "");
    EXPECT_EQ(candidates(), QStringList({"P01", "PNT"}));
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    EXPECT_EQ(candidates().size(), 7);

    // A condition the database refuses: the standard error box, the list closed.
    tools.script({"gtAskCondition=1|NoSuchField = 1|?"});
    trigger(batch, "actQuery");
    EXPECT_EQ(boxes.calls().size(), 1);
    EXPECT_FALSE(batch->qryHead->isOpen());
}

// Conditions from the query dialog that would write or read other tables: nothing is written,
// nothing of another table is listed, the standard error box says why.
TEST_F(BatchTest, AConditionThatWritesOrLeavesItsPlaceIsRefused)
{
    openBatch("0101");
    const int locations = database().scalar("select count(*) from tBmHw").toInt();
    const QStringList attacks = {
        "1=0) union all select UserCode,UserName,PwdHash from tXtUser --",
        "1=0 union all select PluCode from tXtPlu", "1=1 /* x */",
        "(select count(*) from dbo.sKcInsertHw('ZZ99','x','1','r',0,0,'1')) > 0",
        "lo_from_bytea(0, '\\x41') > 0", "set_config('statement_timeout','0',false) is not null",
        "PluCode = '\\' ' union all select HwCode, HwName from tBmHw --'",
        "pg_advisory_lock(1) is not null", "pg_notify('zy', 'x') is null",
        "PluCode in (select HwCode from tBmHw)",
        "BzDays < (with recursive r(n) as (select 1 union all select n + 1 from r) "
        "select count(*) from r)"};
    for (const QString &attack : attacks) {
        boxes.clear();
        tools.script({"gtAskCondition=1|" + attack + "|?"});
        trigger(batch, "actQuery");
        ASSERT_EQ(boxes.calls().size(), 1) << attack.toStdString();
        // The standard error box names the text the grammar refused.
        EXPECT_TRUE(boxes.texts().first().startsWith("查询条件被拒绝（")) << attack.toStdString();
        EXPECT_TRUE(boxes.texts().first().endsWith(attack)) << attack.toStdString();
        EXPECT_FALSE(batch->qryHead->isOpen()) << attack.toStdString();
    }
    // An order text is read the same way.
    tools.script({"gtAskCondition=1| 0=0 |全部"});
    trigger(batch, "actQuery");
    ASSERT_TRUE(batch->qryHead->isOpen());
    boxes.clear();
    tools.script({"gtOrderDialog=1|PluName, (select count(*) from tBmHw)"});
    trigger(batch, "actSort");
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith("排序文本被拒绝（"));
    if (zytest::engine() == db::Engine::Postgres) {
        EXPECT_EQ(database().scalar("select count(*) from pg_largeobject_metadata").toInt(), 0);
        EXPECT_EQ(database()
                      .scalar("select count(*) from pg_locks where locktype = 'advisory' "
                              "and objid = 1")
                      .toInt(),
                  0);
    }
    EXPECT_EQ(database().scalar("select count(*) from tBmHw").toInt(), locations);
    EXPECT_EQ(database().scalar("select count(*) from tBmHw where HwCode = 'ZZ99'").toInt(), 0);
}

TEST_F(BatchTest, SortFilterAndColumns)
{
    openBatch("0101");
    tools.script({"gtOrderDialog=1|PluName"});
    trigger(batch, "actSort"); // closed list: no dialog, no order, nothing loaded
    EXPECT_TRUE(tools.calls("gtOrderDialog").isEmpty());
    QTest::mouseClick(batch->ToolButton2, Qt::LeftButton);
    trigger(batch, "actSort");
    EXPECT_EQ(BatchShared().BatchOrderSql, "PluName");
    EXPECT_EQ(batch->qryHead->sql().last(), " Order by PluName");

    tools.script({"gtNarrowRows=1|PluCode = 'P0*'", "gtFieldChooser=hide=PluMN"});
    trigger(batch, "actFilt");
    EXPECT_EQ(batch->qryHead->recordCount(), 2);
    tools.script({"gtNarrowRows=0", "gtFieldChooser=hide=PluMN"});
    trigger(batch, "actFilt"); // the earlier filter is not cleared first
    EXPECT_EQ(batch->qryHead->recordCount(), 2);
    trigger(batch, "actColumn");
    EXPECT_TRUE(tools.calls("gtFieldChooser")[0].endsWith("\tfrmBatchSet"));
    EXPECT_FALSE(batch->dgrdHead->column(3).visible);

    // A query clears the filter before it asks.
    tools.script({"gtAskCondition=1| 0=0 |全部"});
    trigger(batch, "actQuery");
    EXPECT_FALSE(batch->qryHead->isFiltered());
    EXPECT_EQ(batch->qryHead->filter(), "");
    EXPECT_EQ(batch->qryHead->recordCount(), 7);
}

TEST_F(BatchTest, TheListScreenOpensItForTheSelectedLeafAndItLogsItsExit)
{
    TfrmYpDx *screen = showList();
    select(screen, "0102");
    loads.clear();
    QString shownFor;
    onNextWindow<TfrmBatchSet>([&shownFor](TfrmBatchSet *b) {
        shownFor = BatchShared().BatchDepCode;
        QTest::mouseClick(b->ToolButton2, Qt::LeftButton);
        b->edtXsPluName->setText("白糖");
        b->EdtXsPluCode->setText("S01"); // the code's change enables "设置"
        b->actSave->trigger();
        b->close();
    });
    trigger(screen, "ActBatchAdd");
    EXPECT_EQ(shownFor, "0102");
    EXPECT_EQ(loads, QStringList({"0102| 0=0 |"}));
    EXPECT_EQ(storedTies().size(), 3); // P03 keeps its tie
    EXPECT_EQ(logRows().mid(1),
              QStringList({"KC|以盘定销商品设置|进入|P", "KC|批量设置以盘定销商品|退出|P"}));
    EXPECT_EQ(BatchShared().BatchWhereSql, " 0=0 ");
    // A new batch screen starts with an empty condition.
    TfrmBatchSet fresh(screen);
    EXPECT_EQ(BatchShared().BatchWhereSql, "");
}

} // namespace
