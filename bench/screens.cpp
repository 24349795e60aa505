// What the clerk waits for on the shown screens (off-screen platform, 1280x800), against the
// fastest straightforward way of the engine itself to the same result: reading every column of
// the same rows (on PostgreSQL the faster of the whole result and one row at a time), or
// writing the same edits (SQLite: one prepared statement in one transaction; PostgreSQL: the
// faster of that statement pipelined and one UPDATE ... FROM unnest(...)). The data comes from
// the demo generator: 100,000 locations' items, 100,000 ties and about 100,000 batch
// candidates (ZY_BENCH_ROWS for fewer). On PostgreSQL the database has the per-user layout and
// both sides run as one clerk's own role, its row security in force; the clerk has the rights
// of the demo's administrator 0001 (group 01, the same departments), so both engines show the
// same rows. One engine per run: ZY_TEST_ENGINE (sqlite by default); --benchmark_filter picks
// cases.
#include "support/Clerk.h"
#include "support/Pairs.h"
#include "support/Process.h"
#include "support/RawEngine.h"

#include "database/lib/Schema.h"
#include "entry/Application.h"
#include "entry/Exports.h"
#include "locations/HwGl.h"
#include "locations/LocationItems.h"
#include "stockcount/BatchSet.h"
#include "stockcount/YpDx.h"
#include "stockcount/YpDxStore.h"
#include "support/MessageBoxes.h"
#include "support/SystemFixture.h"
#include "support/TestDatabase.h"

#include "db/Query.h"
#include "db/StoredProc.h"
#include "os/Library.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>


namespace {

// The off-screen platform says this at every show of a top-level window.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only this one message is dropped. Everything else goes on to Qt's own output, and a fatal
    // message still ends the process, because qFatal aborts once the handler has returned.
    if (!message.contains(QLatin1String("propagateSizeHints")))
        qt_message_output(type, context, message);
}

using zybench::ReadMode;
using zybench::Step;

// Used on both sides of a pair: as the department and location argument of the raw reads, and as
// the text treeNode looks for, so that both sides cover the same rows.
const QString kAll = QStringLiteral("<全部>");
// Given to the screen as OrderSql and to the raw read as its order, so that the engine sorts alike
// for both.
const QString kSortOrder = QStringLiteral("PluCode, DepCode, HwCode, SerialNo");

void noClose() { }

struct World
{
    std::unique_ptr<zytest::LoginSetup> login;
    QString userCode = QStringLiteral("0001"); // the login user of the screens
    std::unique_ptr<zybench::Clerk> clerk; // PostgreSQL: the login user, under row security
    std::unique_ptr<zybench::RawEngine> raw;
    TfrmHwGl *hwgl = nullptr; // shown for every case after hwgl_open
    QString leaf; // the location of about a tenth of the rows
    QString smallLeaf; // a location of few rows, to select before another selection
    long allRows = 0, leafRows = 0, ties = 0, candidates = 0;
};

World &world()
{
    static World w;
    return w;
}

// The event loop until the lists are whole (they load in chunks through it).
void settle()
{
    QCoreApplication::processEvents();
    while (db::DataSet::loadsRunning())
        QCoreApplication::processEvents();
}

long rawHwPlu(const QString &dep, const QString &hw, const QString &order = {},
              ReadMode mode = ReadMode::WholeResult)
{
    return world().raw->readProcedure(QStringLiteral("dbo.sKcShowHwPlu"),
                                      {{QStringLiteral("pDepCode"), dep},
                                       {QStringLiteral("pHwCode"), hw},
                                       {QStringLiteral("pUserCode"), world().userCode}},
                                      order, mode);
}

long rawTies(ReadMode mode = ReadMode::WholeResult)
{
    return world().raw->readProcedure(QStringLiteral("dbo.sKcShowYpDxPlu"),
                                      {{QStringLiteral("pDepCode"), kAll}}, {}, mode);
}

// The baselines of a read: one per read mode of the engine.
std::vector<Step> rawReads(const std::function<long(ReadMode)> &read,
                           const std::function<void()> &prepare = {})
{
    return zybench::readSteps(*world().raw, read, prepare);
}

TfrmHwGl *showHwGl()
{
    // The cast gives null both when no screen came back and when it is of another class; either
    // ends the run here instead of failing later inside a case.
    auto *screen = qobject_cast<TfrmHwGl *>(ShowHwGl(CurrentApplication(), &noClose));
    if (!screen)
        qFatal("no location screen");
    // The size is set before the screen is shown, so its first layout and paint already have the
    // full area to fill.
    screen->resize(1280, 800);
    screen->show();
    settle();
    return screen;
}

ui::TreeNode *treeNode(ui::TreeView *tree, const QString &code)
{
    // A node matches by its whole text or by the code followed by a dash. Code 0101 thus finds
    // "0101" or "0101-name" but not "01011-name". The first match wins, and no match ends the
    // process, so callers need no null check.
    for (ui::TreeNode *n : tree->allNodes()) {
        const QString text = ui::TreeView::nodeText(n);
        if (text == code || text.startsWith(code + QLatin1Char('-')))
            return n;
    }
    qFatal("no tree node %s", qPrintable(code));
}

// Selects a node as a clerk would and returns the rows then in the list. To time a load, the tree
// must stand on another node beforehand, which is why callers go to smallLeaf first.
long selectHw(const QString &code)
{
    TfrmHwGl *s = world().hwgl;
    s->ftvItem->selectNode(treeNode(s->ftvItem, code));
    settle();
    return s->spShowXcPlu->recordCount();
}

void fill()
{
    World &w = world();
    const int rows = zybench::benchRows();
    zydb::DemoOptions options;
    // About half of the items are stock-count items a tie can take, and about half lie under
    // department 01 as batch candidates.
    options.items = rows * 2;
    options.assignments = rows;
    options.ties = rows;
    options.password = QStringLiteral("bench-pass");
    options.passwordIterations = zydb::kMinimumPasswordIterations;
    std::fprintf(stderr, "demo data: %d items ...\n", options.items);
    zydb::demo(w.login->database().db(), options);
}

// PostgreSQL: the database made per-user and a clerk of its own with the administrator's
// group and departments; the system then logs in as that clerk (its alias login=user) and the
// baselines read through a connection of the same role.
// The rows the cases work on, counted by the baselines' connection.
void survey()
{
    World &w = world();
    const int rows = zybench::benchRows();
    w.raw = std::make_unique<zybench::RawEngine>(
        (w.clerk ? w.clerk->database() : w.login->database().db()).connection());
    const QStringList leaves = w.login->database().rows(
        "select HwCode || '|' || count(*) from tKcHwPlu group by HwCode order by count(*) desc");
    // The location nearest a tenth of the rows, and the smallest one.
    long best = -1;
    for (const QString &line : leaves) {
        const long n = line.section(QLatin1Char('|'), 1).toLong();
        if (best < 0 || qAbs(n - rows / 10) < qAbs(best - rows / 10)) {
            best = n;
            w.leaf = line.section(QLatin1Char('|'), 0, 0);
        }
    }
    w.smallLeaf = leaves.last().section(QLatin1Char('|'), 0, 0);
    w.allRows = rawHwPlu(kAll, kAll);
    w.leafRows = best;
}

// --- 货位管理 ------------------------------------------------------------------------------

void BM_hwgl_open(benchmark::State &state)
{
    TfrmHwGl *opened = nullptr;
    const Step measured {[&] {
                             delete opened;
                             opened = nullptr;
                             settle();
                         },
                         [&] {
                             opened = showHwGl();
                             return long(opened->spShowXcPlu->recordCount());
                         }};
    zybench::runPairs(state, "hwgl_open", 1.2, world().allRows,
                      rawReads([](ReadMode m) { return rawHwPlu(kAll, kAll, {}, m); }), measured);
    delete opened;
}

void BM_hwgl_select_root(benchmark::State &state)
{
    const Step measured {[] { selectHw(world().smallLeaf); },
                         [] {
                             return selectHw(kAll);
                         }};
    zybench::runPairs(state, "hwgl_select_root", 1.2, world().allRows,
                      rawReads([](ReadMode m) { return rawHwPlu(kAll, kAll, {}, m); }), measured);
}

void BM_hwgl_select_leaf(benchmark::State &state)
{
    World &w = world();
    const Step measured {[] { selectHw(world().smallLeaf); },
                         [] {
                             return selectHw(world().leaf);
                         }};
    zybench::runPairs(state, "hwgl_select_leaf", 1.2, w.leafRows, rawReads([](ReadMode m) {
                          return rawHwPlu(world().hwgl->ChooserDepCode(), world().leaf, {}, m);
                      }),
                      measured);
}

// The reload after the sort dialog was confirmed with an order of its own.
void BM_hwgl_sort(benchmark::State &state)
{
    TfrmHwGl *s = world().hwgl;
    selectHw(kAll);
    s->OrderSql = kSortOrder;
    const Step measured {{}, [s] {
                             s->ftvItemChange();
                             settle();
                             return long(s->spShowXcPlu->recordCount());
                         }};
    zybench::runPairs(state, "hwgl_sort", 1.2, world().allRows,
                      rawReads([](ReadMode m) { return rawHwPlu(kAll, kAll, kSortOrder, m); }),
                      measured);
    s->OrderSql.clear();
}

// The leaf's list loaded afresh, its first row put in edit to number from base.
void editFirstRow(int base)
{
    TfrmHwGl *s = world().hwgl;
    // Passing through the small location makes the second selection a real change, so each round
    // starts from stored rows and not from the numbers a previous round left in the list.
    selectHw(world().smallLeaf);
    selectHw(world().leaf);
    s->spShowXcPlu->first();
    s->actEditExecute();
    s->spShowXcPlu->setValue(QStringLiteral("SerialNo"), base);
}

// Moves the list's cursor to its last row, so it is called only after the timed pairs are done.
long lastSerialNo()
{
    db::DataSet *list = world().hwgl->spShowXcPlu;
    list->last();
    return list->value(QStringLiteral("SerialNo")).toLongLong();
}

void BM_hwgl_renumber_click(benchmark::State &state)
{
    World &w = world();
    const Step measured {[] { editFirstRow(30001); },
                         [] {
                             world().hwgl->ActReSort->trigger();
                             settle();
                             return long(world().hwgl->spShowXcPlu->recordCount());
                         }};
    zybench::runPairs(state, "hwgl_renumber_click", 0.3, w.leafRows, rawReads([](ReadMode m) {
                          return rawHwPlu(world().hwgl->ChooserDepCode(), world().leaf, {}, m);
                      }),
                      measured);
    if (lastSerialNo() != 30000 + w.leafRows)
        state.SkipWithError("the click did not renumber every row");
    world().hwgl->spShowXcPlu->cancel();
}

// The screen's update statement with positional marks, in the order of its names.
QString positionalModifySql(QStringList *names)
{
    // The names are appended as often as they occur, in statement order, so that they line up one
    // to one with the question marks. The caller passes an empty list.
    QString sql = LocationItemModifySql().join(QLatin1Char('\n'));
    static const QRegularExpression param(QStringLiteral(":(\\w+)"));
    for (auto it = param.globalMatch(sql); it.hasNext();)
        names->append(it.next().captured(1));
    return sql.replace(param, QStringLiteral("?"));
}

// The leaf's rows as they are now (location, number, item, department), in list order.
QVector<QStringList> leafRowsNow()
{
    return world().raw->rows("select HwCode, SerialNo, PluCode, DepCode from tKcHwPlu where"
                             " HwCode = ? order by SerialNo, PluCode",
                             {world().leaf});
}

// The same edits as the screen's save (each row of the leaf a new number, from base on):
// the screen's update statement once per row, in one transaction; on PostgreSQL also that
// statement pipelined and one UPDATE ... FROM unnest(...) of every edit.
std::vector<Step> rawSaves()
{
    World &w = world();
    struct Edits
    {
        QStringList names;
        QString sql;
        QVector<QStringList> rows; // the statement's parameters, one list per row
        QStringList columns[5]; // location, old number, item, department, new number
    };
    const auto edits = std::make_shared<Edits>();
    edits->sql = positionalModifySql(&edits->names);
    const auto prepare = [edits](int base) {
        return [edits, base] {
            edits->rows.clear();
            for (QStringList &c : edits->columns)
                c.clear();
            const QVector<QStringList> now = leafRowsNow();
            const QStringList old = {"OLD_HwCode", "OLD_SerialNo", "OLD_PluCode", "OLD_DepCode"};
            for (int i = 0; i < now.size(); ++i) {
                const QString number = QString::number(base + i);
                QStringList values;
                for (const QString &n : std::as_const(edits->names))
                    values << (n == QLatin1String("SerialNo") ? number : now[i].at(old.indexOf(n)));
                edits->rows.append(values);
                for (int c = 0; c < 4; ++c)
                    edits->columns[c] << now[i].at(c);
                edits->columns[4] << number;
            }
        };
    };
    std::vector<Step> steps {{prepare(60001),
                              [edits] {
                                  if (!world().raw->writeEach(edits->sql, edits->rows))
                                      qFatal("a bare update missed its row");
                                  return long(edits->rows.size());
                              },
                              "each"}};
    if (!w.raw->isPostgres())
        return steps;
    steps.push_back({prepare(70001),
                     [edits] {
                         if (!world().raw->writePipelined(edits->sql, edits->rows))
                             qFatal("a pipelined update missed its row");
                         return long(edits->rows.size());
                     },
                     "pipelined"});
    steps.push_back({prepare(80001),
                     [edits] {
                         QStringList arrays;
                         for (const QStringList &c : edits->columns)
                             arrays << zybench::arrayLiteral(c);
                         return world().raw->command(
                             "update tKcHwPlu t set SerialNo = u.NewNo"
                             " from unnest(?::varchar[], ?::integer[], ?::varchar[], ?::varchar[],"
                             " ?::integer[]) as u(HwCode, SerialNo, PluCode, DepCode, NewNo)"
                             " where t.HwCode = u.HwCode and t.SerialNo = u.SerialNo"
                             " and t.PluCode = u.PluCode and t.DepCode = u.DepCode",
                             arrays);
                     },
                     "unnest"});
    return steps;
}

void BM_hwgl_save(benchmark::State &state)
{
    World &w = world();
    const Step measured {[] {
                             editFirstRow(1);
                             world().hwgl->ActReSort->trigger();
                             settle();
                         },
                         [] {
                             world().hwgl->actSave->trigger();
                             settle();
                             return long(world().hwgl->spShowXcPlu->recordCount());
                         }};
    zybench::runPairs(state, "hwgl_save", 1.2, w.leafRows, rawSaves(), measured);
    // The last pair may have ended on a baseline: the screen saves once more, then its numbers
    // must be the stored ones.
    measured.prepare();
    measured.timed();
    const long stored
        = w.raw->read("select SerialNo from tKcHwPlu where HwCode = ? and SerialNo between 1 and ?",
                      {w.leaf, QString::number(w.leafRows)});
    if (stored != w.leafRows)
        state.SkipWithError("the save did not store every number");
}

// Bytes the process holds per row of the shown "<全部>" list.
void BM_hwgl_memory(benchmark::State &state)
{
    TfrmHwGl *s = world().hwgl;
    for (auto _ : state) {
        selectHw(world().smallLeaf);
        s->spShowXcPlu->close();
        settle();
        const double before = zybench::allocatedBytes();
        const long rows = selectHw(kAll);
        const double after = zybench::allocatedBytes();
        if (rows != world().allRows)
            state.SkipWithError("wrong row count");
        state.counters["bytes_per_row"] = (after - before) / double(rows);
        zybench::recordMemory("hwgl_memory", (after - before) / double(rows), 100);
    }
}

// --- 以盘定销 ------------------------------------------------------------------------------

// Opening the screen and selecting "<全部>", the clerk's first click; against the tie list's
// statement (the names the screen shows come from a second read of its own choice).
void BM_ypdx_open(benchmark::State &state)
{
    TfrmYpDx *opened = nullptr;
    const Step measured {[&] {
                             delete opened;
                             opened = nullptr;
                             settle();
                         },
                         [&] {
                             opened = qobject_cast<TfrmYpDx *>(
                                 ShowYpDx(CurrentApplication(), &noClose));
                             opened->resize(1280, 800);
                             opened->show();
                             settle();
                             opened->ftvItem->selectNode(treeNode(opened->ftvItem, kAll));
                             settle();
                             return long(opened->spShowXcPlu->recordCount());
                         }};
    zybench::runPairs(state, "ypdx_open", 1.2, world().ties,
                      rawReads([](ReadMode m) { return rawTies(m); }), measured);
    delete opened;
}

QString batchCandidateSql()
{
    QString sql = BatchCandidateSql(QStringLiteral(" 0=0 "), QString()).join(QLatin1Char('\n'));
    return sql.replace(QStringLiteral(":DepCode"), QStringLiteral("?"));
}

void BM_batch_refresh(benchmark::State &state)
{
    auto *list = qobject_cast<TfrmYpDx *>(ShowYpDx(CurrentApplication(), &noClose));
    list->resize(1280, 800);
    list->show();
    BatchShared().BatchDepCode = QStringLiteral("01");
    auto *batch = new TfrmBatchSet(list);
    batch->resize(1280, 800);
    batch->show();
    settle();
    const QString sql = batchCandidateSql();
    const Step measured {{}, [batch] {
                             batch->ToolButton2Click();
                             settle();
                             return long(batch->qryHead->recordCount());
                         }};
    zybench::runPairs(state, "batch_refresh", 1.2, world().candidates, rawReads([sql](ReadMode m) {
                          return world().raw->read(sql, {QStringLiteral("01%")}, m);
                      }),
                      measured);
    delete list;
}

// Registers the cases; false when --benchmark_filter leaves none of them.
bool registerCases()
{
    const int pairs = zybench::benchPairs();
    using Case = void (*)(benchmark::State &);
    const std::pair<const char *, Case> cases[] = {{"hwgl_open", BM_hwgl_open},
                                                   {"hwgl_select_root", BM_hwgl_select_root},
                                                   {"hwgl_select_leaf", BM_hwgl_select_leaf},
                                                   {"hwgl_sort", BM_hwgl_sort},
                                                   {"hwgl_renumber_click", BM_hwgl_renumber_click},
                                                   {"hwgl_save", BM_hwgl_save},
                                                   {"ypdx_open", BM_ypdx_open},
                                                   {"batch_refresh", BM_batch_refresh}};
    std::vector<std::string> names {"hwgl_memory"};
    for (const auto &[name, function] : cases) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(pairs)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        names.emplace_back(name);
    }
    benchmark::RegisterBenchmark("hwgl_memory", BM_hwgl_memory)->Iterations(1);
    return zybench::selected(names);
}

} // namespace

int main(int argc, char **argv)
{
    zybench::prepareProcess();
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (zytest::TestDatabase::unavailable()) {
        std::fprintf(stderr, "engine %s not reachable\n", zybench::engineName().c_str());
        return 1;
    }
    // The cases only run after the data is built: none selected, none built.
    if (!registerCases())
        return 0;
    // A message box would wait for a click that never comes: each is answered and recorded,
    // and any one fails the run.
    zytest::MessageBoxes boxes;
    World &w = world();
    w.login = std::make_unique<zytest::LoginSetup>();
    fill();
    if (w.login->database().db().engine() == db::Engine::Postgres) {
        w.clerk = std::make_unique<zybench::Clerk>(*w.login);
        w.userCode = w.clerk->userCode();
    }
    survey();
    if (ModuleEntry(os::ProcessAttach) != 1)
        qFatal("attach failed: %s", ModuleEntryError());
    w.ties = rawTies();
    w.candidates = w.raw->read(batchCandidateSql(), {QStringLiteral("01%")});
    std::fprintf(stderr, "rows: list %ld, location %s %ld, ties %ld, candidates %ld (user %s)\n",
                 w.allRows, qPrintable(w.leaf), w.leafRows, w.ties, w.candidates,
                 qPrintable(w.userCode));
    w.hwgl = showHwGl();
    benchmark::RunSpecifiedBenchmarks();
    const int over = zybench::printResults();
    for (const QString &text : boxes.texts())
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    ModuleEntry(os::ProcessDetach); // frees the screens with the own application object
    w.raw.reset();
    w.clerk.reset();
    w.login.reset();
    benchmark::Shutdown();
    if (!boxes.texts().isEmpty())
        return 3;
    return over > 0 ? 2 : 0;
}
