// zyhost run as a program, the way a user or a script starts it, against a test database.
#include "database/lib/Schema.h"
#include "os/LoginBlock.h"
#include "os/SharedBlock.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Host = QString(ZY_BUILD_BIN_DIR) + "/zyhost";

// What one run of the program left behind. The exit code stays -1 when the program crashed or was
// killed, so such a run cannot pass for one that ended with a code of its own.
struct HostRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Every test has its own database, folder and shared-memory namespace. The host runs as a child
// process, so the tests judge it by its exit code, its output, the log rows in the database and
// the blocks it leaves.
class HostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        ASSERT_TRUE(QFile::exists(Host)) << Host.toStdString();
        m_db = std::make_unique<zytest::TestDatabase>();
        zydb::addUser(m_db->db(), "0001", "王小明", "right-pw", zydb::kMinimumPasswordIterations);
        m_goodPassword = writeSecret("good.pw", "right-pw\n");
        // The process id keeps test programs apart and the counter keeps the tests within one
        // program apart: the second test of process 4711 uses "zyt_host_4711_2_".
        m_namespace = QString("zyt_host_%1_%2_").arg(getpid()).arg(++s_runs);
    }

    // Writes a password file that only its owner can read, since the host refuses one that is open
    // to others. The file lies in the test's folder and goes with it.
    QString writeSecret(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Starts from the test program's own environment, then points the host at the test's alias
    // file, namespace and state folder. The entries of m_env come last, so a test can override any
    // of these.
    QProcessEnvironment hostEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZY_ALIASES", m_db->aliasesFile());
        env.insert("ZY_SHM_NAMESPACE", m_namespace);
        // The host's default working directory lies below it: never the real home's.
        env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        for (auto it = m_env.cbegin(); it != m_env.cend(); ++it) {
            // Null and empty differ here: QString() takes the variable away, whereas an empty but
            // non-null text leaves it set to nothing.
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        return env;
    }

    // Runs the program to its end and collects its output. It suits only runs that end by
    // themselves, such as those with --screenshot; a host that keeps its screen open would use up
    // the two minutes and fail.
    HostRun run(const QStringList &args, const QString &program = Host)
    {
        QProcess p;
        p.setProcessEnvironment(hostEnvironment());
        p.setWorkingDirectory(m_cwd.isEmpty() ? m_dir.path() : m_cwd);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        EXPECT_TRUE(p.waitForFinished(120000)) << "zyhost did not end";
        HostRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QStringList login(const QString &passwordFile, const QString &user = "0001") const
    {
        return {"--alias", m_db->alias(), "--user", user, "--password-file", passwordFile};
    }

    QStringList logRows()
    {
        // Sorting by user first makes the result independent of how two hosts overlap: all rows of
        // 0001 come before those of 0002, and each user's rows stay in the order they were logged.
        return m_db->rows("select UserCode, LogContent from tXtSysLog where LogContent in "
                          "('进入', '退出') order by UserCode, LogId");
    }

    // Waits (bounded) until the host of `user` has logged entering its screen.
    bool waitForEntry(const QString &user, QProcess &p)
    {
        if (!p.waitForStarted())
            return false;
        QElapsedTimer timer;
        timer.start();
        // The loop also ends when the host has stopped, so a host that fails at the start is
        // reported at once and not after a minute.
        while (timer.elapsed() < 60000 && p.state() == QProcess::Running) {
            if (logRows().contains(user + "|进入"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Any login block below this test's namespace (each host adds a namespace of its own).
    QStringList blocks() const
    {
        // On Linux the objects made by shm_open() appear as files in /dev/shm, so listing by
        // prefix finds the blocks of this test whatever the host appended to their names.
        return QDir("/dev/shm").entryList({m_namespace + "*"}, QDir::Files | QDir::System);
    }
    bool blockExists() const { return !blocks().isEmpty(); }

    QTemporaryDir m_dir;
    std::unique_ptr<zytest::TestDatabase> m_db;
    QString m_goodPassword;
    QString m_namespace;
    QString m_cwd; // where the next runs start
    QMap<QString, QString> m_env; // changes for the next runs; a null value removes the variable
    static inline int s_runs = 0;
};

class ScreenshotTest : public HostTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(ScreenshotTest, WritesAPngOfTheScreenAndExits)
{
    const QString png = m_dir.filePath(QString("%1.png").arg(GetParam()));
    const HostRun r
        = run(login(m_goodPassword) + QStringList {"--screen", GetParam(), "--screenshot", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Loading the picture decodes it, so a file that is merely present or cut off within its
    // header does not pass. The size limits below rule out an empty little window.
    QImage image(png);
    ASSERT_FALSE(image.isNull()) << "not a readable PNG";
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 100);
    EXPECT_FALSE(blockExists()) << "the host removes the block it made";
}

// Each value becomes a test of its own, so a failure of one screen does not hide the result of the
// other.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenshotTest, testing::Values("hwgl", "ypdx"));

TEST_F(HostTest, UnknownAliasExitsNamingIt)
{
    // The options are written out because login() would put in the test's real alias.
    const HostRun r = run({"--alias", "nosuchalias", "--user", "0001", "--password-file",
                           m_goodPassword, "--screen", "hwgl"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("nosuchalias")) << r.err.toStdString();
}

TEST_F(HostTest, WrongPasswordAndUnknownUserGetTheSameRefusal)
{
    const QString wrong = writeSecret("wrong.pw", "wrong-pw\n");
    const HostRun badPassword = run(login(wrong) + QStringList {"--screen", "hwgl"});
    EXPECT_EQ(badPassword.exitCode, 2);
    EXPECT_TRUE(badPassword.err.contains("用户编码或密码错误")) << badPassword.err.toStdString();

    const HostRun badUser = run({"--alias", m_db->alias(), "--user", "0999", "--password-file",
                                 m_goodPassword, "--screen", "hwgl"});
    EXPECT_EQ(badUser.exitCode, 2);
    // The whole error output is compared, not only the known sentence, so no extra line may differ
    // between the two cases either.
    EXPECT_EQ(badUser.err, badPassword.err) << "the message never tells which field was wrong";
    EXPECT_FALSE(blockExists()) << "a refused login writes no block";
}

TEST_F(HostTest, PasswordFileOpenToOthersIsRefused)
{
    const QString open = writeSecret("open.pw", "right-pw\n");
    // The password in the file is right and only the read permission for others is added, so the
    // refusal can have no other cause than the file's mode.
    QFile(open).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const HostRun r = run(login(open) + QStringList {"--screen", "hwgl"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(open)) << r.err.toStdString();
}

TEST_F(HostTest, LibraryThatDoesNotLoadIsReported)
{
    // A host laid out as installed, whose lib/ holds a damaged libzykc.so.
    const QString bin = m_dir.filePath("inst/bin");
    const QString lib = m_dir.filePath("inst/lib");
    QDir().mkpath(bin);
    QDir().mkpath(lib);
    ASSERT_TRUE(QFile::copy(Host, bin + "/zyhost"));
    // The platform library is copied intact so that the host itself still starts; the damaged one
    // is then the only library that can fail.
    ASSERT_TRUE(
        QFile::copy(QString(ZY_BUILD_LIB_DIR) + "/libzyplatform.so", lib + "/libzyplatform.so"));
    QFile damaged(lib + "/libzykc.so");
    damaged.open(QIODevice::WriteOnly);
    damaged.write("not a shared object");
    damaged.close();

    const HostRun r
        = run(login(m_goodPassword) + QStringList {"--screen", "hwgl"}, bin + "/zyhost");
    // Code 3 sets a system that does not load apart from a usage error, which gives 1, and from a
    // refused login or password file, which gives 2.
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("libzykc.so")) << r.err.toStdString();
}

TEST_F(HostTest, UsageErrorsAndHelp)
{
    const HostRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *option : {"--alias", "--user", "--password-file", "--screen", "--screenshot"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    // Chinese throughout, Qt's own words of the help as well.
    for (const char *text : {"用法：", "选项：", "显示版本信息", "数据库别名"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(text))) << text << help.out.toStdString();
    EXPECT_FALSE(help.out.contains("Usage") || help.out.contains("Displays"))
        << help.out.toStdString();

    // The login is valid here, so the exit code 1 comes from the name of the screen alone.
    const HostRun badScreen = run(login(m_goodPassword) + QStringList {"--screen", "other"});
    EXPECT_EQ(badScreen.exitCode, 1);
    EXPECT_TRUE(badScreen.err.contains("other")) << badScreen.err.toStdString();

    const HostRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // ZY_VERSION has to be a string literal, because the compiler joins it with the text before
    // it. trimmed() takes off the line end of the output.
    EXPECT_EQ(version.out.trimmed(), "zyhost " ZY_VERSION);

    // A picture can only be taken of a screen, so --screenshot without --screen counts as a usage
    // error.
    const HostRun shotWithoutScreen
        = run(login(m_goodPassword) + QStringList {"--screenshot", "x.png"});
    EXPECT_EQ(shotWithoutScreen.exitCode, 1);
}

TEST_F(HostTest, HelpAndVersionNeedNoDisplay)
{
    // No platform at all: a QApplication made before the options are read would abort.
    m_env.insert("QT_QPA_PLATFORM", QString());
    for (const char *option : {"--help", "--version", "-v"}) {
        const HostRun r = run({option});
        EXPECT_EQ(r.exitCode, 0) << option << ": " << r.err.toStdString();
        EXPECT_FALSE(r.out.isEmpty()) << option;
    }
}

TEST_F(HostTest, WorksInAPrivateStateFolderUnlessToldOtherwise)
{
    const QString png = m_dir.filePath("shot.png");
    const QString stateDir = m_dir.filePath("state/zy");
    const QStringList shot = login(m_goodPassword) + QStringList {"--screen", "hwgl"};

    const QString other = m_dir.filePath("elsewhere");
    QDir().mkpath(other);
    // This run has to come first: the check after it needs the default folder not to exist yet,
    // and the next run creates it.
    HostRun r = run(shot + QStringList {"--workdir", other, "--screenshot", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stateDir)) << "--workdir replaces the default folder";

    // A relative screenshot path is taken from where the host was started, not from its
    // working directory.
    m_cwd = other;
    // m_cwd now makes "elsewhere" the folder the host is started from, while its working directory
    // is the default state folder. The two checks on relative.png tell these apart.
    r = run(shot + QStringList {"--screenshot", "relative.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(stateDir).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(stateDir).constData(), &st), 0);
    // The mask keeps only the permission bits, since st_mode also carries the file type. 0700
    // leaves nothing to group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's alone";
    EXPECT_FALSE(QFileInfo::exists(stateDir + "/relative.png"));
    EXPECT_TRUE(QFileInfo::exists(other + "/relative.png"));

    r = run(shot + QStringList {"--workdir", m_dir.filePath("missing/deeper"), "--screenshot",
                                png});
    EXPECT_EQ(r.exitCode, 0) << "a missing --workdir is made" << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(m_dir.filePath("missing/deeper")).isDir());
}

} // namespace

namespace {

// A host that keeps its screen open, ended by a signal: it closes its screen (logged), removes
// its block and exits with 128 + the signal.
class SignalTest : public HostTest, public testing::WithParamInterface<int>
{
};

TEST_P(SignalTest, EndsTheHostAndRemovesItsBlock)
{
    QProcess p;
    p.setProcessEnvironment(hostEnvironment());
    // Without --screenshot the host keeps its screen open, so it is still running when the signal
    // arrives.
    p.start(Host, login(m_goodPassword) + QStringList {"--screen", "hwgl"});
    // The log row shows that the screen was entered, so the host has finished logging in before
    // the test looks at its block.
    ASSERT_TRUE(waitForEntry("0001", p)) << p.readAllStandardError().toStdString();
    ASSERT_EQ(blocks().size(), 1);
    // The system has connected: the password field of the block is zero.
    const int fd = ::shm_open(QFile::encodeName("/" + blocks().first()).constData(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    unsigned char bytes[os::loginblock::Size] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), os::loginblock::Size);
    ::close(fd);
    // The buffer started out as zeros, so a zero password field alone would prove little. Finding
    // the alias shows that the bytes really came from the host's block.
    EXPECT_EQ(os::loginblock::readText(bytes, os::loginblock::DbAlias), m_db->alias());
    EXPECT_EQ(std::count(bytes + os::loginblock::DbPassword.offset,
                         bytes + os::loginblock::DbPassword.offset
                             + os::loginblock::DbPassword.width,
                         0),
              os::loginblock::DbPassword.width);

    ::kill(pid_t(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(60000));
    // NormalExit means that the host caught the signal and left by itself; dying from it would
    // give CrashExit. SIGTERM is 15, so the expected code is 143, and SIGINT and SIGHUP give 130
    // and 129.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 128 + GetParam());
    EXPECT_FALSE(blockExists());
    EXPECT_EQ(logRows(), QStringList({"0001|进入", "0001|退出"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(HostTest, TwoHostsOfOneAccountKeepTheirOwnLogins)
{
    zydb::addUser(m_db->db(), "0002", "李四", "right-pw", zydb::kMinimumPasswordIterations);
    QProcess first;
    first.setProcessEnvironment(hostEnvironment());
    first.start(Host, login(m_goodPassword) + QStringList {"--screen", "hwgl"});
    ASSERT_TRUE(waitForEntry("0001", first)) << first.readAllStandardError().toStdString();

    // A second host of the same account runs a whole session meanwhile.
    const HostRun second = run(login(m_goodPassword, "0002")
                               + QStringList {"--screen", "ypdx", "--screenshot",
                                              m_dir.filePath("second.png")});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The one block left must belong to the first host, which is still running; it shows that the
    // second neither reused nor removed it.
    EXPECT_EQ(blocks().size(), 1) << "the first host's block stays; the second removed its own";

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 128 + SIGTERM) << first.readAllStandardError().toStdString();
    // The rows are ordered by user and not by time: the second host had already left when the
    // first was ended.
    EXPECT_EQ(logRows(), QStringList({"0001|进入", "0001|退出", "0002|进入", "0002|退出"}));
    EXPECT_FALSE(blockExists());
}

TEST_F(HostTest, HostsOfTwoAccountsRunSideBySide)
{
    // Only root can hand files to another account and start a process under it, so the test fails
    // here at once instead of with less clear errors later.
    ASSERT_EQ(::geteuid(), 0u) << "needs root to start a host as a second account";
    constexpr uid_t Nobody = 65534;
    zydb::addUser(m_db->db(), "0002", "李四", "right-pw", zydb::kMinimumPasswordIterations);
    // The second account's own home, aliases and password files; the database is shared.
    QTemporaryDir other("/tmp/zyt-nobody-XXXXXX");
    ASSERT_TRUE(other.isValid());
    const QString home = other.path();
    QFile in(m_db->aliasesFile());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString aliases = QString::fromUtf8(in.readAll());
    // The dot does not match a line end, so the capture is the path up to the end of its line. If
    // the alias names no password file, nothing matches and the alias text is copied unchanged.
    const QRegularExpression pwLine("password_file=(.*)\n");
    const QRegularExpressionMatch m = pwLine.match(aliases);
    QStringList own = {home + "/login.pw"};
    // The second account cannot read the owner-only originals, so it gets copies, which are handed
    // over to it below.
    QFile::copy(m_goodPassword, own.first());
    if (m.hasMatch()) {
        own << home + "/db.pw";
        QFile::copy(m.captured(1).trimmed(), own.last());
        aliases.replace(m.captured(0), "password_file=" + own.last() + "\n");
    }
    {
        QFile out(home + "/aliases.ini");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(aliases.toUtf8());
    }
    // The folder itself changes hands as well, because the second host has to create its state
    // folder in it.
    for (const QString &f : own + QStringList {home + "/aliases.ini", home})
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), Nobody, Nobody), 0);
    // On SQLite the second account must be able to write the file and its journal.
    if (zytest::engine() == db::Engine::Sqlite) {
        ::chmod(QFile::encodeName(m_db->directory()).constData(), 0777);
        ::chmod(QFile::encodeName(m_db->config().database).constData(), 0666);
    }

    QProcess first;
    first.setProcessEnvironment(hostEnvironment());
    first.start(Host, login(m_goodPassword) + QStringList {"--screen", "hwgl"});
    ASSERT_TRUE(waitForEntry("0001", first)) << first.readAllStandardError().toStdString();

    QProcess second;
    QProcessEnvironment env = hostEnvironment();
    // Every per-user folder is moved below the second account's home; the values inherited from
    // root would point to places it may not write to.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_STATE_HOME", home + "/state");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("ZY_ALIASES", home + "/aliases.ini");
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(home);
    second.setChildProcessModifier([] {
        // This runs in the child just before the program is started. Groups are dropped first and
        // the user id last, because without root's user id the process could no longer change its
        // groups. If a step fails, exit code 90 shows up instead of a host running as root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0
            || ::setresuid(Nobody, Nobody, Nobody) != 0)
            ::_exit(90);
    });
    second.start(Host, {"--alias", m_db->alias(), "--user", "0002", "--password-file",
                        own.first(), "--screen", "ypdx", "--screenshot", home + "/s.png"});
    ASSERT_TRUE(second.waitForFinished(120000));
    // The first host is still running at this point, so the second had to find a namespace and
    // block of its own rather than run into those of another account.
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(logRows(), QStringList({"0001|进入", "0001|退出", "0002|进入", "0002|退出"}));
    EXPECT_FALSE(blockExists());
}

TEST_F(HostTest, StaleBlockOfADeadHostIsRemovedAtTheNextStart)
{
    // A host of this account that died by SIGKILL, and one that still runs (pid 1).
    const pid_t dead = ::fork();
    // The child ends at once and waitpid() collects it, which leaves a process id that was real a
    // moment ago but belongs to no running process.
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const QString tag = "0123456789abcdef0123456789abcdef";
    // Both names are built in the same way: namespace, "zyhost", process id, tag, block name and
    // user id. They differ only in the process id, so that alone can decide which block is
    // removed.
    const QString stale = QString("%1zyhost.%2.%3.misVirual.%4").arg(m_namespace).arg(dead)
                              .arg(tag).arg(::geteuid());
    const QString live = QString("%1zyhost.1.%2.misVirual.%3").arg(m_namespace, tag)
                             .arg(::geteuid());
    for (const QString &name : {stale, live}) {
        // O_EXCL makes the call fail if the name already exists, so the test is sure to start from
        // blocks it made itself.
        const int fd = ::shm_open(QFile::encodeName("/" + name).constData(),
                                  O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const HostRun r = run(login(m_goodPassword)
                          + QStringList {"--screen", "hwgl", "--screenshot",
                                         m_dir.filePath("s.png")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One name is left of three: the dead host's block was cleared away, the new host removed its
    // own at the end, and the block of the running process was left alone.
    EXPECT_EQ(blocks(), QStringList {live});
    ::shm_unlink(QFile::encodeName("/" + live).constData());
}

TEST_F(HostTest, HugePasswordFileIsRefusedUnread)
{
    const QString huge = writeSecret("huge.pw", "");
    // The cast comes before the shift because 3 shifted by 30 is 3221225472, which does not fit
    // into a 32-bit int. The file keeps the owner-only mode from writeSecret(), so its size is the
    // only thing wrong with it.
    ASSERT_TRUE(QFile::resize(huge, qint64(3) << 30)); // sparse: 3 GB of zero bytes
    const HostRun r = run(login(huge) + QStringList {"--screen", "hwgl"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(huge)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("1024")) << r.err.toStdString();
    QFile::remove(huge);
}

} // namespace
