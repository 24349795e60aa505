// zydb check (what a clerk would meet at the first login) and zydb backup, on real databases.
#include "database/lib/Check.h"
#include "database/lib/Rights.h"
#include "database/lib/Schema.h"
#include "db/Error.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;
using zytest::TestDatabase;

// Runs the alias check and the SQLite backup on fresh test databases and looks for the expected
// sentences in the report. Each test brings the database or its aliases file into one particular
// state, runs the check and, where it matters, repairs the state and checks again. The helpers
// create a clerk with a query right and further aliases for the same database. Aliases are looked
// up through the file of the most recently made test database, so checks on the fixture's own
// alias come before any further database is created.
class CheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
    }
    // Runs the complete check again on each call, so changes made in between are seen. The
    // problems are joined into one text, and a sentence is found wherever it stands.
    QString problems() { return zydb::checkAlias(m_db->alias()).problems.join('\n'); }
    void grantClerk()
    {
        // The right reaches the clerk through the group and not directly, so user, group, right
        // and membership are all needed. One test has already added user 0105 before it calls
        // this; the repeat must be accepted, and the user count stays 1.
        zydb::addUser(m_db->db(), "0105", "李货管", "pw", zydb::kMinimumPasswordIterations);
        zydb::addGroup(m_db->db(), "HW", "货位员");
        zydb::FunctionRight r;
        r.funCode = "Kc0106";
        r.flags[4] = true; // query
        zydb::setFunctionRight(m_db->db(), "HW", r);
        zydb::changeMembership(m_db->db(), "0105", {"HW"}, {});
    }
    // A second alias of the test database, as another PC's aliases file would hold it.
    void writeAlias(const QString &name, const QString &user, const QByteArray &password)
    {
        const db::AliasConfig &c = m_db->config();
        const QString pw = m_db->directory() + "/" + name + ".pass";
        QFile f(pw);
        f.open(QIODevice::WriteOnly);
        f.write(password + "\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Appended, so the aliases already in the file stay usable. Both files are closed when the
        // function returns, which also writes out their buffers before a check reads them.
        QFile ini(m_db->aliasesFile());
        ini.open(QIODevice::Append);
        ini.write(QString("\n[%1]\ndriver=postgres\nhost=%2\nport=%3\ndbname=%4\nuser=%5\n"
                          "password_file=%6\n")
                      .arg(name, c.host)
                      .arg(c.port)
                      .arg(c.dbname, user, pw)
                      .toUtf8());
    }
    std::unique_ptr<TestDatabase> m_db;
};

// Goes through the stages in order: no user, a user without rights, a user with the right through
// a group, and the same group forbidden. The report counts users, so the same single clerk gives
// none, then one, then none again.
TEST_F(CheckTest, ReadyOnlyOnceSomeLoginUserMayQueryTheLocations)
{
    EXPECT_THAT(problems().toStdString(), HasSubstr("没有登录用户"));
    zydb::addUser(m_db->db(), "0105", "李货管", "pw", zydb::kMinimumPasswordIterations);
    EXPECT_THAT(problems().toStdString(), HasSubstr("1 个登录用户中没有一个能查询货位管理"));
    grantClerk();
    const zydb::CheckReport report = zydb::checkAlias(m_db->alias());
    EXPECT_TRUE(report.ok()) << report.problems.join('\n').toStdString();
    EXPECT_THAT(report.passed.join('\n').toStdString(), HasSubstr("1 个登录用户中有 1 个能查询货位管理"));

    zydb::setGroupForbidden(m_db->db(), "HW", true);
    EXPECT_THAT(problems().toStdString(), HasSubstr("1 个登录用户中没有一个能查询货位管理"))
        << "a forbidden group's rights do not count";
}

TEST_F(CheckTest, SchemaOlderOrNewerThanTheBuildIsAProblem)
{
    // One above the newest version known to the build stands for a database that a later program
    // has upgraded.
    m_db->exec(QString("insert into zySchemaVersion (Version, AppliedAt) values (%1, 'later')")
                   .arg(zydb::latestVersion() + 1));
    EXPECT_THAT(problems().toStdString(),
                HasSubstr(QString("比本程序的 %1 新").arg(zydb::latestVersion()).toStdString()));
    // Each further test database points ZY_ALIASES at its own file.
    TestDatabase older(false);
    // Created without a schema and then brought to version 1 only, so the check meets a real but
    // outdated schema; the next database stays without one and gets the hint to run zydb init.
    zydb::migrateTo(older.db(), 1);
    EXPECT_THAT(zydb::checkAlias(older.alias()).problems.join('\n').toStdString(),
                HasSubstr(QString("比本程序的 %1 旧").arg(zydb::latestVersion()).toStdString()));
    TestDatabase empty(false);
    EXPECT_THAT(zydb::checkAlias(empty.alias()).problems.join('\n').toStdString(),
                HasSubstr("zydb init"));
    // An unknown alias comes back as a problem in the report and is not thrown.
    EXPECT_THAT(zydb::checkAlias("no-such-alias").problems.join('\n').toStdString(),
                HasSubstr("no-such-alias"));
}

TEST_F(CheckTest, PasswordOverTheLoginBlocksTenBytesIsAProblem)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "an SQLite alias has no database password";
    // Eleven letters, one byte over the limit.
    writeAlias("longpw", m_db->config().user, "elevenbytes");
    EXPECT_THAT(zydb::checkAlias("longpw").problems.join('\n').toStdString(),
                HasSubstr("超过登录块的 10 字节"));
    // Seven bytes with the space, well within the limit, so the complaint can only be about the
    // leading space.
    writeAlias("blankpw", m_db->config().user, " padded");
    EXPECT_THAT(zydb::checkAlias("blankpw").problems.join('\n').toStdString(),
                HasSubstr("以空格开头或结尾"));
}

TEST_F(CheckTest, MissingPrivilegesOfTheConnectingRoleAreNamed)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "SQLite has no roles";
    grantClerk();
    // Roles belong to the whole PostgreSQL server and not to one database, so twelve random hex
    // digits keep runs on the same server from colliding.
    const QString role = "zyt_ro_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString password = "ro-pass-1";
    m_db->exec(QString("create role %1 login password '%2'").arg(role, password));
    m_db->exec("grant usage on schema dbo to " + role);
    m_db->exec("grant select on all tables in schema public to " + role);
    // Functions are executable by everyone unless that is revoked, as a careful IT person may.
    m_db->exec("revoke execute on all functions in schema dbo from public");
    writeAlias("readonly", role, password.toUtf8());
    const zydb::CheckReport report = zydb::checkAlias("readonly");
    const std::string text = report.problems.join('\n').toStdString();
    // The role may already select, so just the three writing privileges are listed.
    EXPECT_THAT(text, HasSubstr("表 tkchwplu 的 INSERT, UPDATE, DELETE"));
    EXPECT_THAT(text, HasSubstr("函数 dbo.skcshowhwplu 的 EXECUTE")) << text;
    // The role cannot write to the version table either, but this is not reported as a problem.
    EXPECT_THAT(text, testing::Not(HasSubstr("表 zyschemaversion")));

    m_db->exec("grant insert, update, delete on all tables in schema public to " + role);
    m_db->exec("grant usage on all sequences in schema public to " + role);
    m_db->exec("grant execute on all functions in schema dbo to " + role);
    const zydb::CheckReport granted = zydb::checkAlias("readonly");
    // The clerk granted at the start matters here: without a user who can query, the report would
    // not be ok even with every privilege given.
    EXPECT_TRUE(granted.ok()) << granted.problems.join('\n').toStdString();
    // PostgreSQL refuses to drop a role that still holds privileges, so these go first. The checks
    // above use EXPECT, which lets a failed one still reach this clean-up.
    m_db->exec("drop owned by " + role);
    m_db->exec("drop role " + role);
}

TEST_F(CheckTest, BackupIsAConsistentCopyAndNeverOverwrites)
{
    const QString target = m_db->directory() + "/copy.db";
    // The backup is for SQLite files; a PostgreSQL alias is refused with an error.
    if (zytest::engine() == db::Engine::Postgres) {
        EXPECT_THROW(zydb::backupSqlite(m_db->alias(), target), db::Error);
        return;
    }
    m_db->exec("insert into tBmDept (DepCode, DepName) values ('01', '食品部')");
    zydb::backupSqlite(m_db->alias(), target);
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "backup-copy");
        copy.setDatabaseName(target);
        ASSERT_TRUE(copy.open());
        QSqlQuery q("select DepName from tBmDept", copy);
        // Opening proves little, since SQLite creates a file that does not exist; reading the row
        // back shows that the data was copied.
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "食品部");
        QSqlQuery v("select max(Version) from zySchemaVersion", copy);
        ASSERT_TRUE(v.next());
        EXPECT_EQ(v.value(0).toInt(), zydb::latestVersion());
    }
    // The connection object and both queries ended with the block above. Qt warns and leaves
    // queries broken if a connection is removed while still in use.
    QSqlDatabase::removeDatabase("backup-copy");
    // The target now exists from the first backup, so the second must fail and not replace it.
    EXPECT_THROW(zydb::backupSqlite(m_db->alias(), target), db::Error);
}

} // namespace
