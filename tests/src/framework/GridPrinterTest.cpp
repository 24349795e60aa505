// The grid printer against the scripted fake print library (build/lib/fake), over a real data set.
#include "FakeLibraries.h"

#include "framework/GridPrinter.h"

#include "support/MessageBoxes.h"
#include "support/TestDatabase.h"

#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Query.h"
#include "boundary/SuiteEntries.h"
#include "ui/DataGrid.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts the clean-up calls the printer makes on itself.
class CountingPrinter : public TdbGridEhPrn
{
public:
    // Does not pass the call on to the base, so a printer held as a member or a local can be
    // released and still be examined afterwards.
    void Release() override { ++releases; }
    int releases = 0;
};

// The fake library writes down each request it gets, and the tests compare that log with
// requestLog. The fixture sets up a closed query of two rows, a grid on it and a printer that
// knows both; a test that wants output has to open the query.
class GridPrinterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_database = std::make_unique<zytest::TestDatabase>(false);
        m_query.setDatabaseName(m_database->alias());
        m_query.setSql({QStringLiteral("select 'A' as Code union all select 'B'")});
        m_source.setDataSet(&m_query);
        // The fake logs the grid by its object name, so this text has to match the one in
        // requestLog.
        m_grid.setObjectName(QStringLiteral("dgrdHead"));
        m_grid.setDataSource(&m_source);
        m_printer.DataSet = &m_query;
        m_printer.Grid = &m_grid;
        m_printer.Title = QStringLiteral("货位商品清单");
    }
    void TearDown() override
    {
        // The file name is static and would carry over into the next test if a test changed it.
        TdbGridEhPrn::setLibraryFileName(QString::fromLatin1(suite::ReportViewLibrary));
    }

    // Builds the log of one full request: the load, one line of tab-separated arguments, the
    // return of the application object and, unless told otherwise, the unload. The rows=2 in it
    // comes from the two rows of the fixture's query.
    static QStringList requestLog(const QString &entry, const QString &lines,
                                  const QString &options = QStringLiteral("5,5,5,5,1"),
                                  bool unloaded = true)
    {
        QStringList log {QStringLiteral("load"),
                         QStringList {entry, "hostApplication", "dgrdHead", "rows=2",
                                      "货位商品清单", lines, options}
                             .join('\t'),
                         QStringLiteral("SetOldApplication")};
        if (unloaded)
            log << QStringLiteral("unload");
        return log;
    }

    // Declared first and so destroyed last, which keeps the host application object current until
    // the printer and the grid are gone.
    FakeLibraries m_fakes;
    zytest::MessageBoxes m_boxes;
    std::unique_ptr<zytest::TestDatabase> m_database;
    db::Query m_query;
    db::DataSource m_source;
    ui::DataGrid m_grid;
    CountingPrinter m_printer;
};

} // namespace

TEST_F(GridPrinterTest, StartsWithTheDefaults)
{
    TdbGridEhPrn printer;
    EXPECT_EQ(printer.DataSet, nullptr);
    EXPECT_EQ(printer.Grid, nullptr);
    EXPECT_TRUE(printer.Title.isEmpty());
    EXPECT_TRUE(printer.ExtraLines.isEmpty());
    EXPECT_EQ(printer.Option1, 5);
    EXPECT_EQ(printer.Option2, 5);
    EXPECT_EQ(printer.Option3, 5);
    EXPECT_EQ(printer.Option4, 5);
    EXPECT_TRUE(printer.OptionFlag);
}

TEST_F(GridPrinterTest, ClosedDataSetLoadsNothing)
{
    m_printer.Print();
    m_printer.Preview();
    EXPECT_TRUE(m_fakes.reportViewLog().isEmpty());
    // The empty line is added before the data set is looked at, so it is there even though nothing
    // was loaded.
    EXPECT_EQ(m_printer.ExtraLines, QStringList {QString()});
    EXPECT_EQ(m_printer.releases, 0);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(GridPrinterTest, EachRequestLoadsAndUnloadsOnce)
{
    struct Row
    {
        const char *entry;
        void (TdbGridEhPrn::*request)();
    };
    // Print and PrintOwn ask for the same entry, so their logs are alike.
    const Row rows[] = {{"rvOutputPages", &TdbGridEhPrn::Print},
                        {"rvViewPages", &TdbGridEhPrn::Preview},
                        {"rvOutputPages", &TdbGridEhPrn::PrintOwn}};
    m_query.open();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entry);
        m_fakes.clearLogs();
        // A new printer per row starts with no releases and no extra lines left from the row
        // before.
        CountingPrinter printer;
        printer.DataSet = &m_query;
        printer.Grid = &m_grid;
        printer.Title = m_printer.Title;
        (printer.*row.request)();
        // No extra lines: exactly one empty line is handed over.
        EXPECT_EQ(m_fakes.reportViewLog(), requestLog(row.entry, "1:[]"));
        EXPECT_EQ(printer.releases, 1);
    }
}

TEST_F(GridPrinterTest, ExtraLinesAndOptionsAreHandedOverUnchanged)
{
    m_query.open();
    m_printer.ExtraLines = QStringList {"部门：食品", "制表人：测试员"};
    m_printer.Option1 = 1;
    m_printer.Option2 = 2;
    m_printer.Option3 = 3;
    // A negative value and a false flag show that the options are not clamped or replaced by their
    // defaults; they arrive as 1,2,3,-4,0.
    m_printer.Option4 = -4;
    m_printer.OptionFlag = false;
    m_printer.Preview();
    EXPECT_EQ(m_fakes.reportViewLog(),
              requestLog("rvViewPages", "2:[部门：食品][制表人：测试员]", "1,2,3,-4,0"));
    EXPECT_EQ(m_printer.ExtraLines, (QStringList {"部门：食品", "制表人：测试员"}));
}

TEST_F(GridPrinterTest, PreviewOwnLeavesTheLibraryLoaded)
{
    m_query.open();
    m_printer.PreviewOwn();
    // The options are spelled out only to reach the last argument, which drops the unload from the
    // expected log. The printer is still released once.
    EXPECT_EQ(m_fakes.reportViewLog(), requestLog("rvViewPagesOwn", "1:[]", "5,5,5,5,1", false));
    EXPECT_EQ(m_printer.releases, 1);
}

TEST_F(GridPrinterTest, MissingEntryPointPrintsNothingAndCleansUp)
{
    m_query.open();
    m_fakes.use(QStringLiteral("fake-missing"));
    m_printer.Print();
    // The library does load, so the application object is handed back and the library unloaded,
    // with no request in between.
    EXPECT_EQ(m_fakes.reportViewLog(), (QStringList {"load", "SetOldApplication", "unload"}));
    EXPECT_EQ(m_printer.releases, 1);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(GridPrinterTest, MissingLibraryPrintsNothingSilently)
{
    m_query.open();
    TdbGridEhPrn::setLibraryFileName(QStringLiteral(ZY_BUILD_LIB_DIR "/absent/libreportview.so"));
    m_printer.Print();
    m_printer.Preview();
    EXPECT_TRUE(m_fakes.reportViewLog().isEmpty());
    // Without a loaded library there is nothing to clean up, so the count stays at 0, while a
    // missing entry gives 1.
    EXPECT_EQ(m_printer.releases, 0);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(GridPrinterTest, ErrorOfThePrintLibraryReachesTheCallerAfterTheCleanUp)
{
    m_query.open();
    m_fakes.scriptReportView({"rvViewPages=THROW"});
    EXPECT_THROW(m_printer.Preview(), db::Error);
    // The same log as for a successful request: the steps after the call have to run even though
    // the call threw.
    EXPECT_EQ(m_fakes.reportViewLog(), requestLog("rvViewPages", "1:[]"));
    EXPECT_EQ(m_printer.releases, 1);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(GridPrinterTest, AReleaseGuardReleasesThePrinterOnceOnEveryPath)
{
    // The screens' use: a guard beside the printer, whatever way the request ends.
    struct Path
    {
        const char *name;
        // Brings about the state for one path; it runs before the printer is made.
        std::function<void()> prepare;
        void (TdbGridEhPrn::*request)();
    };
    const Path paths[] = {
        {"printed", [this] { m_query.open(); }, &TdbGridEhPrn::Print},
        {"previewed", [this] { m_query.open(); }, &TdbGridEhPrn::Preview},
        {"closed list", [this] { m_query.close(); }, &TdbGridEhPrn::Print},
        {"no library",
         [this] {
             m_query.open();
             TdbGridEhPrn::setLibraryFileName(
                 QStringLiteral(ZY_BUILD_LIB_DIR "/absent/libreportview.so"));
         },
         &TdbGridEhPrn::Print},
        {"no entry point",
         [this] {
             m_query.open();
             m_fakes.use(QStringLiteral("fake-missing"));
         },
         &TdbGridEhPrn::Preview},
        {"library error",
         [this] {
             m_query.open();
             m_fakes.scriptReportView({"rvViewPages=THROW"});
         },
         &TdbGridEhPrn::Preview},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        path.prepare();
        CountingPrinter printer;
        try {
            // The guard lives inside the try block, so its destructor has run by the time the
            // handler reads the count.
            const TdbGridEhPrn::ReleaseGuard release(printer);
            printer.DataSet = &m_query;
            printer.Grid = &m_grid;
            (printer.*path.request)();
        } catch (const db::Error &) {
            EXPECT_EQ(printer.releases, 1) << "released before the error reaches the caller";
        }
        // On the printed path the printer has already released itself, and on the closed one it
        // has not. One release in both cases means the guard steps in only where it is still due.
        EXPECT_EQ(printer.releases, 1);
        // Puts the library's file name back for the next path, as one path points it at a file
        // that does not exist. The next line does the same for the choice of fake.
        TearDown();
        m_fakes.use(QStringLiteral("fake"));
    }
}
