// LoadCodeTree of 100,000 locations in four levels (ZY_BENCH_ROWS for fewer) into a shown tree,
// against the engine itself reading every column of the loader's statement (PostgreSQL: the
// faster of the whole result and one row at a time). A load replaces
// the nodes of the previous one, whose freeing it includes. One engine per run: ZY_TEST_ENGINE.
#include "support/Process.h"
#include "support/Pairs.h"
#include "support/RawEngine.h"

#include "framework/CodeTree.h"
#include "support/TestDatabase.h"
#include "ui/TreeView.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The off-screen platform says this at every show of a top-level window.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        qt_message_output(type, context, message);
}

std::unique_ptr<zytest::TestDatabase> &database()
{
    static std::unique_ptr<zytest::TestDatabase> db;
    return db;
}

// Four levels of two-digit codes (the column holds eight characters), 18 children per node, in
// code order, cut at the row count.
long fill(zytest::TestDatabase &db, int wanted)
{
    QSqlDatabase connection = db.db().connection();
    connection.transaction();
    QSqlQuery insert(connection);
    insert.prepare(
        QStringLiteral("insert into tBmHw (HwCode, HwName, IsLast) values (:code, :name, :last)"));
    long rows = 0;
    const std::function<void(const QString &, int)> add = [&](const QString &prefix, int level) {
        for (int i = 1; i <= 18 && rows < wanted; ++i) {
            const QString code = prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            insert.bindValue(QStringLiteral(":code"), code);
            insert.bindValue(QStringLiteral(":name"), QStringLiteral("货位") + code);
            insert.bindValue(QStringLiteral(":last"),
                             level == 4 ? QStringLiteral("1") : QStringLiteral("0"));
            if (!insert.exec())
                qFatal("insert failed: %s", qPrintable(insert.lastError().text()));
            ++rows;
            if (level < 4)
                add(code, level + 1);
        }
    };
    add(QString(), 1);
    connection.commit();
    QSqlQuery(connection).exec(QStringLiteral("analyze"));
    return rows;
}

long treeSize(ui::TreeView &tree)
{
    long n = 0;
    const std::function<void(ui::TreeNode *)> count = [&](ui::TreeNode *node) {
        ++n;
        for (int i = 0; i < node->childCount(); ++i)
            count(node->child(i));
    };
    for (int i = 0; i < tree.topNodeCount(); ++i)
        count(tree.topNode(i));
    return n;
}

void BM_code_tree_load(benchmark::State &state)
{
    const long rows = database()->scalar(QStringLiteral("select count(*) from tBmHw")).toLongLong();
    const zybench::RawEngine raw(database()->db().connection());
    ui::TreeView tree;
    tree.resize(400, 800);
    tree.show();
    // The loader's statement, read raw (on PostgreSQL the faster of both read modes).
    const QString treeSql
        = QStringLiteral("SELECT HwCode,HwName,IsLast,IsLast FROM tBmHw  ORDER BY HwCode");
    const zybench::Step measured {{}, [&tree, rows] {
                                      LoadCodeTree(&tree, database()->alias(),
                                                   QStringLiteral("tBmHw"),
                                                   QStringLiteral("HwCode"),
                                                   QStringLiteral("HwName"),
                                                   QStringLiteral("IsLast"),
                                                   QStringLiteral("IsLast"));
                                      QCoreApplication::processEvents();
                                      return rows; // the tree is counted once at the end
                                  }};
    zybench::runPairs(state, "code_tree_load", 1.5, rows,
                      zybench::readSteps(raw, [&raw, &treeSql](zybench::ReadMode m) {
                          return raw.read(treeSql, {}, m);
                      }),
                      measured);
    if (treeSize(tree) - 1 != rows) // less the root "<全部>"
        state.SkipWithError("wrong node count");
}

} // namespace

int main(int argc, char **argv)
{
    zybench::prepareProcess();
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!zybench::selected({"code_tree_load"}))
        return 0;
    if (zytest::TestDatabase::unavailable()) {
        std::fprintf(stderr, "engine %s not reachable\n", zybench::engineName().c_str());
        return 1;
    }
    database() = std::make_unique<zytest::TestDatabase>();
    fill(*database(), zybench::benchRows());
    benchmark::RegisterBenchmark("code_tree_load", BM_code_tree_load)
        ->Iterations(zybench::benchPairs())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    const int over = zybench::printResults();
    database().reset();
    benchmark::Shutdown();
    return over > 0 ? 2 : 0;
}
