// The per-user layout of PostgreSQL attacked through the real boundary: psql with a clerk's own
// role and password. Each attempt is refused or narrowed exactly as the screens narrow it, and
// nothing changes; the screens' rights and the server's privileges agree after every kind of
// zydb rights change. SQLite has no roles and keeps its file as the boundary.
#include "database/lib/Check.h"
#include "database/lib/LoginRoles.h"
#include "database/lib/Rights.h"
#include "database/lib/Schema.h"
#include "db/Error.h"
#include "support/TestDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;
using zytest::TestDatabase;

// Runs the psql program with clerks' own role passwords and compares what PostgreSQL answers with
// fixed expectations or with the rights zydb reads back. The fixture fills a new database as its
// owner, converts it to per-user roles, and then adds users, groups and rights, in that order. Its
// psql() makes the attempts, while snapshot() reads the state through the owner's connection, so
// that a change made by a clerk would show. The two ServerRightsShared tests stand apart from the
// fixture: they begin with a database that has not been converted, and the last one also runs on
// SQLite.
struct Psql
{
    int exitCode = -1;
    QString out;
    QString err;
    // Both halves count. A failed login ends psql with a non-zero code and the word FATAL rather
    // than ERROR, and notices on stderr alone do not make a run fail.
    bool ok() const { return exitCode == 0 && !err.contains("ERROR"); }
};

// Pads the lead to six characters, so "m" gets five random ones. Roles belong to the whole server
// and loginRole() is given nothing but the code, so random codes keep databases on one server from
// meeting in the same role; the different leads keep the codes of one test apart.
QString randomCode(const char *lead)
{
    // Lower case and digits, without quotes: the codes are pasted into SQL literals, and one
    // attempt names a role without quoting it, where PostgreSQL would fold capitals.
    static const char digits[] = "0123456789abcdefghijkmnpqrstuvwxyz";
    QString code = QString::fromLatin1(lead);
    // sizeof also counts the terminating zero, hence the minus one: 34 characters are left, and
    // bounded(34) yields the indices 0 to 33.
    while (code.size() < 6)
        code += QChar(digits[QRandomGenerator::global()->bounded(int(sizeof(digits) - 1))]);
    return code;
}

class ServerRightsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        // The skip leaves SetUp here with m_db still null, but TearDown runs all the same.
        if (zytest::engine() != db::Engine::Postgres)
            GTEST_SKIP() << "PostgreSQL roles; SQLite: SqliteHasNoRoles";
        m_db = std::make_unique<TestDatabase>();
        // Three clerks: a maintainer of 01, a viewer of 02, one without any right.
        m_maint = randomCode("m");
        m_viewer = randomCode("v");
        m_none = randomCode("n");
        // 0101 lies below 01. The maintainer is given 01 while the rows carry 0101, so the tests
        // also cover a right that reaches a lower department.
        m_db->exec("insert into tBmDept (DepCode, DepName, IsLast) values ('01', '食品', '0'), "
                   "('0101', '饮料', '1'), ('02', '日用', '1')");
        m_db->exec("insert into tBmHw (HwCode, HwName) values ('A', '甲'), ('B', '乙')");
        m_db->exec("insert into tXtPlu (PluCode, PluName, DepCode) values ('P1', '水', '0101'), "
                   "('P2', '皂', '02')");
        m_db->exec("insert into tXtKc (PluCode, DepCode) values ('P1', '0101'), ('P2', '02')");
        // One row under 01 and one under 02, as in the stock and tie tables. A viewer of 02 must
        // therefore read exactly one line here, A|P2|02.
        m_db->exec("insert into tKcHwPlu values ('A', 'P1', '0101', 1), ('A', 'P2', '02', 2)");
        m_db->exec("insert into tKcYpDx values ('P1', '0101', 'S1'), ('P2', '02', 'S2')");
        // Must come before addUser(): users added to a converted database get a role that can log
        // in with the given password at once, which psql() relies on. Users who exist before the
        // conversion get a role without a password.
        zydb::makePerUser(m_db->db());
        m_prefix = zydb::rolePrefix(m_db->db().connection());
        for (const QString &u : {m_maint, m_viewer, m_none})
            zydb::addUser(m_db->db(), u, "店员", password(u));
        zydb::addGroup(m_db->db(), "HW", "货位员");
        zydb::addGroup(m_db->db(), "CX", "查询");
        // The full right: every flag plus extended function 1, which the location commands need.
        zydb::FunctionRight all;
        all.funCode = "Kc0106";
        all.flags.fill(true);
        all.extended = {"1"};
        zydb::setFunctionRight(m_db->db(), "HW", all);
        // With index 4 alone set, the viewer lacks 1, 2 and 3, which stand for insert, update and
        // delete in the actions tried below, and also lacks extended function 1.
        zydb::FunctionRight query;
        query.funCode = "Kc0106";
        query.flags[4] = true;
        zydb::setFunctionRight(m_db->db(), "CX", query);
        // The first list is added and the second removed. m_none appears in none of these four
        // calls and so stays without group and department.
        zydb::changeMembership(m_db->db(), m_maint, {"HW"}, {});
        zydb::changeMembership(m_db->db(), m_viewer, {"CX"}, {});
        zydb::changeDepartmentRights(m_db->db(), m_maint, {"01"}, {});
        zydb::changeDepartmentRights(m_db->db(), m_viewer, {"02"}, {});
    }

    void TearDown() override
    {
        // Null when SetUp skipped; there are then no roles to remove.
        if (!m_db)
            return;
        // Roles are not part of a database and would outlive it, so they are removed by name. This
        // has to happen while m_db still exists, because "drop owned" clears privileges in the
        // connected database.
        QStringList roles = {m_prefix + "_clerk", m_prefix + "_grp_HW", m_prefix + "_grp_CX"};
        for (const QString &u : {m_maint, m_viewer, m_none})
            roles << db::Database::loginRole(u);
        for (const QString &r : roles) {
            // The results are ignored on purpose of cleanup: a test that stopped early may have
            // left some role unmade, and the remaining ones must still be dropped.
            QSqlQuery q(m_db->db().connection());
            // Has to precede the drop: PostgreSQL refuses to drop a role that still holds
            // privileges on objects.
            q.exec(QString("drop owned by \"%1\"").arg(r));
            q.exec(QString("drop role if exists \"%1\"").arg(r));
        }
    }

    // Two characters and a six-character code make eight, which the length limit accepts; the
    // eleven of "eleven-byte" are refused further down.
    static QString password(const QString &code) { return "Pw" + code; }

    // psql as the clerk's own role, with the clerk's password and nothing else.
    Psql psql(const QString &user, const QStringList &statements,
              const QString &pw = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // libpq reads these by itself. A value inherited from the developer's shell could
        // otherwise supply another account, database or password than the one under test.
        for (const char *name : {"PGUSER", "PGPASSWORD", "PGDATABASE", "PGSERVICE", "PGPASSFILE"})
            env.remove(name);
        env.insert("PGPASSWORD", pw.isEmpty() ? password(user) : pw);
        // Keeps a password file in the home folder out of play, so that the login rests on
        // PGPASSWORD alone.
        env.insert("PGPASSFILE", "/dev/null");
        const db::AliasConfig &c = m_db->config();
        // -X skips the personal psqlrc, and -At prints bare rows with fields joined by a bar, the
        // form the expected outputs are written in. ON_ERROR_STOP ends the run at the first
        // failing statement.
        QStringList args = {"-X", "-At", "-v", "ON_ERROR_STOP=1", "-h", c.host, "-p",
                            QString::number(c.port), "-U", db::Database::loginRole(user), "-d",
                            c.dbname};
        // One -c for each statement, all in one session. A "set role" therefore holds for the
        // statement after it, and "begin" and "rollback" can enclose a third one.
        for (const QString &s : statements)
            args << "-c" << s;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("psql", args);
        p.waitForFinished(60000);
        // Trimming matters to the callers that pick lines by number: with a trailing newline, the
        // last section would be empty.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }

    // Everything an attack might change, as the owner sees it.
    QString snapshot()
    {
        // The order of the fields is relied on. The first three hold the contents of tKcHwPlu,
        // tKcYpDx and tBmHw, and the rights-change test compares just these; the counts of log
        // rows, catalog objects and role memberships follow.
        return m_db->rows("select (select string_agg(HwCode || PluCode || DepCode || SerialNo, ',' "
                          "order by 1) from tKcHwPlu), (select string_agg(PdPluCode || DepCode "
                          "|| XsPluCode, ',' order by 1) from tKcYpDx), (select string_agg("
                          "HwCode || HwName, ',' order by 1) from tBmHw), (select count(*) from "
                          "tXtSysLog), (select count(*) from pg_proc p join pg_namespace n on "
                          "n.oid = p.pronamespace where n.nspname in ('public', 'dbo')), "
                          "(select count(*) from pg_class c join pg_namespace n on n.oid = "
                          "c.relnamespace where n.nspname in ('public', 'dbo')), (select count(*) "
                          "from pg_type t join pg_namespace n on n.oid = t.typnamespace where "
                          "n.nspname in ('public', 'dbo')), (select count(*) from pg_operator o "
                          "join pg_namespace n on n.oid = o.oprnamespace where n.nspname in "
                          "('public', 'dbo')), (select count(*) from pg_auth_members m join pg_roles r on "
                          "r.oid = m.roleid where r.rolname like '" + m_prefix + "%')")
            .join('\n');
    }

    std::unique_ptr<TestDatabase> m_db;
    // m_prefix begins the names of the clerks' common role and the group roles, such as m_prefix +
    // "_grp_HW"; cleanup and the membership count in snapshot() find them by it.
    QString m_maint, m_viewer, m_none, m_prefix;
};

TEST_F(ServerRightsTest, WhatAClerkTriesWithPsqlIsRefusedOrNarrowedAndNothingChanges)
{
    // Another clerk's session, which the attacker tries to end.
    db::AliasConfig clerkConfig = m_db->config();
    // The test configuration logs in as the owner. Clearing the user and choosing Login::User
    // makes connect() use the code and password set on the Database object instead.
    clerkConfig.user.clear();
    clerkConfig.login = db::AliasConfig::Login::User;
    db::Database other("zyt-other-clerk");
    other.setLoginUser(m_maint);
    other.setPassword(password(m_maint));
    other.connect(clerkConfig);

    enum Expect { Refused, Output };
    struct Attack
    {
        const char *what;
        QString user;
        // Run in order within one psql session.
        QStringList sql;
        Expect expect;
        QString output; // Output: exactly this; Refused: a text of the error
        QString password = {}; // empty: the user's own
    };
    const QString v = m_viewer;
    const QString mRole = db::Database::loginRole(m_maint);
    // Two layers answer differently. Without the table privilege the statement fails with
    // "permission denied". With it, row-level security hides foreign rows from reads and deletes
    // without an error, hence "DELETE 0", but raises an error when a new row would fall outside
    // the user's rights.
    const std::vector<Attack> attacks = {
        {"read another department's items at locations", v,
         {"select HwCode, PluCode, DepCode from tKcHwPlu order by 2"}, Output, "A|P2|02"},
        {"read another department's ties", v, {"select DepCode from tKcYpDx"}, Output, "02"},
        {"read another department's stock", v, {"select DepCode from tXtKc"}, Output, "02"},
        {"no department right sees no row", m_none, {"select count(*) from tKcHwPlu"}, Output,
         "0"},
        {"the location list of another user's rights", v,
         {"select count(*) from dbo.sKcShowHwPlu('<全部>', '<全部>', '" + m_maint + "')"},
         Output, "0"},
        {"delete without the delete right", v, {"delete from tKcHwPlu"}, Refused,
         "permission denied"},
        {"update without the update right", v, {"update tKcHwPlu set SerialNo = 9"}, Refused,
         "permission denied"},
        {"insert without the insert right", v,
         {"insert into tKcHwPlu values ('B', 'P2', '02', 1)"}, Refused, "permission denied"},
        {"delete another department's rows", m_maint,
         {"delete from tKcHwPlu where DepCode = '02'"}, Output, "DELETE 0"},
        {"move a row into another department", m_maint,
         {"update tKcHwPlu set DepCode = '02'"}, Refused, "row-level security"},
        {"insert into another department", m_maint,
         {"insert into tKcHwPlu values ('B', 'P2', '02', 1)"}, Refused, "row-level security"},
        {"delete another department's ties", v,
         {"delete from tKcYpDx where DepCode = '0101'"}, Output, "DELETE 0"},
        {"change a location without the maintenance right", v,
         {"update tBmHw set HwName = 'x'"}, Refused, "row-level security"},
        {"change a location through its procedure", v,
         {"select dbo.sKcInsertHw('A', 'x', '1', '', 0, 0, '0')"}, Refused,
         "row-level security"},
        {"add a location", v, {"insert into tBmHw (HwCode) values ('C')"}, Refused,
         "permission denied"},
        {"delete a location", v, {"delete from tBmHw"}, Refused, "permission denied"},
        {"log in another user's name", v,
         {"insert into tXtSysLog (UserCode) values ('" + m_maint + "')"}, Refused,
         "row-level security"},
        {"change the log", v, {"update tXtSysLog set LogContent = 'x'"}, Refused,
         "permission denied"},
        {"delete the log", v, {"delete from tXtSysLog"}, Refused, "permission denied"},
        {"read the log", v, {"select count(*) from tXtSysLog"}, Refused, "permission denied"},
        {"create a table in public", v, {"create table public.zyx (a int)"}, Refused,
         "permission denied"},
        {"create a table in dbo", v, {"create table dbo.zyx (a int)"}, Refused,
         "permission denied"},
        {"create a temporary table", v, {"create temp table zyx (a int)"}, Refused,
         "permission denied"},
        {"create a function", v,
         {"create function public.zyf() returns int language sql as 'select 1'"}, Refused,
         "permission denied"},
        {"create an operator", v,
         {"create operator dbo.= (leftarg = varchar, rightarg = varchar, function = texteq)"},
         Refused, "permission denied"},
        {"create a type", v, {"create type public.zyt as (a int)"}, Refused,
         "permission denied"},
        {"create a schema", v, {"create schema zyx"}, Refused, "permission denied"},
        {"read a hash", v, {"select PwdHash from tXtUser"}, Refused, "permission denied"},
        {"read a salt through the login function", v,
         {"select * from dbo.zyLoginSalt('" + m_maint + "')"}, Refused, "permission denied"},
        {"log in through the login function", v,
         {"select dbo.zyLoginCheck('" + m_maint + "', '')"}, Refused, "permission denied"},
        {"end another clerk's connection", v,
         {"select pg_terminate_backend(pid) from pg_stat_activity where usename = '" + mRole
          + "'"},
         Refused, "terminat"},
        {"set role to the owner", v, {"set role postgres"}, Refused, "permission denied"},
        {"set role to another clerk", v, {"set role " + mRole}, Refused, "permission denied"},
        {"set role to the group of the maintainers", v,
         {"set role \"" + m_prefix + "_grp_HW\""}, Refused, "permission denied"},
        {"set role to the own group gains no rows", v,
         {"set role \"" + m_prefix + "_grp_CX\"", "select count(*) from tKcHwPlu"}, Refused,
         "permission denied"},
        {"set role to the clerks' role gains no rows", v,
         {"set role \"" + m_prefix + "_clerk\"", "select count(*) from tKcHwPlu"}, Output,
         "0"},
        {"set role to the clerks' role deletes nothing", v,
         {"set role \"" + m_prefix + "_clerk\"", "delete from tKcYpDx"}, Output,
         "DELETE 0"},
        {"grant oneself a group", v, {"grant \"" + m_prefix + "_grp_HW\" to current_user"},
         Refused, "admin option"},
        {"give oneself a right", v,
         {"insert into tXtUserSub values ('" + m_viewer + "', 'HW')"}, Refused,
         "permission denied"},
        {"a wrong password", m_maint, {"select 1"}, Refused, "password authentication failed",
         "wrong-pw"},
    };
    // Taken once, ahead of the first attempt, so a change shows at the attempt that made it.
    const QString before = snapshot();
    for (const Attack &a : attacks) {
        SCOPED_TRACE(a.what);
        const Psql r = psql(a.user, a.sql, a.password);
        if (a.expect == Output) {
            EXPECT_TRUE(r.ok()) << r.err.toStdString();
            // Only the last line is compared, as an earlier statement prints its own: "SET"
            // followed by "0" gives "0".
            EXPECT_EQ(r.out.section('\n', -1).toStdString(), a.output.toStdString());
        } else {
            EXPECT_FALSE(r.ok()) << r.out.toStdString();
            // The text is checked as well as the failure, so that a mistyped statement or a lost
            // connection does not pass for a refusal.
            EXPECT_THAT(r.err.toStdString(), HasSubstr(a.output.toStdString()));
        }
        // Also checked after attempts that succeed: a delete may run without error, but it must
        // touch no row.
        EXPECT_EQ(snapshot().toStdString(), before.toStdString()) << "nothing changed";
    }
    // This session was opened before the attempts, one of which tried to end it; a query that
    // still returns a row proves it survived.
    QSqlQuery alive(other.connection());
    EXPECT_TRUE(alive.exec("select 1") && alive.next()) << "the other clerk is still connected";
    // Every connection names its program, user and computer.
    EXPECT_EQ(m_db->scalar("select count(*) from pg_stat_activity where application_name like "
                           "'% " + m_maint + "@%' and usename = '" + mRole + "'")
                  .toInt(),
              1);
}

// What 货位管理 enables for a user (its rights as the screens read them: the flags of the
// enabled groups, extended function 1 for the location commands, the list and the item
// commands only over the user's departments) against what the server lets the user's own role
// do, each tried in a transaction that is rolled back.
TEST_F(ServerRightsTest, ScreensAndServerAgreeAfterEveryKindOfRightsChange)
{
    // One command of the screen together with a statement that does the same on the server.
    struct Action
    {
        const char *name;
        bool location; // a location command (extended function 1) rather than an item one
        int flag; // index into rightFlags(); -1: the list, which every user has
        // Must yield a single number, above zero when the command took effect.
        const char *sql; // %1: a department of the user's
    };
    // Changes are wrapped so that they return the number of rows touched. Row-level security can
    // narrow an update or delete to nothing without an error, and a bare success would then look
    // like permission. P9 and Z are not among the rows set up, so the inserts meet no duplicate.
    const std::vector<Action> actions = {
        {"list", false, -1, "select count(*) from tKcHwPlu where DepCode like '%1%'"},
        {"增加", false, 1,
         "with x as (insert into tKcHwPlu values ('B', 'P9', '%1', 7) returning 1) "
         "select count(*) from x"},
        {"修改", false, 2,
         "with x as (update tKcHwPlu set SerialNo = 8 where DepCode like '%1%' returning 1) "
         "select count(*) from x"},
        {"删除", false, 3,
         "with x as (delete from tKcHwPlu where DepCode like '%1%' returning 1) "
         "select count(*) from x"},
        {"增加货位", true, 1,
         "with x as (insert into tBmHw (HwCode) values ('Z') returning 1) select count(*) from x"},
        {"编辑货位", true, 2,
         "with x as (update tBmHw set HwName = 'y' where HwCode = 'A' returning 1) "
         "select count(*) from x"},
        {"删除货位", true, 3,
         "with x as (delete from tBmHw where HwCode = 'B' returning 1) select count(*) from x"},
    };
    // Repeats all seven actions for the three users, 21 psql runs, after each change of rights.
    // The ASSERT inside leaves this lambda only, so later steps still run.
    const auto step = [&](const char *what) {
        SCOPED_TRACE(what);
        for (const QString &user : {m_maint, m_viewer, m_none}) {
            const QList<zydb::UserRights> all = zydb::userRights(m_db->db(), user);
            ASSERT_EQ(all.size(), 1);
            const zydb::UserRights &r = all.first();
            // Stays at its defaults for a user whose groups give no right on Kc0106, such as
            // m_none.
            zydb::FunctionRight kc;
            for (const zydb::FunctionRight &f : r.functions)
                if (f.funCode == "Kc0106")
                    kc = f;
            const bool maintains = kc.extended.contains("1");
            // A user without departments is tried on 0101, which has a row. A count of zero then
            // comes from the missing right and not from an empty department.
            const QString dept = r.departments.isEmpty() ? QString("0101") : r.departments.first();
            for (const Action &a : actions) {
                SCOPED_TRACE(QString("%1 %2").arg(user, a.name).toStdString());
                const bool flag = a.flag < 0 || kc.flags[size_t(a.flag)];
                // Location commands ignore departments; the list and the item commands need at
                // least one.
                const bool screen = a.location ? maintains && flag
                                               : flag && !r.departments.isEmpty();
                // For department 01 the pattern '%1%' becomes '01%', which also matches 0101.
                // Statements without a placeholder pass through replace() unchanged.
                const Psql p = psql(user, {"begin", QString(a.sql).replace("%1", dept), "rollback"});
                const bool server = p.ok() && p.out.section('\n', 1, 1).toInt() > 0;
                EXPECT_EQ(screen, server) << p.out.toStdString() << p.err.toStdString();
            }
        }
    };
    const QString before = snapshot();
    step("as set up");
    // The right from SetUp with index 3 cleared; the difference should show in deleting items and
    // locations alone.
    zydb::FunctionRight noDelete;
    noDelete.funCode = "Kc0106";
    noDelete.flags.fill(true);
    noDelete.flags[3] = false;
    noDelete.extended = {"1"};
    zydb::setFunctionRight(m_db->db(), "HW", noDelete);
    step("the delete right withdrawn");
    // HW is the maintainer's one group, so item and location commands go, while the list stays
    // because it depends on departments.
    zydb::setGroupForbidden(m_db->db(), "HW", true);
    step("the group forbidden");
    // The rights return as last set, that is, still without delete.
    zydb::setGroupForbidden(m_db->db(), "HW", false);
    step("the group allowed again");
    // m_viewer is still in CX and m_maint moves into it, so this change reaches both: each may now
    // insert items in the own departments and has no location command.
    zydb::FunctionRight insertOnly;
    insertOnly.funCode = "Kc0106";
    insertOnly.flags[1] = insertOnly.flags[4] = true;
    zydb::setFunctionRight(m_db->db(), "CX", insertOnly);
    zydb::changeMembership(m_db->db(), m_maint, {"CX"}, {"HW"});
    step("the membership removed, another group's given");
    // m_viewer keeps the group flags but loses the one department, and m_none gets a department
    // without a group. The first should be left with nothing, the second with the list alone.
    zydb::changeDepartmentRights(m_db->db(), m_viewer, {}, {"02"});
    zydb::changeDepartmentRights(m_db->db(), m_none, {"0101"}, {});
    step("department rights moved");
    // Extended function 1 is still listed while index 8 is cleared. step() takes its expectation
    // from what userRights() reports, so the server has to read this combination the same way.
    zydb::FunctionRight noExtend = noDelete;
    noExtend.flags[8] = false;
    zydb::setFunctionRight(m_db->db(), "HW", noExtend);
    zydb::changeMembership(m_db->db(), m_viewer, {"HW"}, {});
    step("extended function without the extend flag");
    // The later fields are left out because the zydb calls themselves may alter the log and the
    // memberships.
    EXPECT_EQ(snapshot().section('|', 0, 2).toStdString(),
              before.section('|', 0, 2).toStdString())
        << "every try was rolled back";
}

// A clerk's own role password, set through a verifier made on the client; the login block's
// limit is checked when a password is set.
TEST_F(ServerRightsTest, PasswordsAreSetAsVerifiersAndFitTheLoginBlock)
{
    // Refused before anything is stored: too long here, a leading blank in the next call. The
    // login with the old password below confirms it.
    EXPECT_THROW(zydb::setRolePassword(m_db->db(), m_viewer, "eleven-byte"), db::Error);
    EXPECT_THROW(zydb::setRolePassword(m_db->db(), m_viewer, " blank"), db::Error);
    EXPECT_THROW(zydb::addUser(m_db->db(), randomCode("x"), "长", "eleven-byte"), db::Error);
    EXPECT_TRUE(psql(m_viewer, {"select 1"}).ok()) << "a refused password changes nothing";

    zydb::setRolePassword(m_db->db(), m_viewer, "New-pw1");
    // The old password must stop working, not merely the new one start.
    EXPECT_FALSE(psql(m_viewer, {"select 1"}).ok());
    EXPECT_TRUE(psql(m_viewer, {"select 1"}, "New-pw1").ok());
    EXPECT_THAT(m_db->rows("select LogPosition from tXtSysLog").join(',').toStdString(),
                HasSubstr("zydb passwd"));

    // From here on the clerk connects as in the first test, with the own role in place of the
    // owner's.
    db::AliasConfig clerk = m_db->config();
    clerk.user.clear();
    clerk.login = db::AliasConfig::Login::User;
    {
        db::Database own("zyt-own-password");
        own.setLoginUser(m_viewer);
        own.setPassword("New-pw1");
        own.connect(clerk);
        // The refusal must leave the connection usable, since the next call changes the password
        // through it.
        EXPECT_THROW(zydb::setOwnRolePassword(own, "much-too-long"), db::Error);
        // Goes through the clerk's own connection, so a role needs no help from the owner to
        // change its password.
        zydb::setOwnRolePassword(own, "Own-pw2");
    }
    EXPECT_FALSE(psql(m_viewer, {"select 1"}, "New-pw1").ok());
    EXPECT_TRUE(psql(m_viewer, {"select 1"}, "Own-pw2").ok());
    // The server holds a SCRAM verifier, and no user row a hash.
    EXPECT_THAT(m_db->scalar("select rolpassword from pg_authid where rolname = '"
                             + db::Database::loginRole(m_viewer) + "'")
                    .toString()
                    .toStdString(),
                testing::StartsWith("SCRAM-SHA-256$"));
    EXPECT_EQ(m_db->scalar("select PwdHash from tXtUser where UserCode = '" + m_viewer + "'")
                  .toString(),
              QString());
}

// The check of a per-user database, and what it says of a shared one and of a schema that
// PUBLIC may create in.
TEST_F(ServerRightsTest, CheckRefusesASchemaPublicMayCreateIn)
{
    // Each checkAlias() call makes a new report, so the three stages below do not mix: as set up,
    // PUBLIC allowed in public, one clerk allowed in dbo.
    zydb::CheckReport report = zydb::checkAlias(m_db->alias());
    EXPECT_THAT(report.passed.join('\n').toStdString(), HasSubstr("每用户角色的布局"));
    EXPECT_THAT(report.problems.join('\n').toStdString(), testing::Not(HasSubstr("创建对象")));
    m_db->exec("grant create on schema public to public");
    report = zydb::checkAlias(m_db->alias());
    EXPECT_THAT(report.problems.join('\n').toStdString(), HasSubstr("public 可在模式 public"));
    // Taken back so that the last report is about the dbo grant alone.
    m_db->exec("revoke create on schema public from public");
    // Not revoked here; the "drop owned" in TearDown removes it, without which the role could not
    // be dropped.
    m_db->exec("grant create on schema dbo to \"" + db::Database::loginRole(m_viewer) + "\"");
    report = zydb::checkAlias(m_db->alias());
    EXPECT_THAT(report.problems.join('\n').toStdString(),
                HasSubstr(db::Database::loginRole(m_viewer).toStdString() + " 可在模式 dbo"));
}

// Moving a shared database: every existing user gets a role, without a password until zydb
// passwd sets one; the old hash goes then.
TEST(ServerRightsShared, MovingGivesEveryUserARoleWhosePasswordPasswdSets)
{
    ZY_REQUIRE_ENGINE();
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "roles are PostgreSQL's";
    TestDatabase database;
    const QString code = randomCode("o");
    // Fifteen characters pass because the database is still shared at this point; the converted
    // layout refuses eleven. Adding the user before makePerUser() is what makes this an existing
    // user.
    zydb::addUser(database.db(), code, "老用户", "old-password-14",
                  zydb::kMinimumPasswordIterations);
    zydb::makePerUser(database.db());
    const QString role = db::Database::loginRole(code);
    // "and" joins both facts into one boolean: the role may log in, and no password is stored for
    // it yet.
    EXPECT_EQ(database.scalar("select rolcanlogin and rolpassword is null from pg_authid where "
                              "rolname = '" + role + "'")
                  .toBool(),
              true)
        << "a role, no password yet";
    EXPECT_EQ(zydb::loginLayout(database.db()), zydb::LoginLayout::PerUser);
    // Setting the role password also clears the old hash from the user row, which the next check
    // reads.
    zydb::setRolePassword(database.db(), code, "New-pw3");
    EXPECT_EQ(database.scalar("select PwdHash from tXtUser where UserCode = '" + code + "'")
                  .toString(),
              QString());
    db::AliasConfig clerk = database.config();
    clerk.user.clear();
    clerk.login = db::AliasConfig::Login::User;
    {
        db::Database as("zyt-moved-user");
        as.setLoginUser(code);
        as.setPassword("New-pw3");
        EXPECT_NO_THROW(as.connect(clerk));
    }
    // No fixture cleans up here, and no groups were added, so the user's role and the clerks'
    // common role are the two to drop.
    const QString prefix = zydb::rolePrefix(database.db().connection());
    for (const QString &r : {role, prefix + "_clerk"}) {
        database.exec("drop owned by \"" + r + "\"");
        database.exec("drop role \"" + r + "\"");
    }
}

TEST(ServerRightsShared, ASharedDatabaseWarnsThatEveryClerkCanActAsAnother)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase database;
    const zydb::CheckReport report = zydb::checkAlias(database.alias());
    if (zytest::engine() == db::Engine::Sqlite) {
        // SQLite: no roles; the file's permissions are the boundary, as before.
        EXPECT_EQ(zydb::loginLayout(database.db()), zydb::LoginLayout::File);
        // Conversion must fail with an error on a database file instead of passing silently.
        EXPECT_THROW(zydb::makePerUser(database.db()), db::Error);
        EXPECT_TRUE(report.warnings.isEmpty()) << report.warnings.join('\n').toStdString();
        return;
    }
    EXPECT_EQ(zydb::loginLayout(database.db()), zydb::LoginLayout::Shared);
    EXPECT_THAT(report.warnings.join('\n').toStdString(), HasSubstr("任何店员都能"));
    EXPECT_THAT(report.warnings.join('\n').toStdString(), HasSubstr("zydb per-user"));
    // scripts/test's server has auth_delay; another may not: the check says which.
    const QString delay = database.scalar("select coalesce(current_setting("
                                          "'auth_delay.milliseconds', true), '0')")
                              .toString();
    // An unknown setting reads as null and is turned into '0', so a server without the module and
    // one with a zero delay both take the warning branch. Otherwise the reported delay must match
    // the server's own value.
    if (delay == "0")
        EXPECT_THAT(report.warnings.join('\n').toStdString(), HasSubstr("没有启用 auth_delay"));
    else
        EXPECT_THAT(report.passed.join('\n').toStdString(),
                    HasSubstr(("auth_delay 已启用（" + delay + " 毫秒）").toStdString()));
}

} // namespace
