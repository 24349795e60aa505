// Two writers at one location: an import's added rows are checked again once the location is
// held, so that another import or an add on the screen since the preview never leaves a row
// stored twice; the import's log entry is stored with its rows or not at all.
#include "src/locations/LocationFixture.h"
#include "support/TestDatabase.h"

#include "locations/LocationItems.h"
#include "transfer/Assignments.h"
#include "transfer/Reads.h"

#include "db/Error.h"
#include "db/Transaction.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using transfer::RowAction;
using zytest::TestDatabase;

io::Table table(const QList<QStringList> &rows)
{
    io::Table t;
    t.header = {"货位编码", "商品编码", "部门编码", "序号"};
    t.rows = rows;
    for (int i = 0; i < rows.size(); ++i)
        t.lines << i + 2;
    return t;
}

class Writers : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
        hwtest::fillFixture(*m_db);
        m_user.databaseName = m_db->db().databaseName();
    }
    QStringList rowsAt(const QString &hw)
    {
        return m_db->rows("select PluCode, DepCode, SerialNo from tKcHwPlu where HwCode = '" + hw
                          + "' order by SerialNo, PluCode");
    }
    int logRows() { return m_db->scalar("select count(*) from tXtSysLog").toInt(); }

    std::unique_ptr<TestDatabase> m_db;
    transfer::ImportUser m_user;
};

// 0102 holds P2/0101 1 and P3/0102 5. Each case: the file both imports read, the rows after
// the first, and the row the second is refused for.
TEST_F(Writers, TwoImportsOfTheSameNewRowsStoreThemOnce)
{
    const struct
    {
        const char *what;
        QList<QStringList> file;
        QStringList after;
    } cases[] = {
        {"numbers counted up",
         {{"0102", "P5", "0101", ""}, {"0102", "P1", "0101", ""}},
         {"P2|0101|1", "P3|0102|5", "P5|0101|6", "P1|0101|7"}},
        {"numbers from the file",
         {{"0102", "P5", "0101", "20"}, {"0102", "P1", "0101", "21"}},
         {"P2|0101|1", "P3|0102|5", "P5|0101|20", "P1|0101|21"}},
        {"a stored item once more",
         {{"0102", "P2", "0101", "1"}, {"0102", "P2", "0101", "9"}},
         {"P2|0101|1", "P3|0102|5", "P2|0101|9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_db->exec("delete from tKcHwPlu where HwCode = '0102' and SerialNo not in (1, 5)");
        m_db->exec("delete from tXtSysLog");
        const transfer::ImportPlan first = transfer::PlanAssignmentImport(m_user, table(c.file));
        const transfer::ImportPlan second = transfer::PlanAssignmentImport(m_user, table(c.file));
        ASSERT_GT(second.count(RowAction::Added), 0) << second.summary().toStdString();
        const transfer::ImportLogEntry log {"zydb", "zydb", "导入货位商品"};
        transfer::ApplyAssignmentImport(m_db->db(), first, {}, log);
        EXPECT_EQ(rowsAt("0102"), c.after);
        try {
            transfer::ApplyAssignmentImport(m_db->db(), second, {}, log);
            ADD_FAILURE() << "the second import stored the rows again";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.message().contains("已被其他用户增加，请重新导入"))
                << e.message().toStdString();
        }
        EXPECT_EQ(rowsAt("0102"), c.after);
        EXPECT_EQ(logRows(), 1) << "the refused import logged nothing";
        EXPECT_FALSE(m_db->db().inTransaction());
    }
}

// The check under the lock reads the location's rows; with none stored it ends at once. Both
// ways an import of items that do not stand there (P1 stands at 0101 only) is stored, not
// refused.
TEST_F(Writers, AddedRowsNotStandingAtTheLocationAreStoredWhateverElseStandsThere)
{
    const struct
    {
        const char *what;
        const char *keep; // the rows of 0102 kept before the import
        QStringList after;
    } cases[] = {
        {"other items stored there",
         "SerialNo in (1, 5)",
         {"P2|0101|1", "P3|0102|5", "P5|0101|6", "P1|0101|7"}},
        {"one other item stored there", "SerialNo = 5", {"P3|0102|5", "P5|0101|6", "P1|0101|7"}},
        {"nothing stored there", "1 = 0", {"P5|0101|1", "P1|0101|2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_db->exec(QStringLiteral("delete from tKcHwPlu where HwCode = '0102' and not (%1)")
                       .arg(QString::fromUtf8(c.keep)));
        const transfer::ImportPlan plan = transfer::PlanAssignmentImport(
            m_user, table({{"0102", "P5", "0101", ""}, {"0102", "P1", "0101", ""}}));
        ASSERT_EQ(plan.count(RowAction::Added), 2) << plan.summary().toStdString();
        transfer::ApplyAssignmentImport(m_db->db(), plan, {}, std::nullopt);
        EXPECT_EQ(rowsAt("0102"), c.after);
    }
}

TEST_F(Writers, AnAddOnTheScreenSinceThePreviewRefusesTheImportAndAnAddAfterItTakesTheNextNumber)
{
    const transfer::ImportPlan plan
        = transfer::PlanAssignmentImport(m_user, table({{"0102", "P5", "0101", ""}}));
    ASSERT_EQ(plan.count(RowAction::Added), 1);
    auto other = m_db->openSecond("other");
    int next = 5;
    InsertLocationItem(*other, "P5", "0101", "0102", next);
    EXPECT_EQ(next, 6);
    EXPECT_THROW(transfer::ApplyAssignmentImport(m_db->db(), plan), db::Error);
    EXPECT_EQ(rowsAt("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P5|0101|6"}));

    // The other way round the add is the second writer: it moves past the imported number.
    const transfer::ImportPlan again
        = transfer::PlanAssignmentImport(m_user, table({{"0102", "P1", "0101", ""}}));
    transfer::ApplyAssignmentImport(m_db->db(), again);
    next = 6;
    InsertLocationItem(*other, "P1", "0101", "0102", next);
    EXPECT_EQ(rowsAt("0102"),
              QStringList({"P2|0101|1", "P3|0102|5", "P5|0101|6", "P1|0101|7", "P1|0101|8"}));
}

// The second import runs while the first holds the location in an open transaction (the first
// import's rows written, not yet committed): it waits for the commit (PostgreSQL: the location's
// row lock; SQLite: the write lock) and is then refused.
TEST_F(Writers, AnImportWaitingForAHeldLocationIsRefusedOnceTheOtherCommits)
{
    const QList<QStringList> file = {{"0102", "P5", "0101", ""}};
    const transfer::ImportPlan first = transfer::PlanAssignmentImport(m_user, table(file));
    const transfer::ImportPlan second = transfer::PlanAssignmentImport(m_user, table(file));

    auto holder = m_db->openSecond("holder");
    holder->beginTransaction();
    transfer::LockLocation(*holder, "0102");
    QSqlQuery insert(holder->connection());
    ASSERT_TRUE(insert.exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo)"
                            " values ('0102', 'P5', '0101', 6)"));

    db::Database worker("zyworker");
    worker.setPassword(m_db->password());
    std::atomic<bool> done {false};
    QString refusal;
    std::thread second_([&] {
        try {
            worker.connect(m_db->config());
            transfer::ApplyAssignmentImport(worker, second);
        } catch (const db::Error &e) {
            refusal = e.message();
        }
        worker.close();
        done = true;
    });
    if (zytest::engine() == db::Engine::Postgres) {
        auto watch = m_db->openSecond("watch");
        bool waiting = false;
        for (int i = 0; i < 3000 && !waiting && !done; ++i) {
            QSqlQuery q(watch->connection());
            q.exec("select count(*) from pg_stat_activity where wait_event_type = 'Lock'"
                   " and datname = current_database()");
            waiting = q.next() && q.value(0).toInt() > 0;
            if (!waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(waiting);
        EXPECT_FALSE(done) << "the second import did not wait for the held location";
    }
    holder->commit();
    second_.join();
    EXPECT_TRUE(refusal.contains("已被其他用户增加")) << refusal.toStdString();
    EXPECT_EQ(rowsAt("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P5|0101|6"}));
    (void)first;
}

TEST_F(Writers, TheLogEntryIsStoredWithTheRowsOrNothingIs)
{
    const transfer::ImportPlan plan
        = transfer::PlanAssignmentImport(m_user, table({{"0102", "P5", "0101", ""}}));
    const transfer::ImportLogEntry log {"0001", "货位商品清单", "导入货位商品 a.csv", "张三", "PC1"};
    if (zytest::engine() == db::Engine::Postgres) {
        m_db->exec("create function zy_no_log() returns trigger language plpgsql as"
                   " $$ begin raise exception '日志不可写'; end $$");
        m_db->exec("create trigger zyNoLog before insert on tXtSysLog for each row"
                   " execute function zy_no_log()");
    } else {
        m_db->exec("create trigger zyNoLog before insert on tXtSysLog"
                   " begin select raise(abort, '日志不可写'); end");
    }
    EXPECT_THROW(transfer::ApplyAssignmentImport(m_db->db(), plan, {}, log), db::Error);
    EXPECT_EQ(rowsAt("0102"), QStringList({"P2|0101|1", "P3|0102|5"}));
    m_db->exec("drop trigger zyNoLog"
               + QString(zytest::engine() == db::Engine::Postgres ? " on tXtSysLog" : ""));
    transfer::ApplyAssignmentImport(m_db->db(), plan, {}, log);
    EXPECT_EQ(rowsAt("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P5|0101|6"}));
    EXPECT_EQ(m_db->rows("select UserCode, UserName, Computer, SysType, LogPosition, LogContent,"
                         " LogType from tXtSysLog"),
              QStringList({"0001|张三|PC1|KC|货位商品清单|导入货位商品 a.csv|P"}));
}

} // namespace

namespace {

// The server ends the import's connection halfway through its rows: nothing of the import is
// stored, neither rows nor its log entry, and the error reaches the caller.
TEST_F(Writers, AConnectionLostHalfwayThroughTheRowsStoresNothing)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "a connection cannot be ended from outside on SQLite";
    constexpr int rows = 4000;
    QStringList items, stock;
    QList<QStringList> file;
    for (int i = 0; i < rows; ++i) {
        const QString plu = QString("Q%1").arg(i, 4, 10, QChar('0'));
        items << QString("('%1','商品%1','','0101')").arg(plu);
        stock << QString("('%1','0101')").arg(plu);
        file << QStringList {"02", plu, "0101", ""};
    }
    m_db->exec("insert into tXtPlu (PluCode, PluName, BarCode, DepCode) values "
               + items.join(','));
    m_db->exec("insert into tXtKc (PluCode, DepCode) values " + stock.join(','));
    const transfer::ImportPlan plan = transfer::PlanAssignmentImport(m_user, table(file));
    ASSERT_EQ(plan.count(RowAction::Added), rows);
    const int pid = m_db->scalar("select pg_backend_pid()").toInt();
    auto killer = m_db->openSecond("killer");
    const auto killHalfway = [&](int done, int) {
        if (done == rows / 2)
            QSqlQuery(killer->connection())
                .exec(QString("select pg_terminate_backend(%1)").arg(pid));
    };
    const transfer::ImportLogEntry log {"zydb", "zydb", "导入货位商品"};
    // Known as a lost connection (not another failure of the statement), so that it is said so.
    EXPECT_THROW(transfer::ApplyAssignmentImport(m_db->db(), plan, killHalfway, log),
                 db::ConnectionError);
    EXPECT_FALSE(m_db->db().inTransaction());
    QSqlQuery count(killer->connection());
    ASSERT_TRUE(count.exec("select count(*) from tKcHwPlu where HwCode = '02'") && count.next());
    EXPECT_EQ(count.value(0).toInt(), 0);
    ASSERT_TRUE(count.exec("select count(*) from tXtSysLog") && count.next());
    EXPECT_EQ(count.value(0).toInt(), 0);
}

} // namespace
