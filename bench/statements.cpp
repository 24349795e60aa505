// The list statements themselves: the raw read (sqlite3's C API, libpq; every value of every
// row) of each list procedure as it is now, against the raw read of the same procedure as it was
// shipped before migration 009 (bench/reference, installed as dbo.zyRefShowHwPlu and
// dbo.zyRefShowYpDxPlu), interleaved in pairs. On PostgreSQL both run as a clerk's own login
// role, with the row-level security of the per-user layout in force. Data: the demo generator,
// ZY_BENCH_ROWS assignments and ties (100,000 by default). One engine per run: ZY_TEST_ENGINE.
#include "support/Clerk.h"
#include "support/Pairs.h"
#include "support/Process.h"
#include "support/RawEngine.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Schema.h"
#include "support/ReferenceProcedures.h"
#include "support/TestDatabase.h"

#include "db/Database.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using zybench::Step;

const QString kAll = QStringLiteral("<全部>");
const QString kUser = QStringLiteral("0001"); // rights on 01, 02, 03 and 09: every demo row
const QString kPassword = QStringLiteral("bench-pass");
const char *const kClerkConnection = "zybench-clerk";

struct World
{
    std::unique_ptr<zytest::TestDatabase> database;
    std::unique_ptr<zybench::RawEngine> raw; // the clerk's connection on PostgreSQL
    long hwRows = 0, ties = 0;
};

World &world()
{
    static World w;
    return w;
}

long hwList(const char *proc)
{
    return world().raw->readProcedure(QString::fromLatin1(proc),
                                      {{QStringLiteral("pDepCode"), kAll},
                                       {QStringLiteral("pHwCode"), kAll},
                                       {QStringLiteral("pUserCode"), kUser}});
}

long tieList(const char *proc)
{
    return world().raw->readProcedure(QString::fromLatin1(proc),
                                      {{QStringLiteral("pDepCode"), kAll}});
}

void BM_hwgl_list_statement(benchmark::State &state)
{
    const Step reference {{}, [] {
                              return hwList("dbo.zyRefShowHwPlu");
                          }};
    const Step current {{}, [] {
                            return hwList("dbo.sKcShowHwPlu");
                        }};
    zybench::runPairs(state, "hwgl_list_statement", 0.6, world().hwRows, reference, current);
}

void BM_ypdx_list_statement(benchmark::State &state)
{
    const Step reference {{}, [] {
                              return tieList("dbo.zyRefShowYpDxPlu");
                          }};
    const Step current {{}, [] {
                            return tieList("dbo.sKcShowYpDxPlu");
                        }};
    zybench::runPairs(state, "ypdx_list_statement", 0.5, world().ties, reference, current);
}

void fill()
{
    World &w = world();
    w.database = std::make_unique<zytest::TestDatabase>();
    db::Database &db = w.database->db();
    const bool postgres = db.engine() == db::Engine::Postgres;
    if (postgres)
        zydb::makePerUser(db); // the demo's users get login roles of their own
    const int rows = zybench::benchRows();
    zydb::DemoOptions options;
    options.items = rows * 2;
    options.assignments = rows;
    options.ties = rows;
    options.password = kPassword;
    options.passwordIterations = zydb::kMinimumPasswordIterations;
    std::fprintf(stderr, "demo data: %d items ...\n", options.items);
    zydb::demo(db, options);
    if (!postgres) {
        zytest::installReferenceProcedures(db);
        w.raw = std::make_unique<zybench::RawEngine>(db.connection());
        return;
    }
    const QString prefix = zydb::rolePrefix(db.connection());
    zytest::installReferenceProcedures(db, prefix + QStringLiteral("_clerk"));
    zydb::setRolePassword(db, kUser, kPassword);
    QSqlQuery(db.connection()).exec(QStringLiteral("vacuum analyze"));
    // The clerk's own connection: its role, its password, the policies in force.
    const db::AliasConfig &c = w.database->config();
    QSqlDatabase clerk
        = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QString::fromLatin1(kClerkConnection));
    clerk.setHostName(c.host);
    clerk.setPort(c.port);
    clerk.setDatabaseName(c.dbname);
    clerk.setUserName(db::Database::loginRole(kUser));
    clerk.setPassword(kPassword);
    if (!clerk.open())
        qFatal("clerk login failed: %s", qPrintable(clerk.lastError().text()));
    QSqlQuery who(clerk);
    if (!who.exec(QStringLiteral("select current_user, row_security_active('tkchwplu')"))
        || !who.next() || !who.value(1).toBool())
        qFatal("the clerk's connection is not under row-level security");
    w.raw = std::make_unique<zybench::RawEngine>(clerk);
}

bool registerCases()
{
    const int pairs = zybench::benchPairs();
    using Case = void (*)(benchmark::State &);
    const std::pair<const char *, Case> cases[] = {{"hwgl_list_statement", BM_hwgl_list_statement},
                                                   {"ypdx_list_statement", BM_ypdx_list_statement}};
    std::vector<std::string> names;
    for (const auto &[name, function] : cases) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(pairs)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        names.emplace_back(name);
    }
    return zybench::selected(names);
}

} // namespace

int main(int argc, char **argv)
{
    zybench::prepareProcess();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (zytest::TestDatabase::unavailable()) {
        std::fprintf(stderr, "engine %s not reachable\n", zybench::engineName().c_str());
        return 1;
    }
    if (!registerCases())
        return 0;
    fill();
    World &w = world();
    w.hwRows = hwList("dbo.zyRefShowHwPlu");
    w.ties = tieList("dbo.zyRefShowYpDxPlu");
    std::fprintf(stderr, "rows: location list %ld, ties %ld\n", w.hwRows, w.ties);
    benchmark::RunSpecifiedBenchmarks();
    const int over = zybench::printResults();
    w.raw.reset();
    QSqlDatabase::removeDatabase(QString::fromLatin1(kClerkConnection));
    // The clerk and group roles are this database's; the login roles stay, as a user code's role
    // is shared by every database of the cluster.
    if (w.database->db().engine() == db::Engine::Postgres)
        zybench::dropBenchRoles(w.database->db());
    w.database.reset();
    benchmark::Shutdown();
    return over > 0 ? 2 : 0;
}
