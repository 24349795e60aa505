// The transaction guard on both engines: commit keeps, any other way out of the scope rolls
// back, a joined guard leaves the caller's transaction alone. That a write guard holds the write
// lock from its start: connection_test.cpp, WriteTransactionHoldsTheWriteLockFromItsStart.
#include "support/TestDatabase.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"

#include <gmock/gmock.h>

namespace {

class TransactionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table t (code varchar(8) primary key)");
        t->exec("insert into t values ('01')");
    }
    db::Database &database() { return t->db(); }
    QStringList codes() { return t->rows("select code from t order by code"); }

    std::unique_ptr<zytest::TestDatabase> t;
};

TEST_F(TransactionTest, CommitKeepsTheWrites)
{
    {
        db::Transaction transaction(database());
        EXPECT_TRUE(transaction.isOwn());
        EXPECT_TRUE(database().inTransaction());
        t->exec("insert into t values ('02')");
        transaction.commit();
        EXPECT_FALSE(database().inTransaction());
    }
    EXPECT_EQ(codes(), QStringList({"01", "02"}));
}

TEST_F(TransactionTest, LeavingTheScopeWithoutACommitRollsBack)
{
    // An error on the way out, and a plain return without a commit.
    EXPECT_THROW(
        {
            db::Transaction transaction(database());
            t->exec("insert into t values ('02')");
            t->exec("insert into t values ('01')"); // a duplicate key: throws
            transaction.commit();
        },
        db::Error);
    EXPECT_FALSE(database().inTransaction());
    {
        db::Transaction transaction(database());
        t->exec("insert into t values ('03')");
    }
    EXPECT_FALSE(database().inTransaction());
    EXPECT_EQ(codes(), QStringList({"01"}));
}

TEST_F(TransactionTest, AnOwnGuardRefusesAnOpenTransactionAJoinedOneTakesPartInIt)
{
    db::Transaction outer(database());
    EXPECT_THROW(db::Transaction inner(database()), db::Error);
    EXPECT_TRUE(database().inTransaction()) << "the refused guard leaves the open one alone";
    {
        db::Transaction joined(database(), db::Transaction::Write, db::Transaction::JoinOpen);
        EXPECT_FALSE(joined.isOwn());
        t->exec("insert into t values ('02')");
        joined.commit(); // the caller's to commit
        EXPECT_TRUE(database().inTransaction());
    }
    {
        db::Transaction joined(database(), db::Transaction::Write, db::Transaction::JoinOpen);
        t->exec("insert into t values ('03')");
    } // nor to roll back
    EXPECT_TRUE(database().inTransaction());
    outer.commit();
    EXPECT_EQ(codes(), QStringList({"01", "02", "03"}));

    db::Transaction alone(database(), db::Transaction::Write, db::Transaction::JoinOpen);
    EXPECT_TRUE(alone.isOwn()) << "with none open, a joining guard begins its own";
    EXPECT_TRUE(database().inTransaction());
}

TEST_F(TransactionTest, AReadOnlyGuardRefusesWritesOnPostgreSQL)
{
    db::Transaction transaction(database(), db::Transaction::ReadOnly);
    EXPECT_TRUE(database().inTransaction());
    if (zytest::engine() == db::Engine::Postgres) {
        EXPECT_THROW(t->exec("insert into t values ('02')"), db::Error);
    } else {
        t->exec("insert into t values ('02')"); // a plain transaction
        EXPECT_EQ(codes(), QStringList({"01", "02"}));
    }
}

} // namespace
