/*
 * Checks the helpers that format numbers, look up a value by key and set grid footers.
 * DecimalsFormat and ShortestDecimalText run as plain functions over tables of cases, and
 * SetupSumFooters needs only a grid. ApplyNumberFormats works on an open query and takes its
 * decimals from the login, which is shared, so FormatsTest sets them back after each test.
 * LookupValue reads a small table that is created once for its suite.
 */
#include "src/common/LoginFixture.h"

#include "db/Error.h"
#include "db/Query.h"
#include "framework/Lookup.h"
#include "ui/DataGrid.h"

#include <gtest/gtest.h>

namespace {

struct PictureCase
{
    int decimals;
    const char *picture;
};

class DecimalsFormatTest : public testing::TestWithParam<PictureCase>
{
};

TEST_P(DecimalsFormatTest, GivesThousandsAndExactPlaces)
{
    EXPECT_EQ(DecimalsFormat(GetParam().decimals), QString::fromLatin1(GetParam().picture));
}

// Zero and negative counts give an empty picture. Otherwise the count is the number of zeros after
// the point, so 4 gives ,0.0000.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalsFormatTest,
                         testing::Values(PictureCase {-3, ""}, PictureCase {0, ""},
                                         PictureCase {1, ",0.0"}, PictureCase {2, ",0.00"},
                                         PictureCase {4, ",0.0000"}));

struct ShortestCase
{
    double value;
    const char *text;
};

class ShortestTextTest : public testing::TestWithParam<ShortestCase>
{
};

TEST_P(ShortestTextTest, DropsTrailingZeros)
{
    EXPECT_EQ(ShortestDecimalText(GetParam().value), QString::fromLatin1(GetParam().text));
}

// The value is rounded to four places before zeros are dropped: 12.50004 becomes 12.5000 and then
// 12.5. -0.00004 rounds to zero and must not keep its minus sign. 1234567.8912 shows that all
// digits of a large value survive.
INSTANTIATE_TEST_SUITE_P(Cases, ShortestTextTest,
                         testing::Values(ShortestCase {1, "1"}, ShortestCase {2.5, "2.5"},
                                         ShortestCase {100, "100"}, ShortestCase {0, "0"},
                                         ShortestCase {-0.125, "-0.125"},
                                         ShortestCase {12.50004, "12.5"},
                                         ShortestCase {0.00004, "0"}, ShortestCase {-0.00004, "0"},
                                         ShortestCase {1234567.8912, "1234567.8912"}));

class FormatsTest : public zyt::DatabaseSuite
{
protected:
    void SetUp() override
    {
        DatabaseSuite::SetUp();
        if (IsSkipped())
            return;
        m_query.setDatabaseName(db().alias());
        m_query.setSql({QStringLiteral(
            "select 1.5 as PdCount, 2.5 as HJPrice, 3.5 as PfPrice, 4.5 as hpfprice, 5.5 as Price,"
            " 6.5 as Weight, 7.5 as JPriceCount, 8.5 as unt, 9 as XCount, 'a' as NameCount")});
        // The columns are bare literals, so their types are stated here, before open(). Only the
        // Fixed ones are meant to get a format; XCount and NameCount carry a matching name with
        // another type.
        for (const char *field :
             {"PdCount", "HJPrice", "PfPrice", "hpfprice", "Price", "Weight", "JPriceCount", "unt"})
            m_query.setFieldType(QString::fromLatin1(field), db::FieldType::Fixed);
        m_query.setFieldType(QStringLiteral("XCount"), db::FieldType::Integer);
        m_query.setFieldType(QStringLiteral("NameCount"), db::FieldType::Text);
        m_query.open();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no login to reset.
        if (s_login)
            login().setDecimals(0, 0, 0);
    }
    QString format(const char *field) const
    {
        return m_query.fieldDef(m_query.fieldIndex(QString::fromLatin1(field))).displayFormat;
    }
    db::Query m_query;
};

TEST_F(FormatsTest, FixedFieldsFollowTheUsersDecimals)
{
    // The first row uses three different numbers, so a format taken from the wrong setting shows
    // up. Text for 0 decimals is empty.
    const struct
    {
        int qty, jprice, pfprice;
        const char *count, *jpriceFormat, *pfpriceFormat;
    } settings[] = {{0, 3, 1, "", ",0.000", ",0.0"},
                    {2, 2, 2, ",0.00", ",0.00", ",0.00"},
                    {4, 0, 0, ",0.0000", "", ""}};
    // The query stays open across the rounds, so each must replace the formats of the round
    // before: in the third, HJPrice goes from ,0.00 back to empty.
    for (const auto &s : settings) {
        login().setDecimals(s.qty, s.jprice, s.pfprice);
        // Set again in each round so that a change to a field that is not Fixed would be seen.
        m_query.setDisplayFormat(QStringLiteral("XCount"), QStringLiteral("kept"));
        m_query.setDisplayFormat(QStringLiteral("NameCount"), QStringLiteral("kept"));
        ApplyNumberFormats(m_query);
        SCOPED_TRACE(s.qty);
        EXPECT_EQ(format("PdCount"), QString::fromLatin1(s.count));
        // The name holds both Count and JPrice; with 0 and 3 decimals the first round expects an
        // empty format, not ,0.000.
        EXPECT_EQ(format("JPriceCount"), QString::fromLatin1(s.count)); // COUNT is tested first
        EXPECT_EQ(format("HJPrice"), QString::fromLatin1(s.jpriceFormat));
        EXPECT_EQ(format("PfPrice"), QString::fromLatin1(s.pfpriceFormat));
        // Differs from PfPrice in case and has a letter in front, so the name is matched anywhere
        // and without regard to case.
        EXPECT_EQ(format("hpfprice"), QString::fromLatin1(s.pfpriceFormat));
        // Price, Weight and unt match none of the three settings and keep two decimals whatever
        // the user has set.
        EXPECT_EQ(format("Price"), QStringLiteral(",0.00"));
        EXPECT_EQ(format("Weight"), QStringLiteral(",0.00"));
        EXPECT_EQ(format("unt"), QStringLiteral(",0.00"));
        EXPECT_EQ(format("XCount"), QStringLiteral("kept"));
        EXPECT_EQ(format("NameCount"), QStringLiteral("kept"));
    }
}

TEST_F(FormatsTest, ADataSetWithoutFixedFieldsIsLeftAlone)
{
    db::Query query;
    query.setDatabaseName(db().alias());
    query.setSql({QStringLiteral("select 'a' as PluName, 3 as PdCount")});
    // PdCount is a Fixed field in the fixture's query; as an Integer it must get no format.
    query.setFieldType(QStringLiteral("PdCount"), db::FieldType::Integer);
    query.open();
    ApplyNumberFormats(query);
    for (int i = 0; i < query.fieldCount(); ++i)
        EXPECT_TRUE(query.fieldDef(i).displayFormat.isEmpty());
}

class LookupTest : public zyt::DatabaseSuite
{
protected:
    // Runs once for the suite, so the tests share these rows and must only read them. It hides the
    // base function of the same name, which therefore has to be called first to get the
    // connection.
    static void SetUpTestSuite()
    {
        DatabaseSuite::SetUpTestSuite();
        if (!s_attached)
            return;
        db().exec("create table tLookupCase (Code varchar(13), Name varchar(30))");
        db().exec("insert into tLookupCase values ('P1', '可乐 \"500ml\"')");
        db().exec("insert into tLookupCase values ('P2', null)");
        // The doubled quote is SQL for a single one, so the stored key is P'3.
        db().exec("insert into tLookupCase values ('P''3', '单引号')");
    }
};

TEST_F(LookupTest, FindsTheColumnOfTheRowWithTheKey)
{
    // A null name (P2) and a missing key (P9) both come back as empty text. The last two keys hold
    // quotes and must be compared as plain data: the final one equals no stored code, so it finds
    // nothing.
    const struct
    {
        const char *code, *name;
    } cases[] = {
        {"P1", "可乐 \"500ml\""}, {"P2", ""}, {"P9", ""}, {"P'3", "单引号"}, {"P1' or '1'='1", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(LookupValue(QStringLiteral("tLookupCase"), QStringLiteral("Code"),
                              QStringLiteral("Name"), QString::fromUtf8(c.code)),
                  QString::fromUtf8(c.name))
            << c.code;
    }
}

TEST_F(LookupTest, DatabaseErrorsReachTheCaller)
{
    // Unlike a missing row, a missing column is not turned into empty text.
    EXPECT_THROW(LookupValue(QStringLiteral("tLookupCase"), QStringLiteral("Code"),
                             QStringLiteral("NoSuchColumn"), QStringLiteral("P1")),
                 db::Error);
}

TEST(SumFooters, EverySumFooterAddsUpItsOwnColumn)
{
    ui::DataGrid grid;
    SetupSumFooters(grid); // no columns: nothing to do
    EXPECT_EQ(grid.columnCount(), 0);

    QList<ui::GridColumn> columns(5);
    const ui::FooterKind kinds[]
        = {ui::FooterKind::Sum, ui::FooterKind::Count, ui::FooterKind::None, ui::FooterKind::Sum,
           ui::FooterKind::Text};
    for (int i = 0; i < 5; ++i) {
        columns[i].fieldName = QStringLiteral("F%1").arg(i);
        columns[i].footer = kinds[i];
        // Every column starts with a foreign field name, so the result shows which were rewritten:
        // the Sum columns 0 and 3 get F0 and F3, the others keep Other.
        columns[i].footerField = QStringLiteral("Other");
    }
    grid.setColumns(columns);
    SetupSumFooters(grid);
    const QStringList expected = {"F0", "Other", "Other", "F3", "Other"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grid.column(i).footerField, expected.at(i)) << i;
}

} // namespace
