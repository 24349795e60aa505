// SQLite's batched writes straight through sqlite3: every kind of value binds as Qt's driver
// binds it, the changed rows are counted per run, and a failure reads as the driver's would.
#include "support/TestDatabase.h"

#include "db/Error.h"
#include "db/LiteBatch.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using db::detail::LiteBatch;

// Each test gets a fresh table and the raw sqlite3 handle of the connection that the fixture's own
// queries use, so what a batch writes can be read back through Qt's driver straight away. On
// another engine SetUp skips and the test body does not run.
class LiteBatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        if (zytest::engine() != db::Engine::Sqlite)
            GTEST_SKIP() << "SQLite only";
        t = std::make_unique<zytest::TestDatabase>(false);
        // The failure test needs both constraints: qty = -1 breaks the check, and a null code
        // breaks not null. There is no unique key on code, which lets 'twice' be inserted two
        // times.
        t->exec("create table t (code varchar(8) not null, qty integer, price numeric(12,4),"
                " note varchar(20), made date, check (qty is null or qty >= 0))");
        for (int i = 1; i <= 3; ++i)
            t->exec(QString("insert into t values ('%1', %1, 0, 'x', null)").arg(i));
        t->exec("insert into t values ('twice', 0, 0, 'x', null)");
        t->exec("insert into t values ('twice', 0, 0, 'x', null)");
        // The handle belongs to the connection that t holds, so it is used only while t lives and
        // is not closed here.
        lite = LiteBatch::handleOf(t->db().connection());
        ASSERT_NE(lite, nullptr);
    }

    // A row as "qty|price|note|made" with the types SQLite stored, null as "-".
    QString stored(const QString &code)
    {
        QSqlQuery q(t->db().connection());
        // Joining null with || gives null, so coalesce turns a null column into "-", while an
        // empty text still reads as "text:". typeof shows the storage class SQLite chose, not the
        // declared column type.
        q.prepare("select coalesce(typeof(qty) || ':' || qty, '-'), coalesce(typeof(price) || ':'"
                  " || price, '-'), coalesce(typeof(note) || ':' || note, '-'),"
                  " coalesce(typeof(made) || ':' || made, '-') from t where code = ?");
        q.addBindValue(code);
        // A failed query and a missing row both read as "absent". Where a code occurs twice, only
        // the first row is looked at.
        if (!q.exec() || !q.next())
            return "absent";
        return QStringList({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString()})
            .join('|');
    }

    std::unique_ptr<zytest::TestDatabase> t;
    sqlite3 *lite = nullptr;
};

TEST_F(LiteBatchTest, OnlySqliteConnectionsHaveAHandle)
{
    zytest::TestDatabase other(false);
    EXPECT_NE(LiteBatch::handleOf(other.db().connection()), nullptr);
    // A default-constructed QSqlDatabase has no SQLite driver behind it, so the answer must be
    // null and not a stray pointer.
    EXPECT_EQ(LiteBatch::handleOf(QSqlDatabase()), nullptr);
}

TEST_F(LiteBatchTest, EveryKindOfValueBindsAsTheDriverBindsIt)
{
    LiteBatch b(lite, "update t set qty = ?, price = ?, note = ?, made = ? where code = ?");
    EXPECT_EQ(b.parameterCount(), 5);
    // Row "2" covers three kinds of null: an empty QVariant, a null QString and a null QDate. Row
    // "3" sets them apart from QString(""), which must be stored as empty text, and shows true
    // stored as the integer 1.
    const struct
    {
        const char *code;
        QVariant qty, price, note, made;
        const char *expected;
    } cases[] = {
        {"1", qlonglong(7), 2.125, QString("货位甲 ünï"), QDate(2024, 2, 29),
         "integer:7|real:2.125|text:货位甲 ünï|text:2024-02-29"},
        {"2", QVariant(), QVariant(), QString(), QDate(), "-|-|-|-"},
        {"3", true, 3, QString(""), QString("2023-12-31"),
         "integer:1|integer:3|text:|text:2023-12-31"},
    };
    for (const auto &c : cases) {
        // Positions count from 0, so the fifth mark, the code in the where clause, is 4. Every
        // position is bound again before each run of the one prepared statement.
        b.bind(0, c.qty);
        b.bind(1, c.price);
        b.bind(2, c.note);
        b.bind(3, c.made);
        b.bind(4, QString(c.code));
        EXPECT_EQ(b.run(), 1) << c.code;
        EXPECT_EQ(stored(c.code), c.expected) << c.code;
    }
    // The typed calls, and a text that is only a view of a longer one.
    const QString longer = QStringLiteral("备注3-rest");
    b.bindInteger(0, 9);
    b.bindReal(1, 0.5);
    // The view ends after three UTF-16 units with no terminator there, so the length has to come
    // from the view; otherwise "-rest" would be stored as well.
    b.bindText(2, QStringView(longer).left(3));
    b.bindNull(3);
    b.bindText(4, u"3");
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(stored("3"), "integer:9|real:0.5|text:备注3|-");
}

TEST_F(LiteBatchTest, CountsTheRowsEachRunChanged)
{
    // A run that matches no row returns 0 and leaves the error empty; only a failure gives -1. The
    // order 1, 0, 2, 1 also shows that a count is neither a running total nor left over from the
    // run before.
    LiteBatch b(lite, "update t set note = ? where code = ?");
    const struct
    {
        const char *code;
        int changed;
    } cases[] = {{"1", 1}, {"absent", 0}, {"twice", 2}, {"2", 1}};
    for (const auto &c : cases) {
        b.bindText(0, u"n");
        b.bind(1, QString(c.code));
        EXPECT_EQ(b.run(), c.changed) << c.code;
        EXPECT_TRUE(b.error().isEmpty()) << c.code;
    }
}

// The same failures through a QSqlQuery and through the batch read alike, and the batch goes
// on after one.
TEST_F(LiteBatchTest, AFailureReadsAsTheDriversAndTheNextRunGoesOn)
{
    const char *sql = "update t set qty = ?, code = ? where code = ?";
    // The first pair breaks the check on qty, the second the not null on code.
    const struct
    {
        QVariant qty, code;
    } failing[] = {{-1, QString("1")}, {1, QVariant()}};
    for (const auto &f : failing) {
        QSqlQuery q(t->db().connection());
        ASSERT_TRUE(q.prepare(sql));
        q.addBindValue(f.qty);
        q.addBindValue(f.code);
        q.addBindValue(QString("1"));
        ASSERT_FALSE(q.exec());
        const QString expected = q.lastError().text();
        // The driver's statement is ended before the batch writes on the same connection. Its
        // error text has been copied by then.
        q.finish();

        LiteBatch b(lite, sql);
        b.bind(0, f.qty);
        b.bind(1, f.code);
        b.bindText(2, u"1");
        EXPECT_EQ(b.run(), -1);
        EXPECT_EQ(b.error(), expected);
        // The same batch object is bound again without a new prepare, and the run that succeeds
        // must also clear the error text of the failed one.
        b.bindInteger(0, 5);
        b.bindText(1, u"1");
        b.bindText(2, u"1");
        EXPECT_EQ(b.run(), 1);
        EXPECT_TRUE(b.error().isEmpty());
    }
    // Both failed updates left nothing behind: qty is the 5 of the good runs. The price was
    // inserted as 0 and is stored as an integer, and the note was not touched.
    EXPECT_EQ(stored("1"), "integer:5|integer:0|text:x|-");
}

TEST_F(LiteBatchTest, AStatementThatDoesNotPrepareIsRefusedWithTheDriversWords)
{
    QSqlQuery q(t->db().connection());
    // SQLite resolves table names while preparing, so the missing table is reported here already,
    // and by the batch's constructor below. The query stays alive to lend its error text for the
    // comparison.
    ASSERT_FALSE(q.prepare("update nowhere set a = ?"));
    try {
        LiteBatch b(lite, "update nowhere set a = ?");
        ADD_FAILURE() << "prepared";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.message(), q.lastError().text());
    }
}

} // namespace
