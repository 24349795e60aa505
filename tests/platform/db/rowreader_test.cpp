// The row reader's texts read without a QVariant against the values it hands out, on a real
// table of both engines: every type the loaders read, nulls, empty and non-ASCII texts.
#include "support/TestDatabase.h"

#include "db/Error.h"
#include "db/RowReader.h"

#include <QByteArrayView>

#include <gtest/gtest.h>

namespace {

using Rows = db::RowReader::PostgresRows;

// The parameter pairs a numeric precision policy with a way of fetching PostgreSQL rows, so each
// test runs for four combinations.
class RowReaderTest
    : public testing::TestWithParam<std::tuple<QSql::NumericalPrecisionPolicy, Rows>>
{
protected:
    std::unique_ptr<db::RowReader> read(const QString &sql)
    {
        return std::make_unique<db::RowReader>(t->db(), sql, db::Binds {}, std::get<0>(GetParam()),
                                               std::get<1>(GetParam()));
    }

    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table node (code varchar(8), name varchar(20), flag char(1), "
                "qty integer, big bigint, price numeric(12,4), weight real, ok boolean, "
                "made date)");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: a bigint read through one
        // would come back as 9007199254740992. The blank at the end of the second name has to
        // survive as well. The third row sets empty texts against the nulls of the fourth.
        const char *rows[] = {
            "('01', '食品', '0', 5, 9007199254740993, 1234.5, 0.25, true, '2024-01-02')",
            "('0101', '饮料 ', '1', -12, -1, 0, 2, false, null)",
            "('', '', '', 0, 0, 0.1, 1.5, null, '1999-12-31')",
            "(null, null, null, null, null, null, null, null, null)",
        };
        for (const char *r : rows)
            t->exec(QString("insert into node values %1").arg(r));
    }

    std::unique_ptr<zytest::TestDatabase> t;
};

TEST_P(RowReaderTest, TextsAreTheValuesAsText)
{
    // The engines place the null qty differently in a descending order, PostgreSQL first and
    // SQLite last. The checks do not depend on it, as they compare two reads of the same row.
    const auto rowReader = read("select code, name, flag, qty, big, price, weight, ok, made "
                                "from node order by qty desc");
    db::RowReader &reader = *rowReader;
    EXPECT_TRUE(reader.text(0).isNull()); // before the first row
    int rows = 0;
    while (reader.next()) {
        ++rows;
        // All of a row's texts first: each stays valid while the others are read.
        QList<QByteArrayView> texts;
        for (int c = 0; c < 9; ++c)
            texts << reader.text(c);
        for (int c = 0; c < 9; ++c) {
            const QVariant value = reader.value(c);
            EXPECT_EQ(reader.isNull(c), value.isNull()) << rows << "/" << c;
            // QString compares a null and an empty string as equal, so the comparison of the
            // contents below would not tell them apart; this line does.
            EXPECT_EQ(texts.at(c).isNull(), value.toString().isNull()) << rows << "/" << c;
            EXPECT_EQ(QString::fromUtf8(texts.at(c).data(), texts.at(c).size()), value.toString())
                << rows << "/" << c;
        }
        // The columns run from 0 to 8, so 9 is the first index past the end.
        EXPECT_TRUE(reader.text(9).isNull()); // no such column
        EXPECT_TRUE(reader.text(-1).isNull());
    }
    EXPECT_EQ(rows, 4);
}

TEST_P(RowReaderTest, EmptyAndNonAsciiTextsComeAsTheirBytes)
{
    // The condition drops -12 and also the null, since a comparison with null is not true. What is
    // left is qty 0, the row of empty texts, and then qty 5, the row of '01'.
    const auto rowReader = read("select code, name from node where qty >= 0 order by qty");
    db::RowReader &reader = *rowReader;
    ASSERT_TRUE(reader.next());
    EXPECT_FALSE(reader.text(0).isNull()); // an empty text is not a null
    EXPECT_EQ(reader.text(0).size(), 0);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.text(0), QByteArrayView("01"));
    EXPECT_EQ(reader.text(1), QByteArrayView("食品"));
    EXPECT_FALSE(reader.next());
}

// Positional values read the same rows as named ones; a "?" in a quoted text is no marker,
// and a count of values that does not fit the markers is refused before anything
// runs.
TEST_P(RowReaderTest, PositionalValuesReadAsNamedOnes)
{
    const auto collect = [](db::RowReader &reader) {
        QStringList out;
        while (reader.next())
            out << reader.value(0).toString() + "|" + reader.value(1).toString();
        return out;
    };
    QStringList rows;
    {
        // One reader at a time: a connection reads one result forward.
        db::RowReader named(t->db(),
                            "select code, '?' as mark from node where code in (:a, :b)"
                            " order by code",
                            {{"a", "01"}, {"b", "0101"}}, std::get<0>(GetParam()));
        rows = collect(named);
    }
    EXPECT_EQ(rows, QStringList({"01|?", "0101|?"}));
    {
        db::RowReader positional(t->db(),
                                 "select code, '?' as mark from node where code in (?, ?)"
                                 " order by code",
                                 QVariantList {"01", "0101"}, std::get<0>(GetParam()));
        EXPECT_EQ(collect(positional), rows);
    }
    EXPECT_THROW(db::RowReader(t->db(), "select code from node where code in (?, ?)",
                               QVariantList {"01"}, std::get<0>(GetParam())),
                 db::Error);
}

INSTANTIATE_TEST_SUITE_P(Ways, RowReaderTest,
                         testing::Combine(testing::Values(QSql::HighPrecision,
                                                          QSql::LowPrecisionDouble),
                                          testing::Values(Rows::ByRow, Rows::Whole)));

} // namespace
