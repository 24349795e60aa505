// The host's parts in-process: the login check, the block it writes, and how it opens screens
// and decides to quit, with the real libzykc.so.
#include "host/Environment.h"
#include "host/Host.h"
#include "host/Launcher.h"
#include "host/Login.h"
#include "host/LoginDialog.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Schema.h"
#include "os/LoginBlock.h"
#include "os/SharedBlock.h"
#include "support/MessageBoxes.h"
#include "support/SystemFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

namespace lb = os::loginblock;

namespace {

// Lets deferred deletions and queued calls run, as the event loop would.
void settle()
{
    // Deferred deletions are asked for by type because a plain sendPostedEvents() outside an event
    // loop may leave them queued. The rounds repeat because a handler or destructor run in one
    // round can post events for the next.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
    }
}

// Gives each test a login block in a shared-memory namespace of its own, so that it does not touch
// a block used by the rest of the suite. The previous namespace is kept and put back afterwards.
class LoginBlockWriteTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_namespace = qgetenv("ZY_SHM_NAMESPACE");
        // The process id keeps two test programs running at the same time apart. The variable is
        // set before the block is opened.
        qputenv("ZY_SHM_NAMESPACE", QByteArray("zyt_hw_") + QByteArray::number(getpid()) + "_");
        ASSERT_TRUE(m_block.open(lb::Name, lb::Size));
    }
    void TearDown() override
    {
        // The block is closed while its own namespace is still in force; only then does the old
        // one come back.
        m_block.close();
        qputenv("ZY_SHM_NAMESPACE", m_namespace);
    }
    os::SharedBlock m_block;
    QByteArray m_namespace;
};

// Only five fields are filled in here. The rights user code must repeat the user code, and the
// price decimals 4 and 2 must appear without the test having set them.
TEST_F(LoginBlockWriteTest, FillsEveryFieldTheSystemReads)
{
    host::LoginData data;
    data.alias = "store1";
    data.databasePassword = "dbsecret";
    data.userCode = "0001";
    data.userName = "欧阳明月";
    data.qtyDecimals = 3;
    QString error;
    ASSERT_TRUE(host::writeLoginBlock(m_block, data, &error)) << error.toStdString();
    const unsigned char *b = m_block.data();
    EXPECT_EQ(lb::readText(b, lb::DbAlias), "store1");
    EXPECT_EQ(lb::readText(b, lb::DbPassword), "dbsecret");
    EXPECT_EQ(lb::readText(b, lb::UserCode), "0001");
    EXPECT_EQ(lb::readText(b, lb::UserName), "欧阳明月");
    EXPECT_EQ(lb::readText(b, lb::RightsUserCode), "0001");
    EXPECT_EQ(lb::readInt(b, lb::QtyDecimals), 3);
    EXPECT_EQ(lb::readInt(b, lb::JPriceDecimals), 4);
    EXPECT_EQ(lb::readInt(b, lb::PfPriceDecimals), 2);
}

TEST_F(LoginBlockWriteTest, RefusesAPasswordLongerThanItsField)
{
    host::LoginData data;
    data.alias = "store1";
    // Eleven ASCII characters, so eleven bytes in the block, which is more than the field takes.
    // The writer has to refuse it rather than cut it short, since a shortened password would only
    // fail later, at the database.
    data.databasePassword = "elevenbytes";
    data.userCode = "0001";
    QString error;
    EXPECT_FALSE(host::writeLoginBlock(m_block, data, &error));
    EXPECT_TRUE(error.contains("数据库口令")) << error.toStdString();
    // Every byte is compared, not just the password field: the alias and the user code were valid
    // and could otherwise have been written before the refusal.
    for (int i = 0; i < lb::Size; ++i)
        ASSERT_EQ(m_block.data()[i], 0) << "nothing half-written stays, byte " << i;
}

TEST(RefusalDelay, GrowsAndStaysShort)
{
    EXPECT_EQ(host::refusalDelayMs(0), 0);
    // The delay rises strictly from the first refusal to the eighth and is flat after that: 100
    // refusals wait as long as 8, and never more than five seconds.
    for (int n = 1; n < 8; ++n)
        EXPECT_LT(host::refusalDelayMs(n), host::refusalDelayMs(n + 1)) << n;
    EXPECT_EQ(host::refusalDelayMs(100), host::refusalDelayMs(8));
    EXPECT_LE(host::refusalDelayMs(100), 5000);
}

// Each test gets a fresh database with the single user 0001. The smallest permitted iteration
// count is used for the password so that the many login checks stay quick.
class LoginCheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>();
        zydb::addUser(m_db->db(), "0001", "王小明", "right-pw", zydb::kMinimumPasswordIterations);
    }
    // The database password and the user's name are left empty on purpose: checkLogin() fills them
    // in, and the tests look at what it put there.
    host::LoginData data(const QString &user) const
    {
        host::LoginData d;
        d.alias = m_db->alias();
        d.userCode = user;
        return d;
    }
    std::unique_ptr<zytest::TestDatabase> m_db;
};

TEST_F(LoginCheckTest, AcceptsTheRightPasswordAndTakesTheUsersName)
{
    host::LoginData d = data("0001");
    // checkLogin() works on its argument as well as returning a result: on success d carries the
    // user's name and the password for the database connection.
    const host::LoginCheck check = host::checkLogin(d, "right-pw");
    ASSERT_EQ(check.result, host::LoginCheck::Accepted) << check.message.toStdString();
    EXPECT_EQ(d.userName, "王小明");
    EXPECT_EQ(d.databasePassword, m_db->password()) << "from the alias's password_file";
}

TEST_F(LoginCheckTest, RefusesWithOneTextWhicheverFieldIsWrong)
{
    // A known user with a wrong password, an unknown user with a password that is right for
    // somebody else, and a known user with an empty one. All three must look the same from
    // outside.
    const std::pair<const char *, const char *> attempts[]
        = {{"0001", "wrong-pw"}, {"0999", "right-pw"}, {"0001", ""}};
    for (const auto &[user, password] : attempts) {
        host::LoginData d = data(user);
        const host::LoginCheck check = host::checkLogin(d, password);
        EXPECT_EQ(check.result, host::LoginCheck::Refused) << user;
        EXPECT_EQ(check.message, "用户编码或密码错误");
        EXPECT_EQ(d.userName, "");
    }
}

// A per-user PostgreSQL database: the server checks the password of the user's own role, and
// that password is the one the login block carries to the module.
TEST_F(LoginCheckTest, PerUserDatabaseLetsTheServerCheckTheUsersOwnRole)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "roles are PostgreSQL's";
    // The database is switched to per-user logins before the new user is added, so that adding the
    // user also creates the role whose password the server checks.
    zydb::makePerUser(m_db->db());
    // PostgreSQL roles belong to the whole server, not to one database. A random code such as
    // h48213 keeps this role from colliding with one left behind by another run.
    const QString code = "h" + QString::number(QRandomGenerator::global()->bounded(10000, 99999));
    const QString role = db::Database::loginRole(code);
    zydb::addUser(m_db->db(), code, "店员", "Own-pw9");
    const db::AliasConfig &c = m_db->config();
    QFile ini(m_db->aliasesFile());
    // A second alias for the same database is appended to the test's alias file. The first alias
    // stays, so both ways of connecting can be compared below.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(QString("\n[peruser]\ndriver=postgres\nhost=%1\nport=%2\ndbname=%3\nlogin=user\n")
                  .arg(c.host)
                  .arg(c.port)
                  .arg(c.dbname)
                  .toUtf8());
    // Closing flushes the text to disk; checkLogin() would otherwise look up an alias that is
    // still in the write buffer.
    ini.close();

    host::LoginData d = data(code);
    d.alias = "peruser";
    const host::LoginCheck check = host::checkLogin(d, "Own-pw9");
    EXPECT_EQ(check.result, host::LoginCheck::Accepted) << check.message.toStdString();
    EXPECT_EQ(d.userName, "店员");
    EXPECT_EQ(d.databasePassword, "Own-pw9") << "the clerk's own password, not an application's";
    // The last pair is the right password with more text after it, which shows that the whole
    // password counts and not just its beginning.
    for (const auto &[user, password] : std::vector<std::pair<QString, QString>> {
             {code, "wrong-pw"}, {"nobody", "Own-pw9"}, {code, ""}, {code, "Own-pw9-long"}}) {
        host::LoginData wrong = data(user);
        wrong.alias = "peruser";
        const host::LoginCheck refused = host::checkLogin(wrong, password);
        EXPECT_EQ(refused.result, host::LoginCheck::Refused) << user.toStdString();
        EXPECT_EQ(refused.message, "用户编码或密码错误");
    }
    // The test's own alias names its role (as an administrator's names the owner): the server
    // still checks the user's own password; the module connects as the alias says.
    host::LoginData admin = data(code);
    EXPECT_EQ(host::checkLogin(admin, "Own-pw9").result, host::LoginCheck::Accepted);
    EXPECT_EQ(admin.databasePassword, m_db->password());
    // The data is built anew because the accepted check before it filled in the name and the
    // database password.
    admin = data(code);
    EXPECT_EQ(host::checkLogin(admin, "wrong-pw").result, host::LoginCheck::Refused);
    {
        // The module's connection: the alias, the user code and the password of the block.
        db::Database module("peruser");
        // User and password are set before connect(), since they decide which role the connection
        // is opened as. The query then asks the server itself who is connected.
        module.setLoginUser(code);
        module.setPassword(d.databasePassword);
        module.connect();
        QSqlQuery q(module.connection());
        ASSERT_TRUE(q.exec("select current_user, current_setting('application_name')") && q.next());
        EXPECT_EQ(q.value(0).toString(), role);
        EXPECT_TRUE(q.value(1).toString().contains(" " + code + "@"))
            << q.value(1).toString().toStdString();
    }
    // The clerk's own new password: the old one opens the role's connection, the new one is
    // the role's from then on.
    host::LoginData own = data(code);
    own.alias = "peruser";
    // The order matters: the wrong old password and the refused new one must both leave the role
    // as it was, because the third call still has to succeed with the old password.
    EXPECT_EQ(host::changeOwnPassword(own, "wrong-pw", "New-pw8").result,
              zydb::OwnPasswordChange::WrongPassword);
    EXPECT_EQ(host::changeOwnPassword(own, "Own-pw9", "far-too-long").result,
              zydb::OwnPasswordChange::Refused);
    EXPECT_EQ(host::changeOwnPassword(own, "Own-pw9", "New-pw8").result,
              zydb::OwnPasswordChange::Changed);
    EXPECT_EQ(host::checkLogin(own, "Own-pw9").result, host::LoginCheck::Refused);
    EXPECT_EQ(host::checkLogin(own, "New-pw8").result, host::LoginCheck::Accepted);
    // The role would outlive the test's database. PostgreSQL does not drop a role that still owns
    // objects or holds privileges, so those go first.
    m_db->exec("drop owned by \"" + role + "\"");
    m_db->exec("drop role \"" + role + "\"");
}

TEST_F(LoginCheckTest, UnknownAliasIsADatabaseErrorNamingIt)
{
    host::LoginData d = data("0001");
    d.alias = "nosuchalias";
    const host::LoginCheck check = host::checkLogin(d, "right-pw");
    // A failed connection is a result of its own, kept apart from Refused, so that the user reads
    // about the alias and not about a wrong password.
    EXPECT_EQ(check.result, host::LoginCheck::DatabaseError);
    EXPECT_TRUE(check.message.contains("nosuchalias")) << check.message.toStdString();
}

// The host with the system loaded, its launcher as the application object.
class HostScreensTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_login = std::make_unique<zytest::LoginSetup>();
        m_host = std::make_unique<host::Host>();
        host::LoginData login;
        login.alias = "x";
        login.userCode = "0001";
        m_launcher = std::make_unique<host::Launcher>(login);
        // The launcher is made the application object before the system is loaded; the screens
        // opened later have it as their parent.
        m_host->setApplicationObject(m_launcher.get());
        QString error;
        ASSERT_TRUE(m_host->loadSystem(&error)) << error.toStdString();
        QObject::connect(m_launcher.get(), &host::Launcher::closed, m_host.get(),
                         &host::Host::checkQuit);
    }
    void TearDown() override
    {
        // SetUp() can end before the host exists, hence the test for null. Screens are closed
        // while their parent, the launcher, is still alive; the host goes next, then the launcher,
        // and the login setup last.
        if (m_host)
            m_host->shutdown();
        m_host.reset();
        m_launcher.reset();
        m_login.reset();
    }
    std::unique_ptr<zytest::LoginSetup> m_login;
    std::unique_ptr<host::Host> m_host;
    std::unique_ptr<host::Launcher> m_launcher;
};

TEST_F(HostScreensTest, LauncherOpensScreensAndQuitsOnlyWhenClosedLast)
{
    QSignalSpy quits(m_host.get(), &host::Host::quitRequested);
    QWidget *opened = nullptr;
    // The launcher only names the kind of screen it wants. The test stands in for the main program
    // here and passes the request on to the host.
    QObject::connect(m_launcher.get(), &host::Launcher::screenRequested, m_host.get(),
                     [&](const QString &kind) {
                         QString error;
                         opened = m_host->openScreen(kind, &error);
                     });
    m_launcher->show();
    m_launcher->ypDxButton()->click();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->objectName(), "frmYpDx");
    EXPECT_EQ(opened->parent(), m_launcher.get());
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(opened->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(m_host->liveScreens(), 1);

    opened->close();
    // A closed screen is deleted through the event queue, so the count of live screens is only
    // meaningful after the queue has been worked off.
    settle();
    EXPECT_EQ(m_host->liveScreens(), 0);
    EXPECT_EQ(quits.count(), 0) << "the launcher is still shown";

    m_launcher->close();
    settle();
    EXPECT_EQ(quits.count(), 1);
}

TEST_F(HostScreensTest, WithoutLauncherTheLastScreenClosingQuits)
{
    QSignalSpy quits(m_host.get(), &host::Host::quitRequested);
    QString error;
    // The launcher is never shown in this test, so it does not keep the host running. Two screens
    // of the same kind count separately: the first one closing must not ask to quit.
    QWidget *first = m_host->openScreen("ypdx", &error);
    QWidget *second = m_host->openScreen("ypdx", &error);
    ASSERT_TRUE(first && second) << error.toStdString();
    first->close();
    settle();
    EXPECT_EQ(quits.count(), 0);
    second->close();
    settle();
    EXPECT_EQ(quits.count(), 1);
}

TEST_F(HostScreensTest, ShutdownClosesWhatIsLeftBeforeUnloading)
{
    QString error;
    // A QPointer turns null when its widget is destroyed, so the test can ask about the screen
    // afterwards without touching freed memory.
    QPointer<QWidget> screen = m_host->openScreen("ypdx", &error);
    ASSERT_NE(screen, nullptr) << error.toStdString();
    // No settle() follows: shutdown() itself has to have deleted the screen when it returns.
    // TearDown() calls it once more, so a second call must do no harm.
    m_host->shutdown();
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(m_host->openScreen("ypdx", &error), nullptr) << "the system is gone";
}

TEST_F(HostScreensTest, UnknownScreenIsAnError)
{
    QString error;
    EXPECT_EQ(m_host->openScreen("other", &error), nullptr);
    EXPECT_TRUE(error.contains("other")) << error.toStdString();
}

} // namespace

namespace {

class LoginDialogTest : public LoginCheckTest
{
};

TEST_F(LoginDialogTest, RefusalShowsOneMessageAndHoldsTheNextAttemptBack)
{
    // The recorder has to exist before the click; it collects the texts of message boxes that
    // would otherwise wait for a user.
    zytest::MessageBoxes boxes;
    host::LoginDialog dialog(data("0001"));
    auto *alias = dialog.findChild<QComboBox *>("cboAlias");
    auto *password = dialog.findChild<QLineEdit *>("edtPassword");
    auto *ok = dialog.findChild<QPushButton *>("btnOk");
    ASSERT_TRUE(alias && password && ok);
    EXPECT_EQ(alias->currentText(), m_db->alias());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    password->setText("wrong-pw");
    ok->click();
    EXPECT_EQ(boxes.texts(), QStringList {"用户编码或密码错误"});
    // Rejected is 0, which is also the result of a dialog nobody has answered yet, so this says
    // that the login was not accepted, not that the dialog was closed.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(ok->isEnabled()) << "the next attempt waits";
    EXPECT_EQ(password->text(), "");
}

TEST_F(LoginDialogTest, AcceptsTheRightPassword)
{
    zytest::MessageBoxes boxes;
    host::LoginDialog dialog(data("0001"));
    dialog.findChild<QLineEdit *>("edtPassword")->setText("right-pw");
    dialog.findChild<QPushButton *>("btnOk")->click();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.data().userName, "王小明");
}

TEST_F(LoginDialogTest, UnknownAliasShowsTheDatabasesMessage)
{
    zytest::MessageBoxes boxes;
    host::LoginDialog dialog(data("0001"));
    // setCurrentText() changes a combo box that cannot be edited only if the text is in its list,
    // so this line relies on the alias box accepting typed names.
    dialog.findChild<QComboBox *>("cboAlias")->setCurrentText("nosuchalias");
    dialog.findChild<QLineEdit *>("edtPassword")->setText("right-pw");
    dialog.findChild<QPushButton *>("btnOk")->click();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains("nosuchalias"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// Qt's catalogue as the host installs it; removed again so that other tests see Qt untranslated.
class QtChineseTest : public LoginCheckTest
{
protected:
    void SetUp() override
    {
        LoginCheckTest::SetUp();
        QString error;
        ASSERT_TRUE(host::loadQtTranslations(qApp, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        // The translators are found as children of the application object. Deleting a QTranslator
        // also removes it from the application, so no separate removal is needed.
        qDeleteAll(qApp->findChildren<QTranslator *>());
        LoginCheckTest::TearDown();
    }

    // Shows a real box (no recorder) and returns its button texts without their short-cut
    // marks ("否(&N)" reads "否"), closing it by its first button.
    static QStringList buttonsOfNextBox(const std::function<void()> &show)
    {
        QStringList texts;
        // The timer is started before show() because show() blocks in the box's own event loop.
        // The callback runs inside that loop, while texts is still alive.
        QTimer::singleShot(0, [&texts] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *b : box->buttons())
                texts << b->text().remove(QRegularExpression("\\(&.\\)")).remove('&');
            // The click ends the box's event loop and lets show() return; without it the test
            // would hang here.
            box->buttons().first()->click();
        });
        show();
        return texts;
    }
};

TEST_F(QtChineseTest, StandardButtonsOfTheSystemsBoxesReadInChinese)
{
    const struct
    {
        int flags;
        QStringList buttons;
    } cases[] = {
        {ui::MbIconWarning, {"确定"}},
        {ui::MbYesNo | ui::MbIconQuestion, {"是", "否"}},
        {ui::MbOkCancel, {"确定", "取消"}},
    };
    for (const auto &c : cases) {
        QStringList shown = buttonsOfNextBox(
            [&] { ui::messageBox(nullptr, "货位已存在", "天枢商业信息管理系统", c.flags); });
        // Both lists are sorted because the order of the buttons depends on the platform's style,
        // and only their texts matter here.
        shown.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(shown, expected) << "flags " << c.flags;
    }
}

TEST_F(QtChineseTest, WrongPasswordBoxOfTheLoginReadsOk)
{
    host::LoginDialog dialog(data("0001"));
    dialog.findChild<QLineEdit *>("edtPassword")->setText("wrong-pw");
    const QStringList shown
        = buttonsOfNextBox([&] { dialog.findChild<QPushButton *>("btnOk")->click(); });
    EXPECT_EQ(shown, QStringList {"确定"});
    // The system's own texts stay as they are.
    EXPECT_EQ(dialog.findChild<QPushButton *>("btnOk")->text(), "登录");
}

TEST_F(QtChineseTest, FileDialogAndPreviewOfTheExportsReadInChinese)
{
    // The export's save dialog: Qt's own widget dialog, as the print library opens it.
    QFileDialog files(nullptr, "另存为");
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    // The label and the button box are found by the object names Qt gives them inside its own
    // dialog, so both are asserted before use.
    auto *lookIn = files.findChild<QLabel *>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_NE(lookIn->text(), "Look in:");
    auto *buttons = files.findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton *b : buttons->buttons())
        texts << b->text().remove(QRegularExpression("\\(&.\\)")).remove('&');
    texts.sort();
    EXPECT_EQ(texts, QStringList({"保存", "取消"}));

    // The print preview's tool bar.
    QPrinter printer;
    QPrintPreviewDialog preview(&printer);
    QStringList tips;
    for (QAction *a : preview.findChild<QToolBar *>()->actions())
        tips << a->toolTip();
    EXPECT_FALSE(tips.contains("Zoom in")) << tips.join(',').toStdString();
    // The expected text comes from the installed catalogue, not from a copy in the test. Without a
    // translation it would be "Zoom in" again, which the line before rules out.
    EXPECT_TRUE(tips.contains(QCoreApplication::translate("QPrintPreviewDialog", "Zoom in")));
}

TEST(WorkDirTest, DefaultIsAPrivateFolderBelowTheStateHome)
{
    QTemporaryDir dir;
    // The environment and the current folder belong to the whole process, so both are noted here
    // and put back at the end for the tests that follow.
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    const QString oldCwd = QDir::currentPath();
    qputenv("XDG_STATE_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(host::defaultWorkDir(), dir.path() + "/zy");
    QString error;
    // An empty path stands for the default folder, which does not exist yet and has to be made by
    // this call.
    EXPECT_TRUE(host::enterWorkDir(QString(), &error)) << error.toStdString();
    EXPECT_EQ(QDir::currentPath(), dir.path() + "/zy");
    EXPECT_EQ(QFileInfo(dir.path() + "/zy").permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    // A relative XDG_STATE_HOME is ignored.
    qputenv("XDG_STATE_HOME", "relative/state");
    // Only the path is computed here, not entered, so the test leaves the real home folder alone.
    EXPECT_EQ(host::defaultWorkDir(), QDir::homePath() + "/.local/state/zy");

    // A plain file in the middle of the path makes creating the folder fail even for root, for
    // whom missing permissions would be no obstacle.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(host::enterWorkDir(dir.filePath("file/below"), &error));
    EXPECT_TRUE(error.contains("file/below")) << error.toStdString();

    QDir::setCurrent(oldCwd);
    // A null value means that the variable was not set at all. Setting it to an empty text instead
    // would leave a different environment behind.
    if (oldState.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", oldState);
}

} // namespace
