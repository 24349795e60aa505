// Importing 100,000 assignments (checks, preview plan and the one-transaction write; ZY_BENCH_ROWS
// for fewer) against the engine's fastest straightforward way to store the same rows: on SQLite
// one prepared insert in one transaction, on PostgreSQL COPY ... FROM STDIN (libpq directly),
// on the engine of ZY_TEST_ENGINE. Pairs run interleaved, the side that runs first alternating;
// the figure is the median of their ratios.
#include "support/Pairs.h"
#include "support/Process.h"
#include "support/RawEngine.h"
#include "support/TestDatabase.h"

#include "transfer/Assignments.h"

#include "db/Database.h"

#include <QApplication>
#include <QSqlDriver>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Not a constant, because main replaces it with benchRows() before fill() runs; the setup and both
// timed sides read it only after that.
int kRows = 100000;
constexpr int kLocations = 100;
constexpr int kItems = 10000;
// Row i combines the three counts: row 12345 gets location L045, item P002345 and department D1.
// Item and department together repeat after kItems * kDepartments = 100000 rows, so row 100000
// would equal row 0 in all three codes; a larger row count needs larger constants here.
constexpr int kDepartments = 10;
constexpr int kPairs = 9;

using Clock = std::chrono::steady_clock;

std::unique_ptr<zytest::TestDatabase> database;
io::Table file;

QString location(int i)
{
    return QString("L%1").arg(i % kLocations, 3, 10, QChar('0'));
}
QString item(int i)
{
    return QString("P%1").arg(i % kItems, 6, 10, QChar('0'));
}
QString department(int i)
{
    // The division comes first, so the department changes once per full round of items: rows 0 to
    // 9999 get D0, rows 10000 to 19999 get D1.
    return QString("D%1").arg(i / kItems % kDepartments);
}

void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw std::runtime_error("fill failed");
}

// Stores the locations, departments, items and item-department pairs that the rows refer to, then
// builds the same rows in memory as the table both sides read. None of this is timed.
void fill()
{
    db::Database &d = database->db();
    d.beginTransaction();
    QSqlQuery q(d.connection());
    q.prepare("insert into tBmHw (HwCode, HwName, IsLast) values (?, '货架', '1')");
    for (int l = 0; l < kLocations; ++l) {
        q.addBindValue(location(l));
        exec(q);
    }
    q.prepare("insert into tBmDept (DepCode, DepName, IsLast) values (?, '部门', '1')");
    for (int k = 0; k < kDepartments; ++k) {
        q.addBindValue(QString("D%1").arg(k));
        exec(q);
    }
    q.prepare("insert into tXtPlu (PluCode, PluName) values (?, '商品')");
    for (int i = 0; i < kItems; ++i) {
        q.addBindValue(item(i));
        exec(q);
    }
    q.prepare("insert into tXtKc (PluCode, DepCode) values (?, ?)");
    for (int i = 0; i < kRows; ++i) {
        q.addBindValue(item(i));
        q.addBindValue(department(i));
        exec(q);
    }
    d.commit();
    // The first four column names must stay in the order of the values appended below: location,
    // item, department, number.
    file.header = transfer::AssignmentColumns().mid(0, 4);
    for (int i = 0; i < kRows; ++i) {
        // The number counts up within each location: rows 0, 100 and 200 all lie in L000 and get
        // 1, 2 and 3.
        file.rows << QStringList {location(i), item(i), department(i),
                                  QString::number(i / kLocations + 1)};
        file.lines << i + 2;
    }
}

// Empties only the assignments; the codes from fill() stay for the next run.
void clear()
{
    QSqlQuery q(database->db().connection());
    q.exec("delete from tKcHwPlu");
}

template<typename T> T handle(const char *type)
{
    const QVariant v = database->db().connection().driver()->handle();
    // The cast below is unchecked, so the type name must match exactly first. The pointer returned
    // still belongs to the driver.
    if (qstrcmp(v.typeName(), type) != 0)
        throw std::runtime_error(std::string("unexpected driver handle ") + v.typeName());
    return *static_cast<T const *>(v.data());
}

void rawSqlite()
{
    sqlite3 *s = handle<sqlite3 *>("sqlite3*");
    // Takes the write lock at once, and one transaction spares a commit per row.
    sqlite3_exec(s, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(s,
                       "insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values (?,?,?,?)",
                       -1, &stmt, nullptr);
    for (const QStringList &row : file.rows) {
        const QByteArray a = row[0].toUtf8(), b = row[1].toUtf8(), c = row[2].toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since the arrays end with each pass while
        // the bindings outlive the reset.
        sqlite3_bind_text(stmt, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, c.constData(), int(c.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 4, row[3].toInt());
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(s));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
}

void rawPostgres()
{
    const zybench::RawEngine raw(database->db().connection());
    if (raw.copyIn("COPY tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) FROM STDIN", file.rows)
        != kRows)
        throw std::runtime_error("COPY missed rows");
}

// Returns seconds. The table is emptied before the clock starts, so each run begins without
// assignments and the deletion is not counted.
double timed(void (*work)())
{
    clear();
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void raw()
{
    zytest::engine() == db::Engine::Postgres ? rawPostgres() : rawSqlite();
}

void import()
{
    transfer::ImportUser user;
    user.databaseName = database->db().databaseName();
    const transfer::ImportPlan plan = transfer::PlanAssignmentImport(user, file);
    // A refused row would mean less work than the raw side does, so the run stops unless the plan
    // adds all of them.
    if (plan.count(transfer::RowAction::Added) != kRows)
        throw std::runtime_error("rows refused");
    transfer::ApplyAssignmentImport(database->db(), plan);
}

void BM_RawInserts(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(timed(&raw));
}

void BM_ImportAssignments(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(timed(&import));
}

BENCHMARK(BM_RawInserts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportAssignments)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    zybench::prepareProcess();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    kRows = zybench::benchRows();
    if (!zybench::selected({"BM_RawInserts", "BM_ImportAssignments", "import_assignments"}))
        return 0;
    try {
        database = std::make_unique<zytest::TestDatabase>();
        fill();
        // A trial run inside the try, so a wrong driver handle or a failed insert ends with a
        // message and exit code 1.
        timed(&raw);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();

    std::vector<double> ratios, rawTimes, importTimes;
    timed(&raw); // warms the file's free pages and the caches for both sides
    timed(&import);
    for (int i = 0; i < kPairs; ++i) {
        double r = 0, m = 0;
        if (i % 2) {
            m = timed(&import);
            r = timed(&raw);
        } else {
            r = timed(&raw);
            m = timed(&import);
        }
        rawTimes.push_back(r);
        importTimes.push_back(m);
        // Above 1 the import is slower: 0.20 s raw and 0.26 s import give 1.3. The median is taken
        // over these ratios, so the two printed median times need not divide to the printed ratio.
        ratios.push_back(m / r);
    }
    using zybench::median;
    const bool postgres = zytest::engine() == db::Engine::Postgres;
    const std::string suffix = postgres ? "_postgres" : "";
    const double bound = postgres ? 2.0 : 1.5;
    std::printf("import_assignments%s ratio=%.2f bound=%.2f\n", suffix.c_str(), median(ratios),
                bound);
    std::printf("import_assignments%s raw=%.0f ms import=%.0f ms (medians, %d rows)\n",
                suffix.c_str(), median(rawTimes) * 1000, median(importTimes) * 1000, kRows);
    std::fflush(stdout);
    // Closes the global database while the QApplication still exists, not during static
    // destruction after main.
    database.reset();
    // A ratio equal to the bound still passes.
    return median(ratios) > bound ? 2 : 0;
}
