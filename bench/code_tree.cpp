// Loading a code tree of 100,000 rows in five levels (SQLite), against a bare forward-only
// QSqlQuery that reads the same rows and columns. The loader may cost at most twice the read.
#include "framework/TreeviewCtrl.h"
#include "support/TestDatabase.h"
#include "ui/TreeView.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int RowCount = 100000;
constexpr double Bound = 2.0;

std::unique_ptr<zytest::TestDatabase> &database()
{
    static std::unique_ptr<zytest::TestDatabase> db;
    return db;
}

// Five levels of two-digit codes, ten children per node, in code order, cut at RowCount rows.
void fill(zytest::TestDatabase &db)
{
    QSqlDatabase connection = db.db().connection();
    connection.transaction();
    QSqlQuery insert(connection);
    insert.prepare(
        QStringLiteral("insert into tBmHw (HwCode, HwName, IsLast) values (:code, :name, :last)"));
    int rows = 0;
    const std::function<void(const QString &, int)> add = [&](const QString &prefix, int level) {
        for (int i = 1; i <= 10 && rows < RowCount; ++i) {
            const QString code = prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            insert.bindValue(QStringLiteral(":code"), code);
            insert.bindValue(QStringLiteral(":name"), QStringLiteral("货位") + code);
            insert.bindValue(QStringLiteral(":last"),
                             level == 5 ? QStringLiteral("1") : QStringLiteral("0"));
            if (!insert.exec())
                qFatal("insert failed: %s", qPrintable(insert.lastError().text()));
            ++rows;
            if (level < 5)
                add(code, level + 1);
        }
    };
    add(QString(), 1);
    connection.commit();
}

void BM_BareForwardOnlyQuery(benchmark::State &state)
{
    QSqlDatabase connection = database()->db().connection();
    for (auto _ : state) {
        QSqlQuery query(connection);
        query.setForwardOnly(true);
        query.exec(
            QStringLiteral("SELECT HwCode,HwName,IsLast,IsLast FROM tBmHw  ORDER BY HwCode"));
        int rows = 0;
        while (query.next()) {
            QString code = query.value(0).toString();
            QString name = query.value(1).toString();
            QString flag = query.value(2).toString();
            QString leaf = query.value(3).toString();
            benchmark::DoNotOptimize(code);
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(flag);
            benchmark::DoNotOptimize(leaf);
            ++rows;
        }
        if (rows != RowCount)
            state.SkipWithError("wrong row count");
    }
}

void BM_LoadCodeTree(benchmark::State &state)
{
    ui::TreeView tree;
    for (auto _ : state) {
        LoadCodeTree(&tree, database()->alias(), QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                     QStringLiteral("HwName"), QStringLiteral("IsLast"), QStringLiteral("IsLast"));
    }
    if (tree.topLevelItemCount() != 1 || tree.topLevelItem(0)->childCount() != 10)
        state.SkipWithError("wrong tree");
}

BENCHMARK(BM_BareForwardOnlyQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCodeTree)->Unit(benchmark::kMillisecond);

// Keeps each case's real time per iteration for the summary line.
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZY_TEST_ENGINE"))
        qputenv("ZY_TEST_ENGINE", "sqlite");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    database() = std::make_unique<zytest::TestDatabase>();
    fill(*database());

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.times.find("BM_BareForwardOnlyQuery");
    const auto load = reporter.times.find("BM_LoadCodeTree");
    if (bare != reporter.times.end() && load != reporter.times.end() && bare->second > 0)
        std::printf("load_code_tree ratio=%.2f bound=%.2f\n", load->second / bare->second, Bound);
    database().reset();
    benchmark::Shutdown();
    return 0;
}
