/*
 * Checks how the suite's database comes into being and what it stores: scripts are split into
 * statements, numbered migrations bring a database from any older version to the latest, and users
 * are kept with salted password hashes. Tests that exercise the migrations start from
 * TestDatabase(false), which has version 0, and call migrateTo or init themselves; the others take
 * a database whose schema is already in place. The zySchemaVersion table links the parts, since
 * its rows record what has run and decide whether init continues or refuses.
 */
#include "database/lib/Schema.h"
#include "database/lib/SqlScript.h"
#include "support/TestDatabase.h"

#include "db/Error.h"

#include <algorithm>

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using zytest::TestDatabase;

// The migration numbers of the files in the source tree's suite/database/sql.
QSet<int> migrationNumbersInSources()
{
    // Only names of three digits, an underscore and the ending .sql count; a file called 007_x.sql
    // would give 7. Other files in the directory are ignored.
    static const QRegularExpression name(QStringLiteral("^(\\d{3})_.*\\.sql$"));
    QSet<int> numbers;
    const QDir dir(QStringLiteral(ZY_SOURCE_DIR "/suite/database/sql"));
    for (const QString &file : dir.entryList(QDir::Files)) {
        const auto m = name.match(file);
        if (m.hasMatch())
            numbers.insert(m.captured(1).toInt());
    }
    // A missing directory gives an empty set, not an error, so the caller has to check for that.
    // Two files sharing a number would count once.
    return numbers;
}

TEST(SqlScript, SplitsAtStatementEndsOnly)
{
    // Semicolons sit in each place where they must not split: line and block comments, string
    // literals with a doubled quote, dollar-quoted bodies with and without a tag, and a quoted
    // identifier. Five real statements remain.
    const QString script = "-- heading; not a statement\n"
                           "create table a (x varchar(3) default ';');\n"
                           "insert into a values ('it''s; one');\n"
                           "create function f() returns int as $$ begin return 1; end $$;\n"
                           "create function g() returns int as $b$ select 1; $b$ language sql;"
                           "/* trailing; comment */ select \"a;b\" from a where x = $1\n";
    const QStringList parts = zydb::splitStatements(script);
    ASSERT_EQ(parts.size(), 5);
    // A comment stays with the statement that follows it, while the closing semicolon and the
    // surrounding line breaks are removed.
    EXPECT_EQ(parts.at(0),
              "-- heading; not a statement\ncreate table a (x varchar(3) default ';')");
    EXPECT_EQ(parts.at(1), "insert into a values ('it''s; one')");
    EXPECT_EQ(parts.at(2), "create function f() returns int as $$ begin return 1; end $$");
    EXPECT_EQ(parts.at(3), "create function g() returns int as $b$ select 1; $b$ language sql");
    // The $1 is a parameter and must not open a dollar-quoted body. The last statement counts even
    // without a closing semicolon.
    EXPECT_EQ(parts.at(4), "/* trailing; comment */ select \"a;b\" from a where x = $1");
    // Pieces made only of comments or blanks are dropped, so no empty statement reaches an engine.
    EXPECT_TRUE(zydb::splitStatements("-- only a comment;\n  ;  ").isEmpty());
}

TEST(Schema, InitCreatesTheLatestVersionAndIsHarmlessTwice)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t(false);
    EXPECT_EQ(zydb::currentVersion(t.db()), 0);
    zydb::init(t.db());
    EXPECT_EQ(zydb::currentVersion(t.db()), zydb::latestVersion());
    // The build knows every migration of the sources, and init ran each of them once.
    const QSet<int> numbers = migrationNumbersInSources();
    // Has to stop the test here, because the next check dereferences max_element, which is invalid
    // for an empty set.
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(zydb::latestVersion(), *std::max_element(numbers.begin(), numbers.end()));
    EXPECT_EQ(t.scalar("select count(*) from zySchemaVersion").toInt(), numbers.size());
    // This row is the witness for the second init: had init created the tables anew, the row would
    // be gone.
    t.exec("insert into tBmHw (HwCode, HwName, IsLast) values ('01', '一号仓库', '0')");

    zydb::init(t.db());
    EXPECT_EQ(zydb::currentVersion(t.db()), zydb::latestVersion());
    EXPECT_EQ(t.rows("select HwCode, HwName, IsLast from tBmHw"), QStringList {"01|一号仓库|0"});
    // One row per migration, each once (the numbers may have gaps between branches).
    EXPECT_EQ(t.scalar("select max(Version) from zySchemaVersion").toInt(), zydb::latestVersion());
    // Equal counts mean that no version number was recorded twice by the second run.
    EXPECT_EQ(t.scalar("select count(*) from zySchemaVersion").toInt(),
              t.scalar("select count(distinct Version) from zySchemaVersion").toInt());
}

TEST(Schema, OlderDatabaseIsMigratedWithItsRowsKept)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t(false);
    // Stops after the first migration to obtain an old database; the rows added next have to
    // survive the remaining ones.
    zydb::migrateTo(t.db(), 1);
    ASSERT_EQ(zydb::currentVersion(t.db()), 1);
    t.exec("insert into tBmDept (DepCode, DepName, IsLast, DepType) values ('01', '超市部', '0', "
           "'1')");
    t.exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) "
           "values ('0101', '00000001', '01', 3)");
    // Procedures and login users arrive with a later migration.
    EXPECT_THROW(t.exec("select count(*) from tXtUser"), db::Error);

    zydb::init(t.db());
    EXPECT_EQ(zydb::currentVersion(t.db()), zydb::latestVersion());
    EXPECT_EQ(t.rows("select DepCode, DepName from tBmDept"), QStringList {"01|超市部"});
    EXPECT_EQ(t.rows("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"),
              QStringList {"0101|00000001|01|3"});
    // The query that threw before init now works, and the new table starts without users.
    EXPECT_EQ(t.scalar("select count(*) from tXtUser").toInt(), 0);
}

TEST(Schema, NewerDatabaseIsRefusedUntouched)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // Version 99 stands for a database written by a newer release. It must lie above
    // latestVersion, or init would not refuse it.
    t.exec("insert into zySchemaVersion (Version, AppliedAt) values (99, '2030-01-01 00:00:00')");
    EXPECT_THROW(zydb::init(t.db()), db::Error);
    // The refused init has left the recorded version alone.
    EXPECT_EQ(zydb::currentVersion(t.db()), 99);
}

TEST(Schema, AssignmentsMayRepeatItemsAndSerialNumbers)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // The location screen stores an item twice at one location and saves renumberings that
    // collide for a moment: neither may be refused.
    t.exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values ('01', 'P', 'D', 1)");
    // Repeats location and item with a new serial; the next row then repeats location and serial 2
    // with another item. A unique key over either pair would reject one of them.
    t.exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values ('01', 'P', 'D', 2)");
    t.exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values ('01', 'Q', 'D', 2)");
    EXPECT_EQ(t.scalar("select count(*) from tKcHwPlu").toInt(), 3);
}

TEST(Schema, OperationLogKeepsTextsUnchanged)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // The doubled quotes are SQL escaping for single ones. The % and _ must come back as ordinary
    // characters.
    t.exec("insert into tXtSysLog (LogDate, LogTime, UserCode, UserName, Computer, SysType, "
           "LogPosition, LogContent, LogType) values ('2024-05-01', '08:30:00', '1001', '张伟', "
           "'pos-1', 'KC', '货位管理模块', '含''引号''与%_', 'P')");
    EXPECT_EQ(t.rows("select LogContent, LogType from tXtSysLog"), QStringList {"含'引号'与%_|P"});
}

TEST(Users, StoredHashChecksRightAndRefusesWrong)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    zydb::addUser(t.db(), "1001", "张伟", "s3cret-口令", zydb::kMinimumPasswordIterations);
    QString name;
    EXPECT_TRUE(zydb::checkPassword(t.db(), "1001", "s3cret-口令", &name));
    EXPECT_EQ(name, "张伟");

    // The name argument is written only on success: three failures, a shortened password, an empty
    // one and an unknown user, must leave it as it was.
    QString untouched = "unchanged";
    EXPECT_FALSE(zydb::checkPassword(t.db(), "1001", "s3cret-口", &untouched));
    EXPECT_FALSE(zydb::checkPassword(t.db(), "1001", "", &untouched));
    EXPECT_FALSE(zydb::checkPassword(t.db(), "1002", "s3cret-口令", &untouched));
    EXPECT_EQ(untouched, "unchanged");

    // Only a salted hash is stored, with its own iteration count.
    const QStringList row = t.rows("select PwdAlgo, PwdIter, PwdSalt, PwdHash from tXtUser");
    // Exactly one row is required before first() and the cell accesses below may be used.
    ASSERT_EQ(row.size(), 1);
    const QStringList cells = row.first().split('|');
    EXPECT_EQ(cells.at(0), "pbkdf2-sha256");
    EXPECT_EQ(cells.at(1).toInt(), zydb::kMinimumPasswordIterations);
    // Salt and hash are stored as hex text: 32 digits are 16 bytes of salt, and 64 digits are the
    // 32 bytes of a SHA-256 result.
    EXPECT_EQ(cells.at(2).size(), 32);
    EXPECT_EQ(cells.at(3).size(), 64);
    EXPECT_FALSE(row.first().contains("s3cret"));
}

// Hashes stored by earlier releases keep verifying: each row below was derived with Qt's
// PBKDF2 (QPasswordDigestor, SHA-256, UTF-8 of the password) and is stored as it is, with its
// own salt and iteration count. The empty password and the 10-byte ones (ASCII, and Chinese
// as GBK bytes in the login block) are the edges of what the login hands over.
TEST(Users, StoredHashesOfEarlierReleasesVerify)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // These rows are inserted directly because addUser would draw its own salt and refuses the
    // empty password. The values must not be regenerated: they pin down that verification uses the
    // salt and the iteration count of the row, not current defaults.
    const struct
    {
        const char *code;
        QString password;
        int iterations;
        const char *salt;
        const char *hash;
    } stored[] = {
        {"2001", "", 100000, "00112233445566778899aabbccddeeff",
         "3b27f61e9e2e794cbdf0e3332d84918cdc530120984fcd5fbbfb37c348249a75"},
        {"2002", "bench-pass", 100000, "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
         "e341623e76599bd64c47db27c07384798a220029d7384bab6c58240afe5eb09c"},
        {"2003", "0123456789", 150000, "a1b2c3d4e5f60718293a4b5c6d7e8f90",
         "81c08196800de1fc5fb0209f7de56f0740a950ec716184f7c49e081f949497a7"},
        {"2004", "口令甲乙丙", 150000, "ffeeddccbbaa99887766554433221100",
         "d6cbfb1af8d10c49986b21fc9b415df4059ebacd92eab6d5ebe29e37f5623a3e"},
        {"2005", "Zy#1", 1, "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a",
         "df7460f8c30e1ef50a17c79895af21ead1deeffe9c21c50c7e5c7786e62d7042"},
        {"2006", "店长口令9", 120001, "8c1f3e7ad29b46e5017fc3a88d0b5e24",
         "eae9acbb61c91ab9fe75f47b8c195e0b21db93efdf7924265da97855f70ae6a4"},
    };
    // The first arg fills both places marked %1, so user 2001 is named 用户2001, which the loop
    // below expects back.
    for (const auto &s : stored)
        t.exec(QString("insert into tXtUser (UserCode, UserName, PwdAlgo, PwdIter, PwdSalt, "
                       "PwdHash) values ('%1', '用户%1', 'pbkdf2-sha256', %2, '%3', '%4')")
                   .arg(s.code)
                   .arg(s.iterations)
                   .arg(s.salt, s.hash));
    for (const auto &s : stored) {
        SCOPED_TRACE(s.code);
        QString name;
        EXPECT_TRUE(zydb::checkPassword(t.db(), s.code, s.password, &name));
        EXPECT_EQ(name, QString("用户") + s.code);
        // One extra character must fail; for the user with the empty password this tries "x"
        // alone.
        EXPECT_FALSE(zydb::checkPassword(t.db(), s.code, s.password + "x"));
    }
    // Another user's password does not open this one (same iteration count, other salt).
    EXPECT_FALSE(zydb::checkPassword(t.db(), "2003", "口令甲乙丙"));
    EXPECT_FALSE(zydb::checkPassword(t.db(), "2004", "0123456789"));
}

TEST(Users, SamePasswordGetsDifferentSaltsAndReplacingWorks)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    const int n = zydb::kMinimumPasswordIterations;
    zydb::addUser(t.db(), "1001", "张伟", "same", n);
    zydb::addUser(t.db(), "1002", "李娜", "same", n);
    // Two different hashes for the same password show that each user gets a separate salt.
    EXPECT_EQ(t.scalar("select count(distinct PwdHash) from tXtUser").toInt(), 2);

    // Adding a stored code again replaces name and password in place; the count below stays at 2.
    zydb::addUser(t.db(), "1001", "张伟伟", "other", n);
    QString name;
    EXPECT_FALSE(zydb::checkPassword(t.db(), "1001", "same"));
    EXPECT_TRUE(zydb::checkPassword(t.db(), "1001", "other", &name));
    EXPECT_EQ(name, "张伟伟");
    EXPECT_EQ(t.scalar("select count(*) from tXtUser").toInt(), 2);
}

TEST(Users, RefusesWhatCannotLogIn)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    const int n = zydb::kMinimumPasswordIterations;
    // Each call has just one unacceptable value, so each exception belongs to that value: an empty
    // code, one of seven characters, one with a leading blank, a name that is too long, an empty
    // password, and one iteration below the minimum.
    EXPECT_THROW(zydb::addUser(t.db(), "", "张伟", "pw", n), db::Error);
    EXPECT_THROW(zydb::addUser(t.db(), "1234567", "张伟", "pw", n), db::Error);
    EXPECT_THROW(zydb::addUser(t.db(), " 1001", "张伟", "pw", n), db::Error);
    EXPECT_THROW(zydb::addUser(t.db(), "1001", "欧阳张伟明", "pw", n), db::Error); // 10 bytes
    EXPECT_THROW(zydb::addUser(t.db(), "1001", "张伟", "", n), db::Error);
    EXPECT_THROW(zydb::addUser(t.db(), "1001", "张伟", "pw", n - 1), db::Error);
    // No refused call may leave a partly stored user behind.
    EXPECT_EQ(t.scalar("select count(*) from tXtUser").toInt(), 0);
}

} // namespace
