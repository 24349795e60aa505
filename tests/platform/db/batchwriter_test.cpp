// Batched writes through one prepared statement (db::BatchWriter, each engine's writer): every
// kind of value binds as the driver binds it, the changed rows are counted per run, and a
// failure reads as the driver's would.
#include "support/TestDatabase.h"

#include "db/BatchWriter.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using db::BatchWriter;

class BatchWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table t (code varchar(8) not null, qty integer, price numeric(12,4),"
                " note varchar(20), made date, check (qty is null or qty >= 0))");
        for (int i = 1; i <= 3; ++i)
            t->exec(QString("insert into t values ('%1', %1, 0, 'x', null)").arg(i));
        t->exec("insert into t values ('twice', 0, 0, 'x', null)");
        t->exec("insert into t values ('twice', 0, 0, 'x', null)");
    }

    // A row as "qty|price|note|made" with the types SQLite stored, null as "-".
    QString stored(const QString &code)
    {
        QSqlQuery q(t->db().connection());
        q.prepare("select coalesce(typeof(qty) || ':' || qty, '-'), coalesce(typeof(price) || ':'"
                  " || price, '-'), coalesce(typeof(note) || ':' || note, '-'),"
                  " coalesce(typeof(made) || ':' || made, '-') from t where code = ?");
        q.addBindValue(code);
        if (!q.exec() || !q.next())
            return "absent";
        return QStringList({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString()})
            .join('|');
    }

    std::unique_ptr<zytest::TestDatabase> t;
};

// A writer needs a connection of a db::Database that is connected.
TEST_F(BatchWriterTest, AConnectionOfNoDatabaseOrNotConnectedIsRefused)
{
    try {
        BatchWriter w(QSqlDatabase(), "update t set note = ?");
        ADD_FAILURE() << "a connection of no database was taken";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().startsWith("没有名为")) << e.message().toStdString();
    }
    db::Database never("zy_writer_never_connected");
    try {
        BatchWriter w(never, "update t set note = ?");
        ADD_FAILURE() << "a database that was never connected was taken";
    } catch (const db::ConnectionError &e) {
        EXPECT_TRUE(e.message().contains("未连接")) << e.message().toStdString();
    }
}

TEST_F(BatchWriterTest, EveryKindOfValueBindsAsTheDriverBindsIt)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "the storage classes are SQLite's";
    BatchWriter b(t->db(), "update t set qty = ?, price = ?, note = ?, made = ? where code = ?");
    const struct
    {
        const char *code;
        QVariant qty, price, note, made;
        const char *expected;
    } cases[] = {
        {"1", qlonglong(7), 2.125, QString("货位甲 ünï"), QDate(2024, 2, 29),
         "integer:7|real:2.125|text:货位甲 ünï|text:2024-02-29"},
        // A null text binds as an empty one, as every statement's; other nulls as NULL.
        {"2", QVariant(), QVariant(), QString(), QDate(), "-|-|text:|-"},
        {"3", true, 3, QString(""), QString("2023-12-31"),
         "integer:1|integer:3|text:|text:2023-12-31"},
    };
    for (const auto &c : cases) {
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
    b.bindText(2, QStringView(longer).left(3));
    b.bindNull(3);
    b.bindText(4, u"3");
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(stored("3"), "integer:9|real:0.5|text:备注3|-");
}

// The typed calls store what the values' own binds store, on every engine.
TEST_F(BatchWriterTest, TypedBindsStoreWhatTheValuesStore)
{
    BatchWriter b(t->db(), "update t set qty = ?, price = ?, note = ?, made = ? where code = ?");
    const QString longer = QStringLiteral("备注-rest");
    b.bindInteger(0, 9);
    b.bindReal(1, 0.5);
    b.bindText(2, QStringView(longer).left(3));
    b.bindNull(3);
    b.bindText(4, u"1");
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(b.run({qlonglong(9), 0.5, QString("备注-"), QVariant(), QString("2")}), 1);
    const auto row = [&](const char *code) {
        QSqlQuery q(t->db().connection());
        q.exec(QString("select qty, price, note, made from t where code = '%1'").arg(code));
        return q.next() ? QStringList({q.value(0).toString(), q.value(1).toString(),
                                       q.value(2).toString(), q.isNull(3) ? "-" : "?"})
                              .join('|')
                        : QString("absent");
    };
    EXPECT_EQ(row("1"), "9|0.5|备注-|-");
    EXPECT_EQ(row("2"), "9|0.5|备注-|-");
}

TEST_F(BatchWriterTest, CountsTheRowsEachRunChanged)
{
    BatchWriter b(t->db(), "update t set note = ? where code = ?");
    const struct
    {
        const char *code;
        int changed;
    } cases[] = {{"1", 1}, {"absent", 0}, {"twice", 2}, {"2", 1}};
    for (const auto &c : cases) {
        b.bindText(0, u"n");
        b.bind(1, QString(c.code));
        EXPECT_EQ(b.run(), c.changed) << c.code;
    }
}

// The same failures through a QSqlQuery and through the writer alike, and the writer goes on
// after one.
TEST_F(BatchWriterTest, AFailureReadsAsTheDriversAndTheNextRunGoesOn)
{
    const char *sql = "update t set qty = ?, code = ? where code = ?";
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
        q.finish();

        BatchWriter b(t->db(), sql);
        b.bind(0, f.qty);
        b.bind(1, f.code);
        b.bindText(2, u"1");
        try {
            b.run();
            ADD_FAILURE() << "the failing row ran";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.message(), expected);
        }
        b.bindInteger(0, 5);
        b.bindText(1, u"1");
        b.bindText(2, u"1");
        EXPECT_EQ(b.run(), 1);
    }
    EXPECT_EQ(t->scalar("select qty from t where code = '1'").toInt(), 5);
}

TEST_F(BatchWriterTest, AStatementThatDoesNotPrepareIsRefusedWithTheDriversWords)
{
    QSqlQuery q(t->db().connection());
    ASSERT_FALSE(q.prepare("update nowhere set a = ?"));
    const QString expected = q.lastError().text();
    q = QSqlQuery();
    try {
        // Refused when it is made, or (PostgreSQL) when it first runs.
        BatchWriter b(t->db(), "update nowhere set a = ?");
        b.run({1});
        ADD_FAILURE() << "prepared";
    } catch (const db::Error &e) {
        // The driver numbers the statements it prepares.
        const QRegularExpression number("qpsqlpstmt_[0-9a-f]+");
        EXPECT_EQ(e.message().replace(number, "#").toStdString(),
                  QString(expected).replace(number, "#").toStdString());
    }
}

} // namespace
