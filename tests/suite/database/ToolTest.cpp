// The zydb program, run as a user runs it, against a test database reached by its alias.

#include "database/lib/Schema.h"
#include "db/Error.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using zytest::TestDatabase;

// The default value doubles as the result of a run that never finished: code -1 with both texts
// empty.
struct ToolRun
{
    // A timeout or a crash leaves -1, which cannot be confused with the codes 0, 1 and 2 that the
    // tests expect from zydb itself.
    int code = -1;
    QString out, err;
};

// Runs the built zydb once and collects its exit code and both output streams. The input is what
// the command finds on its standard input, usually a password line. A run longer than two minutes
// gives the default ToolRun, so a failure message printed from err is then empty.
ToolRun zydb(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(ZY_BUILD_BIN_DIR "/zydb"), args);
    p.write(input);
    // Closing the channel sends end of file. Without it a command that reads standard input would
    // wait for more and run into the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    // QProcess::exitCode() means something only after a normal exit, so a crash is mapped to -1
    // here. The texts are decoded by the locale, so the Chinese comparisons below need it to match
    // the encoding zydb writes.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Puts a file into the test database's own directory and returns its full path, ready to be passed
// to --password-file.
QString writeFile(const TestDatabase &t, const QString &name, const QByteArray &text,
                  QFile::Permissions permissions)
{
    QFile f(t.directory() + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    // Set explicitly after writing, so the mode the test asks for does not depend on the umask.
    f.setPermissions(permissions);
    return f.fileName();
}

// Runs init on a database without a schema and then again on the finished one. The second run must
// succeed, report that nothing is left to do and leave the data alone.
TEST(Zydb, InitTwiceIsHarmless)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t(false);
    const ToolRun first = zydb({"init", t.alias()});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // The expected number comes from the library, so a new schema version needs no change here.
    EXPECT_TRUE(first.out.contains(QString("-> %1").arg(zydb::latestVersion())));
    // Inserted between the two runs: the row would be lost if the second init created the tables
    // afresh.
    t.exec("insert into tBmDept (DepCode, DepName) values ('01', '超市部')");

    const ToolRun second = zydb({"init", t.alias()});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("已是最新")) << second.out.toStdString();
    // rows() gives one string per row with the columns joined by "|".
    EXPECT_EQ(t.rows("select DepCode, DepName from tBmDept"), QStringList {"01|超市部"});
}

TEST(Zydb, CreatesTheSqliteFileForItsOwnerOnly)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "an SQLite file";
    TestDatabase t(false);
    // The file has to be gone so that init creates it; an existing file could simply keep the mode
    // it already has.
    QFile::remove(t.config().database);
    const ToolRun r = zydb({"init", t.alias()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The mask is hexadecimal because Qt keeps one hex digit per class. 0x0777 keeps user, group
    // and other and drops the separate owner digit, so the expected value is 0x0600: read and
    // write for the user, nothing for the rest.
    EXPECT_EQ(QFile(t.config().database).permissions() & 0x0777,
              QFile::ReadUser | QFile::WriteUser);
}

// Checks both sides of the 1024 byte limit, which counts the first line only and not the whole
// file.
TEST(Zydb, PasswordFileWithAnOverlongFirstLineIsRefused)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // The first line is exactly 1024 bytes, the longest one accepted; "rest" after the line end
    // must not count.
    const QString fine = writeFile(t, "fine.pw", QByteArray(1024, 'a') + "\nrest",
                                   QFile::ReadOwner | QFile::WriteOwner);
    const QString huge = writeFile(t, "huge.pw", "", QFile::ReadOwner | QFile::WriteOwner);
    // 3 << 30 is 3221225472, more than a 32-bit int holds, hence the qint64. The file reads as
    // zero bytes without a line end, so zydb has to stop at the limit instead of looking for the
    // end of the line.
    ASSERT_TRUE(QFile::resize(huge, qint64(3) << 30)); // sparse, no line end
    const ToolRun ok = zydb({"demo", t.alias(), "--items", "1", "--password-file", fine});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    const ToolRun refused = zydb({"demo", t.alias(), "--items", "1", "--password-file", huge});
    EXPECT_EQ(refused.code, 1);
    // The message has to name both the file and the limit, so the user can tell what to change.
    EXPECT_TRUE(refused.err.contains(huge) && refused.err.contains("1024"))
        << refused.err.toStdString();
    QFile::remove(huge);
}

// On PostgreSQL the new role may log in and holds just the listed table rights. On SQLite, which
// has no roles, the command must fail and say that it needs PostgreSQL.
TEST(Zydb, CreateRoleMakesALoginRoleWithoutAdministrativeRights)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // Roles belong to the whole PostgreSQL server and not to one database, so the process id keeps
    // test runs at the same time from using one name.
    const QString role = QString("zyt_role_%1").arg(getpid());
    const ToolRun r = zydb({"create-role", t.alias(), role}, "role-pw-1\n");
    if (zytest::engine() == db::Engine::Sqlite) {
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("PostgreSQL")) << r.err.toStdString();
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The password came in through standard input and must not be repeated in either stream.
    EXPECT_FALSE(r.out.contains("role-pw-1") || r.err.contains("role-pw-1"));
    // The five flags stand in the order of the select: login is true; superuser, create database,
    // create role and replication are false.
    EXPECT_EQ(t.rows(QString("select rolcanlogin, rolsuper, rolcreatedb, rolcreaterole, "
                             "rolreplication from pg_roles where rolname = '%1'")
                         .arg(role)),
              QStringList {"true|false|false|false|false"});
    // Exactly the table rights the program's statements use.
    EXPECT_EQ(t.rows(QString("select table_name, string_agg(privilege_type, ',' order by "
                             "privilege_type) from information_schema.role_table_grants where "
                             "grantee = '%1' group by table_name order by table_name")
                         .arg(role)),
              QStringList({"tbmdept|SELECT", "tbmhw|DELETE,INSERT,SELECT,UPDATE",
                           "tkchwplu|DELETE,INSERT,SELECT,UPDATE",
                           "tkcypdx|DELETE,INSERT,SELECT,UPDATE",
                           "txtkc|SELECT", "txtkcauxinfor|SELECT", "txtplu|SELECT",
                           "txtrightdept|SELECT", "txtrightfunc|SELECT", "txtrightfuncex|SELECT",
                           "txtsyslog|INSERT", "txtusergrp|SELECT", "txtusersub|SELECT",
                           "zyschemaversion|SELECT"}));
    // An administrator is never turned into the application's role.
    const ToolRun admin = zydb({"create-role", t.alias(), t.config().user}, "x\n");
    // The name passed is the user of the test's own connection, so success here would mean that
    // its rights had been changed.
    EXPECT_EQ(admin.code, 1);
    // A name with capitals and a hyphen is refused.
    const ToolRun bad = zydb({"create-role", t.alias(), "Bad-Name"}, "x\n");
    EXPECT_EQ(bad.code, 1);
    // Has to come before drop role: PostgreSQL does not drop a role that still holds privileges in
    // the database.
    t.exec(QString("drop owned by %1").arg(role));
    t.exec(QString("drop role %1").arg(role));
}

// Help is asked for without an alias or other arguments, so it must be answered before zydb checks
// that they are there. A new command should be added to this list.
TEST(Zydb, EveryCommandExplainsItselfWithHelp)
{
    ZY_REQUIRE_ENGINE();
    const QStringList commands {"init", "demo", "adduser", "create-role", "group", "member",
                                "funcright", "deptright", "rights", "check", "backup",
                                "import-assignments", "import-ties", "export-assignments",
                                "export-ties"};
    for (const QString &command : commands) {
        const ToolRun r = zydb({command, "--help"});
        EXPECT_EQ(r.code, 0) << command.toStdString() << ": " << r.err.toStdString();
        // The space after the command demands that the usage line goes on with its arguments, and
        // that the command's name is matched to its end.
        EXPECT_TRUE(r.out.contains("zydb " + command + " ")) << r.out.toStdString();
    }
}

TEST(Zydb, AddUserReadsThePasswordFromStdin)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    const ToolRun r = zydb({"adduser", t.alias(), "5001", "孙悟空"}, "金箍棒-72\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QString name;
    // The line end closes the password and is not part of it: the text without "\n" is accepted,
    // and the same text with it is refused below.
    EXPECT_TRUE(zydb::checkPassword(t.db(), "5001", "金箍棒-72", &name));
    EXPECT_EQ(name, "孙悟空");
    EXPECT_FALSE(zydb::checkPassword(t.db(), "5001", "金箍棒-72\n"));
    // Only the first part of the password is looked for, so a partly masked echo would fail as
    // well.
    EXPECT_FALSE(r.out.contains("金箍棒"));

    // A bare line end is an empty password. The command must fail before it leaves a user row
    // behind.
    const ToolRun bad = zydb({"adduser", t.alias(), "5002", "猪八戒"}, "\n");
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(t.scalar("select count(*) from tXtUser where UserCode = '5002'").toInt(), 0);
}

// An existing code is neither renamed nor given a new password unless that is asked for.
TEST(Zydb, AddUserRefusesAnExistingCodeUnlessTheResetIsAsked)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    ASSERT_EQ(zydb({"adduser", t.alias(), "5001", "孙悟空"}, "first-pw\n").code, 0);
    // Name and password both differ from the first run, so the two checks that follow show that
    // neither was changed.
    const ToolRun again = zydb({"adduser", t.alias(), "5001", "猪八戒"}, "second-pw\n");
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("--reset-password")) << again.err.toStdString();
    QString name;
    EXPECT_TRUE(zydb::checkPassword(t.db(), "5001", "first-pw", &name));
    EXPECT_EQ(name, "孙悟空");

    // With the option the same call goes through and replaces the password and the name together;
    // the old password stops working.
    const ToolRun reset
        = zydb({"adduser", t.alias(), "5001", "猪八戒", "--reset-password"}, "second-pw\n");
    ASSERT_EQ(reset.code, 0) << reset.err.toStdString();
    EXPECT_TRUE(reset.out.contains("口令已重设")) << reset.out.toStdString();
    EXPECT_TRUE(zydb::checkPassword(t.db(), "5001", "second-pw", &name));
    EXPECT_EQ(name, "猪八戒");
    EXPECT_FALSE(zydb::checkPassword(t.db(), "5001", "first-pw"));
    // The library function keeps the same rule by throwing, so a caller that does not go through
    // the command cannot overwrite a user by accident either.
    EXPECT_THROW(zydb::addUser(t.db(), "5001", "沙僧", "third-pw",
                               zydb::kDefaultPasswordIterations, false),
                 db::Error);
    // Neither the reset nor the refused calls may add a second row for the code.
    EXPECT_EQ(t.scalar("select count(*) from tXtUser where UserCode = '5001'").toInt(), 1);
}

// The database exists but has no schema. The error must name the command that creates it instead
// of passing on a bare SQL failure.
TEST(Zydb, AddUserNeedsAnInitialisedDatabase)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t(false);
    const ToolRun r = zydb({"adduser", t.alias(), "5001", "孙悟空"}, "pw\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("zydb init")) << r.err.toStdString();
}

TEST(Zydb, DemoTakesThePasswordFromAPrivateFileOnly)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // Group and others may read this file, which is what gets it refused; its content is the same
    // as that of own.pw below.
    const QString open
        = writeFile(t, "open.pw", "秘密-demo\n",
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const ToolRun refused = zydb({"demo", t.alias(), "--items", "30", "--password-file", open});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("0600")) << refused.err.toStdString();
    // The refusal has to come before any demo data is written.
    EXPECT_EQ(t.scalar("select count(*) from tXtPlu").toInt(), 0);

    const QString own = writeFile(t, "own.pw", "秘密-demo\n", QFile::ReadOwner | QFile::WriteOwner);
    const ToolRun r
        = zydb({"demo", t.alias(), "--items", "30", "--seed", "3", "--password-file", own});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // This label introduces a password that zydb made up itself, so it must not appear when the
    // password came from a file.
    EXPECT_FALSE(r.out.contains("演示口令"));
    EXPECT_EQ(t.scalar("select count(*) from tXtPlu").toInt(), 30);
    EXPECT_TRUE(zydb::checkPassword(t.db(), "1001", "秘密-demo"));
}

TEST(Zydb, DemoWithoutAFilePrintsItsRandomPasswordOnce)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    const ToolRun r = zydb({"demo", t.alias(), "--items", "20"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Skipping empty parts drops the piece after the final line end, so a size of 1 means that the
    // password line is the only output.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    ASSERT_TRUE(lines.first().startsWith("演示口令："));
    // The label is five characters long, the full-width colon included, and each is one QChar, so
    // mid(5) starts at the password.
    const QString password = lines.first().mid(5);
    EXPECT_GE(password.size(), 12);
    // The printed text must really open an account, not just look like a password.
    EXPECT_TRUE(zydb::checkPassword(t.db(), "0001", password));
    EXPECT_FALSE(r.err.contains(password));
}

// The whole program speaks Chinese: usage, each command's help, its version.
TEST(Zydb, SpeaksChineseAndTellsItsVersion)
{
    // This test needs no database: version, help and argument errors are all answered without one.
    const ToolRun version = zydb({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.trimmed(), QString("zydb ") + ZY_VERSION);
    const ToolRun usage = zydb({"--help"});
    EXPECT_TRUE(usage.out.startsWith("用法：")) << usage.out.toStdString();
    EXPECT_TRUE(usage.out.contains("--version"));
    for (const QString &command : {"init", "demo", "adduser", "create-role", "check"}) {
        const ToolRun r = zydb({command, "--help"});
        // Option words and names stay as typed; the sentences are Chinese.
        static const QRegularExpression english("\\b(the|and|of|to|is|an?)\\b");
        // The pattern matches whole lower-case words, so "a" or "to" inside a longer word does not
        // count as English.
        EXPECT_FALSE(r.out.contains(english)) << r.out.toStdString();
    }
    // The complaint is about the number although no database was set up under "x", so the
    // arguments are checked before the alias is looked up.
    const ToolRun wrong = zydb({"demo", "x", "--items", "many"});
    EXPECT_TRUE(wrong.err.contains("后面要有一个不小于 0 的数")) << wrong.err.toStdString();
}

// From a terminal a new password is asked twice; two different ones store nothing.
TEST(Zydb, ANewPasswordFromATerminalIsAskedTwice)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    // A pipe is not a terminal, so the zydb() helper cannot reach the prompts; script provides a
    // pseudo-terminal. Its -e passes on the exit code of zydb, -q drops script's own messages and
    // the typescript goes to /dev/null. Both output streams of zydb arrive mixed in one, so err
    // stays empty.
    const auto inTerminal = [&](const QString &code, const QByteArray &typed) {
        QProcess p;
        // script(1) gives zydb a terminal of its own and passes the typed lines to it.
        p.start("script", {"-qec",
                           QString("'%1/zydb' adduser '%2' %3 沙僧").arg(ZY_BUILD_BIN_DIR,
                                                                       t.alias(), code),
                           "/dev/null"});
        p.write(typed);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return ToolRun {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), {}};
    };
    const ToolRun differ = inTerminal("5003", "pw-one\npw-two\n");
    EXPECT_EQ(differ.code, 1) << differ.out.toStdString();
    EXPECT_TRUE(differ.out.contains("再输入一遍新口令") && differ.out.contains("两次输入的口令不同"))
        << differ.out.toStdString();
    // The two entries are compared before anything is stored, so the user must not exist at all.
    EXPECT_FALSE(zydb::userExists(t.db(), "5003"));
    const ToolRun same = inTerminal("5004", "pw-same\npw-same\n");
    EXPECT_EQ(same.code, 0) << same.out.toStdString();
    EXPECT_TRUE(zydb::checkPassword(t.db(), "5004", "pw-same"));
}

// A first start: no aliases file at all. zydb says how to make an alias.
TEST(Zydb, WithoutAnyAliasItExplainsHowToMakeOne)
{
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The path lies in a new empty directory, so the file does not exist. The helper zydb() is not
    // used because it hands on the test's own environment, where the aliases may be defined.
    env.insert("ZY_ALIASES", dir.filePath("aliases.ini"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZY_BUILD_BIN_DIR "/zydb"), {"init", "store1"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    // The message must hold all that is needed to go on: the unknown alias, the path of the file
    // to write, the section to put into it and the command to run next.
    for (const QString &part : {QString("数据库别名“store1”未定义"),
                                QString("还没有定义任何数据库别名"), dir.filePath("aliases.ini"),
                                QString("[store1]"), QString("zydb init store1")})
        EXPECT_TRUE(err.contains(part)) << part.toStdString() << "\n" << err.toStdString();
}

// Exit code 2 means that the command line itself is wrong: no command, an unknown one or a bad
// number. Code 1 means that it was understood but could not be carried out, as with an undefined
// alias.
TEST(Zydb, RefusesWhatItDoesNotKnow)
{
    EXPECT_EQ(zydb({}).code, 2);
    EXPECT_EQ(zydb({"drop", "x"}).code, 2);
    EXPECT_EQ(zydb({"demo", "x", "--items", "many"}).code, 2);
    const ToolRun unknown = zydb({"init", "no-such-alias-here"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("no-such-alias-here"));
}

} // namespace

namespace {

TEST(Zydb, DemoSaysWhatItWouldRemoveAndGoesOnOnlyWithReplace)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    const QString pw = writeFile(t, "own.pw", "秘密-demo\n", QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(zydb({"demo", t.alias(), "--items", "20", "--password-file", pw}).code, 0);
    // This group does not come from the demo data. It is what makes the second run stop: the
    // message counts one group, HW.
    ASSERT_EQ(zydb({"group", "add", t.alias(), "HW", "货位员"}).code, 0);
    const ToolRun refused = zydb({"demo", t.alias(), "--items", "20", "--password-file", pw});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("用户组 1 个：HW")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("加上 --replace 才会删除它们并生成演示数据"));
    // The refused run must not have removed anything yet.
    EXPECT_EQ(t.scalar("select count(*) from tXtUserGrp where UGrpCode = 'HW'").toInt(), 1);
    // The same arguments with --replace go through, and the group that was listed is gone
    // afterwards.
    const ToolRun replaced
        = zydb({"demo", t.alias(), "--items", "20", "--password-file", pw, "--replace"});
    EXPECT_EQ(replaced.code, 0) << replaced.err.toStdString();
    EXPECT_EQ(t.scalar("select count(*) from tXtUserGrp where UGrpCode = 'HW'").toInt(), 0);
}

} // namespace
