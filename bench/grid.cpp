// The data grid over 100,000 rows (SQLite), against opening the same db::Query in the same run:
// building the grid (columns with two sum footers, setDataSource on the open set, first paint)
// and scrolling to the last row. Both must stay a few milliseconds beyond the data set itself.
// Also: building a tree of 100,000 nodes in five levels against fetching its rows.
#include "support/TestDatabase.h"

#include "db/DataSource.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/TreeView.h"

#include <QApplication>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// Measures how much a grid and a tree add to the cost of fetching their rows. main() fills two
// tables, runs the five cases through a Reporter that remembers each time by function name, and
// derives three ratios from those times. The grid cases time just their own work on an already
// open query, and main() adds the time of BM_OpenQuery back in. The ratios are printed beside
// their bounds and do not affect the exit code.
constexpr int RowCount = 100000;
// (open + build) / open: the grid (two sum footers over every row, 100,000 header sections, one
// screen painted) may add a quarter of what fetching the rows costs, about 30 ms here; done
// without per-row widgets or measuring, it needs about 10 ms.
constexpr double BuildBound = 1.25;
// (open + scroll to the end) / open: scrolling paints one screen of rows, whatever the count.
constexpr double ScrollBound = 1.1;
// build / fetch: making the nodes costs well under reading them.
constexpr double TreeBound = 0.5;

std::unique_ptr<zytest::TestDatabase> &database()
{
    // Empty until main() assigns it, and emptied again by main() so that the database goes before
    // the QApplication.
    static std::unique_ptr<zytest::TestDatabase> db;
    return db;
}

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

void fill(zytest::TestDatabase &db)
{
    QSqlDatabase connection = db.db().connection();
    QSqlQuery q(connection);
    run(q,
        QStringLiteral("create table tBig (Code varchar(13), Name varchar(30), Qty numeric(14,4),"
                       " Price numeric(14,4), SerialNo integer, DepCode varchar(8))"));
    // SQLite makes the rows itself in one statement. The recursion adds i + 1 while i is below
    // RowCount, so the last row comes from 99,999 and there are exactly RowCount of them.
    run(q,
        QStringLiteral("insert into tBig with recursive c(i) as (select 1 union all select i+1"
                       " from c where i < %1) select printf('%013d', i), '商品' || i,"
                       " i * 0.25, (i % 100) + 0.5, i, printf('%04d', i % 50) from c")
            .arg(RowCount));
    run(q,
        QStringLiteral("create table tTree (Code varchar(10), Name varchar(20), IsLast char(1))"));
    // Here the rows are single inserts, so they share a transaction to avoid a commit for each.
    connection.transaction();
    QSqlQuery insert(connection);
    insert.prepare(QStringLiteral("insert into tTree values (:c, :n, :l)"));
    int rows = 0;
    // Five levels of two-digit codes: 9 top nodes, 10 children each below: 99,999 rows.
    const std::function<void(const QString &, int)> add = [&](const QString &prefix, int level) {
        for (int i = 1; i <= (level == 1 ? 9 : 10); ++i) {
            // A child's code is its parent's code plus two digits: the tenth child of "01" is
            // "0110". Five levels fill the ten characters of the column.
            const QString code = prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            insert.bindValue(QStringLiteral(":c"), code);
            insert.bindValue(QStringLiteral(":n"), QStringLiteral("货位") + code);
            insert.bindValue(QStringLiteral(":l"), level == 5 ? "1" : "0");
            if (!insert.exec())
                qFatal("insert: %s", qPrintable(insert.lastError().text()));
            ++rows;
            if (level < 5)
                add(code, level + 1);
        }
    };
    add(QString(), 1);
    connection.commit();
}

// Opens the large table with both numeric columns typed as Fixed. The types are set before open()
// and the display format after it. The caller owns the query and must keep it alive while a grid
// shows it.
std::unique_ptr<db::Query> openBig()
{
    auto query = std::make_unique<db::Query>();
    query->setDatabaseName(database()->alias());
    query->setSql({QStringLiteral("select Code, Name, Qty, Price, SerialNo, DepCode from tBig")});
    query->setFieldType(QStringLiteral("Qty"), db::FieldType::Fixed);
    query->setFieldType(QStringLiteral("Price"), db::FieldType::Fixed);
    query->open();
    query->setDisplayFormat(QStringLiteral("Qty"), QStringLiteral(",0.00"));
    return query;
}

QList<ui::GridColumn> bigColumns()
{
    // Fields and titles are paired by position, so both lists need the same length and order.
    // BM_GridBuild also relies on Qty being column 2.
    const QStringList fields {"Code", "Name", "Qty", "Price", "SerialNo", "DepCode"};
    const QStringList titles {"商品|编码", "商品|名称", "数量", "价格", "序号", "部门"};
    QList<ui::GridColumn> columns;
    for (int i = 0; i < fields.size(); ++i) {
        ui::GridColumn c;
        c.fieldName = fields.at(i);
        c.title = titles.at(i);
        c.width = 100;
        if (c.fieldName == "Qty" || c.fieldName == "Price") {
            c.footer = ui::FooterKind::Sum;
            c.footerField = c.fieldName;
        }
        columns << c;
    }
    return columns;
}

void BM_OpenQuery(benchmark::State &state)
{
    for (auto _ : state) {
        auto query = openBig();
        if (query->recordCount() != RowCount)
            state.SkipWithError("wrong row count");
        // Freeing the rows is kept out of the time, which serves as the base of both grid ratios.
        state.PauseTiming();
        query.reset();
        state.ResumeTiming();
    }
}

void BM_GridBuild(benchmark::State &state)
{
    for (auto _ : state) {
        // Opening is not timed here, since main() adds the measured open time itself.
        state.PauseTiming();
        auto query = openBig();
        db::DataSource source;
        source.setDataSet(query.get());
        state.ResumeTiming();
        {
            ui::DataGrid grid;
            grid.setColumns(bigColumns());
            grid.setFooterVisible(true);
            grid.resize(900, 600);
            grid.setDataSource(&source);
            grid.show();
            // Grabbing the viewport paints it at once, without waiting for the event loop, so the
            // first paint falls inside the timed part.
            const QPixmap first = grid.view()->viewport()->grab(QRect(0, 0, 900, 500));
            benchmark::DoNotOptimize(first);
            if (grid.view()->model()->rowCount() != RowCount || grid.footerText(2).isEmpty())
                state.SkipWithError("grid not built");
            // Paused before the closing brace, so that destroying the grid is not counted as
            // building it.
            state.PauseTiming();
        }
        query.reset();
        // The library expects a running timer at the end of a pass.
        state.ResumeTiming();
    }
}

void BM_GridScrollEnd(benchmark::State &state)
{
    auto query = openBig();
    db::DataSource source;
    source.setDataSet(query.get());
    ui::DataGrid grid;
    grid.setColumns(bigColumns());
    grid.setFooterVisible(true);
    grid.resize(900, 600);
    grid.setDataSource(&source);
    grid.show();
    // Lets pending layout and paint events finish before the first timed scroll.
    QApplication::processEvents();
    QTableView *view = grid.view();
    for (auto _ : state) {
        state.PauseTiming();
        // Back to the top untimed; without this every pass after the first would scroll from the
        // end to the end.
        view->scrollToTop();
        view->viewport()->repaint();
        state.ResumeTiming();
        view->scrollToBottom();
        // repaint() draws immediately, whereas update() would only queue the work.
        view->viewport()->repaint();
        QApplication::processEvents();
    }
    // Looks up the row just above the bottom edge. It must be 99,900 or later; if no row lies
    // there, indexAt() gives row -1 and the check fails as well.
    const QModelIndex last = view->indexAt(QPoint(5, view->viewport()->height() - 5));
    if (view->verticalScrollBar()->value() != view->verticalScrollBar()->maximum()
        || last.row() < RowCount - 100)
        state.SkipWithError("did not reach the end");
}

// The order puts a parent directly before its descendants ("01", "0101", "0102", "02"), which
// BM_TreeBuild needs to place nodes in a single pass.
const QString TreeSql = QStringLiteral("select Code, Name, IsLast from tTree order by Code");

// The query is destroyed inside the timed pass, so this time includes freeing the rows, unlike
// BM_OpenQuery.
void BM_TreeFetch(benchmark::State &state)
{
    for (auto _ : state) {
        db::Query query;
        query.setDatabaseName(database()->alias());
        query.setSql({TreeSql});
        query.open();
        benchmark::DoNotOptimize(query.recordCount());
    }
}

// The nodes of a fetched set placed by code prefix, as a code tree loader does.
void BM_TreeBuild(benchmark::State &state)
{
    db::Query query;
    query.setDatabaseName(database()->alias());
    query.setSql({TreeSql});
    query.open();
    ui::TreeView tree;
    tree.setImageList({QIcon(), QIcon()});
    tree.setImageIndexHandler([](QTreeWidgetItem *, bool selected) { return selected ? 0 : 1; });
    const int n = query.recordCount();
    for (auto _ : state) {
        state.PauseTiming(); // dropping the previous 100,000 nodes is not building
        tree.clearNodes();
        state.ResumeTiming();
        QTreeWidgetItem *root = ui::TreeView::makeNode(QStringLiteral("<全部>"), "0");
        // path[d] is the latest node at depth d and prefix[d] its code, with the root at 0. depth
        // is the slot for the next node, whose parent is path[depth - 1].
        QTreeWidgetItem *path[20] = {root};
        QString prefix[20];
        int depth = 1;
        for (int r = 0; r < n; ++r) {
            const QString code = query.value(r, 0).toString();
            // Climbs until the code starts with the prefix of a possible parent. After "01" and
            // "0101", depth is 3; "0102" does not start with "0101", so depth falls to 2 and the
            // node goes under "01". For "02" it falls to 1, the root.
            while (depth > 1 && !code.startsWith(prefix[depth - 1]))
                --depth;
            QTreeWidgetItem *node
                = ui::TreeView::makeNode(code + QLatin1Char('-') + query.value(r, 1).toString(),
                                         query.value(r, 2).toString() + code);
            path[depth - 1]->addChild(node);
            path[depth] = node;
            prefix[depth] = code;
            // The cap keeps the index inside the arrays of 20. Five levels reach 6.
            depth = qMin(depth + 1, 19);
        }
        // The root joins the tree with its branch complete, so the view is not notified of each
        // node. From here the tree owns all of them.
        tree.addTopNode(root);
        tree.selectNode(root);
    }
    // Checks the last pass: one root with the nine top codes below it.
    if (tree.topLevelItemCount() != 1 || tree.topLevelItem(0)->childCount() != 9)
        state.SkipWithError("wrong tree");
}

BENCHMARK(BM_OpenQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScrollEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

// Keeps each case's real time per iteration for the summary lines.
class Reporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: colour codes before a ratio line hide it from scripts/bench's summary.
    Reporter() : ConsoleReporter(OO_Tabular) { }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Skipped runs are left out, so a failed case yields no ratio. The time is per
            // iteration in the case's unit; all cases use milliseconds, which cancel out in the
            // ratios. A repeated case keeps its last run.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, because the platform plugin is chosen there. A value
    // from the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // fill() uses SQLite's printf(), which this default provides.
    if (qEnvironmentVariableIsEmpty("ZY_TEST_ENGINE"))
        qputenv("ZY_TEST_ENGINE", "sqlite");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    database() = std::make_unique<zytest::TestDatabase>(false);
    fill(*database());

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Gives -1 for a case that was filtered out or skipped, so the tests below drop its line.
    auto time = [&](const char *name) {
        const auto it = reporter.times.find(name);
        return it == reporter.times.end() ? -1.0 : it->second;
    };
    const double open = time("BM_OpenQuery");
    // Example: opening in 120 ms and building in 12 ms gives (120 + 12) / 120 = 1.10.
    if (open > 0 && time("BM_GridBuild") >= 0)
        std::printf("grid_build ratio=%.2f bound=%.2f\n", (open + time("BM_GridBuild")) / open,
                    BuildBound);
    if (open > 0 && time("BM_GridScrollEnd") >= 0)
        std::printf("grid_scroll_end ratio=%.2f bound=%.2f\n",
                    (open + time("BM_GridScrollEnd")) / open, ScrollBound);
    if (time("BM_TreeFetch") > 0 && time("BM_TreeBuild") >= 0)
        std::printf("tree_build ratio=%.2f bound=%.2f\n",
                    time("BM_TreeBuild") / time("BM_TreeFetch"), TreeBound);
    database().reset();
    benchmark::Shutdown();
    return 0;
}
