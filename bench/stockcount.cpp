// The stock-count screens over 100,000 rows (SQLite unless ZY_TEST_ENGINE says otherwise):
// opening the tie list for "<全部>" with both item names of every tie, against a bare
// forward-only read of the same ties joined to the item master twice; and loading the batch
// screen's candidate list, against a bare forward-only read of the same statement. Bare reads
// read every value and keep none. On PostgreSQL the candidate list is also set against a read
// of the bare texts of the driver's result, the least any reader can do (informative).
#include "entry/Application.h"
#include "entry/Exports.h"
#include "stockcount/BatchSet.h"
#include "stockcount/YpDx.h"
#include "stockcount/YpDxStore.h"
#include "support/SystemFixture.h"
#include "support/TestDatabase.h"

#include "db/Query.h"
#include "db/StoredProc.h"
#include "os/Library.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int TieCount = 100000;
constexpr int SalesItemCount = 1000;
constexpr int DepartmentCount = 100;
constexpr double TieBound = 2.0;
constexpr double CandidateBound = 1.5;

struct World
{
    std::unique_ptr<zytest::LoginSetup> login;
    TfrmYpDx *list = nullptr;
    TfrmBatchSet *batch = nullptr;
};

World &world()
{
    static World w;
    return w;
}

QSqlDatabase connection()
{
    return world().login->database().db().connection();
}

void execOrDie(QSqlQuery &query)
{
    if (!query.exec())
        qFatal("statement failed: %s", qPrintable(query.lastError().text()));
}

// 100 leaf departments 0100..0199 under 01, 1,000 ties each: every stock-count item its own,
// the sales items shared. Every stock-count item is a batch candidate of 01.
void fill()
{
    QSqlDatabase c = connection();
    c.transaction();
    QSqlQuery q(c);
    q.prepare("insert into tBmDept (DepCode, DepName, IsLast) values (:c, :n, :l)");
    q.bindValue(":c", "01");
    q.bindValue(":n", "食品部");
    q.bindValue(":l", "0");
    execOrDie(q);
    for (int d = 0; d < DepartmentCount; ++d) {
        q.bindValue(":c", QString("01%1").arg(d, 2, 10, QLatin1Char('0')));
        q.bindValue(":n", QString("柜组%1").arg(d));
        q.bindValue(":l", "1");
        execOrDie(q);
    }
    QSqlQuery item(c);
    item.prepare("insert into tXtPlu (PluCode, PluName, DepCode, IsCount, IsTotal, HJPrice, Price)"
                 " values (:c, :n, :d, :q, :t, 1.2345, 2.5)");
    QSqlQuery tie(c);
    tie.prepare("insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values (:p, :d, :x)");
    for (int s = 0; s < SalesItemCount; ++s) {
        item.bindValue(":c", QString("X%1").arg(s, 6, 10, QLatin1Char('0')));
        item.bindValue(":n", QString("销售商品%1").arg(s));
        item.bindValue(":d", "0100");
        item.bindValue(":q", "0");
        item.bindValue(":t", "0");
        execOrDie(item);
    }
    for (int i = 0; i < TieCount; ++i) {
        const QString code = QString("P%1").arg(i, 7, 10, QLatin1Char('0'));
        const QString dep = QString("01%1").arg(i % DepartmentCount, 2, 10, QLatin1Char('0'));
        item.bindValue(":c", code);
        item.bindValue(":n", QString("盘点商品%1").arg(i));
        item.bindValue(":d", dep);
        item.bindValue(":q", "1");
        item.bindValue(":t", "1");
        execOrDie(item);
        tie.bindValue(":p", code);
        tie.bindValue(":d", dep);
        tie.bindValue(":x", QString("X%1").arg(i % SalesItemCount, 6, 10, QLatin1Char('0')));
        execOrDie(tie);
    }
    c.commit();
}

int bareTies()
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.exec("select Y.DepCode, D.DepName, Y.PdPluCode, P.PluName, Y.XsPluCode, X.PluName"
                    " from tKcYpDx Y left join tBmDept D on D.DepCode = Y.DepCode"
                    " left join tXtPlu P on P.PluCode = Y.PdPluCode"
                    " left join tXtPlu X on X.PluCode = Y.XsPluCode"
                    " order by Y.DepCode, Y.PdPluCode"))
        qFatal("bare read failed: %s", qPrintable(query.lastError().text()));
    int rows = 0;
    while (query.next()) {
        for (int i = 0; i < 6; ++i) {
            QString value = query.value(i).toString();
            benchmark::DoNotOptimize(value);
        }
        ++rows;
    }
    return rows;
}

int openTies()
{
    TfrmYpDx *list = world().list;
    list->LoadYpDxPlu(QStringLiteral("<全部>"), QString(), QString());
    return list->spShowXcPlu->isOpen() ? list->spShowXcPlu->recordCount() : -1;
}

// The candidate statement of department 01, run forward-only as a bare read.
QSqlQuery candidateQuery()
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    query.prepare(BatchCandidateSql(QStringLiteral(" 0=0 "), QString()).join(QLatin1Char('\n')));
    query.bindValue(QStringLiteral(":DepCode"), QStringLiteral("01%"));
    if (!query.exec())
        qFatal("bare read failed: %s", qPrintable(query.lastError().text()));
    return query;
}

int bareCandidates()
{
    QSqlQuery query = candidateQuery();
    int rows = 0;
    while (query.next()) {
        for (int i = 0; i < 54; ++i) {
            QVariant value = query.value(i);
            benchmark::DoNotOptimize(value);
        }
        ++rows;
    }
    return rows;
}

// Every value's text and length straight from the driver's result of each row, nothing built.
int bareCandidateTexts()
{
    QSqlQuery query = candidateQuery();
    int rows = 0;
    while (query.next()) {
        const QVariant handle = query.result()->handle();
        const PGresult *result = *static_cast<PGresult *const *>(handle.constData());
        const int at = query.isForwardOnly() ? 0 : query.at(); // one row per result when forward
        for (int i = 0; i < 54; ++i) {
            const char *text = PQgetisnull(result, at, i) ? nullptr : PQgetvalue(result, at, i);
            const int length = PQgetlength(result, at, i);
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(length);
        }
        ++rows;
    }
    return rows;
}

int loadCandidates()
{
    TfrmBatchSet *batch = world().batch;
    batch->LoadBatchPlu(QStringLiteral(" 0=0 "), QString(), QString());
    return batch->qryHead->recordCount();
}

void BM_BareTies(benchmark::State &state)
{
    for (auto _ : state)
        if (bareTies() != TieCount)
            state.SkipWithError("wrong row count");
}

void BM_OpenTieList(benchmark::State &state)
{
    for (auto _ : state)
        if (openTies() != TieCount)
            state.SkipWithError("wrong row count");
}

void BM_BareCandidates(benchmark::State &state)
{
    for (auto _ : state)
        if (bareCandidates() != TieCount)
            state.SkipWithError("wrong row count");
}

void BM_LoadCandidates(benchmark::State &state)
{
    for (auto _ : state)
        if (loadCandidates() != TieCount)
            state.SkipWithError("wrong row count");
}

BENCHMARK(BM_BareTies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTieList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCandidates)->Unit(benchmark::kMillisecond);

using Timed = double (*)(); // nanoseconds of the measured part

template<int (*work)()> double timed()
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed());
}

// The candidate list as a user first sees it: a new batch screen (made and freed outside the
// timing) loads its list for the first time.
double timedFirstCandidateLoad()
{
    auto *batch = new TfrmBatchSet(world().list);
    QElapsedTimer timer;
    timer.start();
    batch->LoadBatchPlu(QStringLiteral(" 0=0 "), QString(), QString());
    const double elapsed = double(timer.nsecsElapsed());
    if (batch->qryHead->recordCount() != TieCount)
        qFatal("wrong candidate count");
    delete batch;
    return elapsed;
}

// The bounded figures: each pair in turn, several rounds, the fastest round of each, so that a
// busy machine slows both alike.
double interleavedRatio(Timed bare, Timed measured, int rounds)
{
    double bestBare = 1e300;
    double bestMeasured = 1e300;
    for (int i = 0; i < rounds; ++i) {
        bestBare = std::min(bestBare, bare());
        bestMeasured = std::min(bestMeasured, measured());
    }
    return bestMeasured / bestBare;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZY_TEST_ENGINE"))
        qputenv("ZY_TEST_ENGINE", "sqlite");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    World &w = world();
    w.login = std::make_unique<zytest::LoginSetup>();
    fill();
    if (ModuleEntry(os::ProcessAttach) != 1)
        qFatal("attach failed: %s", ModuleEntryError());
    w.list = qobject_cast<TfrmYpDx *>(ShowYpDx(CurrentApplication(), nullptr));
    if (!w.list)
        qFatal("no list screen");
    w.batch = new TfrmBatchSet(w.list);
    BatchShared().BatchDepCode = QStringLiteral("01");

    benchmark::RunSpecifiedBenchmarks();
    // Lines of a PostgreSQL run carry the engine, so one scripts/bench output holds both.
    const std::string suffix = zytest::engine() == db::Engine::Postgres ? "_postgres" : "";
    // The tie list is timed as it reloads (the previous 100,000 rows are freed within the time).
    std::printf("open_tie_list%s ratio=%.2f bound=%.2f\n", suffix.c_str(),
                interleavedRatio(&timed<bareTies>, &timed<openTies>, 11), TieBound);
    std::printf("load_batch_candidates%s ratio=%.2f bound=%.2f\n", suffix.c_str(),
                interleavedRatio(&timed<bareCandidates>, &timedFirstCandidateLoad, 11),
                CandidateBound);
    std::printf("reload_batch_candidates%s ratio=%.2f (informative)\n", suffix.c_str(),
                interleavedRatio(&timed<bareCandidates>, &timed<loadCandidates>, 9));
    if (zytest::engine() == db::Engine::Postgres)
        std::printf("load_batch_candidates_over_texts_postgres ratio=%.2f (informative)\n",
                    interleavedRatio(&timed<bareCandidateTexts>, &timedFirstCandidateLoad, 9));

    ModuleEntry(os::ProcessDetach); // frees the screens with the own application object
    w.login.reset();
    benchmark::Shutdown();
    return 0;
}
