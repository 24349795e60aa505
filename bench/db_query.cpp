// Opening a db::Query (all rows fetched into the data set, typed) against a bare forward-only
// QSqlQuery reading the same rows, on SQLite: 100,000 rows of 10 columns.
#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

// Times a full read of the same table through two routes and prints the ratio of their mean times.
// One Fixture, made in main() before the cases run, holds a filled database in a temporary
// directory, and both cases reach it through the name "bench" or its connection. Each case adds
// its own clock readings to file-level totals, which main() turns into means once the cases are
// done. A separate open at the end measures heap growth per row.
constexpr int kRows = 100000;
const char *const kSelect = "select code, name, dep, qty, price, weight, made, note, serial, "
                            "amount from item";

struct Fixture
{
    // Declared before the database so that it is destroyed after it: the connection closes first,
    // then the directory and its file go.
    QTemporaryDir dir;
    std::unique_ptr<db::Database> database;

    Fixture()
    {
        db::AliasConfig c;
        c.name = "bench";
        c.engine = db::Engine::Sqlite;
        c.database = dir.filePath("bench.db");
        // An empty file is a valid empty SQLite database, so connect() finds one to open.
        QFile f(c.database);
        f.open(QIODevice::WriteOnly);
        f.close();
        database = std::make_unique<db::Database>("bench");
        database->connect(c);
        QSqlQuery q(database->connection());
        q.exec("create table item (code varchar(13), name varchar(30), dep varchar(8), "
               "qty integer, price numeric(12,4), weight real, made date, note varchar(40), "
               "serial integer, amount numeric(14,4))");
        // One transaction for all rows; otherwise SQLite would commit after every insert.
        database->beginTransaction();
        q.prepare("insert into item values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < kRows; ++i) {
            q.addBindValue(QString("P%1").arg(i, 12, 10, QChar('0')));
            q.addBindValue(QString("商品名称 %1").arg(i));
            q.addBindValue(QString("D%1").arg(i % 50));
            q.addBindValue(i % 1000);
            q.addBindValue(i * 0.0125);
            q.addBindValue(i * 0.5);
            // Days stop at 28, so the date exists in every month: i = 13 gives 2024-02-14.
            q.addBindValue(QString("2024-%1-%2")
                               .arg(1 + i % 12, 2, 10, QChar('0'))
                               .arg(1 + i % 28, 2, 10, QChar('0')));
            q.addBindValue(QString("note %1").arg(i % 97));
            q.addBindValue(i);
            q.addBindValue(i * 1.5);
            q.exec();
        }
        database->commit();
    }
};

Fixture *fixture = nullptr;
double bareSeconds = 0, querySeconds = 0;
long bareRuns = 0, queryRuns = 0;

void BM_BareQSqlQuery(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSqlQuery q(fixture->database->connection());
        q.setForwardOnly(true);
        q.exec(kSelect);
        long n = 0;
        while (q.next()) {
            for (int i = 0; i < 10; ++i) {
                QVariant v = q.value(i);
                benchmark::DoNotOptimize(v);
            }
            ++n;
        }
        if (n != kRows)
            state.SkipWithError("wrong row count");
        // Sums and run counts are kept apart because the library picks the iterations for each
        // case, trial runs included.
        bareSeconds
            += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++bareRuns;
    }
}

void BM_DbQueryOpen(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        db::Query q;
        q.setDatabaseName("bench");
        q.setSql({kSelect});
        q.open();
        if (q.recordCount() != kRows)
            state.SkipWithError("wrong row count");
        querySeconds
            += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++queryRuns;
    }
}

BENCHMARK(BM_BareQSqlQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DbQueryOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Bytes the heap hands out now (glibc), mapped blocks included.
double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Follows the application object, which Qt needs to load its SQL driver plugins.
    fixture = new Fixture;
    benchmark::RunSpecifiedBenchmarks();

    // Memory held by an open data set of these rows.
    const double before = heapInUse();
    {
        db::Query q;
        q.setDatabaseName("bench");
        q.setSql({kSelect});
        q.open();
        // Read while the query is still open; after the brace its rows would no longer count.
        const double after = heapInUse();
        std::printf("db_query_memory bytes_per_row=%.0f\n", (after - before) / kRows);
    }
    // A filter can leave out either case, and then there is no ratio. Example: 3.0 s over 10 runs
    // against 4.0 s over 20 is 0.30 / 0.20 = 1.50.
    if (bareRuns > 0 && queryRuns > 0) {
        const double ratio = (querySeconds / queryRuns) / (bareSeconds / bareRuns);
        std::printf("db_query_open ratio=%.2f bound=1.50\n", ratio);
    }
    delete fixture;
    benchmark::Shutdown();
    return 0;
}
