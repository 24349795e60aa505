// zyloadtest: many users at the same locations and departments at once, on PostgreSQL.
//
//   zyloadtest --clients N --rounds R [--role NAME | --per-user] [--failover COMMAND]
//
// With --failover the coordinator runs COMMAND (a shell command that makes the database's
// server fail over) once every client is at work, keeps the clients going until each of them
// has done work again after it, and then checks the invariants on whichever server is the
// primary now (the PG* environment and the clients' alias name every server); it prints how
// long each client was out of work. A client then works through several connections; a save
// that failed with the server is pressed again until it is written (so is a batch 设置), and
// client 0 holds a pending change on its screen across the failover and saves it afterwards.
// No error box loops: each action (a press, a stage of a round) shows at most one box of its
// own and one for its log entry, and once a client works again after the failover it meets no
// lost connection any more.
//
// With --role the clients connect as an application role made by zydb::createRole (named
// NAME_<pid>, dropped again afterwards) instead of the server's user, and the coordinator checks
// first that this role can log users in but neither read the password hashes nor change the
// schema: the program's main paths need nothing beyond that role's rights. With --per-user the
// database is made per-user and every client logs in as a role of its own (its password in the
// login block), so that the server's group roles and row-level security carry the load too.
// It makes a database of its own on the server of the PG* environment (loopback only), starts N
// client processes (this program with --client), each of which attaches the system with a
// login block of its own and, for R rounds, adds an item to a location, renumbers and saves,
// deletes and saves, ties and unties stock-count items, and (every other round) ties all of a
// department's candidates on the batch screen, all through the system's own functions and
// screens; first of all each client saves a row it changed under its own list, at
// a location of its own. When every client has ended (one that does no action for five
// minutes is ended) it checks:
//   adds-distinct  no add took a number another row held at its location (a save may give a
//                  number twice: the user's list may hold duplicates, or hide the holder);
//   stale-refused  every save of a row changed under the list was refused;
//   saves-atomic   each client's committed writes, transaction by transaction (an audit
//                  trigger records backend, transaction and row), are exactly its successful
//                  adds and saves, each save with all of its changes; failed ones left nothing;
//   ties-unique    no tie twice for one stock-count item and department;
//   log-per-action the operation log holds one row per logged action of each client.
// Prints the figures and the invariants on one line each; exit code 0 only when all hold.
#include "LoadChecks.h"
#include "LoadSetup.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Roles.h"
#include "database/lib/Schema.h"
#include "stockcount/YpDxStore.h"

#include "common/OperationLog.h"
#include "entry/Application.h"
#include "entry/Exports.h"
#include "entry/MainDatabase.h"
#include "locations/HwGl.h"
#include "locations/LocationItems.h"
#include "stockcount/BatchSet.h"
#include "stockcount/YpDx.h"

#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Error.h"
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
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

namespace lb = os::loginblock;
using loadtest::allLoopback;
using loadtest::beats;
using loadtest::changesOfRenumbering;
using loadtest::matchesCommitted;
using loadtest::prepareRole;
using loadtest::waitForWork;

const QStringList Locations = {"0101", "0102", "0103"};
const QStringList Departments = {"0101", "0102"};
const QStringList Items = {"P1", "P2", "P3", "P4", "P5", "P6"};
const QString SaveFailed = QStringLiteral("货位商品清单:货位商品清单保存失败.");
const QString LogFailed = QStringLiteral("写日志出错！");
const QString BatchFailed = QStringLiteral("批量设置以盘定销商品:以盘定销商品设置失败.");
// The texts of a lost connection (the server gone or failing over).
const QRegularExpression Lost(QStringLiteral("连接|connection|无法开始事务"));

// The first letters of the clients' user codes: "U", or with --per-user a lead of this run's
// own (the users' login roles belong to the whole cluster).
QString &userLead()
{
    static QString lead = qEnvironmentVariableIsEmpty("ZY_LOAD_USER_LEAD")
        ? QStringLiteral("U")
        : qEnvironmentVariable("ZY_LOAD_USER_LEAD");
    return lead;
}

QString userOf(int client)
{
    return userLead() + QStringLiteral("%1").arg(client, 2, 10, QLatin1Char('0'));
}

// A per-user client's own password (at most the login block's 10 bytes).
QString passwordOf(const QString &user)
{
    return QStringLiteral("L-") + user;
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
    int logFailed = 0; // log entries that could not be written (the database was gone)
    int resaved = 0; // saves that failed with the server and succeeded when pressed again
    int heldSaved = 0; // changes held pending across the failover and saved after it
    QStringList problems; // broken invariants seen by the client itself
    QStringList otherBoxes;
    QStringList servers; // "port:pid" of every connection the client worked through
    QList<qint64> worked; // when an action succeeded, milliseconds since the epoch
    int batches = 0, batchesAgain = 0; // batch 设置 done; of them, done again after a failure
    // Every box but a question, by the action (a press, a stage of a round) that raised it.
    int action = 0;
    QString actionStage;
    QMap<int, QStringList> boxesOf;
    bool settled = false; // worked again after the failover: no lost connection any more
};

// rounds, or with a stop file for as long as it is missing (at least rounds; at most 1000).
int runClient(int client, int rounds, const QString &alias, const QString &password,
              const QString &outPath, const QString &stopFile)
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
    const bool failingOver = !stopFile.isEmpty();
    QString lastBox;
    QString failedText; // the save's own failure text, shown by the last save
    QString stage; // what the client was doing, named with an unexpected box
    QString batchFailedText; // the batch 设置's failure text, shown by the last press
    auto nextAction = [&] {
        ++run.action;
        run.actionStage = stage;
    };
    ui::setMessageBoxHandler([&](const ui::MessageBoxCall &call) {
        lastBox = call.text;
        if (stage != run.actionStage)
            nextAction();
        if (!(call.flags & ui::MbYesNo)) {
            run.boxesOf[run.action] << call.text;
            if (run.settled && call.text.contains(Lost))
                run.problems << stage + ": a lost connection after work went on: " + call.text;
        }
        if (call.text.startsWith(BatchFailed)) {
            batchFailedText = call.text;
            return int(ui::IdOk);
        }
        if (call.text.startsWith(SaveFailed)) {
            failedText = call.text;
            return int(ui::IdOk);
        }
        if (call.text == LogFailed)
            ++run.logFailed;
        if (call.flags & ui::MbYesNo)
            return int(ui::IdYes); // the same item again at the location: yes
        run.otherBoxes << stage + ": " + call.text;
        return int(ui::IdOk);
    });
    // The server and backend of the connection now, as the audit trigger records them.
    auto backend = [&] {
        QSqlQuery q(MainDatabase()->connection());
        if (!MainDatabase()->isConnected()
            || !q.exec("select coalesce(inet_server_port(), 0), pg_backend_pid()") || !q.next())
            return QString();
        const QString server = q.value(0).toString() + ':' + q.value(1).toString();
        if (!run.servers.contains(server))
            run.servers << server;
        return server;
    };
    const QString pid = backend();
    // Each success is noted with its time; the beat file tells the coordinator how many.
    QFile beat(outPath + ".beat");
    auto worked = [&] {
        backend();
        if (failingOver && !run.settled && QFile::exists(stopFile + ".failed"))
            run.settled = true;
        run.worked << QDateTime::currentMSecsSinceEpoch();
        if (beat.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            beat.write(QByteArray::number(run.worked.size()));
            beat.close();
        }
    };
    auto logAction = [&](int round, const QString &what) {
        backend(); // before the entry: a connection the action committed through
        nextAction(); // each entry is an action of its own (a tie and an untie share a stage)
        const int refused = run.logFailed;
        LogOperation(QStringLiteral("KC"), QStringLiteral("压力测试"),
                     QStringLiteral("%1 r%2 %3").arg(userOf(client)).arg(round).arg(what));
        if (run.logFailed == refused)
            ++run.logged;
        worked();
    };

    auto *hwgl = new TfrmHwGl(CurrentApplication());
    auto *ypdx = new TfrmYpDx(CurrentApplication());
    auto *batch = new TfrmBatchSet(ypdx);
    // 设置 on the batch screen: every candidate of the department tied to one sales item, in
    // one transaction. A press that fails (the server gone, or another clerk's tie of the same
    // item committed first) stores nothing; the clerk presses again until it works.
    auto batchSet = [&](const QString &depCode, const QString &xsCode) {
        BatchShared().BatchDepCode = depCode;
        batch->LoadBatchPlu(QStringLiteral(" 0=0 "), QStringLiteral("PluCode"), QString());
        batch->EdtXsPluCode->setText(xsCode);
        batch->edtXsPluName->setText(QStringLiteral("商品") + xsCode);
        bool failed = false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            batchFailedText.clear();
            nextAction();
            const int refused = run.logFailed;
            batch->actSaveExecute();
            if (batchFailedText.isEmpty())
                break;
            failed = true;
            if (run.logFailed == refused)
                ++run.logged; // the screen logs the failed 设置
            QThread::msleep(100);
        }
        if (!batchFailedText.isEmpty()) {
            run.problems << "a batch 设置 kept failing: " + batchFailedText;
            return;
        }
        ++run.batches;
        if (failed)
            ++run.batchesAgain;
        worked();
    };
    db::DataSet *list = hwgl->spShowXcPlu;
    std::function<void(int, const QString &, int)> saveAgain;
    bool pendingBefore = false; // the list held changes when 保存 was pressed
    auto save = [&](int round, const QString &what, int changes) {
        lastBox.clear();
        failedText.clear();
        nextAction();
        const int refused = run.logFailed;
        pendingBefore = list->hasPendingUpdates() || list->state() == db::DataSet::State::Edit;
        hwgl->actSaveExecute();
        ++run.saves;
        if (!failedText.isEmpty()) {
            ++run.failedSaves;
            if (run.logFailed == refused)
                ++run.logged; // the screen logs the failed save
            // A save whose commit was under way when the server died may have committed
            // before its answer was lost: it counts if the database holds it whole.
            if (failingOver && changes > 0)
                run.record << QStringLiteral("maybe save %1").arg(changes);
            if (failingOver)
                saveAgain(round, what, changes);
            return;
        }
        if (changes > 0)
            run.record << QStringLiteral("save %1").arg(changes);
        logAction(round, what);
    };
    // A save that failed because the server went away keeps every change pending; the clerk
    // presses 保存 again once the database is back (after the failover), and it is written.
    saveAgain = [&](int round, const QString &what, int changes) {
        if (!failedText.contains(Lost) || !pendingBefore)
            return;
        if (!list->hasPendingUpdates()) {
            run.problems << "a save that failed with the server lost its pending changes";
            return;
        }
        for (int attempt = 0; attempt < 100 && failedText.contains(Lost); ++attempt) {
            QThread::msleep(100);
            failedText.clear();
            nextAction();
            const int refusedAgain = run.logFailed;
            hwgl->actSaveExecute();
            if (!failedText.isEmpty() && run.logFailed == refusedAgain)
                ++run.logged;
        }
        if (failedText.isEmpty()) {
            ++run.resaved;
            if (changes > 0)
                run.record << QStringLiteral("save %1").arg(changes);
            logAction(round, what + " again");
        } else if (failedText.contains(Lost)) {
            run.problems << "a save kept failing after the server was back: " + failedText;
        }
    };

    // A stale save: the list's row is deleted under it (as another user would), then the
    // renumbered list is saved. The write-back touches no row: refused, nothing written.
    stage = QStringLiteral("stale save");
    backend();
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

    // Client 0 holds a pending change of its own location across the failover and saves it
    // when the new primary is up: the screen's pending rows survive, the save is written.
    bool held = false;
    auto holdAcrossFailover = [&](int round) {
        hwgl->LoadLocationItems(QStringLiteral("<全部>"), ownLocationOf(client));
        if (list->isEmpty()) {
            run.problems << "no row of its own location to hold across the failover";
            return;
        }
        list->first();
        list->setValue(QStringLiteral("SerialNo"), list->value(0, list->fieldIndex("SerialNo"))
                                                       .toInt() + 100);
        list->post();
        QFile(stopFile + ".holding").open(QIODevice::WriteOnly);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(stopFile + ".failed") && waited.elapsed() < 120000)
            QThread::msleep(20);
        if (!list->hasPendingUpdates()) {
            run.problems << "the pending change did not survive the failover";
            return;
        }
        save(round, "held", 1);
        if (list->hasPendingUpdates())
            run.problems << "the change held across the failover was not saved";
        else
            ++run.heldSaved;
    };

    for (int round = 0;
         round < 1000 && (round < rounds || (!stopFile.isEmpty() && !QFile::exists(stopFile)));
         ++round) {
        const QString hwCode = Locations.at((client + round) % Locations.size());
        const QString depCode = Departments.at((client + round) % Departments.size());
        const QString pluCode = Items.at((client * 7 + round) % Items.size());
        if (client == 0 && failingOver && !held && QFile::exists(stopFile + ".failing")) {
            held = true;
            holdAcrossFailover(round);
        }
        const qsizetype boxesBefore = run.otherBoxes.size();
        // What escapes an action is what the screens' error guard would show.
        try {

        stage = QStringLiteral("round %1 add").arg(round);
        backend();
        // Add, as the add action does: the highest number first, then the insert.
        int next = ReadMaxSerialNo(hwCode);
        bool added = false;
        try { // a lost connection reaches the caller: the add may have committed, or not
            added = AddItemToLocation(pluCode, depCode, hwCode, next);
        } catch (const db::ConnectionError &) {
            if (!failingOver)
                throw;
        }
        if (added) {
            ++run.adds;
            run.record << QStringLiteral("add 1");
            logAction(round, "add");
        } else if (failingOver) {
            run.record << QStringLiteral("maybe add 1");
        }

        stage = QStringLiteral("round %1 renumber").arg(round);
        backend();
        // Renumber from the first row and save.
        hwgl->LoadLocationItems(QStringLiteral("<全部>"), hwCode);
        if (!list->isEmpty()) {
            list->first();
            const int changes = changesOfRenumbering(*list);
            RenumberFollowingRows(*list);
            save(round, "renumber", changes);
        }

        stage = QStringLiteral("round %1 delete").arg(round);
        backend();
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
        backend();
        // Tie and untie in the same departments as everybody else.
        const QString xsCode = Items.at((client + round + 1) % Items.size());
        bool tied = false;
        try { // a lost connection reaches the caller, as with the add
            tied = ypdx->InsertYpDx(pluCode, xsCode, depCode);
        } catch (const db::ConnectionError &) {
            if (!failingOver)
                throw;
        }
        if (tied) {
            ++run.ties;
            logAction(round, "tie");
        }
        if (round % 2 == 1 && ypdx->DeleteYpDx(Items.at(round % Items.size()), depCode)) {
            ++run.untied;
            logAction(round, "untie");
        }

        stage = QStringLiteral("round %1 lists").arg(round);
        backend();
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

        stage = QStringLiteral("round %1 batch").arg(round);
        if (round % 2 == 0)
            batchSet(depCode, xsCode);
        } catch (const std::exception &e) {
            run.otherBoxes << "escaped " + stage + ": " + QString::fromUtf8(e.what());
        }
        // While the server fails over, a clerk who met an error box tries again a moment
        // later, not a thousand times at once.
        if (failingOver && run.otherBoxes.size() > boxesBefore)
            QThread::msleep(100);
    }
    const QString pidAfter = backend();
    // Deleted, not closed: closing would log an exit entry the record does not count.
    delete hwgl;
    delete batch;
    delete ypdx;
    run.problems << loadtest::boxLoops(run.boxesOf, LogFailed);
    ModuleEntry(os::ProcessDetach);

    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write " + outPath);
    QTextStream s(&out);
    s << "pid " << pid << " " << pidAfter << "\n";
    // The screen's own log entries of failed saves count too; entries refused while the
    // database was gone ("写日志出错！") do not.
    s << "counts " << run.logged << " " << run.adds << " " << run.saves << " " << run.failedSaves
      << " " << run.ties << " " << run.untied << " " << run.stale << " " << run.staleSaved
      << "\n";
    for (const QString &box : run.otherBoxes)
        s << "box " << QString(box).replace('\n', ' ').replace('\r', ' ') << "\n";
    for (const QString &server : run.servers)
        s << "server " << server << "\n";
    for (const QString &problem : run.problems)
        s << "problem " << QString(problem).replace('\n', ' ') << "\n";
    s << "resaved " << run.resaved << "\n";
    s << "held " << run.heldSaved << "\n";
    s << "batches " << run.batches << " " << run.batchesAgain << "\n";
    for (const qint64 t : run.worked)
        s << "worked " << t << "\n";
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
        "create table zyAudit (Id bigserial primary key, Port integer, Pid integer, Xid bigint,"
        " Op char(1), Clash boolean, Usr text default session_user)",
        // With the owner's rights: the application's role has none on zyAudit.
        "create function zyAuditRow() returns trigger language plpgsql security definer as "
        "$$ begin "
        "insert into zyAudit (Port, Pid, Xid, Op, Clash) values (coalesce(inet_server_port(), 0),"
        " pg_backend_pid(), txid_current(), substr(TG_OP, 1, 1), TG_OP = 'INSERT' and "
        "(select count(*) from tKcHwPlu K where K.HwCode = NEW.HwCode and K.SerialNo = NEW.SerialNo) > 1); return null; end $$",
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

// Makes the database per-user and gives every client a login role of its own; returns the
// alias (login=user) the clients use.
QString preparePerUser(zytest::TestDatabase &d, int clients)
{
    zydb::makePerUser(d.db());
    for (int c = 0; c < clients; ++c)
        zydb::addUser(d.db(), userOf(c), QStringLiteral("用户%1").arg(c), passwordOf(userOf(c)));
    const db::AliasConfig &cfg = d.config();
    const QString alias = d.alias() + "_users";
    QFile ini(d.aliasesFile());
    if (!ini.open(QIODevice::Append))
        fail("cannot extend " + d.aliasesFile());
    ini.write(QString("\n[%1]\ndriver=postgres\nhost=%2\nport=%3\ndbname=%4\nlogin=user\n")
                  .arg(alias, cfg.host)
                  .arg(cfg.port)
                  .arg(cfg.dbname)
                  .toUtf8());
    return alias;
}

int runCoordinator(const QString &self, int clients, int rounds, const QString &roleBase,
                   const QString &failover, bool perUser)
{
    if (perUser) {
        userLead() = "u" + QString::number(getpid() % 1296, 36).rightJustified(2, '0');
        qputenv("ZY_LOAD_USER_LEAD", userLead().toLatin1());
    }
    if (!allLoopback(qEnvironmentVariable("PGHOST")))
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
    QStringList clientRoles; // dropped at the end: roles belong to the cluster
    if (perUser) {
        try {
            alias = preparePerUser(*d, clients);
            const QString prefix = zydb::rolePrefix(d->db().connection());
            clientRoles << prefix + "_grp_G1" << prefix + "_clerk";
            for (int c = 0; c < clients; ++c)
                clientRoles.prepend(db::Database::loginRole(userOf(c)));
        } catch (const std::exception &e) {
            fail(QString::fromUtf8(e.what()));
        }
    }
    QElapsedTimer clock;
    clock.start();
    const QString stopFile = failover.isEmpty() ? QString() : dir.filePath("stop");

    std::vector<std::unique_ptr<QProcess>> processes;
    for (int c = 0; c < clients; ++c) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZY_ALIASES", d->aliasesFile());
        env.insert("ZY_SHM_NAMESPACE", QString("zyload_%1_%2_").arg(getpid()).arg(c));
        if (perUser)
            env.insert("ZY_LOAD_PER_USER", "1");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(self,
                 {"--client", QString::number(c), "--rounds", QString::number(rounds), "--alias",
                  alias, "--out", dir.filePath(QString("c%1").arg(c)), "--stop", stopFile});
        processes.push_back(std::move(p));
    }
    // The failover while every client is at work; then each must work again.
    qint64 failoverStart = 0, failoverEnd = 0;
    if (!failover.isEmpty()) {
        const QList<int> none(clients, 0);
        for (int c : waitForWork(dir, clients, none, 3))
            problems << QString("client %1 did not start work").arg(c);
        // Client 0 takes up its held change; then the server fails over.
        QFile(stopFile + ".failing").open(QIODevice::WriteOnly);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(stopFile + ".holding") && waited.elapsed() < 60000)
            QThread::msleep(20);
        failoverStart = QDateTime::currentMSecsSinceEpoch();
        const int rc = QProcess::execute("/bin/sh", {"-c", failover});
        failoverEnd = QDateTime::currentMSecsSinceEpoch();
        QFile(stopFile + ".failed").open(QIODevice::WriteOnly);
        if (rc != 0)
            problems << QString("the failover command failed (exit %1)").arg(rc);
        for (int c : waitForWork(dir, clients, beats(dir, clients), 3))
            problems << QString("client %1 did not work again within two minutes").arg(c);
    }
    QFile(stopFile).open(QIODevice::WriteOnly);
    // Message boxes nobody expected: reported, but they break none of the invariants.
    QStringList warnings;
    // All clients at once, each for as long as it keeps working: a client whose beat has not
    // moved for five minutes hangs, and is killed and counted as a failure. (A run's length
    // grows with its rounds; a fixed wait would end clients still at work.)
    const QList<int> hung = loadtest::waitWhileWorking(processes, dir, 300000);
    for (int c : hung)
        problems << QString("client %1 did no work for five minutes and was ended").arg(c);
    for (int c = 0; c < clients; ++c) {
        const QProcess &p = *processes[c];
        if (!hung.contains(c) && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
            problems << QString("client %1 failed (exit %2)").arg(c).arg(p.exitCode());
    }
    const qint64 elapsed = clock.elapsed();
    if (!failover.isEmpty()) {
        // The checks read whichever server is the primary now.
        try {
            d->db().close();
            d->db().connect(d->config());
        } catch (const std::exception &e) {
            fail(QString::fromUtf8(e.what()));
        }
    }
    qint64 outMax = 0; // the longest a client was out of work across the failover
    int resaved = 0; // failed saves whose pending changes were saved when pressed again
    int held = 0; // pending changes held across the failover by a screen and saved after it
    int batches = 0, batchesAgain = 0; // batch 设置 done; of them, pressed again after a failure

    // adds-distinct
    const int clashes = d->scalar("select count(*) from zyAudit where Clash").toInt();
    if (clashes > 0)
        problems << QString("%1 adds took a number another row held").arg(clashes);
    // per-user: every write came from a client's own login role
    if (perUser) {
        const int others
            = d->scalar("select count(*) from zyAudit where Usr not like 'zy\\_%'").toInt();
        if (others > 0)
            problems << QString("%1 writes came from another role than a client's own").arg(others);
    }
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
        if (failover.isEmpty() && pidLine.value(1) != pidLine.value(2))
            problems << QString("client %1 changed connections").arg(c);
        QStringList servers;
        qint64 last = 0;
        for (const QString &line : lines) {
            if (line.startsWith("server "))
                servers << QString("(%1)").arg(line.mid(7).replace(':', ','));
            if (line.startsWith("problem "))
                problems << QString("client %1: %2").arg(c).arg(line.mid(8));
            if (line.startsWith("resaved "))
                resaved += line.mid(8).toInt();
            if (line.startsWith("held "))
                held += line.mid(5).toInt();
            if (line.startsWith("batches ")) {
                batches += line.section(' ', 1, 1).toInt();
                batchesAgain += line.section(' ', 2, 2).toInt();
            }
            if (!line.startsWith("worked "))
                continue;
            const qint64 t = line.mid(7).toLongLong();
            if (last > 0 && last <= failoverEnd && t >= failoverStart)
                outMax = std::max(outMax, t - last);
            last = t;
        }
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString &l) {
                                       return l.startsWith("server ") || l.startsWith("worked ")
                                              || l.startsWith("problem ")
                                              || l.startsWith("resaved ")
                                              || l.startsWith("held ")
                                              || l.startsWith("batches ");
                                   }),
                    lines.end());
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
        for (const QString &row :
             d->rows(QString("select min(Op), max(Op), count(*) from zyAudit where (Port, Pid) "
                             "in (%1) group by Xid order by Xid")
                         .arg(servers.isEmpty() ? "(0,0)" : servers.join(',')))) {
            const QStringList cells = row.split('|');
            audited << (cells[0] == "I" && cells[1] == "I" ? "add " : "save ") + cells[2];
        }
        if (!matchesCommitted(record, audited, failover.isEmpty() ? 0 : 1))
            problems << QString("client %1 committed [%2], the database holds [%3] (through %4)")
                            .arg(c)
                            .arg(record.join(", "), audited.join(", "), servers.join(','));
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
        // A log entry under way when the server died may have been written before its answer
        // was lost (at most one per client and failover).
        const int entries = counts.value(1).toInt();
        const bool logMatches = failover.isEmpty()
                                    ? logRows == entries
                                    : logRows >= entries && logRows <= entries + 1;
        if (!logMatches || distinct != ownRows)
            problems << QString("client %1 logged %2 actions, the log holds %3 (%4 distinct of %5)")
                            .arg(c)
                            .arg(counts.value(1))
                            .arg(logRows)
                            .arg(distinct)
                            .arg(ownRows);
    }

    for (const QString &r : clientRoles) {
        try {
            d->exec(QString("drop owned by \"%1\"").arg(r));
            d->exec(QString("drop role \"%1\"").arg(r));
        } catch (const std::exception &) {
        }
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
    if (!failover.isEmpty() && held != 1)
        problems << QString("%1 changes held across the failover were saved, not 1").arg(held);
    if (!failover.isEmpty())
        std::printf("loadtest failover seconds=%.1f longest_out_of_work=%.1f saved_again=%d "
                    "held_saved=%d\n",
                    (failoverEnd - failoverStart) / 1000.0, outMax / 1000.0, resaved, held);
    std::printf("loadtest batch_sets=%d batch_sets_again=%d\n", batches, batchesAgain);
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
                       {"per-user", "every client logs in as a database role of its own"},
                       {"out", "record file (client)", "path"},
                       {"stop", "go on until this file exists (client)", "path"},
                       {"failover", "shell command that fails the server over", "command"}});
    parser.process(app);
    const int rounds = parser.value("rounds").toInt();
    if (parser.isSet("client")) {
        // As the host does: the database password from the alias's private password file.
        // Per-user: the client's own role password, as the clerk types it at the login.
        QString password;
        try {
            password = qEnvironmentVariableIsSet("ZY_LOAD_PER_USER")
                ? passwordOf(userOf(parser.value("client").toInt()))
                : db::AliasRegistry::readPasswordFile(
                      db::AliasRegistry::lookup(parser.value("alias")).passwordFile);
        } catch (const std::exception &e) {
            fail(QString::fromUtf8(e.what()));
        }
        return runClient(parser.value("client").toInt(), rounds, parser.value("alias"), password,
                         parser.value("out"), parser.value("stop"));
    }
    const int clients = parser.value("clients").toInt();
    if (clients < 1 || clients > 100 || rounds < 1 || rounds > 1000)
        fail("--clients 1..100, --rounds 1..1000");
    return runCoordinator(QCoreApplication::applicationFilePath(), clients, rounds,
                          parser.value("role"), parser.value("failover"), parser.isSet("per-user"));
}
