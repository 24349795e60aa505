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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Host = QString(ZY_BUILD_BIN_DIR) + "/zyhost";

struct HostRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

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
        m_namespace = QString("zyt_host_%1_%2_").arg(getpid()).arg(++s_runs);
    }

    QString writeSecret(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    HostRun run(const QStringList &args, const QString &program = Host)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZY_ALIASES", m_db->aliasesFile());
        env.insert("ZY_SHM_NAMESPACE", m_namespace);
        // The host's default working directory lies below it: never the real home's.
        env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        for (auto it = m_env.cbegin(); it != m_env.cend(); ++it) {
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        p.setProcessEnvironment(env);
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

    QStringList login(const QString &passwordFile) const
    {
        return {"--alias", m_db->alias(), "--user", "0001", "--password-file", passwordFile};
    }

    bool blockExists() const
    {
        const QByteArray oldNamespace = qgetenv("ZY_SHM_NAMESPACE");
        qputenv("ZY_SHM_NAMESPACE", m_namespace.toLocal8Bit());
        const QByteArray name
            = QFile::encodeName(os::SharedBlock::systemNameFor(os::loginblock::Name));
        qputenv("ZY_SHM_NAMESPACE", oldNamespace);
        const int fd = ::shm_open(name.constData(), O_RDONLY, 0);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }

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
    QImage image(png);
    ASSERT_FALSE(image.isNull()) << "not a readable PNG";
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 100);
    EXPECT_FALSE(blockExists()) << "the host removes the block it made";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenshotTest, testing::Values("hwgl", "ypdx"));

TEST_F(HostTest, UnknownAliasExitsNamingIt)
{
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
    EXPECT_EQ(badUser.err, badPassword.err) << "the message never tells which field was wrong";
    EXPECT_FALSE(blockExists()) << "a refused login writes no block";
}

TEST_F(HostTest, PasswordFileOpenToOthersIsRefused)
{
    const QString open = writeSecret("open.pw", "right-pw\n");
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
    ASSERT_TRUE(
        QFile::copy(QString(ZY_BUILD_LIB_DIR) + "/libzyplatform.so", lib + "/libzyplatform.so"));
    QFile damaged(lib + "/libzykc.so");
    damaged.open(QIODevice::WriteOnly);
    damaged.write("not a shared object");
    damaged.close();

    const HostRun r
        = run(login(m_goodPassword) + QStringList {"--screen", "hwgl"}, bin + "/zyhost");
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("libzykc.so")) << r.err.toStdString();
}

TEST_F(HostTest, UsageErrorsAndHelp)
{
    const HostRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *option : {"--alias", "--user", "--password-file", "--screen", "--screenshot"})
        EXPECT_TRUE(help.out.contains(option)) << option;

    const HostRun badScreen = run(login(m_goodPassword) + QStringList {"--screen", "other"});
    EXPECT_EQ(badScreen.exitCode, 1);
    EXPECT_TRUE(badScreen.err.contains("other")) << badScreen.err.toStdString();

    const HostRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.trimmed(), "zyhost " ZY_VERSION);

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
    HostRun r = run(shot + QStringList {"--workdir", other, "--screenshot", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stateDir)) << "--workdir replaces the default folder";

    // A relative screenshot path is taken from where the host was started, not from its
    // working directory.
    m_cwd = other;
    r = run(shot + QStringList {"--screenshot", "relative.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(stateDir).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(stateDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's alone";
    EXPECT_FALSE(QFileInfo::exists(stateDir + "/relative.png"));
    EXPECT_TRUE(QFileInfo::exists(other + "/relative.png"));

    r = run(shot + QStringList {"--workdir", m_dir.filePath("missing/deeper"), "--screenshot",
                                png});
    EXPECT_EQ(r.exitCode, 0) << "a missing --workdir is made" << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(m_dir.filePath("missing/deeper")).isDir());
}

} // namespace
