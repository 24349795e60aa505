// The module entry of the statically linked system: what attach and detach leave, and how the
// show functions and SetOldApplication swap the current application object.
#include "entry/Application.h"
#include "entry/Exports.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"

#include "stockcount/YpDx.h"

#include "db/Database.h"
#include "os/Library.h"
#include "support/SystemFixture.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// What a module finalisation saw: the detach step has put the own application back by then.
QWidget *currentAtFinalisation = nullptr;
QWidget *ownAtFinalisation = nullptr;
int finalisations = 0;
void recordFinalisation()
{
    currentAtFinalisation = CurrentApplication();
    ownAtFinalisation = OwnApplication();
    ++finalisations;
}
const bool hooked = RegisterModuleHooks(nullptr, recordFinalisation);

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
    EXPECT_EQ(Library().LastYpDxScreen, screen);

    SetOldApplication();
    EXPECT_EQ(application(), OwnApplication());
    EXPECT_EQ(screen->parent(), &host) << "screens keep their owner";
    delete screen;
}

TEST_F(ApplicationTest, DetachAfterAShowPutsTheOwnApplicationBack)
{
    QWidget host;
    QWidget *screen = ShowYpDx(&host, nullptr);
    EXPECT_NE(qobject_cast<TfrmYpDx *>(screen), nullptr);
    delete screen;
    ASSERT_EQ(application(), &host);
    QWidget *const ownAddress = OwnApplication();
    QPointer<QWidget> own = ownAddress;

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
    EXPECT_EQ(ModuleEntry(os::ThreadAttach), 1);
    EXPECT_EQ(ModuleEntry(os::ThreadDetach), 1);
    EXPECT_EQ(OwnApplication(), own);
    EXPECT_TRUE(MainDatabase()->isConnected());
}

} // namespace
