// The database going away, and a connection lost, during a log write, a list load and a save:
// the user is told, nothing is half written, nothing pending is lost, and once the database is
// back the same action succeeds once. The data layer's own reconnect rules (a lost connection is
// opened again for the next statement, never inside a transaction) are tested in
// tests/platform/db (ReconnectsALostConnectionButNotInsideATransaction); here they are seen
// through the system's own paths.
#include "ReliabilityFixture.h"

#include "common/OperationLog.h"
#include "entry/Exports.h"
#include "locations/HwGl.h"
#include "locations/LocationItems.h"
#include "stockcount/BatchSet.h"
#include "stockcount/YpDx.h"

#include "db/Query.h"
#include "db/StoredProc.h"

#include <QAction>
#include <QLineEdit>
#include <QStringDecoder>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

const QString SaveFailed = QStringLiteral("货位商品清单:货位商品清单保存失败.\r");
const QString LogFailed = QStringLiteral("写日志出错！");
const QString BatchFailed = QStringLiteral("批量设置以盘定销商品:以盘定销商品设置失败.\r");
const QString ListFailed = QStringLiteral("显示以盘定销商品出错！请查看日志！");

QString readGbk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder("GBK");
    return decoder.decode(file.readAll());
}

class OutageTest : public reltest::ReliabilityTest
{
protected:
    // The location screen with the items of 0101 loaded, not shown (no tree needed).
    TfrmHwGl *locationScreen()
    {
        auto *screen = new TfrmHwGl(application());
        screen->LoadLocationItems(QStringLiteral("<全部>"), QStringLiteral("0101"));
        return screen;
    }
    // Two pending changes: P1 moves from 1 to 10, P3 (serial 3) is deleted.
    static void makePendingChanges(TfrmHwGl *screen)
    {
        db::DataSet *list = screen->spShowXcPlu;
        ASSERT_EQ(list->recordCount(), 3);
        list->setValue(0, list->fieldIndex("SerialNo"), 10);
        list->moveTo(2);
        list->deleteCurrent();
        ASSERT_TRUE(list->hasPendingUpdates());
    }
    TfrmYpDx *tieScreen()
    {
        auto *screen = qobject_cast<TfrmYpDx *>(ShowYpDx(application(), nullptr));
        if (screen)
            screen->show();
        return screen;
    }
    static void trigger(QWidget *screen, const char *name)
    {
        screen->findChild<QAction *>(QString::fromLatin1(name))->trigger();
    }

    const QStringList m_loaded = {"P1|0101|1", "P2|0101|2", "P3|0102|3"};
    const QStringList m_saved = {"P2|0101|2", "P1|0101|10"};
};

TEST_F(OutageTest, LogWritesWhileTheDatabaseIsGoneAreReportedAndTheErrorEntryGoesToTheFile)
{
    reltest::Outage outage(database());
    outage.begin();
    LogOperation("KC", "货位商品清单", "进入");
    EXPECT_EQ(boxes().texts(), QStringList {LogFailed});
    EXPECT_FALSE(QFile::exists(errorLogPath())) << "an operation entry is lost after the box";

    boxes().clear();
    LogError("KC", "以盘定销", "连接已断开");
    EXPECT_EQ(boxes().texts(), QStringList {LogFailed});
    const QString file = readGbk(errorLogPath());
    EXPECT_THAT(file.toStdString(), HasSubstr("位置：以盘定销\r\n原因：\r连接已断开\r\n\r\n"));

    outage.end();
    boxes().clear();
    LogOperation("KC", "货位商品清单", "退出");
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_EQ(logRows(), QStringList {"P|KC|货位商品清单|退出"}) << "written once, nothing else";
}

TEST_F(OutageTest, SaveWhileTheDatabaseIsGoneRollsBackKeepsEveryChangeAndSucceedsLater)
{
    TfrmHwGl *screen = locationScreen();
    makePendingChanges(screen);
    const bool saveEnabled = screen->actSave->isEnabled();
    reltest::Outage outage(database());
    outage.begin();

    screen->actSaveExecute();
    const QStringList shown = boxes().texts();
    ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
    EXPECT_THAT(shown[0].toStdString(), StartsWith(SaveFailed.toStdString()));
    EXPECT_GT(shown[0].size(), SaveFailed.size()) << "the error's message follows";
    EXPECT_EQ(shown[1], LogFailed) << "the log entry of the failed save cannot be written either";
    EXPECT_TRUE(screen->spShowXcPlu->hasPendingUpdates());
    EXPECT_EQ(screen->actSave->isEnabled(), saveEnabled) << "the action states stay";
    outage.end();
    EXPECT_EQ(storedRows("0101"), m_loaded) << "nothing of the failed save was written";

    boxes().clear();
    screen->actSaveExecute();
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_FALSE(screen->spShowXcPlu->hasPendingUpdates());
    EXPECT_EQ(storedRows("0101"), m_saved);
    screen->actSaveExecute(); // nothing pending: nothing is written a second time
    EXPECT_EQ(storedRows("0101"), m_saved);
    EXPECT_TRUE(logRows().isEmpty()) << logRows().join('\n').toStdString();
    screen->close();
}

TEST_F(OutageTest, ConnectionLostInsideTheSaveIsNotReopenedForTheRestOfIt)
{
    if (!isPostgres())
        GTEST_SKIP() << "an SQLite connection cannot be lost in the middle of a transaction";
    TfrmHwGl *screen = locationScreen();
    makePendingChanges(screen);
    // The server ends the connection while it writes the second of the two changes.
    reltest::dropConnectionAtRowWrite(database(), 2);

    screen->actSaveExecute();
    const QStringList shown = boxes().texts();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_THAT(shown[0].toStdString(), StartsWith(SaveFailed.toStdString()));
    EXPECT_EQ(storedRows("0101"), m_loaded) << "the first change went with the transaction";
    EXPECT_TRUE(screen->spShowXcPlu->hasPendingUpdates());
    // The log entry comes after the transaction, on the connection opened again.
    const QStringList log = logRows();
    ASSERT_EQ(log.size(), 1);
    EXPECT_THAT(log[0].toStdString(), StartsWith("P|KC|货位商品清单|货位商品清单保存失败："));

    boxes().clear();
    screen->actSaveExecute();
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_EQ(storedRows("0101"), m_saved);
    EXPECT_EQ(logRows().size(), 1);
    screen->close();
}

// A batch 设置 whose connection is lost at its second tie: the ties before it are rolled back
// with it, the screen says so once (the log entry follows on a new connection), the candidates
// stay, and the same 设置 again stores every tie.
TEST_F(OutageTest, BatchSetLosingItsConnectionStoresNoTieAndSucceedsWhenRepeated)
{
    if (!isPostgres())
        GTEST_SKIP() << "an SQLite connection cannot be lost in the middle of a transaction";
    // P1..P3 are the candidates; P4 is the sales item.
    database().exec("update tXtPlu set IsCount = '1', IsTotal = '0'");
    database().exec("update tXtPlu set IsCount = '0' where PluCode = 'P4'");
    auto *batch = new TfrmBatchSet(application());
    BatchShared().BatchDepCode = QStringLiteral("01");
    batch->LoadBatchPlu(QStringLiteral(" 0=0 "), QStringLiteral("PluCode"), QString());
    ASSERT_EQ(batch->qryHead->recordCount(), 3);
    batch->EdtXsPluCode->setText(QStringLiteral("P4"));
    batch->edtXsPluName->setText(QStringLiteral("白糖"));
    const QStringList before = ties();
    reltest::dropConnectionAtRowWrite(database(), 2, QStringLiteral("tKcYpDx"),
                                      QStringLiteral("insert"));

    batch->actSaveExecute();
    const QStringList shown = boxes().texts();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_THAT(shown[0].toStdString(), StartsWith(BatchFailed.toStdString()));
    EXPECT_GT(shown[0].size(), BatchFailed.size()) << "the error's message follows";
    EXPECT_EQ(ties(), before) << "the first tie went with the transaction";
    EXPECT_EQ(batch->qryHead->recordCount(), 3) << "the candidates stay for the next try";
    const QStringList log = logRows();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_THAT(log[0].toStdString(),
                StartsWith("P|KC|批量设置以盘定销商品|以盘定销商品设置失败："));

    boxes().clear();
    batch->actSaveExecute();
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_EQ(ties(), (QStringList {"P1|01|P4", "P2|01|P4", "P3|01|P4", "P1|0101|P4",
                                    "P2|0102|P4"}));
    batch->close();
}

TEST_F(OutageTest, BatchSetSkipsATieAnotherClerkStoredMeanwhile)
{
    // P1..P3 are the candidates; P4 is the sales item.
    database().exec("update tXtPlu set IsCount = '1', IsTotal = '0'");
    database().exec("update tXtPlu set IsCount = '0' where PluCode = 'P4'");
    // Another clerk's tie of P2 (to P9) lands between this screen's probe and its insert: a
    // trigger stores it just before the screen's own row.
    if (isPostgres()) {
        database().exec("create function zyrel_other() returns trigger language plpgsql as $$ "
                        "begin if pg_trigger_depth() = 1 and new.pdplucode = 'P2' then "
                        "insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) "
                        "values ('P2', new.depcode, 'P9'); end if; return new; end $$");
        database().exec("create trigger zyrel_other_trg before insert on tKcYpDx "
                        "for each row execute function zyrel_other()");
    } else {
        database().exec("create trigger zyrel_other_trg before insert on tKcYpDx "
                        "when new.PdPluCode = 'P2' and new.XsPluCode <> 'P9' begin "
                        "insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) "
                        "values ('P2', new.DepCode, 'P9'); end");
    }
    auto *batch = new TfrmBatchSet(application());
    BatchShared().BatchDepCode = QStringLiteral("01");
    batch->LoadBatchPlu(QStringLiteral(" 0=0 "), QStringLiteral("PluCode"), QString());
    ASSERT_EQ(batch->qryHead->recordCount(), 3);
    batch->EdtXsPluCode->setText(QStringLiteral("P4"));
    batch->edtXsPluName->setText(QStringLiteral("白糖"));

    batch->actSaveExecute();
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_EQ(ties(), (QStringList {"P1|01|P4", "P2|01|P9", "P3|01|P4", "P1|0101|P4",
                                    "P2|0102|P4"}))
        << "the other clerk's tie stays, the rest of the batch is stored";
    batch->close();
}

TEST_F(OutageTest, AScreenWorksOnAfterItsConnectionWasLost)
{
    TfrmHwGl *screen = locationScreen();
    reltest::Outage outage(database());
    auto loseConnection = [&] {
        if (isPostgres())
            outage.terminate(reltest::Outage::systemBackend());
        else
            MainDatabase()->close(); // what a lost connection comes to on SQLite
    };
    auto backend = [&] { return isPostgres() ? reltest::Outage::systemBackend() : 0; };

    // The list's read transaction finds the connection lost at its BEGIN, before anything of
    // it ran: it opens the connection again and the list loads (as after a failover).
    const int before = backend();
    loseConnection();
    screen->LoadLocationItems(QStringLiteral("<全部>"), QStringLiteral("0101"));
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 3);
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    if (isPostgres()) {
        EXPECT_NE(backend(), before) << "a new connection";
    }

    // The save's transaction the same way: its changes are written on the new connection at
    // the first press, once each.
    makePendingChanges(screen);
    loseConnection();
    screen->actSaveExecute();
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_FALSE(screen->spShowXcPlu->hasPendingUpdates());
    EXPECT_EQ(storedRows("0101"), m_saved);
    screen->actSaveExecute(); // nothing pending: nothing is written a second time
    EXPECT_EQ(storedRows("0101"), m_saved);
    screen->close();
}

TEST_F(OutageTest, TieListLoadWhileTheDatabaseIsGoneIsShownAndLoggedToTheFile)
{
    TfrmYpDx *screen = tieScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->spShowXcPlu->isOpen());
    boxes().clear();
    reltest::Outage outage(database());
    outage.begin();

    trigger(screen, "ActRefresh");
    EXPECT_EQ(boxes().texts(), (QStringList {ListFailed, LogFailed}));
    EXPECT_FALSE(screen->spShowXcPlu->isOpen()) << "the list stays closed";
    const QString file = readGbk(errorLogPath());
    EXPECT_THAT(file.toStdString(), HasSubstr("位置：以盘定销\r\n原因：\r"));
    EXPECT_THAT(file.toStdString(), HasSubstr("系统：库存管理\r\n"));

    outage.end();
    boxes().clear();
    trigger(screen, "ActRefresh");
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    ASSERT_TRUE(screen->spShowXcPlu->isOpen());
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 2);
    screen->close();
}

TEST_F(OutageTest, AnErrorLogThatCannotBeWrittenIsShownAndTheScreenStaysUsable)
{
    TfrmYpDx *screen = tieScreen();
    ASSERT_NE(screen, nullptr);
    boxes().clear();
    // Root ignores file modes: a directory in the file's place fails for every user.
    ASSERT_TRUE(QDir().mkdir(errorLogPath()));
    reltest::Outage outage(database());
    outage.begin();

    trigger(screen, "ActRefresh");
    const QStringList shown = boxes().texts();
    ASSERT_EQ(shown.size(), 3) << shown.join('\n').toStdString();
    EXPECT_EQ(shown[0], ListFailed);
    EXPECT_EQ(shown[1], LogFailed);
    EXPECT_THAT(shown[2].toStdString(), HasSubstr("zyError.Log")) << "the standard error box";
    EXPECT_FALSE(screen->spShowXcPlu->isOpen());

    outage.end();
    QDir().rmdir(errorLogPath());
    boxes().clear();
    trigger(screen, "ActRefresh");
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), 2);
    screen->close();
}

TEST_F(OutageTest, AnErrorLogThatCannotBeWrittenReachesTheCallerOfLogError)
{
    ASSERT_TRUE(QDir().mkdir(errorLogPath()));
    reltest::Outage outage(database());
    outage.begin();
    EXPECT_THROW(LogError("KC", "以盘定销", "x"), std::runtime_error);
    EXPECT_EQ(boxes().texts(), QStringList {LogFailed});
    outage.end();
    EXPECT_NO_THROW(LogError("KC", "以盘定销", "y")) << "written to the database again";
    EXPECT_EQ(logRows(), QStringList {"E|KC|以盘定销|y"});
}

} // namespace

namespace {

// The list reloaded with fewer rows than the row the grid stood on, and the current row of the
// list deleted while it is the last one: the grid follows the cursor without an error box.
TEST_F(OutageTest, TheGridFollowsAListThatShrinks)
{
    TfrmHwGl *screen = locationScreen();
    db::DataSet *list = screen->spShowXcPlu;
    list->first();
    list->setValue(0, list->fieldIndex("SerialNo"), 5);
    RenumberFollowingRows(*list); // leaves the cursor after the last row
    screen->actSaveExecute();
    ASSERT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    database().exec("delete from tKcHwPlu where PluCode = 'P3'");
    screen->LoadLocationItems(QStringLiteral("<全部>"), QStringLiteral("0101"));
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    ASSERT_EQ(list->recordCount(), 2);
    list->moveTo(1);
    list->deleteCurrent();
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    EXPECT_EQ(list->recordCount(), 1);
    screen->close();
}

} // namespace
