// Texts as the data set keeps them (the engine's bytes, decoded when read): what comes back
// equals what was stored, through edits, cancels, filters, locates and reloads, on both engines.
#include "support/TestDatabase.h"

#include "db/Query.h"

#include <gtest/gtest.h>

namespace {

// Row texts by id; a null QString stands for SQL null.
struct Word
{
    int id;
    QString text;
};

QString sqlText(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("null");
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

class TextColumnTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table word (id integer primary key, t text, v varchar(300), "
                "qty integer, price numeric(12,4), made date)");
        const QString longText = QString(200, QChar(0x00E9)) + QString(20000, QLatin1Char('a'));
        words = {
            {1, QStringLiteral("")},
            {2, QString()},
            {3, QStringLiteral("商品名称")},
            {4, QString::fromUtf8("\xF0\xA0\x80\x80\xF0\x9F\x98\x80x")}, // U+20000, U+1F600
            {5, longText},
            {6, QStringLiteral("AB")},
            {7, QStringLiteral("AB")},
            {8, QStringLiteral("BB")}, // the same last byte as the one above
            {9, QStringLiteral("AC")},
            {10, QStringLiteral("商品名称")}, // equal to a text further up
            {11, QString(127, QLatin1Char('x'))},
            {12, QString(128, QLatin1Char('x'))},
            {13, QStringLiteral("")},
            {14, QStringLiteral("")},
            {15, QString()},
            {16, QStringLiteral("It's 甲")},
        };
        for (const Word &w : std::as_const(words)) {
            const QString v = w.text.isNull() ? QString() : w.text.left(300);
            const QString day = QString::number(w.id).rightJustified(2, QLatin1Char('0'));
            t->exec(QStringLiteral("insert into word values (%1, %2, %3, %4, %5, %6)")
                        .arg(w.id)
                        .arg(sqlText(w.text), sqlText(v))
                        .arg(w.id % 3 == 0 ? QStringLiteral("null") : QString::number(w.id * 7))
                        .arg(QString::number(w.id) + QStringLiteral(".125"))
                        .arg(w.id % 4 == 0 ? QStringLiteral("null")
                                           : QStringLiteral("'2024-03-%1'").arg(day)));
        }
        q.setDatabaseName(t->alias());
        q.setSql({"select id, t, v, qty, price, made from word order by id"});
    }

    // Every row's values against the ones inserted; edited rows as given.
    void expectRows(const QHash<int, QString> &edited = {})
    {
        ASSERT_EQ(q.recordCount(), words.size());
        for (int r = 0; r < words.size(); ++r) {
            const Word &w = words.at(r);
            const QString want = edited.contains(w.id) ? edited.value(w.id) : w.text;
            const QVariant got = q.value(r, q.fieldIndex("t"));
            const std::string where = "id " + std::to_string(w.id);
            EXPECT_EQ(q.value(r, q.fieldIndex("id")).toInt(), w.id) << where;
            if (want.isNull()) {
                EXPECT_FALSE(got.isValid()) << where;
            } else {
                EXPECT_EQ(got.typeId(), QMetaType::QString) << where;
                EXPECT_EQ(got.toString(), want) << where;
                EXPECT_EQ(got.toString().size(), want.size()) << where;
            }
            if (!edited.contains(w.id)) {
                const QVariant v = q.value(r, q.fieldIndex("v"));
                EXPECT_EQ(v.isValid(), !w.text.isNull()) << where;
                EXPECT_EQ(v.toString(), w.text.left(300)) << where;
            }
            const QVariant qty = q.value(r, q.fieldIndex("qty"));
            EXPECT_EQ(qty.isValid(), w.id % 3 != 0) << where;
            if (qty.isValid()) {
                EXPECT_EQ(qty.toLongLong(), w.id * 7LL) << where;
            }
            EXPECT_EQ(q.value(r, q.fieldIndex("price")).toDouble(), w.id + 0.125) << where;
            const QVariant made = q.value(r, q.fieldIndex("made"));
            EXPECT_EQ(made.isValid(), w.id % 4 != 0) << where;
            if (made.isValid()) {
                EXPECT_EQ(made.toDate(), QDate(2024, 3, w.id)) << where;
            }
        }
    }

    int rowOf(int id) const
    {
        for (int r = 0; r < words.size(); ++r) {
            if (words.at(r).id == id)
                return r;
        }
        return -1;
    }

    std::unique_ptr<zytest::TestDatabase> t;
    QVector<Word> words;
    db::Query q;
};

TEST_F(TextColumnTest, TextsNullsAndNumbersReadBackAsStored)
{
    q.open();
    expectRows();
    // Read again (texts are decoded per read): the same.
    expectRows();
}

TEST_F(TextColumnTest, ReloadReadsTheSameValues)
{
    q.open();
    q.close();
    q.open();
    expectRows();
    q.setSql({"select id, t, v, qty, price, made from word order by id"});
    q.open();
    expectRows();
}

TEST_F(TextColumnTest, OrderByATextComesInTheEnginesOrder)
{
    q.setSql({"select id, t from word where id in (6, 7, 8, 9) order by t desc, id"});
    q.open();
    QStringList got;
    for (int r = 0; r < q.recordCount(); ++r)
        got << q.value(r, 1).toString() + QLatin1Char('/') + q.value(r, 0).toString();
    EXPECT_EQ(got, QStringList({"BB/8", "AC/9", "AB/6", "AB/7"}));
}

// Edits go in as set and leave the rows around them alone, a row sharing its text with the one
// above included; cancel and cancelled updates bring the loaded texts back.
TEST_F(TextColumnTest, EditsAndCancelAfterLoad)
{
    q.setCachedUpdates(true);
    q.setModifySql({"update word set t = :t where id = :OLD_id"});
    q.open();
    const QString surrogate = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    const struct
    {
        int id;
        QString text;
    } edits[] = {
        {7, QStringLiteral("改过")}, // shares its entry with id 6 as loaded
        {3, QString::fromUtf8("\xF0\x9F\x98\x80")},
        {1, QString()},
        {2, QStringLiteral("")},
        {5, QStringLiteral("short")},
        {10, QStringLiteral("商品名称")}, // unchanged text
        {16, surrogate}, // kept exactly, to be refused by the save
    };
    QHash<int, QString> edited;
    for (const auto &e : edits) {
        q.moveTo(rowOf(e.id));
        q.edit();
        q.setValue("t", e.text.isNull() ? QVariant() : QVariant(e.text));
        q.post();
        edited.insert(e.id, e.text);
        expectRows(edited);
    }
    EXPECT_EQ(q.value(rowOf(16), q.fieldIndex("t")).toString(), surrogate);

    // A broken text set right again is an ordinary one.
    q.setValue(rowOf(16), q.fieldIndex("t"), QStringLiteral("好"));
    edited.insert(16, QStringLiteral("好"));
    expectRows(edited);

    // An edit cancelled before it is posted changes nothing.
    q.moveTo(rowOf(9));
    q.edit();
    q.setValue("t", QStringLiteral("never"));
    q.cancel();
    expectRows(edited);

    q.cancelUpdates();
    expectRows();

    // Saved and read again from the database.
    q.moveTo(rowOf(4));
    q.setValue("t", QStringLiteral("存了 😀"));
    q.post();
    q.applyUpdates(t->db());
    q.commitUpdates();
    expectRows({{4, QStringLiteral("存了 😀")}});
    words[rowOf(4)].text = QStringLiteral("存了 😀");
    q.open();
    expectRows({{4, QStringLiteral("存了 😀")}});
}

TEST_F(TextColumnTest, FilterAndLocateOnTexts)
{
    q.open();
    q.setFilter("t = '商品*'");
    q.setFiltered(true);
    QStringList ids;
    for (int r = 0; r < q.recordCount(); ++r)
        ids << q.value(r, 0).toString();
    EXPECT_EQ(ids, QStringList({"3", "10"}));
    q.setFilter("t = ''");
    EXPECT_EQ(q.recordCount(), 5); // empty and null alike
    q.setFiltered(false);

    const struct
    {
        QString value;
        int options;
        int id; // 0: not found
    } cases[] = {
        {QStringLiteral("商品名称"), 0, 3},
        {QStringLiteral("商品"), db::LocatePartialKey, 3},
        {QString::fromUtf8("\xF0\xA0\x80\x80"), db::LocatePartialKey, 4},
        {QStringLiteral("ac"), db::LocateCaseInsensitive, 9},
        {QStringLiteral("bb"), 0, 0},
        {QStringLiteral("it's 甲"), db::LocateCaseInsensitive, 16},
        {QString(128, QLatin1Char('x')), 0, 12},
    };
    for (const auto &c : cases) {
        q.first();
        const bool found = q.locate("t", c.value, c.options);
        EXPECT_EQ(found, c.id != 0) << c.value.toStdString();
        if (found) {
            EXPECT_EQ(q.value("id").toInt(), c.id) << c.value.toStdString();
        }
    }
}

// SQLite keeps whatever bytes it is given as text: a broken sequence reads as Qt's decoder
// reads it, and two equal broken texts alike. (The first row is not one of them: the driver has
// taken that row's values as UTF-16 when it executed, which SQLite makes with a decoder of its
// own.)
TEST_F(TextColumnTest, BrokenUtf8ReadsAsQtDecodesIt)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "SQLite only: the server refuses such bytes";
    t->exec("create table raw (id integer, t text)");
    t->exec("insert into raw values (0, 'first'), (1, cast(x'41ff42e4b8' as text)), "
            "(2, cast(x'41ff42e4b8' as text)), (3, cast(x'c0af' as text)), (4, 'ok')");
    q.setSql({"select t from raw order by id"});
    q.open();
    ASSERT_EQ(q.recordCount(), 5);
    const QString broken = QString::fromUtf8("A\xff" "B\xe4\xb8");
    EXPECT_EQ(q.value(1, 0).toString(), broken);
    EXPECT_EQ(q.value(2, 0).toString(), broken);
    EXPECT_EQ(q.value(3, 0).toString(), QString::fromUtf8("\xc0\xaf"));
    EXPECT_EQ(q.value(4, 0).toString(), "ok");
    EXPECT_EQ(broken.size(), 5); // two replacement characters for the cut-off sequence
}

} // namespace
