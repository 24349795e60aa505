// The database password stays secret: it appears in no log row, no error-log entry, no message,
// no text of a screen, and no output line of zyhost or zydb; a password file that others may
// read is refused by both programs. Covered elsewhere, not repeated here: the login block is
// created 0600 (tests/platform/os SharedBlockTest), the host's refusal is one text whichever of
// user code and password was wrong, and each refusal waits longer (tests/suite/host
// HostTest.WrongPasswordAndUnknownUserGetTheSameRefusal, HostPartsTest LoginCheckTest and
// RefusalDelay); zydb::checkPassword compares hashes in constant time and derives a hash for an
// unknown user too.
#include "ReliabilityFixture.h"

#include "entry/Exports.h"
#include "locations/HwGl.h"
#include "stockcount/YpDx.h"

#include "database/lib/Schema.h"
#include "os/LoginBlock.h"
#include "ui/TreeView.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Short enough for the login block's ten bytes, and found nowhere by chance.
const QString Secret = QStringLiteral("Zq8#Lw3p");

// Every text a screenshot of the window could show.
QStringList visibleTexts(QWidget *window)
{
    QStringList texts {window->windowTitle()};
    for (auto *w : window->findChildren<QLineEdit *>())
        texts << w->text() << w->placeholderText();
    for (auto *w : window->findChildren<QLabel *>())
        texts << w->text();
    for (auto *w : window->findChildren<QAbstractButton *>())
        texts << w->text();
    for (auto *a : window->findChildren<QAction *>())
        texts << a->text();
    for (auto *tree : window->findChildren<ui::TreeView *>()) {
        for (const ui::TreeNode *n : tree->allNodes())
            texts << n->text();
    }
    return texts;
}

class ScreenSecretTest : public reltest::ReliabilityTest
{
};

TEST_F(ScreenSecretTest, NoScreenMessageOrLogShowsTheDatabasePassword)
{
    // The password field of the block is read once, at attach; a distinctive text there now
    // shows wherever anything of the block would leak.
    os::loginblock::writeText(login().block(), os::loginblock::DbPassword, Secret);
    auto *hwgl = qobject_cast<TfrmHwGl *>(ShowHwGl(application(), nullptr));
    auto *ypdx = qobject_cast<TfrmYpDx *>(ShowYpDx(application(), nullptr));
    ASSERT_TRUE(hwgl && ypdx);
    hwgl->show();
    ypdx->show();
    {
        // Failures put database errors into boxes, log rows and the error-log file.
        reltest::Outage outage(database());
        outage.begin();
        ypdx->findChild<QAction *>("ActRefresh")->trigger();
        hwgl->actSaveExecute();
    }
    ypdx->findChild<QAction *>("ActRefresh")->trigger();
    hwgl->actSaveExecute();

    QStringList seen = visibleTexts(hwgl) + visibleTexts(ypdx) + boxes().texts()
        + database().rows("select * from tXtSysLog");
    QFile errorLog(errorLogPath());
    ASSERT_TRUE(errorLog.open(QIODevice::ReadOnly)) << "the failed list load wrote an entry";
    seen << QString::fromLocal8Bit(errorLog.readAll());
    EXPECT_GT(boxes().texts().size(), 2);
    for (const QString &text : seen)
        EXPECT_FALSE(text.contains(Secret)) << text.toStdString();
    hwgl->close();
    ypdx->close();
}

struct ProgramRun
{
    int exitCode = -1;
    QString output; // stdout and stderr
};

// zyhost and zydb as a user starts them, against a server alias with a password file. A role of
// its own carries the distinctive password, so the check holds whatever the server's
// authentication is.
class ProgramSecretTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        if (zytest::engine() != db::Engine::Postgres)
            GTEST_SKIP() << "an SQLite alias has no password";
        m_db = std::make_unique<zytest::TestDatabase>();
        m_role = QString("zyrel_%1").arg(getpid());
        m_db->exec(QString("create role %1 login password '%2' in role %3")
                       .arg(m_role, Secret, m_db->config().user));
        zydb::addUser(m_db->db(), "0001", "王小明", "user-pw", zydb::kMinimumPasswordIterations);
        m_passwordFile = writePrivate("db.pw", Secret.toUtf8() + "\n");
        m_userPassword = writePrivate("user.pw", "user-pw\n");
        const db::AliasConfig &c = m_db->config();
        QFile ini(m_dir.filePath("aliases.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[secret]\ndriver=postgres\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n"
                          "password_file=%5\n")
                      .arg(c.host)
                      .arg(c.port)
                      .arg(c.dbname, m_role, m_passwordFile)
                      .toUtf8());
    }
    void TearDown() override
    {
        if (m_db && !m_role.isEmpty()) {
            m_db->exec(QString("reassign owned by %1 to %2").arg(m_role, m_db->config().user));
            m_db->exec(QString("drop owned by %1").arg(m_role));
            m_db.reset();
            zytest::TestDatabase cleanup(false);
            cleanup.exec(QString("drop role if exists %1").arg(m_role));
        }
    }

    QString writePrivate(const QString &name, const QByteArray &text)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return f.fileName();
    }

    ProgramRun run(const QString &program, const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZY_ALIASES", m_dir.filePath("aliases.ini"));
        env.insert("ZY_SHM_NAMESPACE", QString("zyrel_%1_%2_").arg(getpid()).arg(++m_runs));
        env.remove("PGPASSWORD"); // the password comes from the alias's file only
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString(ZY_BUILD_BIN_DIR) + "/" + program, args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString() << " did not end";
        ProgramRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = QString::fromLocal8Bit(p.readAll());
        return r;
    }
    QStringList hostArgs(const QString &screen) const
    {
        return {
            "--alias",      "secret",   "--user", "0001",         "--password-file",
            m_userPassword, "--screen", screen,   "--screenshot", m_dir.filePath(screen + ".png")};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<zytest::TestDatabase> m_db;
    QString m_role, m_passwordFile, m_userPassword;
    int m_runs = 0;
};

TEST_F(ProgramSecretTest, NoOutputLineOrLogRowHoldsThePassword)
{
    QList<ProgramRun> runs;
    runs << run("zyhost", hostArgs("hwgl")) << run("zyhost", hostArgs("ypdx"));
    EXPECT_EQ(runs[0].exitCode, 0) << runs[0].output.toStdString();
    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].output.toStdString();
    runs << run("zyhost",
                {"--alias", "secret", "--user", "0999", "--password-file", m_userPassword,
                 "--screen", "hwgl"});
    EXPECT_NE(runs.last().exitCode, 0);
    runs << run("zydb", {"init", "secret"})
         << run("zydb", {"adduser", "secret", "0002", "李四"}, "second-pw\n");
    EXPECT_EQ(runs.last().exitCode, 0) << runs.last().output.toStdString();
    for (const ProgramRun &r : runs)
        EXPECT_FALSE(r.output.contains(Secret)) << r.output.toStdString();
    const QStringList log = m_db->rows("select * from tXtSysLog");
    EXPECT_FALSE(log.isEmpty()) << "the screens logged their opening";
    for (const QString &row : log)
        EXPECT_FALSE(row.contains(Secret)) << row.toStdString();
    QFile errorLog(m_dir.filePath("zyError.Log"));
    if (errorLog.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(QString::fromLocal8Bit(errorLog.readAll()).contains(Secret));
    }
}

TEST_F(ProgramSecretTest, APasswordFileOthersMayReadIsRefusedSayingWhy)
{
    for (auto extra : {QFile::ReadGroup, QFile::ReadOther}) {
        QFile(m_passwordFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner | extra);
        for (const ProgramRun &r :
             {run("zyhost", hostArgs("hwgl")), run("zydb", {"init", "secret"})}) {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.output.contains("允许组或其他用户访问")) << r.output.toStdString();
            EXPECT_TRUE(r.output.contains(m_passwordFile)) << r.output.toStdString();
            EXPECT_FALSE(r.output.contains(Secret));
        }
    }
}

} // namespace
