// zyloadtest: many users at the same locations and departments at once, on PostgreSQL.
//
//   zyloadtest --clients N --rounds R [--role NAME]
//
// With --role the clients connect as an application role made by zydb::createRole (named
// NAME_<pid>, dropped again afterwards) instead of the server's user, and the coordinator checks
// first that this role can log users in but neither read the password hashes nor change the
// schema: the program's main paths need nothing beyond that role's rights.
// makes a database of its own on the server of the PG* environment (loopback only), starts N
// client processes (this program with --client), each of which attaches the system with a
// login block of its own and, for R rounds, adds an item to a location, renumbers and saves,
// deletes and saves, and ties and unties stock-count items, all through the system's own
// functions and screens; first of all each client saves a row it changed under its own list, at
// a location of its own. When every client has ended (or a bounded wait ran out) it checks:
//   adds-distinct  no add took a number another row held at its location (a save may give a
//                  number twice: the user's list may hold duplicates, or hide the holder);
//   stale-refused  every save of a row changed under the list was refused;
//   saves-atomic   each client's committed writes, transaction by transaction (an audit
//                  trigger records backend, transaction and row), are exactly its successful
//                  adds and saves, each save with all of its changes; failed ones left nothing;
//   ties-unique    no tie twice for one stock-count item and department;
//   log-per-action the operation log holds one row per logged action of each client.
// Prints the figures and the invariants on one line each; exit code 0 only when all hold.
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include "database/lib/Roles.h"
#include "database/lib/Schema.h"
#include "stockcount/YpDxStore.h"

#include "common/OperationLog.h"
#include "entry/Application.h"
#include "entry/Exports.h"
#include "entry/MainDatabase.h"
#include "locations/HwGl.h"
#include "locations/LocationItems.h"
#include "stockcount/YpDx.h"

#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/StoredProc.h"
#include "os/Library.h"
#include "os/LoginBlock.h"
#include "os/SharedBlock.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

namespace lb = os::loginblock;

const QStringList Locations = {"0101", "0102", "0103"};
const QStringList Departments = {"0101", "0102"};
const QStringList Items = {"P1", "P2", "P3", "P4", "P5", "P6"};
const QString SaveFailed = QStringLiteral("货位商品清单:货位商品清单保存失败.");

QString userOf(int client)
{
    return QStringLiteral("U%1").arg(client, 2, 10, QLatin1Char('0'));
}

// A location only this client writes to: its stale save is refused whatever the others do.
QString ownLocationOf(int client)
{
    return QStringLiteral("09%1").arg(client, 2, 10, QLatin1Char('0'));
}

void fail(const QString &why)
{
    std::fprintf(stderr, "zyloadtest: %s\n", why.toLocal8Bit().constData());
    std::exit(2);
}

// ---- the client ------------------------------------------------------------------------------

struct ClientRun
{
    QStringList record; // committed writes in order: "add 1", "save N"
    int logged = 0; // operation-log entries the client caused
    int adds = 0, saves = 0, failedSaves = 0, ties = 0, untied = 0, stale = 0, staleSaved = 0;
    QStringList otherBoxes;
};

// The serial numbers the renumbering will change, counted before it runs: each row after the
// first of the location gets the number before it plus one.
int changesOfRenumbering(db::DataSet &list)
{
    int changes = 0;
    if (list.isEmpty())
        return 0;
    int serial = list.value(0, list.fieldIndex("SerialNo")).toInt();
    for (int row = 1; row < list.recordCount(); ++row) {
        ++serial;
        if (list.value(row, list.fieldIndex("SerialNo")).toInt() != serial)
            ++changes;
    }
    return changes;
}

int runClient(int client, int rounds, const QString &alias, const QString &password,
              const QString &outPath)
{
    os::SharedBlock block;
    ::shm_unlink(QFile::encodeName(os::SharedBlock::systemNameFor(lb::Name)).constData());
    if (!block.open(lb::Name, lb::Size))
        fail("login block: " + block.errorString());
    unsigned char *b = block.data();
    std::memset(b, 0, lb::Size);
    lb::writeText(b, lb::DbPassword, password);
    lb::writeText(b, lb::DbAlias, alias);
    lb::writeText(b, lb::UserCode, userOf(client));
    lb::writeText(b, lb::UserName, QStringLiteral("用户%1").arg(client));
    lb::writeText(b, lb::RightsUserCode, userOf(client));
    lb::writeInt(b, lb::HostFlag, 1);
    if (ModuleEntry(os::ProcessAttach) != 1)
        fail(QString("attach: ") + ModuleEntryError());

    ClientRun run;
    QString lastBox;
    QString stage; // what the client was doing, named with an unexpected box
    ui::setMessageBoxHandler([&](const ui::MessageBoxCall &call) {
        lastBox = call.text;
        if (call.text.startsWith(SaveFailed))
            return int(ui::IdOk);
        if (call.flags & ui::MbYesNo)
            return int(ui::IdYes); // the same item again at the location: yes
        run.otherBoxes << stage + ": " + call.text;
        return int(ui::IdOk);
    });
    auto logAction = [&](int round, const QString &what) {
        LogOperation(QStringLiteral("KC"), QStringLiteral("压力测试"),
                     QStringLiteral("%1 r%2 %3").arg(userOf(client)).arg(round).arg(what));
        ++run.logged;
    };
    auto backend = [] {
        QSqlQuery q(MainDatabase()->connection());
        return q.exec("select pg_backend_pid()") && q.next() ? q.value(0).toInt() : -1;
    };
    const int pid = backend();

    auto *hwgl = new TfrmHwGl(CurrentApplication());
    auto *ypdx = new TfrmYpDx(CurrentApplication());
    db::DataSet *list = hwgl->spShowXcPlu;
    auto save = [&](int round, const QString &what, int changes) {
        lastBox.clear();
        hwgl->actSaveExecute();
        ++run.saves;
        if (lastBox.startsWith(SaveFailed)) {
            ++run.failedSaves;
            ++run.logged; // the screen logs the failed save
            return;
        }
        if (changes > 0)
            run.record << QStringLiteral("save %1").arg(changes);
        logAction(round, what);
    };

    // A stale save: the list's row is deleted under it (as another user would), then the
    // renumbered list is saved. The write-back touches no row: refused, nothing written.
    stage = QStringLiteral("stale save");
    {
        const QString own = ownLocationOf(client);
        for (const QString &plu : {Items.at(0), Items.at(1)}) {
            int next = ReadMaxSerialNo(own);
            if (AddItemToLocation(plu, Departments.at(0), own, next)) {
                ++run.adds;
                run.record << QStringLiteral("add 1");
            }
        }
        hwgl->LoadLocationItems(QStringLiteral("<全部>"), own);
        if (list->recordCount() == 2) {
            list->moveTo(1);
            list->setValue(QStringLiteral("SerialNo"), 50);
            list->post();
            QSqlQuery gone(MainDatabase()->connection());
            gone.prepare("delete from tKcHwPlu where HwCode = ? and PluCode = ?");
            gone.addBindValue(own);
            gone.addBindValue(Items.at(1));
            if (!gone.exec())
                fail("stale row: " + gone.lastError().text());
            run.record << QStringLiteral("save %1").arg(gone.numRowsAffected());
            ++run.stale;
            const int failedBefore = run.failedSaves;
            save(-1, "stale", 1);
            if (run.failedSaves == failedBefore)
                ++run.staleSaved;
        }
    }

    for (int round = 0; round < rounds; ++round) {
        const QString hwCode = Locations.at((client + round) % Locations.size());
        const QString depCode = Departments.at((client + round) % Departments.size());
        const QString pluCode = Items.at((client * 7 + round) % Items.size());

        stage = QStringLiteral("round %1 add").arg(round);
        // Add, as the add action does: the highest number first, then the insert.
        int next = ReadMaxSerialNo(hwCode);
        if (AddItemToLocation(pluCode, depCode, hwCode, next)) {
            ++run.adds;
            run.record << QStringLiteral("add 1");
            logAction(round, "add");
        }

        stage = QStringLiteral("round %1 renumber").arg(round);
        // Renumber from the first row and save.
        hwgl->LoadLocationItems(QStringLiteral("<全部>"), hwCode);
        if (!list->isEmpty()) {
            list->first();
            const int changes = changesOfRenumbering(*list);
            RenumberFollowingRows(*list);
            save(round, "renumber", changes);
        }

        stage = QStringLiteral("round %1 delete").arg(round);
        // Delete one row through the list and save (every third round).
        if (round % 3 == 2) {
            hwgl->LoadLocationItems(QStringLiteral("<全部>"), hwCode);
            if (!list->isEmpty()) {
                list->moveTo((client + round) % list->recordCount());
                list->deleteCurrent();
                save(round, "delete", 1);
            }
        }

        stage = QStringLiteral("round %1 tie").arg(round);
        // Tie and untie in the same departments as everybody else.
        const QString xsCode = Items.at((client + round + 1) % Items.size());
        if (ypdx->InsertYpDx(pluCode, xsCode, depCode)) {
            ++run.ties;
            logAction(round, "tie");
        }
        if (round % 2 == 1 && ypdx->DeleteYpDx(Items.at(round % Items.size()), depCode)) {
            ++run.untied;
            logAction(round, "untie");
        }

        stage = QStringLiteral("round %1 lists").arg(round);
        // The tie list and the batch screen's candidates, as their screens read them.
        ypdx->LoadYpDxPlu(depCode, QStringLiteral(" 0=0 "), QString());
        db::Query candidates;
        candidates.setDatabaseName(MainDatabaseName());
        candidates.setSql(BatchCandidateSql(QStringLiteral(" 0=0 "), QStringLiteral("PluCode")));
        candidates.setReadOnly(true);
        candidates.bind(QStringLiteral("DepCode"), depCode + QLatin1Char('%'));
        try {
            candidates.open();
        } catch (const std::exception &e) {
            run.otherBoxes << stage + ": " + QString::fromUtf8(e.what());
        }
    }
    const int pidAfter = backend();
    // Deleted, not closed: closing would log an exit entry the record does not count.
    delete hwgl;
    delete ypdx;
    ModuleEntry(os::ProcessDetach);

    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write " + outPath);
    QTextStream s(&out);
    s << "pid " << pid << " " << pidAfter << "\n";
    s << "counts " << run.logged << " " << run.adds << " " << run.saves << " " << run.failedSaves
      << " " << run.ties << " " << run.untied << " " << run.stale << " " << run.staleSaved
      << "\n";
    for (const QString &box : run.otherBoxes)
        s << "box " << QString(box).replace('\n', ' ').replace('\r', ' ') << "\n";
    for (const QString &line : run.record)
        s << line << "\n";
    return 0;
}

// ---- the coordinator -------------------------------------------------------------------------

void prepare(zytest::TestDatabase &d, int clients)
{
    QStringList statements = {
        "insert into tBmHw (HwCode, HwName, IsLast) values ('01','一号库','0'),"
        "('0101','A区','1'),('0102','B区','1'),('0103','C区','1')",
        "insert into tBmDept (DepCode, DepName, IsLast, DepType) values "
        "('01','食品部','0','1'),('0101','饮料','1','1'),('0102','零食','1','1')",
        "insert into tXtUserGrp (UGrpCode, UGrpName, IsForbid) values ('G1','库管','0')",
        "insert into tXtRightFunc (UGrpCode, FunCode, IsAccess, IsInsert, IsUpdate, IsDelete,"
        " IsQuery, IsPrint, IsConvert, IsCheck, IsExtend) values "
        "('G1','Kc0106','1','1','1','1','1','1','0','0','0')",
        // Who wrote what in which transaction; rows of a rolled-back transaction vanish with it.
        // An insert also notes whether another row held its number at its location then.
        "create table zyAudit (Id bigserial primary key, Pid integer, Xid bigint, Op char(1),"
        " Clash boolean)",
        // With the owner's rights: the application's role has none on zyAudit.
        "create function zyAuditRow() returns trigger language plpgsql security definer as "
        "$$ begin "
        "insert into zyAudit (Pid, Xid, Op, Clash) values (pg_backend_pid(), txid_current(), "
        "substr(TG_OP, 1, 1), TG_OP = 'INSERT' and (select count(*) from tKcHwPlu K where "
        "K.HwCode = NEW.HwCode and K.SerialNo = NEW.SerialNo) > 1); return null; end $$",
        "create trigger zyAuditTrg after insert or update or delete on tKcHwPlu for each row "
        "execute function zyAuditRow()",
    };
    for (const QString &plu : Items) {
        statements << QString("insert into tXtPlu (PluCode, PluName, DepCode) values "
                              "('%1','商品%1','0101')")
                          .arg(plu);
        for (const QString &dep : Departments)
            statements
                << QString("insert into tXtKc (PluCode, DepCode) values ('%1','%2')").arg(plu, dep);
    }
    for (int c = 0; c < clients; ++c) {
        statements << QString("insert into tXtUserSub (UserCode, UGrpCode) values ('%1','G1')")
                          .arg(userOf(c));
        statements << QString("insert into tXtRightDept (UserCode, DepCode) values ('%1','01')")
                          .arg(userOf(c));
        statements << QString("insert into tBmHw (HwCode, HwName, IsLast) values ('%1','%1','1')")
                          .arg(ownLocationOf(c));
    }
    for (const QString &sql : statements)
        d.exec(sql);
}

bool isLoopback(const QString &host)
{
    if (host.isEmpty() || host.startsWith('/') || host == QLatin1String("localhost"))
        return true;
    return QHostAddress(host).isLoopback();
}

// Makes the application role and an alias "<alias>_app" that logs in as it; checks what the
// role must not be able to do. Returns the alias the clients use.
QString prepareRole(zytest::TestDatabase &d, const QString &role, const QString &dir,
                    QStringList *problems)
{
    // At most 10 bytes: the password travels in the login block.
    const QString password = QStringLiteral("r%1").arg(quint32(getpid()) % 100000000u, 8, 10,
                                                       QLatin1Char('0'));
    zydb::createRole(d.db(), role, password);
    QFile pw(dir + "/role.pw");
    if (!pw.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
        fail("cannot write " + pw.fileName());
    pw.write(password.toUtf8() + "\n");
    pw.close();
    const db::AliasConfig c = d.config();
    const QString alias = d.alias() + "_app";
    QFile ini(d.aliasesFile());
    if (!ini.open(QIODevice::Append))
        fail("cannot extend " + ini.fileName());
    ini.write(QString("\n[%1]\ndriver=postgres\nhost=%2\nport=%3\ndbname=%4\nuser=%5\n"
                      "password_file=%6\n")
                  .arg(alias, c.host)
                  .arg(c.port)
                  .arg(c.dbname, role, pw.fileName())
                  .toUtf8());
    ini.close();

    zydb::addUser(d.db(), "R1", "角色", "role-login", zydb::kMinimumPasswordIterations);
    db::Database as(alias + "_check");
    as.setPassword(password);
    as.connect(db::AliasRegistry::lookup(alias));
    if (!zydb::checkPassword(as, "R1", "role-login") || zydb::checkPassword(as, "R1", "wrong"))
        *problems << "the role's login check does not tell right from wrong";
    const char *refused[] = {
        "select PwdHash from tXtUser",
        "select * from tXtUser",
        "create table zyEvil (x integer)",
        "alter table tKcYpDx add column x integer",
        "drop table tXtSysLog",
        "delete from tXtSysLog",
        "update tXtUser set UserName = 'x'",
        "create function dbo.zyEvil() returns integer language sql as $$ select 1 $$",
    };
    for (const char *sql : refused) {
        QSqlQuery q(as.connection());
        if (q.exec(QString::fromLatin1(sql)))
            *problems << QString("the application's role may run: %1").arg(sql);
    }
    as.close();
    return alias;
}

int runCoordinator(const QString &self, int clients, int rounds, const QString &roleBase)
{
    if (!isLoopback(qEnvironmentVariable("PGHOST")))
        fail("PGHOST must be this machine (loopback); the load test never goes elsewhere");
    qputenv("ZY_TEST_ENGINE", "postgres");
    qputenv("ZY_REQUIRE_POSTGRES", "1");
    std::unique_ptr<zytest::TestDatabase> d;
    try {
        d = std::make_unique<zytest::TestDatabase>();
        prepare(*d, clients);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    QTemporaryDir dir;
    QStringList problems;
    QString alias = d->alias();
    const QString role
        = roleBase.isEmpty() ? QString() : QString("%1_%2").arg(roleBase).arg(getpid());
    if (!role.isEmpty()) {
        try {
            alias = prepareRole(*d, role, dir.path(), &problems);
        } catch (const std::exception &e) {
            fail(QString::fromUtf8(e.what()));
        }
    }
    QElapsedTimer clock;
    clock.start();

    std::vector<std::unique_ptr<QProcess>> processes;
    for (int c = 0; c < clients; ++c) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZY_ALIASES", d->aliasesFile());
        env.insert("ZY_SHM_NAMESPACE", QString("zyload_%1_%2_").arg(getpid()).arg(c));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(self,
                 {"--client", QString::number(c), "--rounds", QString::number(rounds), "--alias",
                  alias, "--out", dir.filePath(QString("c%1").arg(c))});
        processes.push_back(std::move(p));
    }
    // Message boxes nobody expected: reported, but they break none of the invariants.
    QStringList warnings;
    for (int c = 0; c < clients; ++c) {
        QProcess &p = *processes[c];
        // Bounded: a client that hangs is killed and counted as a failure.
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            problems << QString("client %1 did not end").arg(c);
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            problems << QString("client %1 failed (exit %2)").arg(c).arg(p.exitCode());
        }
    }
    const qint64 elapsed = clock.elapsed();

    // adds-distinct
    const int clashes = d->scalar("select count(*) from zyAudit where Clash").toInt();
    if (clashes > 0)
        problems << QString("%1 adds took a number another row held").arg(clashes);
    // ties-unique
    const QStringList tiedTwice = d->rows("select DepCode, PdPluCode, count(*) from tKcYpDx "
                                          "group by DepCode, PdPluCode having count(*) > 1");
    if (!tiedTwice.isEmpty())
        problems << "ties twice: " + tiedTwice.join(", ");

    int adds = 0, saves = 0, failedSaves = 0, ties = 0, logged = 0, stale = 0;
    for (int c = 0; c < clients; ++c) {
        QFile f(dir.filePath(QString("c%1").arg(c)));
        if (!f.open(QIODevice::ReadOnly)) {
            problems << QString("client %1 left no record").arg(c);
            continue;
        }
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        const QStringList pidLine = lines.takeFirst().split(' ');
        const QStringList counts = lines.takeFirst().split(' ');
        if (pidLine.value(1) != pidLine.value(2))
            problems << QString("client %1 changed connections").arg(c);
        logged += counts.value(1).toInt();
        adds += counts.value(2).toInt();
        saves += counts.value(3).toInt();
        failedSaves += counts.value(4).toInt();
        ties += counts.value(5).toInt();
        stale += counts.value(7).toInt();
        // stale-refused
        if (counts.value(7).toInt() != 1 || counts.value(8).toInt() != 0)
            problems << QString("client %1: %2 stale saves, %3 of them stored")
                            .arg(c)
                            .arg(counts.value(7), counts.value(8));
        QStringList record;
        for (const QString &line : lines) {
            if (line.startsWith("box "))
                warnings << QString("client %1 was shown: %2").arg(c).arg(line.mid(4));
            else
                record << line;
        }
        // saves-atomic: the client's committed transactions, as the audit saw them.
        QStringList audited;
        for (const QString &row : d->rows(QString("select min(Op), max(Op), count(*) from zyAudit "
                                                  "where Pid = %1 group by Xid order by Xid")
                                              .arg(pidLine.value(1)))) {
            const QStringList cells = row.split('|');
            audited << (cells[0] == "I" && cells[1] == "I" ? "add " : "save ") + cells[2];
        }
        if (audited != record)
            problems << QString("client %1 committed [%2], the database holds [%3]")
                            .arg(c)
                            .arg(record.join(", "), audited.join(", "));
        // log-per-action
        // The tie screen logs each untie that removed a tie itself; whether one did depends on
        // the other clients, so those rows stand beside the counted actions.
        const int logRows = d->scalar(QString("select count(*) from tXtSysLog where UserCode = "
                                              "'%1' and LogContent not like '删除以盘定销 %'")
                                          .arg(userOf(c)))
                                .toInt();
        const int distinct = d->scalar(QString("select count(distinct LogContent) from tXtSysLog "
                                               "where UserCode = '%1' and LogPosition = '压力测试'")
                                           .arg(userOf(c)))
                                 .toInt();
        const int ownRows = d->scalar(QString("select count(*) from tXtSysLog where UserCode = "
                                              "'%1' and LogPosition = '压力测试'")
                                          .arg(userOf(c)))
                                .toInt();
        if (logRows != counts.value(1).toInt() || distinct != ownRows)
            problems << QString("client %1 logged %2 actions, the log holds %3 (%4 distinct of %5)")
                            .arg(c)
                            .arg(counts.value(1))
                            .arg(logRows)
                            .arg(distinct)
                            .arg(ownRows);
    }

    if (!role.isEmpty()) {
        // Roles belong to the cluster: this one goes with its database.
        try {
            d->exec(QString("drop owned by %1").arg(role));
            d->exec(QString("drop role %1").arg(role));
        } catch (const std::exception &) {
        }
    }
    std::printf("loadtest clients=%d rounds=%d adds=%d saves=%d failed_saves=%d stale_saves=%d "
                "ties=%d log_rows=%d seconds=%.1f\n",
                clients, rounds, adds, saves, failedSaves, stale, ties, logged, elapsed / 1000.0);
    std::printf("loadtest invariants: adds-distinct stale-refused saves-atomic ties-unique "
                "log-per-action: %s\n",
                problems.isEmpty() ? "all hold" : "VIOLATED");
    for (const QString &p : problems)
        std::printf("  %s\n", p.toLocal8Bit().constData());
    std::printf("loadtest unexpected message boxes: %lld\n", qsizetype(warnings.size()) + 0LL);
    for (const QString &w : warnings)
        std::printf("  %s\n", w.toLocal8Bit().constData());
    std::fflush(stdout);
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("ZY_LOAD_CLIENT_HOME")) {
        zytest::isolateProcessHome(); // the clients share the coordinator's
        qputenv("ZY_LOAD_CLIENT_HOME", "1");
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"clients", "client processes", "n", "20"},
                       {"rounds", "rounds per client", "n", "10"},
                       {"client", "run as client number n", "n"},
                       {"alias", "alias (client)", "name"},
                       {"role", "connect the clients as an application role NAME_<pid>", "name"},
                       {"out", "record file (client)", "path"}});
    parser.process(app);
    const int rounds = parser.value("rounds").toInt();
    if (parser.isSet("client")) {
        // As the host does: the database password from the alias's private password file.
        QString password;
        try {
            password = db::AliasRegistry::readPasswordFile(
                db::AliasRegistry::lookup(parser.value("alias")).passwordFile);
        } catch (const std::exception &e) {
            fail(QString::fromUtf8(e.what()));
        }
        return runClient(parser.value("client").toInt(), rounds, parser.value("alias"), password,
                         parser.value("out"));
    }
    const int clients = parser.value("clients").toInt();
    if (clients < 1 || clients > 100 || rounds < 1 || rounds > 1000)
        fail("--clients 1..100, --rounds 1..1000");
    return runCoordinator(QCoreApplication::applicationFilePath(), clients, rounds,
                          parser.value("role"));
}
