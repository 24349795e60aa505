// Bulk inserts on each engine's fast path: what is read back equals what was added, in blocks
// and with two tables filled side by side, and a refused row is an error, not a silent loss.

#include "database/lib/BulkInsert.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using zydb::detail::BulkInsert;
using zytest::TestDatabase;

class BulkInsertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (TestDatabase::unavailable())
            GTEST_SKIP() << "engine not reachable";
        m_t = std::make_unique<TestDatabase>();
        m_t->exec("create table tBulk (Code varchar(20) primary key, Name varchar(200), "
                  "Qty integer, Price numeric(18,4))");
        m_t->exec("create table tSide (Code varchar(20), Note varchar(20))");
    }

    QSqlDatabase connection() { return m_t->db().connection(); }
    std::unique_ptr<TestDatabase> m_t;
};

TEST_F(BulkInsertTest, TextsAndNumbersComeBackAsAdded)
{
    struct Case
    {
        const char *code;
        QString name;
        QVariant qty;
        QVariant price;
        const char *expected; // Name|Qty|Price as read back
    };
    const Case cases[] = {
        {"plain", "苹果 5kg", 12, "3.5000", "苹果 5kg|12|3.5"},
        {"tab", "a\tb", 0, 0.25, "a\tb|0|0.25"},
        {"lines", "one\ntwo\r\nthree", -3, "-1.0000", "one\ntwo\r\nthree|-3|-1"},
        {"slash", "C:\\货位\\N \\N", 7, 10, "C:\\货位\\N \\N|7|10"},
        {"empty", "", 1, "0", "|1|0"},
        {"null", QString(), 2, "2", "|2|2"},
        {"wide", QString::fromUtf8("😀𠀀表"), 3, "1.2500", "😀𠀀表|3|1.25"},
    };
    // Each row twice: as a value list, and value by value (under the code with "-v").
    BulkInsert rows(connection(), "tBulk", {"Code", "Name", "Qty", "Price"});
    for (const Case &c : cases) {
        rows.add({c.code, c.name, c.qty, c.price});
        rows.text(QString(c.code) + "-v");
        rows.text(c.name);
        rows.integer(c.qty.toLongLong());
        rows.text(c.price.toString());
        rows.endRow();
    }
    rows.finish();
    EXPECT_EQ(rows.total(), 2 * int(std::size(cases)));
    for (const Case &c : cases) {
        for (const QString &code : {QString(c.code), QString(c.code) + "-v"}) {
            SCOPED_TRACE(code.toStdString());
            const QStringList got = m_t->rows(
                QString("select Name, Qty, cast(Price as float) from tBulk where Code = '%1'")
                    .arg(code));
            ASSERT_EQ(got.size(), 1);
            EXPECT_EQ(got.first(), QString::fromUtf8(c.expected));
        }
    }
    // An absent text is stored empty, never NULL.
    EXPECT_EQ(m_t->scalar("select count(*) from tBulk where Name is null").toInt(), 0);
}

TEST_F(BulkInsertTest, ManyBlocksOfTwoTablesFilledSideBySide)
{
    const int n = 60000; // several megabytes: more than one block on PostgreSQL
    {
        db::Transaction transaction(m_t->db()); // as the demo fills: one commit, not one a row
        BulkInsert bulk(connection(), "tBulk", {"Code", "Name", "Qty", "Price"});
        BulkInsert side(connection(), "tSide", {"Code", "Note"});
        for (int i = 0; i < n; ++i) {
            const QString code = QString::number(10000000 + i);
            bulk.add({code, QString("商品名称商品名称商品名称商品名称-%1").arg(i), i, "1.5"});
            if (i % 3 == 0)
                side.add({code, "第三"});
        }
        bulk.finish();
        side.finish();
        transaction.commit();
    }
    EXPECT_EQ(m_t->scalar("select count(*) from tBulk").toInt(), n);
    EXPECT_EQ(m_t->scalar("select sum(Qty) from tBulk").toLongLong(), qint64(n) * (n - 1) / 2);
    EXPECT_EQ(m_t->scalar("select count(*) from tSide").toInt(), (n + 2) / 3);
    EXPECT_EQ(m_t->rows("select Name from tBulk where Code = '10059999'"),
              QStringList {"商品名称商品名称商品名称商品名称-59999"});
}

TEST_F(BulkInsertTest, ARefusedRowIsAnErrorNamingTheTable)
{
    BulkInsert rows(connection(), "tBulk", {"Code", "Name", "Qty", "Price"});
    try {
        // SQLite refuses at the add, PostgreSQL when the block goes out.
        rows.add({"same", "one", 1, "1"});
        rows.add({"same", "two", 2, "2"});
        rows.finish();
        FAIL() << "a duplicate key was taken";
    } catch (const db::Error &e) {
        EXPECT_TRUE(QString(e.what()).contains("tBulk", Qt::CaseInsensitive)) << e.what();
    }
}

} // namespace
