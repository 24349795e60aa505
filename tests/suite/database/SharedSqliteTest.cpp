// A shared SQLite database for several accounts of one PC (zydb init --group), tried with real
// second accounts: a member of the group works in it, an outsider is refused with a message
// that names the alias, the file or folder and the permission missing.

#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Outcome
{
    int code = -1;
    QString out, err;
};

// A program run as `user` (empty: this account), with exactly the environment given.
Outcome runAs(const QString &user, const QString &program, const QStringList &args,
              const QStringList &env, const QByteArray &input = {})
{
    QStringList line;
    if (!user.isEmpty())
        line << "-u" << user << "--";
    line << "env"
         << "-i" << env << program << args;
    QProcess p;
    p.start(user.isEmpty() ? "/usr/bin/env" : "/usr/sbin/runuser",
            user.isEmpty() ? line.mid(1) : line);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

bool system(const QStringList &command)
{
    return QProcess::execute(command.first(), command.mid(1)) == 0;
}

// A group and two accounts made for the test and removed with it.
struct Accounts
{
    QString group, member, outsider;
    bool made = false;
    Accounts()
    {
        const QString tag = QString::number(getpid());
        group = "zytg" + tag;
        member = "zytm" + tag;
        outsider = "zyto" + tag;
        made = system({"groupadd", group})
            && system({"useradd", "-M", "-N", "-s", "/usr/sbin/nologin", "-G", group, member})
            && system({"useradd", "-M", "-N", "-s", "/usr/sbin/nologin", outsider});
    }
    ~Accounts()
    {
        system({"userdel", member});
        system({"userdel", outsider});
        system({"groupdel", group});
    }
};

mode_t modeOf(const QString &path, gid_t *gid)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    *gid = st.st_gid;
    return st.st_mode & 07777;
}

TEST(SharedSqlite, AGroupsAccountsShareTheFileAndAnOutsiderIsToldWhatIsMissing)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "an SQLite file";
    if (::geteuid() != 0)
        GTEST_SKIP() << "SKIPPED LOUDLY: making second accounts needs root (CI runs as root); "
                        "SharedSqlite.FileModesTellWhatIsMissing covers the messages";
    const Accounts accounts;
    ASSERT_TRUE(accounts.made) << "groupadd/useradd failed";
    const gid_t gid = ::getgrnam(accounts.group.toLocal8Bit().constData())->gr_gid;

    // A folder every account may enter, with the aliases file; the database in a folder below.
    QTemporaryDir base(QDir::tempPath() + "/zyt-shared-XXXXXX");
    ASSERT_TRUE(base.isValid());
    QFile::setPermissions(base.path(), QFile::Permissions(0x7755));
    const QString folder = base.filePath("store");
    const QString file = folder + "/shop.db";
    const QString aliases = base.filePath("aliases.ini");
    {
        QFile f(aliases);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("[shop]\ndriver=sqlite\ndatabase=%1\n").arg(file).toUtf8());
    }
    QFile::setPermissions(aliases, QFile::Permissions(0x6444));
    const QStringList env = {"ZY_ALIASES=" + aliases, "HOME=" + base.path(),
                             "ZY_SHM_NAMESPACE=zyt_shared_" + QString::number(getpid()) + "_",
                             "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8"};
    const QString zydb = ZY_BUILD_BIN_DIR "/zydb";

    const Outcome init = runAs({}, zydb, {"init", "shop", "--group", accounts.group}, env);
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.contains(accounts.group)) << init.out.toStdString();
    gid_t owner = 0;
    EXPECT_EQ(modeOf(folder, &owner), mode_t(02770));
    EXPECT_EQ(owner, gid);
    EXPECT_EQ(modeOf(file, &owner), mode_t(0660));
    EXPECT_EQ(owner, gid);

    // The side files SQLite makes beside it (here WAL's, kept while this connection is open)
    // belong to the group with the file's mode, so that every member may write them.
    {
        QSqlDatabase wal = QSqlDatabase::addDatabase("QSQLITE", "zyt-shared-wal");
        wal.setDatabaseName(file);
        ASSERT_TRUE(wal.open());
        QSqlQuery q(wal);
        ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(q.exec("insert into tBmDept (DepCode, DepName) values ('01', '超市部')"));
        for (const char *suffix : {"-wal", "-shm"}) {
            EXPECT_EQ(modeOf(file + suffix, &owner), mode_t(0660)) << suffix;
            EXPECT_EQ(owner, gid) << suffix;
        }
        // A member writes while they exist.
        const Outcome add
            = runAs(accounts.member, zydb, {"adduser", "shop", "0007", "店员"}, env, "shop-pw-7\n");
        EXPECT_EQ(add.code, 0) << add.err.toStdString();
        q = QSqlQuery();
        wal.close();
    }
    QSqlDatabase::removeDatabase("zyt-shared-wal");
    const Outcome member = runAs(accounts.member, zydb, {"check", "shop"}, env);
    EXPECT_TRUE(member.out.contains("正常：像 zyhost 那样连接成功")) << member.out.toStdString();
    EXPECT_FALSE(member.out.contains("权限（现为")) << member.out.toStdString();

    // An outsider cannot enter the folder: zydb and zyhost say so, naming the alias.
    const Outcome outsider = runAs(accounts.outsider, zydb, {"check", "shop"}, env);
    EXPECT_EQ(outsider.code, 1);
    for (const QString &part :
         {QString("数据库别名“shop”"), accounts.outsider, folder, QString("进入权限")})
        EXPECT_TRUE(outsider.out.contains(part)) << part.toStdString() << "\n"
                                                 << outsider.out.toStdString();
    EXPECT_FALSE(outsider.out.contains("zydb-check-")) << outsider.out.toStdString();
    const Outcome add
        = runAs(accounts.outsider, zydb, {"adduser", "shop", "0009", "外人"}, env, "x-pw\n");
    EXPECT_EQ(add.code, 1);
    EXPECT_TRUE(add.err.contains("数据库别名“shop”") && add.err.contains("进入权限"))
        << add.err.toStdString();
    const QString password = base.filePath("outsider.pw");
    {
        QFile f(password);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("shop-pw-7\n");
    }
    QFile::setPermissions(password, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(system({"chown", accounts.outsider, password}));
    // Qt's runtime folder of that account, inside the scratch folder rather than in /tmp.
    const QString runtime = base.filePath("runtime-outsider");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::Permissions(0x7700));
    ASSERT_TRUE(system({"chown", accounts.outsider, runtime}));
    const Outcome host = runAs(accounts.outsider, ZY_BUILD_BIN_DIR "/zyhost",
                               {"--alias", "shop", "--user", "0007", "--password-file", password,
                                "--screen", "hwgl", "--screenshot", base.filePath("x.png")},
                               env + QStringList {"XDG_RUNTIME_DIR=" + runtime});
    EXPECT_EQ(host.code, 2) << host.err.toStdString();
    EXPECT_TRUE(host.err.contains("数据库别名“shop”") && host.err.contains("进入权限"))
        << host.err.toStdString();
    EXPECT_FALSE(host.err.contains("zyhost-login-")) << host.err.toStdString();

    // A file made for its owner alone (0600, as a plain init as root makes it): a member is
    // told which file lacks which permission and how a shared one is made.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const Outcome locked = runAs(accounts.member, zydb, {"check", "shop"}, env);
    EXPECT_EQ(locked.code, 1);
    for (const QString &part :
         {file, QString("读、写权限"), QString("0600"), QString("zydb init --group")})
        EXPECT_TRUE(locked.out.contains(part)) << part.toStdString() << "\n"
                                               << locked.out.toStdString();
}

// An existing folder is taken over only when it holds nothing but the database: a folder
// with other files (a home, say) keeps its mode. A 0600 database made earlier is given to
// the group. Unknown groups and PostgreSQL aliases are refused.
TEST(SharedSqlite, TakesOverOnlyAFolderOfItsOwnAndAnExistingFile)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "an SQLite file";
    const QString group = QString::fromLocal8Bit(::getgrgid(::getegid())->gr_name);
    QTemporaryDir base;
    const QString aliases = base.filePath("aliases.ini");
    {
        QFile f(aliases);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("[mixed]\ndriver=sqlite\ndatabase=%1/mixed/shop.db\n"
                        "[own]\ndriver=sqlite\ndatabase=%1/own/shop.db\n"
                        "[server]\ndriver=postgres\ndbname=zy\n")
                    .arg(base.path())
                    .toUtf8());
    }
    const QStringList env = {"ZY_ALIASES=" + aliases, "HOME=" + base.path(), "LANG=C.UTF-8"};
    const QString zydb = ZY_BUILD_BIN_DIR "/zydb";
    QDir().mkpath(base.filePath("mixed"));
    QFile::setPermissions(base.filePath("mixed"), QFile::Permissions(0x7700));
    QFile(base.filePath("mixed/letters.txt")).open(QIODevice::WriteOnly);
    const Outcome mixed = runAs({}, zydb, {"init", "mixed", "--group", group}, env);
    EXPECT_EQ(mixed.code, 1);
    EXPECT_TRUE(mixed.err.contains(base.filePath("mixed")) && mixed.err.contains("letters.txt"))
        << mixed.err.toStdString();
    gid_t gid = 0;
    EXPECT_EQ(modeOf(base.filePath("mixed"), &gid), mode_t(0700)) << "left as it was";
    EXPECT_FALSE(QFile::exists(base.filePath("mixed/shop.db")));

    ASSERT_EQ(runAs({}, zydb, {"init", "own"}, env).code, 0);
    EXPECT_EQ(modeOf(base.filePath("own/shop.db"), &gid), mode_t(0600));
    const Outcome own = runAs({}, zydb, {"init", "own", "--group", group}, env);
    ASSERT_EQ(own.code, 0) << own.err.toStdString();
    EXPECT_EQ(modeOf(base.filePath("own"), &gid), mode_t(02770));
    EXPECT_EQ(modeOf(base.filePath("own/shop.db"), &gid), mode_t(0660));
    EXPECT_EQ(gid, ::getegid());

    const Outcome unknown = runAs({}, zydb, {"init", "own", "--group", "zyt-no-such-group"}, env);
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("组“zyt-no-such-group”不存在")) << unknown.err.toStdString();
    const Outcome server = runAs({}, zydb, {"init", "server", "--group", group}, env);
    EXPECT_EQ(server.code, 1);
    EXPECT_TRUE(server.err.contains("只用于 SQLite")) << server.err.toStdString();
}

// Without root: the same messages from file modes alone.
TEST(SharedSqlite, FileModesTellWhatIsMissing)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "an SQLite file";
    if (::geteuid() == 0)
        GTEST_SKIP() << "SKIPPED LOUDLY: root passes every file mode; the test with second "
                        "accounts covers this as root";
    zytest::TestDatabase t;
    const QString file = t.config().database;
    QFile::setPermissions(file, QFile::Permissions());
    QProcess p;
    p.start(ZY_BUILD_BIN_DIR "/zydb", {"check", t.alias()});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.contains(file) && out.contains("读、写权限") && out.contains(t.alias()))
        << out.toStdString();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace
