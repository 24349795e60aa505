// The location screen's two heavy paths, on SQLite and on PostgreSQL in one run:
// - opening the list for "<全部>" over 100,000 assignments (the screen's stored procedure into its
//   bound grid) against a bare forward-only fetch of the procedure's rows;
// - renumbering and saving 10,000 rows of one location in one transaction against a bare loop of
//   the same prepared UPDATE statements in one transaction.
#include "support/SystemFixture.h"

#include "entry/Application.h"
#include "entry/Exports.h"
#include "entry/MainDatabase.h"
#include "locations/HwGl.h"
#include "locations/LocationItems.h"

#include "db/Database.h"
#include "db/StoredProc.h"
#include "os/Library.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Runs four cases per engine and prints two ratios for each engine reached. A registered case
// first calls setUpEngine(), which attaches the module to a freshly filled database and points run
// at that engine's record; the case then adds its clock readings there. tearDownEngine() moves the
// record into finished, from which printRatios() reads. The two update cases share the record's
// base, so each continues from the numbers the last one wrote.
constexpr int kBigRows = 10000; // at location B001
constexpr int kOtherRows = 90000; // 1,000 at each of 90 more locations
const QString kAll = QStringLiteral("<全部>");

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Totals
{
    double seconds = 0;
    long runs = 0;
    // Zero without runs, which avoids dividing by zero.
    double mean() const { return runs ? seconds / runs : 0; }
};

void exec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

void fill(db::Database &database)
{
    QSqlQuery q(database.connection());
    database.beginTransaction();
    // Gives user 0001 a right on '01', the start of every department code below. bareListQuery()
    // asks as the same user.
    exec(q, "insert into tXtRightDept (UserCode, DepCode) values ('0001', '01')");
    exec(q, "insert into tBmHw (HwCode, HwName, IsLast) values ('B', '大库', '0')");
    q.prepare("insert into tBmHw (HwCode, HwName, IsLast) values (?, ?, '1')");
    // 91 locations: B001 for the large list and 90 for the other rows.
    for (int l = 1; l <= 91; ++l) {
        q.addBindValue(QString("B%1").arg(l, 3, 10, QChar('0')));
        q.addBindValue(QString("货架%1").arg(l));
        q.exec();
    }
    q.prepare("insert into tBmDept (DepCode, DepName, IsLast) values (?, ?, '1')");
    for (int d = 0; d < 10; ++d) {
        q.addBindValue(QString("01%1").arg(d, 2, 10, QChar('0')));
        q.addBindValue(QString("部门%1").arg(d));
        q.exec();
    }
    q.prepare("insert into tXtPlu (PluCode, PluName, BarCode) values (?, ?, ?)");
    for (int i = 0; i < 10000; ++i) {
        q.addBindValue(QString("P%1").arg(i, 6, 10, QChar('0')));
        q.addBindValue(QString("商品名称%1").arg(i));
        q.addBindValue(QString("69%1").arg(i, 11, 10, QChar('0')));
        q.exec();
    }
    q.prepare("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values (?, ?, ?, ?)");
    for (int i = 0; i < kBigRows + kOtherRows; ++i) {
        // Row 12,345 is 2,345 rows past the large block: location 2 + 2 = B004, number 345 + 1 =
        // 346. The last row, 99,999, lands on B091. Within B001 each item occurs once.
        const int location = i < kBigRows ? 1 : 2 + (i - kBigRows) / 1000;
        q.addBindValue(QString("B%1").arg(location, 3, 10, QChar('0')));
        q.addBindValue(QString("P%1").arg(i % 10000, 6, 10, QChar('0')));
        q.addBindValue(QString("01%1").arg(i % 10, 2, 10, QChar('0')));
        q.addBindValue(i < kBigRows ? i + 1 : (i - kBigRows) % 1000 + 1);
        q.exec();
    }
    database.commit();
    // Gives the planner statistics on the filled tables in both engines.
    exec(q, "analyze");
}

// The procedure's rows, fetched bare: the catalogue body on SQLite, the function on PostgreSQL.
QSqlQuery bareListQuery(db::Database &database)
{
    QSqlQuery q(database.connection());
    q.setForwardOnly(true);
    if (database.engine() == db::Engine::Postgres) {
        q.prepare("SELECT * FROM dbo.sKcShowHwPlu(pDepCode => :pDepCode, pHwCode => :pHwCode,"
                  " pUserCode => :pUserCode, pWhereSql => '', pOrderSql => '')");
    } else {
        // SQLite has no stored procedures, so the statement text is read from a table. The filter
        // mark becomes empty and the order mark becomes the stored default order, which
        // corresponds to the empty pWhereSql and pOrderSql of the other branch.
        QSqlQuery body(database.connection());
        exec(body, "select Body, DefaultOrder from zyProc where ProcName = 'dbo.sKcShowHwPlu'");
        body.next();
        QString text = body.value(0).toString();
        text.replace("{WHERE}", "").replace("{ORDER}", " ORDER BY " + body.value(1).toString());
        q.prepare(text);
    }
    // Bound after the branches, so both statements must use these three parameter names.
    q.bindValue(":pDepCode", kAll);
    q.bindValue(":pHwCode", kAll);
    q.bindValue(":pUserCode", "0001");
    return q;
}

struct EngineRun
{
    QString name;
    // Not owned here: the application object is its parent and frees it on detach.
    TfrmHwGl *screen = nullptr;
    Totals bareOpen, screenOpen, bareSave, screenSave;
    int base = 1; // the numbers alternate between runs, so every UPDATE changes its row
};

// The record of the engine in use, owned by current.run. The cases may use it only after
// setUpEngine() has returned true.
EngineRun *run = nullptr;

void BM_BareFetch(benchmark::State &state)
{
    db::Database &database = *MainDatabase();
    for (auto _ : state) {
        const auto start = Clock::now();
        // Preparing is part of the time, and on SQLite so is reading the statement text.
        QSqlQuery q = bareListQuery(database);
        if (!q.exec())
            state.SkipWithError(q.lastError().text().toUtf8().constData());
        long n = 0;
        while (q.next()) {
            for (int i = 0; i < 7; ++i) {
                QVariant v = q.value(i);
                benchmark::DoNotOptimize(v);
            }
            ++n;
        }
        run->bareOpen.seconds += seconds(start);
        ++run->bareOpen.runs;
        if (n != kBigRows + kOtherRows)
            state.SkipWithError("wrong row count");
    }
}

void BM_OpenList(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        // The second argument is the location; kAll for both asks for the whole list.
        run->screen->LoadLocationItems(kAll, kAll);
        run->screenOpen.seconds += seconds(start);
        ++run->screenOpen.runs;
        if (run->screen->spShowXcPlu->recordCount() != kBigRows + kOtherRows)
            state.SkipWithError("wrong row count");
    }
}

void BM_BareUpdates(benchmark::State &state)
{
    db::Database &database = *MainDatabase();
    for (auto _ : state) {
        // Reading the old rows is setup. It is outside both the library's timer and the separate
        // clock started below.
        state.PauseTiming();
        QSqlQuery read(database.connection());
        exec(read,
             "select PluCode, DepCode, SerialNo from tKcHwPlu where HwCode = 'B001'"
             " order by SerialNo, PluCode");
        QVector<QStringList> rows;
        while (read.next())
            rows.append(
                {read.value(0).toString(), read.value(1).toString(), read.value(2).toString()});
        read.finish();
        // Switches between 1 to 10,000 and 20,001 to 30,000. The ranges do not overlap, so a new
        // number never meets an old one that is still waiting for its update.
        const int base = run->base == 1 ? 20001 : 1;
        state.ResumeTiming();
        const auto start = Clock::now();
        database.beginTransaction();
        QSqlQuery q(database.connection());
        q.prepare(LocationItemModifySql().join('\n'));
        for (int i = 0; i < rows.size(); ++i) {
            // The row at position i gets base + i, and the old values identify it. With base 20001
            // the first row goes from 1 to 20001. The case reports an error unless exactly one row
            // changes.
            q.bindValue(":SerialNo", base + i);
            q.bindValue(":OLD_HwCode", "B001");
            q.bindValue(":OLD_SerialNo", rows[i][2].toInt());
            q.bindValue(":OLD_PluCode", rows[i][0]);
            q.bindValue(":OLD_DepCode", rows[i][1]);
            if (!q.exec() || q.numRowsAffected() != 1)
                state.SkipWithError("update missed its row");
        }
        database.commit();
        run->bareSave.seconds += seconds(start);
        ++run->bareSave.runs;
        // Must match what the table now holds: a stale base would write the numbers already there.
        run->base = base;
    }
}

void BM_RenumberAndSave(benchmark::State &state)
{
    TfrmHwGl *screen = run->screen;
    for (auto _ : state) {
        state.PauseTiming();
        // Reloaded untimed in each pass, so that the data set holds the numbers currently stored.
        screen->LoadLocationItems(kAll, "B001");
        const int base = run->base == 1 ? 20001 : 1;
        screen->spShowXcPlu->first();
        // Sets the first row's number before the clock starts; the timed renumbering of the rows
        // after it begins from this value.
        screen->spShowXcPlu->setValue("SerialNo", base);
        state.ResumeTiming();
        const auto start = Clock::now();
        RenumberFollowingRows(*screen->spShowXcPlu);
        SaveLocationItems(*MainDatabase(), *screen->spShowXcPlu);
        run->screenSave.seconds += seconds(start);
        ++run->screenSave.runs;
        run->base = base;
    }
}

// One engine at a time: the system attached to a filled database of that engine. Google
// Benchmark runs the cases in registration order, so each case switches only when its engine
// differs from the one set up.
struct EngineSetup
{
    std::unique_ptr<zytest::LoginSetup> login;
    std::unique_ptr<EngineRun> run;
};
EngineSetup current;
QList<EngineRun> finished;

void tearDownEngine()
{
    // Nothing is set up on the first call, so it returns at once.
    if (!current.run)
        return;
    // Copied before the record is freed. The copy's screen pointer dangles after the detach, so
    // use just the name and totals of finished records.
    finished.append(*current.run);
    run = nullptr;
    // Comes before the login is released, so the screen goes while its database still exists.
    ModuleEntry(os::ProcessDetach); // frees the screen with the own application object
    current.run.reset();
    current.login.reset();
}

bool setUpEngine(const char *engine)
{
    // The library may call a case several times to settle its iterations; those calls reuse the
    // engine instead of filling it again.
    if (current.run && current.run->name == QLatin1String(engine))
        return true;
    tearDownEngine();
    // Set before the reachability test and the login, so that both see the chosen engine.
    qputenv("ZY_TEST_ENGINE", engine);
    if (zytest::TestDatabase::unavailable())
        return false;
    current.login = std::make_unique<zytest::LoginSetup>();
    fill(current.login->database().db());
    // The module is attached after filling and before the screen is made, because the screen's
    // parent is the application object that exists from then on.
    if (ModuleEntry(os::ProcessAttach) != 1)
        throw std::runtime_error(ModuleEntryError());
    current.run = std::make_unique<EngineRun>();
    current.run->name = QString::fromLatin1(engine);
    current.run->screen = new TfrmHwGl(CurrentApplication()); // never shown: no dialogs
    run = current.run.get();
    return true;
}

void registerCases(const char *engine)
{
    using Case = void (*)(benchmark::State &);
    const std::pair<const char *, Case> cases[] = {{"BM_BareFetch", BM_BareFetch},
                                                   {"BM_OpenList", BM_OpenList},
                                                   {"BM_BareUpdates", BM_BareUpdates},
                                                   {"BM_RenumberAndSave", BM_RenumberAndSave}};
    // One engine's four cases are registered together. Mixing the engines would tear down and
    // refill a database at each change.
    for (const auto &[name, function] : cases) {
        const std::string label = std::string(name) + "/" + engine;
        benchmark::RegisterBenchmark(label.c_str(), [engine, function](benchmark::State &state) {
            // A failed setup skips the case instead of ending the program, so one engine's results
            // survive if the other cannot be reached.
            try {
                if (!setUpEngine(engine)) {
                    state.SkipWithError("engine not reachable");
                    return;
                }
            } catch (const std::exception &error) {
                state.SkipWithError(error.what());
                return;
            }
            function(state);
        })->Unit(benchmark::kMillisecond);
    }
}

void printRatios()
{
    for (const EngineRun &r : std::as_const(finished)) {
        const QByteArray engine = r.name.toLatin1();
        // A filter or a failed setup can leave a side without runs; its ratio is then not printed.
        // Example: means of 0.45 s and 0.30 s give 1.50.
        if (r.bareOpen.runs && r.screenOpen.runs)
            std::printf("locations_open_list_%s ratio=%.2f bound=1.50\n", engine.constData(),
                        r.screenOpen.mean() / r.bareOpen.mean());
        if (r.bareSave.runs && r.screenSave.runs)
            std::printf("locations_renumber_save_%s ratio=%.2f bound=2.00\n", engine.constData(),
                        r.screenSave.mean() / r.bareSave.mean());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerCases("sqlite");
    registerCases("postgres");
    benchmark::RunSpecifiedBenchmarks();
    // The last engine has no successor to tear it down. Its totals reach finished here, so this
    // must precede printRatios().
    tearDownEngine();
    printRatios();
    benchmark::Shutdown();
    return 0;
}
