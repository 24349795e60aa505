// The zydb program, run as a user runs it, against a test database reached by its alias.

#include "database/lib/Schema.h"
#include "db/Error.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using zytest::TestDatabase;

struct ToolRun
{
    int code = -1;
    QString out, err;
};

ToolRun zydb(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(ZY_BUILD_BIN_DIR "/zydb"), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

QString writeFile(const TestDatabase &t, const QString &name, const QByteArray &text,
                  QFile::Permissions permissions)
{
    QFile f(t.directory() + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    f.setPermissions(permissions);
    return f.fileName();
}

TEST(Zydb, InitTwiceIsHarmless)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t(false);
    const ToolRun first = zydb({"init", t.alias()});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QString("-> %1").arg(zydb::latestVersion())));
    t.exec("insert into tBmDept (DepCode, DepName) values ('01', '超市部')");

    const ToolRun second = zydb({"init", t.alias()});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("up to date"));
    EXPECT_EQ(t.rows("select DepCode, DepName from tBmDept"), QStringList {"01|超市部"});
}

TEST(Zydb, AddUserReadsThePasswordFromStdin)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    const ToolRun r = zydb({"adduser", t.alias(), "5001", "孙悟空"}, "金箍棒-72\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QString name;
    EXPECT_TRUE(zydb::checkPassword(t.db(), "5001", "金箍棒-72", &name));
    EXPECT_EQ(name, "孙悟空");
    EXPECT_FALSE(zydb::checkPassword(t.db(), "5001", "金箍棒-72\n"));
    EXPECT_FALSE(r.out.contains("金箍棒"));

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
    const ToolRun again = zydb({"adduser", t.alias(), "5001", "猪八戒"}, "second-pw\n");
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("--reset-password")) << again.err.toStdString();
    QString name;
    EXPECT_TRUE(zydb::checkPassword(t.db(), "5001", "first-pw", &name));
    EXPECT_EQ(name, "孙悟空");

    const ToolRun reset
        = zydb({"adduser", t.alias(), "5001", "猪八戒", "--reset-password"}, "second-pw\n");
    ASSERT_EQ(reset.code, 0) << reset.err.toStdString();
    EXPECT_TRUE(reset.out.contains("password reset")) << reset.out.toStdString();
    EXPECT_TRUE(zydb::checkPassword(t.db(), "5001", "second-pw", &name));
    EXPECT_EQ(name, "猪八戒");
    EXPECT_FALSE(zydb::checkPassword(t.db(), "5001", "first-pw"));
    EXPECT_THROW(zydb::addUser(t.db(), "5001", "沙僧", "third-pw",
                               zydb::kDefaultPasswordIterations, false),
                 db::Error);
    EXPECT_EQ(t.scalar("select count(*) from tXtUser where UserCode = '5001'").toInt(), 1);
}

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
    const QString open
        = writeFile(t, "open.pw", "秘密-demo\n",
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const ToolRun refused = zydb({"demo", t.alias(), "--items", "30", "--password-file", open});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("0600")) << refused.err.toStdString();
    EXPECT_EQ(t.scalar("select count(*) from tXtPlu").toInt(), 0);

    const QString own = writeFile(t, "own.pw", "秘密-demo\n", QFile::ReadOwner | QFile::WriteOwner);
    const ToolRun r
        = zydb({"demo", t.alias(), "--items", "30", "--seed", "3", "--password-file", own});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("demo password"));
    EXPECT_EQ(t.scalar("select count(*) from tXtPlu").toInt(), 30);
    EXPECT_TRUE(zydb::checkPassword(t.db(), "1001", "秘密-demo"));
}

TEST(Zydb, DemoWithoutAFilePrintsItsRandomPasswordOnce)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    const ToolRun r = zydb({"demo", t.alias(), "--items", "20"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    ASSERT_TRUE(lines.first().startsWith("demo password: "));
    const QString password = lines.first().mid(15);
    EXPECT_GE(password.size(), 12);
    EXPECT_TRUE(zydb::checkPassword(t.db(), "0001", password));
    EXPECT_FALSE(r.err.contains(password));
}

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
