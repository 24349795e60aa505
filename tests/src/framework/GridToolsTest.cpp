// The grid-tools bridge against the scripted fake library (build/lib/fake), over a real data set.
#include "FakeLibraries.h"

#include "framework/GridTools.h"

#include "support/MessageBoxes.h"
#include "support/TestDatabase.h"

#include "db/DataSource.h"
#include "db/Query.h"
#include "boundary/SuiteEntries.h"
#include "ui/DataGrid.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Calls the grid-tools functions, such as LocateRecord, FilterGrid and PickMany, while a scripted
// library stands in for the real one. A test first scripts the raw text an entry point will answer
// with, then makes the call. It checks the returned value, the state of a three-row query and its
// grid, the message boxes shown, and the library's own log of loading, call and unloading.
// Behaviour shared by all operations is checked by looping over one table of calls. The library's
// file name outlives a single test, so it is set back after each one.
class GridToolsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_database = std::make_unique<zytest::TestDatabase>(false);
        m_query.setDatabaseName(m_database->alias());
        // The values mix upper and lower case on purpose: "Apple" and "apricot" share a prefix
        // only when case is ignored, and so do the codes A01 and a02. The locate and filter tests
        // depend on this.
        m_query.setSql({QStringLiteral("select 'A01' as Code, 'Apple' as Name, 3 as Qty"),
                        QStringLiteral("union all select 'a02', 'apricot', 5"),
                        QStringLiteral("union all select 'B01', 'Banana', 7")});
        // Declared before the open, so that Qty is an integer field whatever type the engine
        // reports for a literal. LocateWithAValueOfTheWrongType needs it for "abc" to be a
        // mismatch.
        m_query.setFieldType(QStringLiteral("Qty"), db::FieldType::Integer);
        m_query.open();
        m_source.setDataSet(&m_query);
        // The name is part of the grid description in the library's log, and gridText() expects
        // exactly this one.
        m_grid.setObjectName(QStringLiteral("dgrdHead"));
        m_grid.setDataSource(&m_source);
    }
    // Tests may point the bridge at another file, as MissingLibraryIsReportedByEveryOperation
    // does; the setting would otherwise reach the tests that run later.
    void TearDown() override { SetGridToolFileName(QString::fromLatin1(suite::GridToolLibrary)); }

    // The log of one call: load, the call itself, SetOldApplication when handed the host's
    // application object, unload.
    QStringList expectedLog(const QStringList &call, bool handsApplication = true) const
    {
        // A call is logged as one line, the entry name and its arguments separated by tabs, so
        // log.at(1) is the whole call.
        QStringList log {QStringLiteral("load"), call.join(QLatin1Char('\t'))};
        if (handsApplication)
            log << QStringLiteral("SetOldApplication");
        log << QStringLiteral("unload");
        return log;
    }
    // How the fake describes the grid it was handed.
    QString gridText() const
    {
        // Reads the grid as it is now. Call it while widths and row count equal those the library
        // saw; hiding a column does not matter, since only widths are listed.
        QStringList widths;
        for (int i = 0; i < m_grid.columnCount(); ++i)
            widths << QString::number(m_grid.column(i).width);
        return QStringLiteral("dgrdHead rows=%1 widths=%2")
            .arg(m_query.recordCount())
            .arg(widths.join(','));
    }

    FakeLibraries m_fakes;
    zytest::MessageBoxes m_boxes;
    // Members are destroyed in reverse order: the grid goes before its source, the source before
    // the query, and the query before the database whose alias it uses. Keep that order when
    // adding members.
    std::unique_ptr<zytest::TestDatabase> m_database;
    db::Query m_query;
    db::DataSource m_source;
    ui::DataGrid m_grid;
};

const char kQueryKey[] = "KcHwGl";

} // namespace

// A leading status field of 0 means the user cancelled. That is an ordinary outcome: results are
// empty, cursor, filter and order stay as they were, and no message box appears.
TEST_F(GridToolsTest, CancellingAnyDialogChangesNothing)
{
    m_fakes.scriptGridTool({"gtAskCondition=0", "gtFindRow=0", "gtNarrowRows=0", "gtOrderDialog=0",
                            "gtPickOneRow=0", "gtPickRows=0"});
    // The optional tells whether the library gave an answer at all; confirmed tells what the user
    // chose. A cancelled dialog therefore still yields a value.
    const std::optional<QueryAnswer> answer = ShowQueryDialog(kQueryKey);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->confirmed);
    EXPECT_TRUE(answer->condition.isEmpty());
    EXPECT_TRUE(answer->description.isEmpty());

    // Row numbers count from 0, so this is the middle row, and a stray move to either end would
    // show.
    m_query.moveTo(1);
    EXPECT_FALSE(LocateRecord(&m_grid));
    EXPECT_EQ(m_query.recNo(), 1);

    FilterGrid(&m_grid);
    EXPECT_FALSE(m_query.isFiltered());
    EXPECT_EQ(m_query.recordCount(), 3);

    // Starts as true, so the false expected below must have been written by the call. The return
    // value only says that the call went through.
    bool sortConfirmed = true;
    QString order = "Code";
    EXPECT_TRUE(SortGrid(&m_grid, sortConfirmed, order));
    EXPECT_FALSE(sortConfirmed);
    EXPECT_EQ(order, QStringLiteral("Code"));

    EXPECT_EQ(PickOne("tBmDept", "DepCode|DepName", "部门编码|部门名称"), QString());
    // PickOneMulti and PickMany both go through gtPickRows, so the single scripted answer serves
    // both lines.
    EXPECT_EQ(PickOneMulti("tXtPlu", "PluCode|PluName", "商品编码|商品名称", 2), QString());
    EXPECT_TRUE(PickMany("tXtKc", "PluCode|BarCode|DepCode", "a|b|c", 3).isEmpty());
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(GridToolsTest, QueryDialogHandsBackConditionAndDescription)
{
    // Only the first two bars separate fields: status 1, then the condition PluCode='x', then the
    // rest as the description, which keeps its own bar.
    m_fakes.scriptGridTool({"gtAskCondition=1|PluCode='x'|商品编码 等于 x|并且 更多"});
    const std::optional<QueryAnswer> answer = ShowQueryDialog(kQueryKey);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->confirmed);
    EXPECT_EQ(answer->condition, QStringLiteral("PluCode='x'"));
    EXPECT_EQ(answer->description, QStringLiteral("商品编码 等于 x|并且 更多"));
    EXPECT_EQ(m_fakes.gridToolLog(), expectedLog({"gtAskCondition", "hostApplication", kQueryKey}));
}

// An empty answer counts as a failure here, whereas SortGrid takes one as a confirmed empty order.
// The optional still has a value, so a caller must look at confirmed.
TEST_F(GridToolsTest, QueryDialogFailureIsReported)
{
    m_fakes.scriptGridTool({"gtAskCondition="});
    const std::optional<QueryAnswer> answer = ShowQueryDialog(kQueryKey);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->confirmed);
    EXPECT_TRUE(answer->condition.isEmpty());
    EXPECT_TRUE(answer->description.isEmpty());
    EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("查询执行失败！")});
    EXPECT_EQ(m_boxes.calls().value(0).flags, 16);
}

// The answer reads status, field, value, case flag, partial flag. With 1|Name|ap|1|1 case counts
// and a prefix is enough, so "Apple" at row 0 is passed over and "apricot" at row 1 is found.
TEST_F(GridToolsTest, LocateHonoursCaseAndPartialFlags)
{
    struct Row
    {
        const char *answer;
        bool found;
        // Not read for a failed search, where the cursor must stay on the starting row instead; -1
        // just fills the column.
        int row;
    };
    const Row rows[] = {
        {"1|Name|Ap|1|1", true, 0}, // case-sensitive prefix
        {"1|Name|ap|1|1", true, 1}, // ... finds the lower-case one
        {"1|Name|AP|1|1", false, -1}, // ... and nothing for another case
        {"1|Name|APPLE|0|0", true, 0}, // ignoring case, whole value
        {"1|Name|App|0|0", false, -1}, // ... a prefix is not enough
        {"1|Name|BAN|0|1", true, 2}, // ignoring case, prefix
        {"1|Code|b01|1|0", false, -1}, // case-sensitive, whole value
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer);
        m_boxes.clear();
        // Starting on the last row, 2, shows that matches above the cursor are found too, and
        // gives the failing cases a position that must not change.
        m_query.last();
        m_fakes.scriptGridTool({QStringLiteral("gtFindRow=") + QString::fromUtf8(row.answer)});
        EXPECT_EQ(LocateRecord(&m_grid), row.found);
        if (row.found) {
            EXPECT_EQ(m_query.recNo(), row.row);
            EXPECT_TRUE(m_boxes.texts().isEmpty());
        } else {
            EXPECT_EQ(m_query.recNo(), 2);
            EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("没有找到相应的数据行！")});
            EXPECT_EQ(m_boxes.calls().value(0).flags, 64);
        }
    }
}

// A value that cannot be compared with the field's type gets its own message, different from the
// one for no match. The library call itself completes normally, as the log shows.
TEST_F(GridToolsTest, LocateWithAValueOfTheWrongType)
{
    m_fakes.scriptGridTool({"gtFindRow=1|Qty|abc|0|0"});
    EXPECT_FALSE(LocateRecord(&m_grid));
    EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("数据类型不一致！")});
    EXPECT_EQ(m_fakes.gridToolLog(), expectedLog({"gtFindRow", "hostApplication", gridText()}));
}

TEST_F(GridToolsTest, FilterIsSetAndSwitchedOn)
{
    m_fakes.scriptGridTool({"gtNarrowRows=1|Code = 'B*'"});
    FilterGrid(&m_grid);
    EXPECT_TRUE(m_query.isFiltered());
    EXPECT_EQ(m_query.filter(), QStringLiteral("Code = 'B*'"));
    // The star matches any ending, so of A01, a02 and B01 only B01 is left.
    EXPECT_EQ(m_query.recordCount(), 1);
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    // Everything after the status field is the filter, a "|" inside it included.
    m_fakes.scriptGridTool({"gtNarrowRows=1|Name = 'x|y' or Code = 'A*'"});
    FilterGrid(&m_grid);
    EXPECT_EQ(m_query.filter(), QStringLiteral("Name = 'x|y' or Code = 'A*'"));
    // No name equals "x|y", and 'A*' respects case, so A01 stays and a02 does not. The new filter
    // also replaces the one still active from the first half.
    EXPECT_EQ(m_query.recordCount(), 1);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(GridToolsTest, RejectedFilterIsReported)
{
    m_fakes.scriptGridTool({"gtNarrowRows=1|Code = = ("});
    FilterGrid(&m_grid);
    EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("错误的过滤条件!")});
    EXPECT_EQ(m_boxes.calls().value(0).flags, 16);
    // A condition that cannot be parsed leaves the set unfiltered, with all three rows in view.
    EXPECT_FALSE(m_query.isFiltered());
    EXPECT_EQ(m_query.recordCount(), 3);
}

TEST_F(GridToolsTest, SortAnswers)
{
    struct Row
    {
        const char *answer;
        bool confirmed;
        const char *order;
    };
    const Row rows[] = {
        {"1|Code desc, Name", true, "Code desc, Name"},
        {"", true, ""}, // an empty answer is a confirmed empty order
        {"1|", true, ""}, // so is an empty payload
        {"0", false, "old"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer);
        m_fakes.scriptGridTool({QStringLiteral("gtOrderDialog=") + QString::fromUtf8(row.answer)});
        // Set to the opposite of the expected value, so a call that forgot to write it would fail
        // the check.
        bool confirmed = !row.confirmed;
        // The caller's order survives only in the cancelled case, "0"; a confirmed empty order
        // overwrites it with nothing.
        QString order = "old";
        EXPECT_TRUE(SortGrid(&m_grid, confirmed, order));
        EXPECT_EQ(confirmed, row.confirmed);
        EXPECT_EQ(order, QString::fromUtf8(row.order));
    }
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

// The stored order comes back as the library wrote it, with no status field to strip. Nothing
// stored and a raising entry both give an empty string, so a caller cannot tell them apart.
TEST_F(GridToolsTest, SavedSortIsWhatTheLibraryWrote)
{
    m_fakes.scriptGridTool({"gtStoredOrder=PluCode desc"});
    EXPECT_EQ(ApplySavedSort("frmBatchSetHeadDefCol"), QStringLiteral("PluCode desc"));
    EXPECT_EQ(m_fakes.gridToolLog(),
              expectedLog({"gtStoredOrder", "frmBatchSetHeadDefCol"}, false));
    m_fakes.scriptGridTool({});
    EXPECT_EQ(ApplySavedSort("frmBatchSetHeadDefCol"), QString());
    m_fakes.scriptGridTool({"gtStoredOrder=THROW"});
    EXPECT_EQ(ApplySavedSort("frmBatchSetHeadDefCol"), QString());
}

TEST_F(GridToolsTest, PickersHandBackTheChosenRows)
{
    // Bars separate the chosen rows and plus signs the columns within a row. PickMany splits at
    // the bars, giving two entries here, while the single-string pickers return everything after
    // the status unchanged, so "D01+食品|部" stays whole.
    m_fakes.scriptGridTool(
        {"gtPickRows=1|P01+6901+D01|P02+6902+D02", "gtPickOneRow=1|D01+食品|部"});
    EXPECT_EQ(PickMany("tXtKc K,tXtPlu P Where K.PluCode=P.PluCode ",
                       "K.PluCode|P.BarCode|K.DepCode", "商品编码|商品条码|部门编码", 3),
              (QStringList {"P01+6901+D01", "P02+6902+D02"}));
    // The last two arguments are a flag and the number passed by the caller: "1" and "3" for
    // PickMany, but "0" and "2" for PickOneMulti below. The flag is what sets the two apart at the
    // shared entry point.
    EXPECT_EQ(
        m_fakes.gridToolLog(),
        expectedLog({"gtPickRows", "hostApplication", "tXtKc K,tXtPlu P Where K.PluCode=P.PluCode ",
                     "K.PluCode|P.BarCode|K.DepCode", "商品编码|商品条码|部门编码", "1", "3"}));

    m_fakes.clearLogs();
    EXPECT_EQ(PickOneMulti("tXtPlu", "PluCode|PluName", "商品编码|商品名称", 2),
              QStringLiteral("P01+6901+D01|P02+6902+D02"));
    // Entry 1 of the log is the call. Its tab fields 0 to 4 are entry name, application, table,
    // fields and titles, so mid(5) leaves the flag and the number.
    EXPECT_EQ(m_fakes.gridToolLog().value(1).split('\t').mid(5), (QStringList {"0", "2"}));

    m_fakes.clearLogs();
    EXPECT_EQ(PickOne("tBmDept", "DepCode|DepName", "部门编码|部门名称"),
              QStringLiteral("D01+食品|部"));
    EXPECT_EQ(m_fakes.gridToolLog().value(1).split('\t').mid(2),
              (QStringList {"tBmDept", "DepCode|DepName", "部门编码|部门名称", "0"}));
}

TEST_F(GridToolsTest, ColumnChooserAndLayoutsReachTheGrid)
{
    // The scripted text makes the fake hide that column on the grid it was handed, which shows
    // that the library works on the real grid object.
    m_fakes.scriptGridTool({"gtFieldChooser=hide=Name"});
    EXPECT_TRUE(ChooseColumns(&m_grid, "frmYpDx"));
    EXPECT_FALSE(m_grid.column(m_grid.columnOfField("Name")).visible);
    EXPECT_EQ(m_fakes.gridToolLog(),
              expectedLog({"gtFieldChooser", "hostApplication", gridText(), "frmYpDx"}));

    m_fakes.clearLogs();
    // This is a copy of the column, so the new width takes effect only through setColumn().
    ui::GridColumn code = m_grid.column(0);
    code.width = 120;
    m_grid.setColumn(0, code);
    SaveDefaultLayout(&m_grid, "KcHwGl");
    SaveCurrentLayout(&m_grid, "KcHwGl");
    LoadCurrentLayout(&m_grid, "KcHwGl");
    // Taken after the width change, since the three layout calls must all describe the grid with
    // 120 as its first width.
    const QString widths = gridText();
    EXPECT_TRUE(widths.contains(QStringLiteral("widths=120,"))) << widths.toStdString();
    // The layout functions do not share one loaded library: three calls give three complete runs
    // of load, call and unload, nine lines in all.
    QStringList expected = expectedLog({"gtStoreDesignLayout", widths, "KcHwGl"}, false);
    expected += expectedLog({"gtStoreLayout", widths, "KcHwGl"}, false);
    expected += expectedLog({"gtRestoreLayout", widths, "KcHwGl"}, false);
    EXPECT_EQ(m_fakes.gridToolLog(), expected);
}

// Every operation of the bridge, for the cases that hold for all of them.
struct Operation
{
    // Compared with the start of the logged call, so it must be the exact name of the entry point
    // that run reaches.
    const char *entry;
    std::function<void(ui::DataGrid *)> run;
    // The entry receives the application object, so the library is told to put its own back.
    bool handsApplication = true;
};

// Four tests loop over this table, so a new bridge function needs a row here to be covered by
// them. gtPickRows appears twice because two functions use it.
const Operation kOperations[] = {
    {"gtAskCondition",
     [](ui::DataGrid *) {
         ShowQueryDialog("JhPlu");
     }},
    {"gtFindRow",
     [](ui::DataGrid *g) {
         LocateRecord(g);
     }},
    {"gtNarrowRows",
     [](ui::DataGrid *g) {
         FilterGrid(g);
     }},
    {"gtOrderDialog",
     [](ui::DataGrid *g) {
         bool c = false;
         QString o;
         SortGrid(g, c, o);
     }},
    {"gtStoredOrder", [](ui::DataGrid *) { ApplySavedSort("k"); }, false},
    {"gtFieldChooser",
     [](ui::DataGrid *g) {
         ChooseColumns(g, "k");
     }},
    {"gtStoreDesignLayout", [](ui::DataGrid *g) { SaveDefaultLayout(g, "k"); }, false},
    {"gtStoreLayout", [](ui::DataGrid *g) { SaveCurrentLayout(g, "k"); }, false},
    {"gtRestoreLayout", [](ui::DataGrid *g) { LoadCurrentLayout(g, "k"); }, false},
    {"gtPickOneRow",
     [](ui::DataGrid *) {
         PickOne("t", "a|b", "A|B");
     }},
    {"gtPickRows",
     [](ui::DataGrid *) {
         PickOneMulti("t", "a|b", "A|B", 2);
     }},
    {"gtPickRows",
     [](ui::DataGrid *) {
         PickMany("t", "a|b|c", "A|B|C", 3);
     }},
};

TEST_F(GridToolsTest, EachCallLoadsAndUnloadsOnce)
{
    // The dialogs are scripted as cancelled, so no operation changes the grid or query for the
    // next one and no message box is raised.
    m_fakes.scriptGridTool({"gtAskCondition=0", "gtFindRow=0", "gtNarrowRows=0", "gtOrderDialog=0",
                            "gtPickOneRow=0", "gtPickRows=0"});
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.entry);
        m_fakes.clearLogs();
        op.run(&m_grid);
        const QStringList log = m_fakes.gridToolLog();
        // Stops the test before log.at(1) below could index past the end of a short log.
        ASSERT_GE(log.size(), 3);
        EXPECT_EQ(log.count("load"), 1);
        EXPECT_EQ(log.count("unload"), 1);
        EXPECT_EQ(log.first(), QStringLiteral("load"));
        // The tab ends the name, so a longer entry name with the same beginning would not pass.
        EXPECT_TRUE(log.at(1).startsWith(QString::fromLatin1(op.entry) + '\t'));
        EXPECT_EQ(log.last(), QStringLiteral("unload"));
        // Four lines are load, the call, SetOldApplication and unload; without the application
        // object the third is missing.
        EXPECT_EQ(log.size(), op.handsApplication ? 4 : 3);
        EXPECT_EQ(log.value(2) == QStringLiteral("SetOldApplication"), op.handsApplication);
    }
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(GridToolsTest, MissingLibraryIsReportedByEveryOperation)
{
    // Nothing can be loaded from this path, so each operation must report the failure itself and
    // return its empty or false result.
    SetGridToolFileName(QStringLiteral(ZY_BUILD_LIB_DIR "/absent/libgridtool.so"));
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.entry);
        m_boxes.clear();
        op.run(&m_grid);
        EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("DLL文件打开失败，请查找！")});
        EXPECT_EQ(m_boxes.calls().value(0).flags, 16);
        EXPECT_EQ(m_boxes.calls().value(0).parent, m_fakes.host());
        EXPECT_EQ(m_boxes.calls().value(0).title, QStringLiteral("天枢商业信息管理系统"));
    }
    EXPECT_FALSE(ShowQueryDialog("k").has_value());
    EXPECT_TRUE(PickMany("t", "a", "A", 1).isEmpty());
    EXPECT_TRUE(PickOne("t", "a", "A").isEmpty());
    EXPECT_FALSE(ChooseColumns(&m_grid, "k"));
    // The log stays empty because no library was ever loaded, so there is no unload either.
    EXPECT_TRUE(m_fakes.gridToolLog().isEmpty());
}

TEST_F(GridToolsTest, MissingEntryPointIsReportedAndTheLibraryUnloaded)
{
    // This library loads but lacks the entry points. The failure comes after loading, so the log
    // must still end with unload.
    m_fakes.use(QStringLiteral("fake-missing"));
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.entry);
        m_boxes.clear();
        m_fakes.clearLogs();
        op.run(&m_grid);
        EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("函数连接错误！")});
        EXPECT_EQ(m_fakes.gridToolLog(), (QStringList {"load", "unload"}));
    }
    // When the call cannot be made, SortGrid returns false and leaves both arguments alone. A
    // cancelled dialog differs: it returns true and sets confirmed to false.
    bool confirmed = true;
    QString order = "old";
    EXPECT_FALSE(SortGrid(&m_grid, confirmed, order));
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(order, QStringLiteral("old"));
}

TEST_F(GridToolsTest, RaisingEntryFailsSilentlyAndUnloads)
{
    QStringList script;
    for (const Operation &op : kOperations)
        script << QString::fromLatin1(op.entry) + QStringLiteral("=THROW");
    m_fakes.scriptGridTool(script);
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.entry);
        m_fakes.clearLogs();
        op.run(&m_grid);
        const QStringList log = m_fakes.gridToolLog();
        // Three lines even for entries that receive the application object: after a raise
        // SetOldApplication is not called, but the library is still unloaded.
        ASSERT_EQ(log.size(), 3);
        EXPECT_EQ(log.first(), QStringLiteral("load"));
        EXPECT_TRUE(log.at(1).startsWith(QString::fromLatin1(op.entry) + '\t'));
        EXPECT_EQ(log.last(), QStringLiteral("unload"));
    }
    // Unlike a missing library or entry point, a raising entry shows no message, so the return
    // value is the caller's only sign of it.
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    EXPECT_FALSE(ShowQueryDialog("k").has_value());
    EXPECT_FALSE(LocateRecord(&m_grid));
    EXPECT_FALSE(ChooseColumns(&m_grid, "k"));
    EXPECT_TRUE(PickMany("t", "a", "A", 1).isEmpty());
}
