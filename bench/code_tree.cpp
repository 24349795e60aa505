// Loading a code tree of 100,000 rows in five levels (SQLite), against a bare forward-only
// QSqlQuery that reads the same rows and columns. The loader may cost at most twice the read.
#include "framework/CodeTree.h"
#include "support/TestDatabase.h"
#include "ui/TreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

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

// The baseline: the loader's statement, read forward-only, every value taken as text.
int bareRead()
{
    QSqlQuery query(database()->db().connection());
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT HwCode,HwName,IsLast,IsLast FROM tBmHw  ORDER BY HwCode"));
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
    return rows;
}

// The location tree as the location screen loads it; a reload replaces the former nodes.
void loadTree(ui::TreeView &tree)
{
    LoadCodeTree(&tree, database()->alias(), QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                 QStringLiteral("HwName"), QStringLiteral("IsLast"), QStringLiteral("IsLast"));
}

void BM_BareForwardOnlyQuery(benchmark::State &state)
{
    for (auto _ : state) {
        if (bareRead() != RowCount)
            state.SkipWithError("wrong row count");
    }
}

void BM_LoadCodeTree(benchmark::State &state)
{
    ui::TreeView tree;
    for (auto _ : state)
        loadTree(tree);
    if (tree.topLevelItemCount() != 1 || tree.topLevelItem(0)->childCount() != 10)
        state.SkipWithError("wrong tree");
}

struct Ratios
{
    double firstLoad;
    double reload;
};

// The bounded figure: the cases in turn, several rounds, the fastest round of each, so that a
// busy machine slows all alike rather than one of them. A first load fills an empty tree (a
// screen being shown; the tree is destroyed outside the timing); a reload replaces the 100,000
// nodes of the previous load, whose freeing it includes.
Ratios interleavedRatios(int rounds)
{
    ui::TreeView reloaded;
    loadTree(reloaded);
    double bestBare = 1e300;
    double bestFirst = 1e300;
    double bestReload = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        bareRead();
        bestBare = std::min(bestBare, double(timer.nsecsElapsed()));
        {
            ui::TreeView fresh;
            timer.restart();
            loadTree(fresh);
            bestFirst = std::min(bestFirst, double(timer.nsecsElapsed()));
        }
        timer.restart();
        loadTree(reloaded);
        bestReload = std::min(bestReload, double(timer.nsecsElapsed()));
    }
    return {bestFirst / bestBare, bestReload / bestBare};
}

BENCHMARK(BM_BareForwardOnlyQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCodeTree)->Unit(benchmark::kMillisecond);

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

    benchmark::RunSpecifiedBenchmarks();
    const Ratios ratios = interleavedRatios(11);
    std::printf("load_code_tree ratio=%.2f bound=%.2f\n", ratios.firstLoad, Bound);
    std::printf("load_code_tree_reload ratio=%.2f (informative)\n", ratios.reload);
    database().reset();
    benchmark::Shutdown();
    return 0;
}
