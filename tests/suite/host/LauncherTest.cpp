// The launcher's own commands, off-screen: 修改口令 (old once, new twice), 注销, 关于.

#include "host/Launcher.h"
#include "host/LoginDialog.h"
#include "host/PasswordDialog.h"
#include "host/Session.h"

#include "database/lib/Schema.h"
#include "support/MessageBoxes.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class LauncherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>();
        zydb::addUser(m_db->db(), "0001", "王小明", "old-pw", zydb::kMinimumPasswordIterations);
        m_login.alias = m_db->alias();
        m_login.userCode = "0001";
        m_login.userName = "王小明";
    }
    // Fills the password dialog and presses 确定; returns the boxes shown.
    QStringList change(host::PasswordDialog &dialog, const QString &old, const QString &first,
                       const QString &second)
    {
        zytest::MessageBoxes boxes;
        dialog.findChild<QLineEdit *>("edtOldPassword")->setText(old);
        dialog.findChild<QLineEdit *>("edtNewPassword")->setText(first);
        dialog.findChild<QLineEdit *>("edtRepeatPassword")->setText(second);
        dialog.findChild<QPushButton *>("btnOk")->click();
        return boxes.texts();
    }
    std::unique_ptr<zytest::TestDatabase> m_db;
    host::LoginData m_login;
};

TEST_F(LauncherTest, ChangingTheOwnPasswordAsksTheOldOnceAndTheNewTwice)
{
    host::PasswordDialog dialog(m_login);
    for (QLineEdit *e : dialog.findChildren<QLineEdit *>())
        EXPECT_EQ(e->echoMode(), QLineEdit::Password) << e->objectName().toStdString();
    EXPECT_EQ(change(dialog, "old-pw", "new-pw", "new-pX"), QStringList {"两次输入的新口令不同"});
    EXPECT_EQ(change(dialog, "wrong", "new-pw", "new-pw"),
              QStringList {"原口令错误，口令没有修改"});
    EXPECT_EQ(dialog.findChild<QLineEdit *>("edtOldPassword")->text(), "");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(zydb::checkPassword(m_db->db(), "0001", "old-pw")) << "nothing changed yet";

    EXPECT_EQ(change(dialog, "old-pw", "new-pw", "new-pw"),
              QStringList {"口令已修改，下次登录请用新口令"});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(zydb::checkPassword(m_db->db(), "0001", "new-pw"));
    EXPECT_FALSE(zydb::checkPassword(m_db->db(), "0001", "old-pw"));
}

TEST_F(LauncherTest, AboutNamesVersionDatabaseAndUserAndLogoutAsksForTheLoginAgain)
{
    host::Launcher launcher(m_login);
    {
        zytest::MessageBoxes boxes;
        launcher.aboutButton()->click();
        ASSERT_EQ(boxes.texts().size(), 1);
        const QString text = boxes.texts().first();
        for (const QString &part : {QString("版本：") + ZY_VERSION, "数据库别名：" + m_db->alias(),
                                    QString("用户：0001 王小明")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        const QString what = m_db->config().engine == db::Engine::Sqlite ? m_db->config().database
                                                                         : m_db->config().dbname;
        EXPECT_TRUE(text.contains(what)) << text.toStdString();
        if (!m_db->password().isEmpty())
            EXPECT_FALSE(text.contains(m_db->password())) << "never the database password";
    }
    QSignalSpy logout(&launcher, &host::Launcher::logoutRequested);
    launcher.logoutButton()->click();
    EXPECT_EQ(logout.count(), 1);
    EXPECT_EQ(launcher.passwordButton()->text(), "修改口令");
}

// 注销 ends the session: its screens close, the system is unloaded and the login block is
// removed, and the caller is told to ask for a login again (zyhost shows the dialog).
TEST_F(LauncherTest, LogoutClosesTheScreensAndRemovesTheLoginBlock)
{
    const QByteArray savedNamespace = qgetenv("ZY_SHM_NAMESPACE");
    const QString savedFolder = QDir::currentPath();
    QTemporaryDir work;
    // The system's connection is named by the alias: a second alias of the same database keeps
    // it apart from this test's own connection, as zyhost's login check is apart from it.
    host::LoginData login = m_login;
    login.alias = m_db->alias() + "_kc";
    {
        QFile ini(m_db->aliasesFile());
        ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
        QByteArray second = ini.readAll();
        second.replace("[" + m_db->alias().toUtf8() + "]", "[" + login.alias.toUtf8() + "]");
        ini.write("\n" + second);
    }
    ASSERT_EQ(host::checkLogin(login, "old-pw").result, host::LoginCheck::Accepted);
    host::SessionOptions options;
    options.scripted = true;
    options.workDir = work.path();

    zytest::MessageBoxes boxes; // a box would wait for a click for ever
    QPointer<QWidget> screen;
    QString blockFile;
    bool launcherShown = false;
    QTimer::singleShot(0, [&] {
        host::Launcher *launcher = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmLauncher" && w->isVisible())
                launcher = qobject_cast<host::Launcher *>(w);
        launcherShown = launcher != nullptr;
        if (!launcher) {
            QCoreApplication::exit(99);
            return;
        }
        // Like the boxes and dialogs, the launcher stands in the middle of its screen, also
        // where no window manager places it.
        const QRect area = launcher->screen()->availableGeometry();
        EXPECT_LE((launcher->frameGeometry().center() - area.center()).manhattanLength(), 16)
            << launcher->frameGeometry().x() << "," << launcher->frameGeometry().y();
        launcher->hwGlButton()->click();
        screen = launcher->findChild<QWidget *>("frmHwGl");
        EXPECT_TRUE(screen && screen->isVisible()) << "货位管理 opened";
        blockFile = QString("/dev/shm/%1misVirual.%2")
                        .arg(qEnvironmentVariable("ZY_SHM_NAMESPACE"))
                        .arg(::getuid());
        EXPECT_TRUE(QFileInfo::exists(blockFile)) << blockFile.toStdString();
        launcher->logoutButton()->click();
    });
    bool loggedOut = false;
    const int code = host::runSession(options, login, &loggedOut);
    EXPECT_TRUE(launcherShown);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(code, host::Ok);
    EXPECT_TRUE(loggedOut);
    EXPECT_FALSE(blockFile.isEmpty());
    EXPECT_TRUE(screen.isNull()) << "the screen went with the session";
    EXPECT_FALSE(QFileInfo::exists(blockFile)) << "the login block is removed";
    qputenv("ZY_SHM_NAMESPACE", savedNamespace);
    QDir::setCurrent(savedFolder);
}

// The first start: no aliases file anywhere. The login dialog says how to make an alias
// instead of showing an empty box.
TEST(FirstStart, TheLoginDialogExplainsHowToMakeAnAlias)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("ZY_ALIASES");
    qputenv("ZY_ALIASES", dir.filePath("aliases.ini").toLocal8Bit());
    {
        host::LoginDialog dialog(host::LoginData {});
        EXPECT_EQ(dialog.findChild<QComboBox *>("cboAlias")->count(), 0);
        const QString text = dialog.findChild<QLabel *>("lblStatus")->text();
        for (const QString &part :
             {QString("还没有定义任何数据库别名"), dir.filePath("aliases.ini"),
              QString("driver=sqlite"), QString("zydb init")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    }
    qputenv("ZY_ALIASES", saved);
}

} // namespace
