#pragma once

#include "support/MessageBoxes.h"
#include "support/SystemFixture.h"

#include "entry/MainDatabase.h"

#include "db/Database.h"
#include "db/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace reltest {

// Locations 01 (branch) > 0101, 0102; departments 01 (branch) > 0101, 0102; items P1..P4 kept
// in stock in 0101 and 0102; user 0001 sees department 01 and below and may do everything on
// the location function. 0101 holds P1/0101 1, P2/0101 2, P3/0102 3. Ties: P1/0101 -> P4,
// P2/0102 -> P4.
inline void fillFixture(zytest::TestDatabase &d)
{
    const QStringList statements = {
        "insert into tBmHw (HwCode, HwName, IsLast, Remark, HwArea, HwWeight) values "
        "('01','一号库','0','',100,5000),('0101','A区','1','',12.5,800),"
        "('0102','B区','1','',20,1000)",
        "insert into tBmDept (DepCode, DepName, IsLast, DepType) values "
        "('01','食品部','0','1'),('0101','饮料','1','1'),('0102','零食','1','1')",
        "insert into tXtRightDept (UserCode, DepCode) values ('0001','01')",
        "insert into tXtPlu (PluCode, PluName, BarCode, DepCode) values "
        "('P1','可乐','6900000000001','0101'),('P2','雪碧','6900000000002','0101'),"
        "('P3','薯片','6900000000003','0102'),('P4','白糖','6900000000004','0102')",
        "insert into tXtKc (PluCode, DepCode) values ('P1','0101'),('P2','0101'),"
        "('P3','0102'),('P4','0102')",
        "insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values "
        "('0101','P1','0101',1),('0101','P2','0101',2),('0101','P3','0102',3)",
        "insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values ('P1','0101','P4'),"
        "('P2','0102','P4')",
        "insert into tXtUserGrp (UGrpCode, UGrpName, IsForbid) values ('G1','库管','0')",
        "insert into tXtUserSub (UserCode, UGrpCode) values ('0001','G1')",
        "insert into tXtRightFunc (UGrpCode, FunCode, IsAccess, IsInsert, IsUpdate, IsDelete,"
        " IsQuery, IsPrint, IsConvert, IsCheck, IsExtend) values "
        "('G1','Kc0106','1','1','1','1','1','1','0','0','0')",
    };
    for (const QString &statement : statements)
        d.exec(statement);
}

// Takes the system's database away and brings it back, as far as each engine allows:
//   PostgreSQL: the database stops taking connections and the system's backend is terminated,
//     so its connection is really lost and cannot be opened again;
//   SQLite: a connection cannot be lost from outside, and an open one goes on writing into a
//     replaced file; so the system's connection is closed (as a lost one is) and the file is
//     replaced by a directory, which makes every attempt to open it again fail.
// The test's own connection stays open on both.
class Outage
{
public:
    explicit Outage(zytest::TestDatabase &own)
        : m_own(own)
    {
        if (own.db().engine() == db::Engine::Postgres) {
            // A database refuses to lock itself out: the change comes from the server's
            // maintenance database.
            QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", AdminName);
            admin.setHostName(own.config().host);
            admin.setPort(own.config().port);
            admin.setUserName(own.config().user);
            admin.setPassword(own.password());
            admin.setDatabaseName(qEnvironmentVariable("PGDATABASE", "postgres"));
            if (!admin.open())
                throw db::Error("admin connection: " + admin.lastError().text());
        }
    }
    ~Outage()
    {
        if (m_down)
            end();
        if (QSqlDatabase::contains(AdminName)) {
            QSqlDatabase::database(AdminName, false).close();
            QSqlDatabase::removeDatabase(AdminName);
        }
    }

    void begin()
    {
        db::Database *system = MainDatabase();
        if (!system)
            throw db::Error("no MainDatabase");
        if (m_own.db().engine() == db::Engine::Postgres) {
            admin(QString("alter database \"%1\" with allow_connections false")
                      .arg(m_own.config().dbname));
            terminate(systemBackend());
        } else {
            system->close();
            const QString file = m_own.config().database;
            if (!QFile::rename(file, file + ".away") || !QDir().mkdir(file))
                throw db::Error("cannot replace " + file);
        }
        m_down = true;
    }

    void end()
    {
        if (m_own.db().engine() == db::Engine::Postgres) {
            admin(QString("alter database \"%1\" with allow_connections true")
                      .arg(m_own.config().dbname));
        } else {
            const QString file = m_own.config().database;
            QDir().rmdir(file);
            QFile::rename(file + ".away", file);
        }
        m_down = false;
    }

    // The server process of the system's connection (PostgreSQL).
    static int systemBackend()
    {
        QSqlQuery q(MainDatabase()->connection());
        if (!q.exec("select pg_backend_pid()") || !q.next())
            throw db::Error("no backend: " + q.lastError().text());
        return q.value(0).toInt();
    }
    // Ends a backend from the test's own connection, the way an administrator would.
    void terminate(int pid)
    {
        if (!m_own.scalar(QString("select pg_terminate_backend(%1)").arg(pid)).toBool())
            throw db::Error("backend not terminated");
    }

private:
    static constexpr const char *AdminName = "zyrel_admin";
    static void admin(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(AdminName, false));
        if (!q.exec(sql))
            throw db::Error(q.lastError().text() + " in: " + sql);
    }

    zytest::TestDatabase &m_own;
    bool m_down = false;
};

// Makes the server end the system's connection from inside the n-th row written to a table
// (tKcHwPlu's updates and deletions unless told; counted by a sequence, which a rollback does
// not reset): the connection is lost in the middle of a transaction. PostgreSQL only.
inline void dropConnectionAtRowWrite(zytest::TestDatabase &d, int n,
                                     const QString &table = QStringLiteral("tKcHwPlu"),
                                     const QString &writes = QStringLiteral("update or delete"))
{
    d.exec("create sequence zyrel_writes");
    d.exec(QString("create function zyrel_drop() returns trigger language plpgsql as $$ begin "
                   "if nextval('zyrel_writes') = %1 then perform pg_terminate_backend("
                   "pg_backend_pid()); end if; return null; end $$")
               .arg(n));
    d.exec(QString("create trigger zyrel_drop_trg after %1 on %2 for each row "
                   "execute function zyrel_drop()")
               .arg(writes, table));
}

// The statically linked system on a fresh database with the fixture above; the working
// directory is a folder of the test's own (the error-log file lands there); every message box
// is answered and recorded.
class ReliabilityTest : public zytest::SystemFixture
{
protected:
    void SetUp() override
    {
        zytest::SystemFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fillFixture(database());
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_workDir.path()));
        m_boxes = std::make_unique<zytest::MessageBoxes>();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_boxes.reset();
        if (!m_previousDir.isEmpty())
            QDir::setCurrent(m_previousDir);
        zytest::SystemFixture::TearDown();
    }

    bool isPostgres() const { return zytest::engine() == db::Engine::Postgres; }
    zytest::MessageBoxes &boxes() { return *m_boxes; }
    QString errorLogPath() const { return m_workDir.filePath("zyError.Log"); }

    QStringList storedRows(const QString &hwCode)
    {
        return database().rows("select PluCode, DepCode, SerialNo from tKcHwPlu where HwCode = '"
                               + hwCode + "' order by SerialNo, PluCode");
    }
    QStringList ties()
    {
        return database().rows(
            "select PdPluCode, DepCode, XsPluCode from tKcYpDx order by DepCode, PdPluCode");
    }
    QStringList logRows()
    {
        return database().rows(
            "select LogType, SysType, LogPosition, LogContent from tXtSysLog order by LogId");
    }

    QTemporaryDir m_workDir;

private:
    QString m_previousDir;
    std::unique_ptr<zytest::MessageBoxes> m_boxes;
};

} // namespace reltest
