// Two users adding to one location at the same time never store a serial number twice.
#include "LocationFixture.h"

#include "locations/LocationItems.h"
#include "transfer/Assignments.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using namespace hwtest;

namespace {

// A connection used by one worker thread only: registered here, opened and closed in the thread
// (Qt SQL connections belong to the thread that opens them).
class WorkerConnection
{
public:
    // The constructor runs on the test's thread and only prepares: it names the connection, keeps
    // its own copy of the alias configuration and passes on the password. Connecting is left to
    // open(), so the worker reads nothing from the fixture's database object.
    WorkerConnection(zytest::TestDatabase &database, const QString &name)
        : m_database(name)
        , m_config(database.config())
    {
        m_database.setPassword(database.password());
    }
    // Call this inside the worker thread. The reference points into this object, which must
    // therefore outlive the thread; the tests ensure that by joining first.
    db::Database &open()
    {
        m_database.connect(m_config);
        return m_database;
    }
    // To be called by the thread that called open(). The workers call it after their catch block,
    // so it runs after a failed statement too.
    void close() { m_database.close(); }

private:
    db::Database m_database;
    db::AliasConfig m_config;
};

class ConcurrencyTest : public LocationTest
{
};

TEST_F(ConcurrencyTest, TwoUsersAddingAtOnceNeverShareASerialNumber)
{
    // Both users read the highest number (5) before either adds; then both add 25 items.
    constexpr int perUser = 25;
    // Each user needs a connection name of its own; sharing one would put both into the same
    // session, where neither could block the other.
    WorkerConnection first(database(), "zyworker1");
    WorkerConnection second(database(), "zyworker2");
    // Releases both threads once each has connected and holds its outdated 5, so their inserts
    // overlap instead of running one after the other.
    std::latch start(2);
    std::atomic<int> failures {0};
    // Both threads add the same item codes, Q0 to Q24; the department, 0101 or 0102, keeps their
    // rows apart.
    const auto work = [&](WorkerConnection &connection, const char *dep) {
        try {
            db::Database &db = connection.open();
            // InsertLocationItem updates this variable with the number it stored, so each round
            // starts from the thread's own last number, which the other thread may have passed
            // already.
            int next = 5;
            start.arrive_and_wait();
            for (int i = 0; i < perUser; ++i)
                InsertLocationItem(db, QString("Q%1").arg(i), dep, "0102", next);
        } catch (const db::Error &) {
            // An exception leaving a thread function would end the whole program, so it is counted
            // here. The counter is atomic because both threads may raise it.
            ++failures;
        }
        connection.close();
    };
    // std::thread copies its arguments; std::ref makes it pass the connection object itself.
    std::thread a(work, std::ref(first), "0101");
    std::thread b(work, std::ref(second), "0102");
    a.join();
    b.join();

    EXPECT_EQ(failures.load(), 0);
    // Location 0102 starts with two rows, serial numbers 1 and 5. Fifty adds make 52 rows.
    EXPECT_EQ(database().scalar("select count(*) from tKcHwPlu where HwCode = '0102'").toInt(),
              2 + 2 * perUser);
    // As many distinct numbers as rows means that no number was stored twice.
    EXPECT_EQ(database()
                  .scalar("select count(distinct SerialNo) from tKcHwPlu where HwCode = '0102'")
                  .toInt(),
              2 + 2 * perUser);
    // The adds take 6 to 55. A higher maximum would show that numbers were skipped.
    EXPECT_EQ(database().scalar("select max(SerialNo) from tKcHwPlu where HwCode = '0102'").toInt(),
              5 + 2 * perUser);
}

TEST_F(ConcurrencyTest, AnAddWaitsForTheLocationAnotherUserHolds)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "row locks are PostgreSQL's; SQLite serialises every writer";
    // Given another user holding location 0102 in an open transaction,
    std::unique_ptr<db::Database> other = database().openSecond("zyother");
    // The transaction must be open before the select below, because a row lock lasts until its
    // transaction ends; without one it would be released at once.
    other->beginTransaction();
    db::Query lock;
    lock.setDatabaseName("zyother");
    // This locks the location's own row in tBmHw, not its item rows, so the add is held up by
    // asking for the location itself.
    lock.setSql({"SELECT HwCode FROM tBmHw WHERE HwCode = '0102' FOR UPDATE"});
    lock.open();

    // when this user adds with the number read before (5),
    WorkerConnection worker(database(), "zyworker");
    int next = 5;
    // Polled while the thread runs, hence atomic; next is read after the join and needs no such
    // care.
    std::atomic<bool> done {false};
    std::thread adder([&] {
        try {
            InsertLocationItem(worker.open(), "P5", "0101", "0102", next);
        } catch (const db::Error &) {
            // No valid serial number, so a failed add shows up in the comparison with 7 at the
            // end.
            next = -1;
        }
        worker.close();
        done = true;
    });

    // the add waits on the lock,
    bool waiting = false;
    // Polls for about 30 seconds at most (3000 times 10 ms). An add that does not wait sets done
    // and ends the loop early, leaving waiting false.
    for (int i = 0; i < 3000 && !waiting && !done; ++i) {
        waiting = database()
                      .scalar("select count(*) from pg_stat_activity where wait_event_type ="
                              " 'Lock' and datname = current_database()")
                      .toInt()
            > 0;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(done);

    // and after the other user stored 6 and committed, it takes 7.
    db::Query insert;
    // Written inside the other user's open transaction, so 6 stays invisible to the adder until
    // the commit.
    insert.setDatabaseName("zyother");
    insert.setSql({"insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo)"
                   " values ('0102', 'P4', '02', 6)"});
    insert.exec();
    // Must come before the join: the adder is waiting for this lock, and joining first would hang
    // the test.
    other->commit();
    adder.join();
    // The adder came with 5, so 6 would have been its next number. It gets 7 because it looks at
    // the stored numbers again once it holds the location.
    EXPECT_EQ(next, 7);
    EXPECT_EQ(storedRows("0102"), QStringList({"P2|0101|1", "P3|0102|5", "P4|02|6", "P5|0101|7"}));
}

} // namespace

namespace {

// An import renumbering every row of a location, held after its first 2,000 rows, and the
// location's deletion (删除所有) by another user meanwhile: the deletion waits for the location,
// the import commits, the deletion then removes every row. Neither fails (no deadlock).
TEST_F(ConcurrencyTest, ADeletionWaitsForAnImportAtTheSameLocationAndThenWorks)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "row locks are PostgreSQL's; SQLite serialises every writer";
    constexpr int rows = 4000;
    QStringList items, stock, assigned;
    // Builds items Q0000 to Q3999 with serial numbers 1 to 4000; the zero padding makes text order
    // equal to number order.
    for (int i = 0; i < rows; ++i) {
        const QString plu = QString("Q%1").arg(i, 4, 10, QChar('0'));
        items << QString("('%1','商品%1','','0101')").arg(plu);
        stock << QString("('%1','0101')").arg(plu);
        assigned << QString("('0301','%1','0101',%2)").arg(plu).arg(i + 1);
    }
    database().exec("insert into tXtPlu (PluCode, PluName, BarCode, DepCode) values "
                    + items.join(','));
    database().exec("insert into tXtKc (PluCode, DepCode) values " + stock.join(','));
    database().exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values "
                    + assigned.join(','));
    // The file renumbers from the last row back, so that the rows a deletion meets first are
    // the ones the import writes last.
    io::Table file;
    file.header = {"货位编码", "商品编码", "部门编码", "序号"};
    // Row i gets 10000 + i, clear of the old numbers 1 to 4000. Before the hold the import has
    // written Q3999 down to Q2000; a deletion starting at Q0000 could lock rows the import still
    // needs while waiting for those it has, which is a deadlock unless both first queue for the
    // location.
    for (int i = rows - 1; i >= 0; --i) {
        file.rows << QStringList {"0301", QString("Q%1").arg(i, 4, 10, QChar('0')), "0101",
                                  QString::number(10000 + i)};
        file.lines << int(file.rows.size()) + 1;
    }
    transfer::ImportUser user;
    user.databaseName = database().db().databaseName();
    const transfer::ImportPlan plan = transfer::PlanAssignmentImport(user, file);
    ASSERT_EQ(plan.count(transfer::RowAction::Updated), rows);

    WorkerConnection worker(database(), "zydeleter");
    // The import is still at work on the fixture's connection while the callback runs, so the lock
    // query needs a separate one.
    std::unique_ptr<db::Database> watch = database().openSecond("zywatch");
    std::thread deleter;
    std::atomic<bool> deleted {false};
    QString deletionError;
    bool waited = false;
    // Called by the import with its progress. It acts once, at 2000 rows; from then on deleter is
    // joinable and later calls return at once.
    const auto heldImport = [&](int done, int total) {
        if (done != 2000 || deleter.joinable())
            return;
        deleter = std::thread([&] {
            try {
                DeleteLocationItemsIn(worker.open(), {}, {}, "0301");
            } catch (const db::Error &e) {
                deletionError = e.message();
            }
            worker.close();
            deleted = true;
        });
        // Keeps the import from going on until the deletion is seen waiting. If the deletion
        // finishes without waiting, deleted ends the loop and the check on waited fails.
        for (int i = 0; i < 3000 && !waited && !deleted; ++i) {
            db::Query q;
            q.setDatabaseName("zywatch");
            q.setSql({"select count(*) as n from pg_stat_activity where wait_event_type = 'Lock'"
                      " and datname = current_database()"});
            q.open();
            waited = q.value("n").toInt() > 0;
            if (!waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        (void)total;
    };
    // PostgreSQL resolves a deadlock by aborting one side, so it would appear here as an exception
    // or below in deletionError. EXPECT rather than ASSERT lets the test go on to join the thread,
    // as destroying a joinable one ends the program.
    EXPECT_NO_THROW(transfer::ApplyAssignmentImport(database().db(), plan, heldImport));
    // Also proves that the callback reached 2000 rows and started the deletion.
    ASSERT_TRUE(deleter.joinable());
    deleter.join();
    EXPECT_TRUE(waited) << "the deletion did not wait for the import";
    EXPECT_EQ(deletionError, QString());
    EXPECT_EQ(database().scalar("select count(*) from tKcHwPlu where HwCode = '0301'").toInt(), 0);
}

} // namespace

namespace {

// A save that only deletes (删除) holds the location like every other writer there.
TEST_F(ConcurrencyTest, ASaveThatOnlyDeletesWaitsForTheLocationAnotherUserHolds)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "row locks are PostgreSQL's; SQLite serialises every writer";
    std::unique_ptr<db::Database> other = database().openSecond("zyother");
    other->beginTransaction();
    db::Query lock;
    lock.setDatabaseName("zyother");
    lock.setSql({"SELECT HwCode FROM tBmHw WHERE HwCode = '0102' FOR UPDATE"});
    lock.open();

    WorkerConnection worker(database(), "zyworker");
    std::atomic<bool> done {false};
    QString error;
    std::thread saver([&] {
        try {
            db::Database &db = worker.open();
            // Declared inside the try block so that the query is gone before worker.close() closes
            // its connection.
            db::Query list;
            list.setDatabaseName("zyworker");
            list.setSql({"select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                         " where HwCode = '0102' order by SerialNo"});
            // The deletion is kept in the query and reaches the database in SaveLocationItems,
            // which is the step under test.
            list.setCachedUpdates(true);
            list.setModifySql(LocationItemModifySql());
            list.setDeleteSql(LocationItemDeleteSql());
            // A plain select is not blocked by another session's FOR UPDATE, so the list opens
            // normally and the wait can come from the save alone.
            list.open();
            // Straight after open() the current row is the one with the lowest serial number, here
            // P2 with 1. That is why P3 remains at the end.
            list.deleteCurrent();
            SaveLocationItems(db, list);
        } catch (const db::Error &e) {
            error = e.message();
        }
        worker.close();
        done = true;
    });
    bool waiting = false;
    for (int i = 0; i < 3000 && !waiting && !done; ++i) {
        waiting = database()
                      .scalar("select count(*) from pg_stat_activity where wait_event_type ="
                              " 'Lock' and datname = current_database()")
                      .toInt()
            > 0;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(done) << "the deleting save did not wait for the held location";
    // The other user changed nothing; committing merely releases the location so that the save can
    // finish.
    other->commit();
    saver.join();
    EXPECT_EQ(error, QString());
    EXPECT_EQ(storedRows("0102"), QStringList({"P3|0102|5"}));
}

} // namespace
