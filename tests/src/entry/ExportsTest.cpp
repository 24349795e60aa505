// The library boundary as the host meets it: the real libzykc.so loaded through os::Library,
// with the login block filled for a test database.
#include "boundary/Screens.h"
#include "os/Library.h"
#include "os/LoginBlock.h"
#include "os/SharedBlock.h"

#include "db/Database.h"
#include "db/Error.h"
#include "support/SystemFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lb = os::loginblock;

namespace {

using ShowFn = QWidget *(*)(QWidget *, void (*)());
using SetOldFn = void (*)();

// The path comes from the build settings, so the tests load the library that this build produced.
const QString SystemLibrary = QString(ZY_BUILD_LIB_DIR) + "/libzykc.so";

// Three host procedures that count their calls.
int calls[3] = {0, 0, 0};
// The show entries take a plain void (*)() with no context argument, so these procedures can only
// report through the global array: index 0 belongs to procA, 1 to procB and 2 to procC.
void procA()
{
    ++calls[0];
}
void procB()
{
    ++calls[1];
}
void procC()
{
    ++calls[2];
}

// Opens the block by name without O_CREAT, so asking can't create it. Any failure to open counts
// as absent.
bool blockExists()
{
    const QByteArray name = QFile::encodeName(os::SharedBlock::systemNameFor(lb::Name));
    const int fd = ::shm_open(name.constData(), O_RDONLY, 0);
    // 0 is a valid descriptor, so the test is for zero or more; only the result of the open
    // matters, and the descriptor goes back at once.
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Closes a screen as the user does and lets its deferred deletion run.
void closeScreen(QWidget *screen)
{
    // A QPointer turns null when its widget is destroyed, so it can still be tested when the raw
    // pointer may dangle.
    QPointer<QWidget> guard = screen;
    screen->close();
    // No event loop runs inside a test, so a deletion posted by close() would stay queued; the
    // null receiver sends those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(guard.isNull()) << "a closed screen frees itself";
}

// Each test gets a filled login block, a freshly loaded library, its entry addresses and a host
// widget that owns the screens. TearDown undoes these in reverse, because screens run code from
// the library and the library works with the block and the test database.
class LoadedSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        // The counters are global and outlive the fixture, so counts from an earlier test would
        // leak into this one.
        std::fill(std::begin(calls), std::end(calls), 0);
        // The block has to be filled before the load, because the library connects its database
        // while it is being loaded.
        m_login = std::make_unique<zytest::LoginSetup>();
        ASSERT_TRUE(m_library.load(SystemLibrary)) << m_library.errorString().toStdString();
        // The symbol is an untyped address; nothing checks that the cast matches the exported
        // function, so ShowFn has to follow the library's signature.
        m_showHwGl = reinterpret_cast<ShowFn>(m_library.symbol("ShowHwGl"));
        m_showYpDx = reinterpret_cast<ShowFn>(m_library.symbol("ShowYpDx"));
        m_setOld = reinterpret_cast<SetOldFn>(m_library.symbol("SetOldApplication"));
        ASSERT_TRUE(m_showHwGl && m_showYpDx && m_setOld);
        m_host = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        m_host.reset(); // screens still open go with their owner, before the code goes
        // TearDown also runs after a failed SetUp or after a test that unloaded the library
        // itself. In the second case m_setOld is not null but points into code that is gone, so
        // isLoaded() is asked first.
        if (m_library.isLoaded() && m_setOld)
            m_setOld();
        m_library.unload();
        m_login.reset();
    }

    // Members are destroyed in reverse order: the host, then the library, then the login, the same
    // order as in TearDown.
    std::unique_ptr<zytest::LoginSetup> m_login;
    os::Library m_library;
    ShowFn m_showHwGl = nullptr;
    ShowFn m_showYpDx = nullptr;
    SetOldFn m_setOld = nullptr;
    std::unique_ptr<QWidget> m_host;
};

TEST_F(LoadedSystemTest, LoadConnectsMainDatabaseUnderTheBlocksAlias)
{
    // The lookup runs in the test program yet has to find the object the library made, so both
    // must share one list of databases.
    db::Database *main = db::Database::find(m_login->systemAlias());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isConnected());
    EXPECT_EQ(lb::readInt(m_login->block(), lb::HostFlag), 1) << "the host's flag stays";

    m_library.unload();
    EXPECT_EQ(db::Database::find(m_login->systemAlias()), nullptr);
    EXPECT_TRUE(blockExists()) << "the host's block is the host's to remove";
}

TEST_F(LoadedSystemTest, ShowFunctionsReturnHiddenScreensOwnedByTheHost)
{
    QWidget *hwgl = m_showHwGl(m_host.get(), procA);
    QWidget *ypdx = m_showYpDx(m_host.get(), procB);
    const std::pair<QWidget *, const char *> screens[] = {{hwgl, "frmHwGl"}, {ypdx, "frmYpDx"}};
    for (const auto &[screen, name] : screens) {
        ASSERT_NE(screen, nullptr) << name;
        EXPECT_EQ(screen->objectName(), name);
        EXPECT_EQ(screen->parent(), m_host.get());
        // A widget with a parent is normally embedded in it; the screen must carry the window flag
        // to be owned by the host and still stand alone.
        EXPECT_TRUE(screen->isWindow());
        EXPECT_FALSE(screen->isVisible());
        EXPECT_TRUE(screen->testAttribute(Qt::WA_DeleteOnClose));
        screen->show();
        EXPECT_TRUE(screen->windowState() & Qt::WindowMaximized) << name;
    }
    EXPECT_EQ(hwgl->windowTitle(), "货位商品清单");
    EXPECT_EQ(ypdx->windowTitle(), "以盘定销商品");
}

// Every row of the suite's screen table is exported and makes its own screen, which calls the
// procedure of its own show when it closes.
TEST_F(LoadedSystemTest, EveryScreenOfTheSuitesTableIsExportedAndShowsItsScreen)
{
    void (*const procs[])() = {procA, procB, procC};
    // Keeps procs[row] and calls[row] in range. A fourth row in the table needs a fourth procedure
    // and counter.
    ASSERT_LE(std::size(suite::Screens), std::size(procs));
    int row = 0;
    for (const suite::ScreenInfo &info : suite::Screens) {
        const auto show = reinterpret_cast<ShowFn>(m_library.symbol(info.entry));
        ASSERT_NE(show, nullptr) << info.entry;
        QWidget *screen = show(m_host.get(), procs[row]);
        ASSERT_NE(screen, nullptr) << info.entry;
        // The class name ties the entry to its screen: a row named HwGl would have to give
        // TfrmHwGl.
        EXPECT_EQ(QString::fromLatin1(screen->metaObject()->className()),
                  QStringLiteral("Tfrm") + QLatin1String(info.name));
        screen->show();
        closeScreen(screen);
        EXPECT_EQ(calls[row], 1) << info.entry;
        ++row;
    }
}

TEST_F(LoadedSystemTest, EachHwGlScreenCallsTheProcedureOfItsLastShow)
{
    QWidget *first = m_showHwGl(m_host.get(), procA);
    ASSERT_NE(first, nullptr);
    first->show();
    // The first screen took procA when it was shown, so this later call with procB must not change
    // what it runs on closing.
    QWidget *second = m_showHwGl(m_host.get(), procB);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    second->show();
    EXPECT_TRUE(first->isVisible()) << "the earlier screen stays open";

    closeScreen(first);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 0);

    // Shown again after a newer call, the second screen takes that call's procedure.
    QWidget *third = m_showHwGl(m_host.get(), procC);
    third->show();
    // Hiding and showing makes the second screen pick its procedure again. The latest call passed
    // procC, so its close raises calls[2] to 1, procB is never run, and closing the third screen
    // makes it 2.
    second->hide();
    second->show();
    closeScreen(second);
    EXPECT_EQ(calls[1], 0);
    EXPECT_EQ(calls[2], 1);
    closeScreen(third);
    EXPECT_EQ(calls[2], 2);
    EXPECT_EQ(calls[0], 1);
}

TEST_F(LoadedSystemTest, HwGlScreenNeverShownCallsNothing)
{
    QWidget *screen = m_showHwGl(m_host.get(), procA);
    ASSERT_NE(screen, nullptr);
    // Deleted directly, without a show or a close, so the procedure handed over is never due.
    delete screen;
    EXPECT_EQ(calls[0], 0);
}

TEST_F(LoadedSystemTest, YpDxScreensCallTheLatestProcedure)
{
    QWidget *first = m_showYpDx(m_host.get(), procA);
    first->show();
    QWidget *second = m_showYpDx(m_host.get(), procB);
    second->show();
    // Unlike the HwGl screens, these share one procedure: closing the first already runs procB,
    // and closing the second brings calls[1] to 2.
    closeScreen(first);
    EXPECT_EQ(calls[0], 0);
    EXPECT_EQ(calls[1], 1);
    closeScreen(second);
    EXPECT_EQ(calls[1], 2);
}

TEST_F(LoadedSystemTest, NoProcedureCallsNothing)
{
    QWidget *hwgl = m_showHwGl(m_host.get(), nullptr);
    QWidget *ypdx = m_showYpDx(m_host.get(), nullptr);
    hwgl->show();
    ypdx->show();
    // Both closes run with a null procedure, so the library has to test the pointer before calling
    // it.
    closeScreen(hwgl);
    closeScreen(ypdx);
    EXPECT_EQ(calls[0] + calls[1] + calls[2], 0);
}

TEST_F(LoadedSystemTest, SetOldApplicationBeforeAnyShowIsHarmless)
{
    m_setOld();
    QWidget *screen = m_showYpDx(m_host.get(), procA);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parent(), m_host.get());
}

TEST_F(LoadedSystemTest, UnloadAfterAShowWithoutSetOldApplication)
{
    // The screen has to go before the unload, since its destructor is library code.
    delete m_showHwGl(m_host.get(), procA);
    m_library.unload(); // the detach puts the own application back and deletes it
    EXPECT_FALSE(m_library.isLoaded());
    EXPECT_EQ(db::Database::find(m_login->systemAlias()), nullptr);
    // A fresh load starts from its own application object again.
    ASSERT_TRUE(m_library.load(SystemLibrary)) << m_library.errorString().toStdString();
    // Addresses from the first load are void after the unload. TearDown calls m_setOld, so it must
    // be fetched again; m_showHwGl is not, and must not be used from here on.
    m_setOld = reinterpret_cast<SetOldFn>(m_library.symbol("SetOldApplication"));
    m_showYpDx = reinterpret_cast<ShowFn>(m_library.symbol("ShowYpDx"));
    QWidget *screen = m_showYpDx(m_host.get(), procB);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parent(), m_host.get());
}

// The library loaded without a host: it makes an empty block, reads an empty alias, and its
// connection fails, so the load fails and leaves nothing behind.
TEST(LoadWithoutHost, FailsWithTheConnectionError)
{
    const QByteArray oldNs = qgetenv("ZY_SHM_NAMESPACE");
    // The process id keeps test runs going on side by side from meeting in one block.
    qputenv("ZY_SHM_NAMESPACE", QByteArray("zyt_nohost_") + QByteArray::number(getpid()) + "_");
    ::shm_unlink(QFile::encodeName(os::SharedBlock::systemNameFor(lb::Name)).constData());

    QString expected;
    try {
        // The same failing connection is made here first to learn its message, so the test does
        // not fix the wording. The probe ends with the try block, before the library is loaded.
        db::Database probe("");
        probe.connect();
    } catch (const db::Error &e) {
        expected = e.message();
    }
    ASSERT_FALSE(expected.isEmpty()) << "an empty alias cannot connect";

    os::Library library;
    EXPECT_FALSE(library.load(SystemLibrary));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_TRUE(library.errorString().contains(expected)) << library.errorString().toStdString();
    EXPECT_TRUE(library.errorString().contains("libzykc.so"));
    EXPECT_FALSE(blockExists()) << "the block the library made is gone with it";
    EXPECT_EQ(db::Database::find(""), nullptr);
    qputenv("ZY_SHM_NAMESPACE", oldNs);
}

TEST(LoadWithBlock, WrongAliasFailsNamingIt)
{
    ZY_REQUIRE_ENGINE();
    zytest::LoginSetup login;
    // Overwrites the valid alias before the load, so the block exists but leads to no database.
    lb::writeText(login.block(), lb::DbAlias, "nosuchalias");
    os::Library library;
    EXPECT_FALSE(library.load(SystemLibrary));
    EXPECT_TRUE(library.errorString().contains("nosuchalias"))
        << library.errorString().toStdString();
    // Here the block belongs to the login setup, so the failed load must leave it, unlike a block
    // the library made itself.
    EXPECT_TRUE(blockExists());
}

} // namespace
