// The module entry of the statically linked system: what attach and detach leave, and how the
// show functions and SetOldApplication swap the current application object.
#include "entry/Application.h"
#include "entry/Exports.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"

#include "locations/HwGl.h"
#include "stockcount/YpDx.h"

#include "db/Database.h"
#include "db/Error.h"
#include "os/Library.h"
#include "os/LoginBlock.h"
#include "support/MessageBoxes.h"
#include "support/SystemFixture.h"

#include <QPointer>
#include <QSqlQuery>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// What a module finalisation saw: the detach step has put the own application back by then.
QWidget *currentAtFinalisation = nullptr;
QWidget *ownAtFinalisation = nullptr;
// Counts the detach steps; the detach test sets it to zero first.
int finalisations = 0;
// Copies the pointers while the hook runs, since the own application no longer exists once the
// detach has returned.
void recordFinalisation()
{
    currentAtFinalisation = CurrentApplication();
    ownAtFinalisation = OwnApplication();
    ++finalisations;
}
// Initialising this constant registers the hook during static initialisation, before main starts a
// test.
const bool hooked = RegisterModuleHooks(nullptr, recordFinalisation);

// Both do nothing; the tests only compare their addresses to see which one the library state
// holds.
void procA() { }
void procB() { }

class ApplicationTest : public zytest::SystemFixture
{
};

TEST_F(ApplicationTest, AttachMakesItsOwnHiddenApplicationAndConnects)
{
    ASSERT_TRUE(isAttached());
    QWidget *own = OwnApplication();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(application(), own);
    EXPECT_FALSE(own->isVisible());

    ASSERT_NE(MainDatabase(), nullptr);
    EXPECT_TRUE(MainDatabase()->isConnected());
    EXPECT_EQ(MainDatabase()->aliasName(), login().systemAlias());
    EXPECT_EQ(MainDatabaseName(), login().systemAlias());
    // The lookup by alias must give the very object that MainDatabase returns, not a second
    // connection.
    EXPECT_EQ(db::Database::find(login().systemAlias()), MainDatabase());
    EXPECT_EQ(LoginContext::UserCode(), "0001");
    EXPECT_EQ(LoginContext::UserName(), "测试员");
}

TEST_F(ApplicationTest, SetOldApplicationBeforeAnyShowChangesNothing)
{
    QWidget *before = application();
    SetOldApplication();
    EXPECT_EQ(application(), before);
    EXPECT_EQ(application(), OwnApplication());
}

TEST_F(ApplicationTest, ShowMakesTheHostsCurrentUntilSetOldApplication)
{
    QWidget host;
    QPointer<QWidget> screen = ShowYpDx(&host, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(qobject_cast<TfrmYpDx *>(screen.data()), nullptr);
    EXPECT_EQ(application(), &host);
    EXPECT_EQ(screen->parent(), &host);
    // The library state refers to the newest screen but does not own it; the parent does.
    EXPECT_EQ(Library().LastYpDxScreen, screen);

    SetOldApplication();
    EXPECT_EQ(application(), OwnApplication());
    EXPECT_EQ(screen->parent(), &host) << "screens keep their owner";
    // Deleting a child takes it out of its parent's list, so the host does not delete it again at
    // the end of the scope.
    delete screen;
}

// Both show functions, side by side: what each keeps in the library-wide state.
struct ShowCase
{
    const char *name;
    QWidget *(*show)(QWidget *, void (*)());
    // Pointers to members let one test body read the fields of either screen kind from the library
    // state.
    QPointer<QWidget> LibraryState::*last;
    CloseProc LibraryState::*proc;
    // The fields of the other kind, which the show under test must leave alone.
    QPointer<QWidget> LibraryState::*otherLast;
    CloseProc LibraryState::*otherProc;
    bool (*isKind)(QWidget *);
};

void PrintTo(const ShowCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShowTwiceTest : public zytest::SystemFixture, public testing::WithParamInterface<ShowCase>
{
};

TEST_P(ShowTwiceTest, KeepsBothScreensAndRefersToTheSecond)
{
    const ShowCase &c = GetParam();
    QWidget host;
    // First show: reference and procedure point to this screen and procA. The second show has to
    // replace both while the first screen lives on under the host.
    QPointer<QWidget> first = c.show(&host, procA);
    ASSERT_TRUE(c.isKind(first));
    EXPECT_EQ(Library().*c.last, first);
    EXPECT_EQ(Library().*c.proc, &procA);

    QPointer<QWidget> second = c.show(&host, procB);
    ASSERT_TRUE(c.isKind(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(Library().*c.last, second);
    EXPECT_EQ(Library().*c.proc, &procB) << "the later procedure replaces the earlier";
    ASSERT_FALSE(first.isNull()) << "the earlier screen is neither closed nor freed";
    EXPECT_EQ(first->parent(), &host);
    EXPECT_EQ(application(), &host);
    EXPECT_TRUE((Library().*c.otherLast).isNull()) << "the other kind is left alone";
    // Holds only if no earlier show has left a procedure of the other kind, so the library state
    // must not carry over from test to test.
    EXPECT_EQ(Library().*c.otherProc, nullptr);
    delete first;
    delete second;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ShowTwiceTest,
    testing::Values(ShowCase {"HwGl", &ShowHwGl, &LibraryState::LastHwGlScreen,
                              &LibraryState::HwGlCloseProc, &LibraryState::LastYpDxScreen,
                              &LibraryState::YpDxCloseProc,
                              [](QWidget *w) {
                                  return qobject_cast<TfrmHwGl *>(w) != nullptr;
                              }},
                    ShowCase {"YpDx", &ShowYpDx, &LibraryState::LastYpDxScreen,
                              &LibraryState::YpDxCloseProc, &LibraryState::LastHwGlScreen,
                              &LibraryState::HwGlCloseProc,
                              [](QWidget *w) {
                                  return qobject_cast<TfrmYpDx *>(w) != nullptr;
                              }}),
    [](const auto &info) { return std::string(info.param.name); });

// A screen whose creation fails (here: its rights cannot be read) must not take the host down:
// the error is shown, nothing is returned, and the former screen's reference is gone all the same.
TEST_F(ApplicationTest, ScreenThatCannotBeMadeShowsTheErrorAndReturnsNothing)
{
    QWidget host;
    // Gives the state a valid screen and procA, so the checks below can tell what the failing call
    // replaces.
    QPointer<QWidget> earlier = ShowHwGl(&host, procA);
    ASSERT_NE(qobject_cast<TfrmHwGl *>(earlier.data()), nullptr);

    // With the main database gone and an alias that cannot be connected, the next show cannot read
    // its rights. The order matters: the alias is read from the login block when a connection is
    // made.
    DestroyMainDatabase();
    os::loginblock::writeText(login().block(), os::loginblock::DbAlias, QStringLiteral("gone"));
    zytest::MessageBoxes boxes;
    QWidget *screen = ShowHwGl(&host, procB);
    // Alias and database are put back before the first ASSERT, which could leave the test early
    // and hand TearDown a system without a database.
    os::loginblock::writeText(login().block(), os::loginblock::DbAlias, login().systemAlias());
    CreateMainDatabase();

    EXPECT_EQ(screen, nullptr);
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls().first().flags, 16);
    EXPECT_EQ(boxes.calls().first().parent, &host);
    // The reference is empty although the earlier screen still exists, so the show cleared it and
    // did not merely lose a deleted object.
    EXPECT_TRUE(Library().LastHwGlScreen.isNull());
    // The new procedure and the new current application stay in force after the failure; they are
    // not rolled back.
    EXPECT_EQ(Library().HwGlCloseProc, &procB);
    EXPECT_EQ(application(), &host);
    EXPECT_FALSE(earlier.isNull()) << "the earlier screen keeps working on its own";
    delete earlier;
}

TEST_F(ApplicationTest, ConnectDatabaseConnectsOnlyWhatIsNotConnected)
{
    db::Database &main = *MainDatabase();
    const QString alias = login().systemAlias();
    // A temporary table lives as long as its connection: it shows whether one was reopened.
    // Run on the connection itself: the server prepares no DDL.
    const auto probe = [&main] {
        // False once the table is missing, which tells a new connection from the old one.
        return QSqlQuery(main.connection()).exec(QStringLiteral("select count(*) from zyProbe"));
    };
    ASSERT_TRUE(QSqlQuery(main.connection())
                    .exec(QStringLiteral("create temporary table zyProbe (x integer)")));
    // Already connected, so this call must do nothing; a reconnect would drop the temporary table
    // and the probe would fail.
    ConnectDatabase(main, alias, LoginContext::DbPassword());
    EXPECT_TRUE(main.isConnected());
    EXPECT_TRUE(probe()) << "a connected database is left as it is";

    // Closing ends the session and its temporary table. The next call has to open a new one under
    // the same alias, where the probe finds nothing.
    main.close();
    ASSERT_FALSE(main.isConnected());
    ConnectDatabase(main, alias, LoginContext::DbPassword());
    EXPECT_TRUE(main.isConnected());
    EXPECT_EQ(main.aliasName(), alias);
    EXPECT_EQ(main.databaseName(), alias);
    EXPECT_FALSE(probe()) << "a new connection has no temporary table";

    // The connection is named by its alias for good; another alias is refused in words.
    try {
        // The failure recorded on the next line is reached only if nothing was thrown. The refusal
        // must name the alias and leave the existing connection open.
        ConnectDatabase(main, QStringLiteral("other"), QString());
        ADD_FAILURE() << "another alias was taken";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("other")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("别名")));
    }
    EXPECT_TRUE(main.isConnected());
}

TEST_F(ApplicationTest, DetachAfterAShowPutsTheOwnApplicationBack)
{
    QWidget host;
    QWidget *screen = ShowYpDx(&host, nullptr);
    EXPECT_NE(qobject_cast<TfrmYpDx *>(screen), nullptr);
    // Only the screen goes; the host remains the current application, which is the state the
    // detach has to undo.
    delete screen;
    ASSERT_EQ(application(), &host);
    // Two views of one object: the plain address can still be compared after the deletion, and the
    // QPointer shows that the deletion took place.
    QWidget *const ownAddress = OwnApplication();
    QPointer<QWidget> own = ownAddress;

    // Other detaches in the same run may have raised the count.
    finalisations = 0;
    ModuleEntry(os::ProcessDetach);
    EXPECT_EQ(finalisations, 1);
    EXPECT_EQ(currentAtFinalisation, ownAddress);
    EXPECT_EQ(ownAtFinalisation, ownAddress);
    EXPECT_TRUE(own.isNull()) << "the own application object goes with the module";
    EXPECT_EQ(MainDatabase(), nullptr);
    EXPECT_FALSE(LoginContext::IsMapped());

    // Attach again, so that the fixture's TearDown finds the system as it left it.
    ASSERT_EQ(ModuleEntry(os::ProcessAttach), 1) << ModuleEntryError();
    EXPECT_NE(OwnApplication(), nullptr);
}

TEST_F(ApplicationTest, ThreadReasonsDoNothing)
{
    QWidget *own = OwnApplication();
    // Only the process reasons build or remove anything. The thread reasons report success with 1,
    // and the application and the connection stay as they were.
    EXPECT_EQ(ModuleEntry(os::ThreadAttach), 1);
    EXPECT_EQ(ModuleEntry(os::ThreadDetach), 1);
    EXPECT_EQ(OwnApplication(), own);
    EXPECT_TRUE(MainDatabase()->isConnected());
}

} // namespace
