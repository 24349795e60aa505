// The client-side data set: cursor states, filters, locate, calculated fields, cached updates,
// bookmarks and the signals a grid follows, on real tables of both engines.
#include "support/TestDatabase.h"

#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Table.h"

#include <QSignalSpy>

#include <cmath>

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

// Checks the data set classes against a real table of four rows that is built again before each
// test. SetUp makes the database and the item table, then points the query at it but leaves it
// closed, so a test can add fields, handlers or cached updates before opening. CachedUpdatesTest
// adds update and delete statements and opens the query, so its tests go from edit to post to
// applyUpdates and then read the table back directly. TableTest opens a db::Table on the same
// rows, where a post writes at once. Many expected row numbers rest on the order by code: A100,
// B300, C400, a200.
class DataSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        // The key is code and dep together, so a statement must name both to be sure of finding
        // one row. The other columns allow null, which the filter, locate and save tests depend
        // on.
        t->exec("create table item (code varchar(13) not null, dep varchar(8) not null, "
                "name varchar(30), qty integer, price numeric(12,4), weight real, made date, "
                "primary key (code, dep))");
        // The gaps and the letter case are used by the tests: B300 has a zero quantity and no
        // date, C400 has null numbers, and the lower-case a200 sorts after the capitals and so
        // becomes row 3.
        const char *rows[] = {
            "('A100', '01', 'Apple', 5, 1234.5, 0.25, '2024-01-02')",
            "('a200', '01', 'apricot', 12, 2.125, 1.5, '2024-02-03')",
            "('B300', '02', 'Banana', 0, 0.5, 2, null)",
            "('C400', '02', 'It''s', null, null, null, '2023-12-31')",
        };
        for (const char *r : rows)
            t->exec(QString("insert into item values %1").arg(r));
        q.setDatabaseName(t->alias());
        q.setSql({"select code, dep, name, qty, price, weight, made from item order by code"});
    }

    // Reads the code of each visible row by its index, so the result follows the filter in force
    // and the cursor is not needed.
    QStringList codes()
    {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, q.fieldIndex("code")).toString();
        return out;
    }

    // Members are destroyed in reverse order, so the query goes before the database it was opened
    // on. Keep t declared ahead of q.
    std::unique_ptr<zytest::TestDatabase> t;
    db::Query q;
};

TEST_F(DataSetTest, FieldTypesComeFromTheDriver)
{
    q.open();
    const struct
    {
        const char *field;
        db::FieldType type;
    } cases[] = {{"code", db::FieldType::Text},
                 {"qty", db::FieldType::Integer},
                 {"price", db::FieldType::Fixed},
                 {"weight", db::FieldType::Float},
                 {"made", db::FieldType::Date}};
    for (const auto &c : cases)
        EXPECT_EQ(q.fieldDef(q.fieldIndex(c.field)).type, c.type) << c.field;
    // Without a row number, value() reads the cursor's row, here A100 right after the open. Fixed
    // values are held as doubles and integers as 64-bit numbers, whatever the column's width.
    EXPECT_EQ(q.value("made").toDate(), QDate(2024, 1, 2));
    EXPECT_EQ(q.value("price").typeId(), QMetaType::Double);
    EXPECT_EQ(q.value("qty").typeId(), QMetaType::LongLong);
    EXPECT_EQ(q.fieldNames().size(), 7);
}

TEST_F(DataSetTest, DeclaredTypeOverridesTheDriver)
{
    // The field name is given in capitals although the column is qty: names are matched without
    // regard to case. The declared type also decides how the value is held, so the integer 5
    // arrives as a double.
    q.setFieldType("QTY", db::FieldType::Fixed);
    q.setFieldType("made", db::FieldType::Text, 10);
    q.open();
    EXPECT_EQ(q.fieldDef(q.fieldIndex("qty")).type, db::FieldType::Fixed);
    EXPECT_EQ(q.value("qty").typeId(), QMetaType::Double);
    EXPECT_EQ(q.text("made"), "2024-01-02");
}

// Every common column type with its edge values, read as the data set holds them: on
// PostgreSQL these are read from the text of the driver's result, the others through the driver.
TEST_F(DataSetTest, ValuesOfEveryCommonTypeArriveIntact)
{
    const bool pg = zytest::engine() == db::Engine::Postgres;
    t->exec("create table kinds (id integer, t text, v varchar(20), c char(6), s smallint, "
            "i integer, b bigint, yes boolean, f double precision, r real, n numeric(18,4), "
            "d date)");
    t->exec("insert into kinds values (1, '甲乙 x', 'It''s', 'ab', -32768, 2147483647, "
            "9223372036854775807, true, -1.5e-7, 0.25, 12345678901234.5678, '2024-02-29')");
    t->exec("insert into kinds values (2, '', '', '', 32767, -2147483648, "
            "-9223372036854775808, false, 1e300, -2, -0.00005, '1999-12-31')");
    t->exec("insert into kinds values (3, null, null, null, null, null, null, null, null, null, "
            "null, null)");
    // Repeats the texts of row 1 straight after a row of nulls and puts zeros in the numeric
    // columns, so a zero must come out as a value of its type and not as a null.
    t->exec("insert into kinds values (4, '甲乙 x', 'It''s', 'ab', 0, 0, 0, true, 0, 0, 0, "
            "'2000-01-01')");
    q.setSql({"select t, v, c, s, i, b, yes, f, r, n, d from kinds order by id"});
    q.open();
    ASSERT_EQ(q.recordCount(), 4);
    // An invalid QVariant stands for SQL null in the expected table, which keeps null apart from
    // the empty texts of row 2.
    const QVariant null;
    const QString padded = pg ? "ab    " : "ab"; // char(n) comes back padded from PostgreSQL
    const QString blanks = pg ? "      " : "";
    // The columns follow the select list, which leaves out id. Integers of all three widths and
    // the boolean are expected as 64-bit values, true being 1. The numeric values pass through
    // roundFixed because 12345678901234.5678 has 18 digits, more than a double can hold. The
    // smallest bigint is written as a subtraction because its digits alone overflow the literal
    // before the minus applies.
    const QVariantList expected[] = {
        {"甲乙 x", "It's", padded, -32768LL, 2147483647LL, 9223372036854775807LL, 1LL, -1.5e-7,
         0.25, db::roundFixed(12345678901234.5678), QDate(2024, 2, 29)},
        {"", "", blanks, 32767LL, -2147483648LL, qlonglong(-9223372036854775807LL - 1), 0LL,
         1e300, -2.0, db::roundFixed(-0.00005), QDate(1999, 12, 31)},
        {null, null, null, null, null, null, null, null, null, null, null},
        {"甲乙 x", "It's", padded, 0LL, 0LL, 0LL, 1LL, 0.0, 0.0, 0.0, QDate(2000, 1, 1)},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 11; ++c) {
            const QVariant got = q.value(r, c);
            const QVariant &want = expected[r].at(c);
            const QString where = QString("row %1, %2").arg(r + 1).arg(q.fieldNames().at(c));
            if (!want.isValid()) {
                EXPECT_FALSE(got.isValid()) << where.toStdString();
                continue;
            }
            // The type is compared on its own because QVariant equality converts between number
            // types: a double 1.0 would equal an integer 1 and hide a wrong type.
            EXPECT_EQ(got.typeId(), want.typeId()) << where.toStdString();
            EXPECT_EQ(got, want) << where.toStdString() << ": "
                                 << got.toString().toStdString();
        }
    }
}

// Values of PostgreSQL's own that the direct read leaves to the driver or reads specially.
TEST_F(DataSetTest, PostgresSpecialValues)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL only";
    t->exec("create table special (f double precision, r real, n numeric, d date, "
            "ts timestamp, nm name)");
    t->exec("insert into special values ('NaN', '-Infinity', 'NaN', 'infinity', "
            "'2024-01-02 03:04:05', 'abc')");
    t->exec("insert into special values ('Infinity', '1.5', '-12.34567', '0044-03-15 BC', "
            "null, null)");
    t->exec("insert into special values (0, 0, 0, '10000-01-02', '2030-01-01 00:00:00', '')");
    // PostgreSQL sorts nulls last, so the rows are not in the order of insertion: the second row
    // inserted has no ts and is read as row 2, while the third one, with the year 2030, is row 1.
    q.setSql({"select f, r, n, d, ts, nm from special order by ts"});
    q.open();
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_TRUE(std::isnan(q.value(0, 0).toDouble()));
    EXPECT_EQ(q.value(0, 1).toDouble(), -qInf());
    EXPECT_TRUE(std::isnan(q.value(0, 2).toDouble()));
    // An infinite date has no QDate equivalent. It arrives as a QDate that is not valid, so its
    // type still tells it from a null, which has no type at all.
    EXPECT_EQ(q.value(0, 3).typeId(), QMetaType::QDate);
    EXPECT_FALSE(q.value(0, 3).toDate().isValid());
    EXPECT_EQ(q.value(0, 4).toString(), "2024-01-02 03:04:05");
    EXPECT_EQ(q.value(0, 5).toString(), "abc");
    EXPECT_EQ(q.value(2, 0).toDouble(), qInf());
    EXPECT_EQ(q.value(2, 1).toDouble(), 1.5);
    // Fixed values keep four decimals, so -12.34567 from the unlimited numeric column is rounded
    // to -12.3457.
    EXPECT_EQ(q.value(2, 2).toDouble(), -12.3457);
    EXPECT_EQ(q.value(2, 3).toDate(), QDate(-44, 3, 15)); // 44 BC, not AD
    EXPECT_FALSE(q.value(2, 4).isValid());
    EXPECT_FALSE(q.value(2, 5).isValid());
    EXPECT_EQ(q.value(1, 3).toDate(), QDate(10000, 1, 2));
}

TEST_F(DataSetTest, BeginAndEndOfDataFollowEveryMove)
{
    q.open();
    struct Step
    {
        const char *move;
        int recNo;
        bool bof, eof;
    };
    // The steps build on each other, each starting where the last one ended. Reaching row 0 with
    // prior() does not set bof; only a further prior() that cannot move does. Thus next to 1,
    // prior to 0 gives false, and the second prior gives true. first() and last() set their flag
    // at once.
    const Step steps[] = {
        {"open", 0, true, false},  {"prior", 0, true, false},   {"next", 1, false, false},
        {"last", 3, false, true},  {"next", 3, false, true},    {"prior", 2, false, false},
        {"first", 0, true, false}, {"next", 1, false, false},   {"prior", 0, false, false},
        {"prior", 0, true, false}, {"moveTo", 2, false, false},
    };
    for (const Step &s : steps) {
        // "open" matches none of the branches, so the first step checks the state the open itself
        // left.
        const QString m = s.move;
        if (m == "prior")
            q.prior();
        else if (m == "next")
            q.next();
        else if (m == "first")
            q.first();
        else if (m == "last")
            q.last();
        else if (m == "moveTo")
            q.moveTo(2);
        EXPECT_EQ(q.recNo(), s.recNo) << s.move;
        EXPECT_EQ(q.isBof(), s.bof) << s.move;
        EXPECT_EQ(q.isEof(), s.eof) << s.move;
    }
}

TEST_F(DataSetTest, EmptySetIsAtBothEnds)
{
    q.setSql({"select * from item where code = :c"});
    q.bind("c", "none");
    q.open();
    EXPECT_TRUE(q.isOpen());
    EXPECT_TRUE(q.isEmpty());
    // With no rows the cursor and the bookmark are both -1, and both end flags are set, so a loop
    // that runs until isEof() has no turn. Moves do nothing, while edit and delete throw because
    // there is no row to act on.
    EXPECT_EQ(q.recNo(), -1);
    EXPECT_TRUE(q.isBof());
    EXPECT_TRUE(q.isEof());
    q.next();
    q.last();
    EXPECT_TRUE(q.isBof() && q.isEof());
    EXPECT_FALSE(q.value("code").isValid());
    EXPECT_THROW(q.edit(), db::Error);
    EXPECT_THROW(q.deleteCurrent(), db::Error);
    EXPECT_EQ(q.bookmark(), -1);
}

TEST_F(DataSetTest, FiltersNarrowTheVisibleRows)
{
    q.open();
    const struct
    {
        const char *filter;
        QStringList codes;
    } cases[] = {
        {"dep = '01'", {"A100", "a200"}},
        {"DEP <> '01'", {"B300", "C400"}},
        {"qty > 4", {"A100", "a200"}},
        {"qty >= 5 AND price < 100", {"a200"}},
        {"qty = 0 or name = 'It''s'", {"B300", "C400"}},
        {"not (dep = '01') and not qty = 0", {"C400"}},
        {"code = 'A*'", {"A100"}},
        {"name = '*an*'", {"Banana"} /* replaced below */},
        {"code <> '*0*'", {}},
        {"qty = null", {"C400"}},
        {"qty = ''", {"C400"}},
        {"made <> ''", {"A100", "C400", "a200"}},
        {"made < '2024-01-15'", {"A100", "C400"}},
        {"[name] = 'apricot' Or (dep='02' AnD price>=0.5)", {"a200", "B300"}},
        {"  ", {"A100", "B300", "C400", "a200"}},
        // A sign after "(", "and", "or" and "not" starts a number, as at the start.
        {"(-1 < qty)", {"A100", "B300", "a200"}},
        {"not -1 < qty", {"C400"}},
        {"qty < 6 and -5 < qty", {"A100", "B300"}},
        {"qty = 99 or -0.5 < price", {"A100", "B300", "a200"}},
        {"-1 < qty", {"A100", "B300", "a200"}},
    };
    // Filtering is switched on before the loop, so each setFilter() below takes effect at once. A
    // blank filter then lets all four rows through.
    q.setFiltered(true);
    for (const auto &c : cases) {
        q.setFilter(c.filter);
        QStringList want = c.codes;
        // The table's entry for this filter holds the name Banana, whereas codes() returns codes,
        // so the expected list is set here to B300, the only row whose name contains "an".
        if (QString(c.filter) == "name = '*an*'")
            want = {"B300"};
        QStringList got = codes();
        // Both lists are sorted because the table gives the codes in no fixed order; only which
        // rows are visible is compared.
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.filter;
        // Each new filter puts the cursor back at the beginning. This holds for the filter that
        // leaves no rows too, since an empty set is at both ends.
        EXPECT_EQ(q.isBof(), true) << c.filter;
    }
    q.setFiltered(false);
    EXPECT_EQ(q.recordCount(), 4);
}

TEST_F(DataSetTest, BadFilterIsRefusedAndTheOldOneStays)
{
    q.open();
    q.setFilter("dep = '02'");
    q.setFiltered(true);
    // Some entries break the grammar, others only fail against the field types: 'many' is no
    // number and 'soon' no date. Null can be tested for equality but has no order, so "qty > null"
    // is refused, and so is "qty < ''", where the empty text means null.
    const char *bad[]
        = {"dep = ",     "dep '01'",     "(dep = '01'",    "dep = '01')",   "dep = 'x",
           "nosuch = 1", "qty = 'many'", "dep = '01' and", "dep = 1; drop", "qty > null",
           "'a' = 'b'",  "dep == '01'",  "made = 'soon'",  "qty < ''"};
    for (const char *f : bad) {
        try {
            q.setFilter(f);
            ADD_FAILURE() << "accepted: " << f;
        } catch (const db::FilterError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        // A refused filter must change neither the stored text nor the visible rows, here B300 and
        // C400. The new text therefore has to be checked in full before it replaces the old one.
        EXPECT_EQ(q.filter(), "dep = '02'");
        EXPECT_EQ(q.recordCount(), 2) << f;
    }
    try {
        q.setFilter("dep = '01' and qty >");
    } catch (const db::FilterError &e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("dep = '01' and qty >"));
    }
    // Filters never reach the database.
    EXPECT_EQ(t->scalar("select count(*) from item").toInt(), 4);
}

TEST_F(DataSetTest, LocateOptions)
{
    q.open();
    const struct
    {
        const char *field;
        const char *value;
        int options;
        int row; // -1: not found
    } cases[] = {
        {"name", "apple", 0, -1},
        {"name", "apple", db::LocateCaseInsensitive, 0},
        {"name", "Ap", 0, -1},
        {"name", "Ap", db::LocatePartialKey, 0},
        {"name", "ap", db::LocatePartialKey, 3},
        {"name", "AP", db::LocatePartialKey, -1},
        {"name", "ap", db::LocatePartialKey | db::LocateCaseInsensitive, 0},
        {"code", "a2", db::LocatePartialKey | db::LocateCaseInsensitive, 3},
        {"CODE", "B300", 0, 1},
        {"qty", "12", 0, 3},
        {"qty", "1", db::LocatePartialKey, 3},
        {"price", "0.5", 0, 1},
        {"price", "1234.5000", 0, 0},
        {"made", "2023-12-31", 0, 2},
    };
    for (const auto &c : cases) {
        // Puts the cursor on row 0 with bof set. A failed locate has to leave it there, and a
        // successful one has to clear bof even when the match is row 0 itself.
        q.first();
        const bool found = q.locate(c.field, QString(c.value), c.options);
        EXPECT_EQ(found, c.row >= 0) << c.field << "=" << c.value;
        EXPECT_EQ(q.recNo(), c.row >= 0 ? c.row : 0) << c.field << "=" << c.value;
        if (found) {
            EXPECT_FALSE(q.isBof());
            EXPECT_FALSE(q.isEof());
        }
    }
}

TEST_F(DataSetTest, LocateWithAValueOfTheWrongTypeFails)
{
    q.open();
    // The cursor starts away from row 0, so the check at the end would notice a failed locate that
    // had moved it or sent it back to the first row.
    q.moveTo(2);
    for (const char *field : {"qty", "price", "made"}) {
        EXPECT_THROW(q.locate(field, QString("abc")), db::Error) << field;
        EXPECT_THROW(q.locate(field, QString("abc"), db::LocatePartialKey), db::Error) << field;
    }
    EXPECT_THROW(q.locate("nosuch", QString("1")), db::Error);
    EXPECT_EQ(q.recNo(), 2);
}

TEST_F(DataSetTest, CalculatedFieldsAreComputedOnLoadAndChangeOnly)
{
    int loads = 0, calcs = 0;
    q.addCalculatedField("label");
    q.addCalculatedField("value", db::FieldType::Fixed);
    q.setLoadedHandler([&](db::DataSet &) { ++loads; });
    // The handler is given a raw row number and uses it for reading and writing alike, so it does
    // not depend on the cursor. For C400 the null quantity and price convert to 0, and so its
    // product is 0.
    q.setCalcHandler([&](db::DataSet &s, int raw) {
        ++calcs;
        s.setCalcValue(raw, "label",
                       s.rawValue(raw, "code").toString() + "/"
                           + s.rawValue(raw, "dep").toString());
        s.setCalcValue(raw, "value",
                       s.rawValue(raw, "qty").toDouble() * s.rawValue(raw, "price").toDouble());
    });
    q.setCachedUpdates(true);
    q.open();
    EXPECT_EQ(loads, 1);
    // One call for each of the four loaded rows, made during the open.
    EXPECT_EQ(calcs, 4);
    EXPECT_TRUE(q.fieldDef(q.fieldIndex("label")).calculated);
    for (int pass = 0; pass < 3; ++pass) {
        for (int r = 0; r < q.recordCount(); ++r) {
            for (int f = 0; f < q.fieldCount(); ++f)
                q.displayText(r, f);
        }
    }
    EXPECT_EQ(calcs, 4); // reading values never recomputes
    EXPECT_EQ(q.text("label"), "A100/01");
    // 5 × 1234.5 for A100, the row the cursor is on.
    EXPECT_DOUBLE_EQ(q.value("value").toDouble(), 6172.5);

    // setValue() starts the edit by itself. The new quantity waits in the edit buffer, and the
    // handler runs for this one row when post() stores it: 2 × 1234.5 = 2469.
    q.setValue("qty", 2);
    EXPECT_EQ(calcs, 4); // not before the post
    q.post();
    EXPECT_EQ(calcs, 5);
    EXPECT_DOUBLE_EQ(q.value("value").toDouble(), 2469.0);
    EXPECT_THROW(q.setValue("label", "x"), db::Error);
    q.close();
    q.open();
    EXPECT_EQ(loads, 2);
    // The five calls so far and four more for the rows loaded again.
    EXPECT_EQ(calcs, 9);
}

TEST_F(DataSetTest, DisplayFormats)
{
    // A format may be set before the open or while the set is open, and an empty one brings back
    // the plain text.
    q.setDisplayFormat("price", ",0.00");
    q.open();
    q.setDisplayFormat("weight", "0.000");
    q.setDisplayFormat("qty", ",0");
    const int price = q.fieldIndex("price"), weight = q.fieldIndex("weight");
    EXPECT_EQ(q.displayText(0, price), "1,234.50");
    EXPECT_EQ(q.displayText(1, price), "0.50");
    EXPECT_EQ(q.displayText(2, price), "");
    // 2.125 is exact in binary, so this shows how a tie is rounded: up to 2.13, where rounding to
    // even would give 2.12. A null has an empty display text and not a formatted zero.
    EXPECT_EQ(q.displayText(3, price), "2.13");
    EXPECT_EQ(q.displayText(0, weight), "0.250");
    EXPECT_EQ(q.displayText(3, q.fieldIndex("qty")), "12");
    EXPECT_EQ(q.displayText(3, q.fieldIndex("code")), "a200");
    q.setDisplayFormat("price", "");
    EXPECT_EQ(q.displayText(0, price), "1234.5");
}

TEST_F(DataSetTest, NewRowsAreRefusedUnlessTheHookAllows)
{
    q.open();
    EXPECT_FALSE(q.canInsert());
    bool allow = false;
    // The hook is asked on each canInsert() call and its answer is not kept, so a change of the
    // captured flag shows at once. With no hook set the answer is no.
    q.setNewRecordHook([&] { return allow; });
    EXPECT_FALSE(q.canInsert());
    allow = true;
    EXPECT_TRUE(q.canInsert());
}

TEST_F(DataSetTest, BookmarksStayWhileOpen)
{
    q.setCachedUpdates(true);
    q.open();
    q.moveTo(2);
    // b marks C400 in row 2 and a marks a200 in row 3. Both name the record and not its position,
    // so they outlive the filter and the deletion that follow.
    const db::Bookmark b = q.bookmark();
    const db::Bookmark a = q.bookmarkAt(3);
    q.setFilter("dep = '02'");
    q.setFiltered(true);
    // The filter hides a200, which has dep 01. Its bookmark gives -1 and cannot be gone to for
    // now, but it works again once the filter is off.
    EXPECT_EQ(q.rowOfBookmark(a), -1);
    EXPECT_TRUE(q.gotoBookmark(b));
    EXPECT_EQ(q.text("code"), "C400");
    EXPECT_FALSE(q.gotoBookmark(a));
    q.setFiltered(false);
    q.first();
    q.deleteCurrent();
    // Deleting A100 moves C400 up from row 2 to row 1, and the bookmark finds it there.
    EXPECT_EQ(q.rowOfBookmark(b), 1);
    EXPECT_TRUE(q.gotoBookmark(a));
    EXPECT_EQ(q.text("code"), "a200");
}

// Holds edits and deletions in memory until applyUpdates() runs the two statements set here. In
// them :qty and :name take the edited values, while parameters beginning with OLD_ take the values
// as loaded, so a row is found even after its key was edited. Parameter names ignore case, as
// :Name and :OLD_DEP show.
class CachedUpdatesTest : public DataSetTest
{
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        // A skip in the base SetUp() only returns from that function. Without this check the set
        // would be opened with no database behind it.
        if (IsSkipped())
            return;
        q.setCachedUpdates(true);
        q.setModifySql({"update item", "set", "  qty = :qty,", "  name = :Name", "where",
                        "  code = :OLD_code and", "  dep = :OLD_DEP"});
        q.setDeleteSql({"delete from item", "where", "  code = :OLD_code and", "  dep = :OLD_dep"});
        q.open();
    }
};

TEST_F(CachedUpdatesTest, ApplyWritesEditsAndDeletionsInOneTransaction)
{
    q.locate("code", QString("a200"));
    // A text given to an integer field is converted, so "13" is stored as the number 13.
    q.setValue("qty", "13");
    q.setValue("name", "Apricot");
    q.next(); // posts
    EXPECT_TRUE(q.hasPendingUpdates());
    q.locate("code", QString("B300"));
    q.deleteCurrent();
    EXPECT_EQ(q.recordCount(), 3);
    // The edit and the deletion are visible in the set only; the table still has the loaded
    // quantity.
    EXPECT_EQ(t->scalar("select qty from item where code = 'a200'").toInt(), 12);

    // With a transaction already open, applyUpdates() works inside it and leaves the commit to the
    // caller. The pending changes are dropped by commitUpdates() only after that commit, so a
    // failed commit would not lose them.
    t->db().beginTransaction();
    q.applyUpdates(t->db());
    t->db().commit();
    q.commitUpdates();
    EXPECT_FALSE(q.hasPendingUpdates());
    EXPECT_EQ(t->rows("select code, coalesce(qty, -1), name from item order by code"),
              QStringList({"A100|5|Apple", "C400|-1|It's", "a200|13|Apricot"}));
}

// A broken text in any pending row fails the save before its first statement runs.
TEST_F(CachedUpdatesTest, AnUnpairedSurrogateFailsTheSaveBeforeAnyStatement)
{
    q.locate("code", QString("A100"));
    q.setValue("qty", 6);
    q.post();
    q.locate("code", QString("a200"));
    // 0xDC00 is the second half of a surrogate pair and means nothing without the first half, so
    // the text has no valid encoding. The edit of A100 posted before it is sound, yet its quantity
    // must stay 5 in the table.
    q.setValue("name", QString("x") + QChar(0xDC00));
    q.post();
    try {
        q.applyUpdates(t->db());
        ADD_FAILURE() << "saved";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().contains("不成对的UTF-16代理项")) << e.message().toStdString();
    }
    EXPECT_FALSE(t->db().inTransaction());
    EXPECT_TRUE(q.hasPendingUpdates());
    EXPECT_EQ(t->rows("select code, qty, name from item where code in ('A100', 'a200')"
                      " order by code"),
              QStringList({"A100|5|Apple", "a200|12|apricot"}));
}

TEST_F(CachedUpdatesTest, StatementTouchingNoRowFailsAndEverythingStaysPending)
{
    q.locate("code", QString("A100"));
    q.setValue("qty", 6);
    q.post();
    q.locate("code", QString("C400"));
    q.setValue("qty", 1);
    q.post();
    // The pending edit looks for C400 with the loaded dep 02, which no longer exists, so its
    // update touches no row. That counts as a failure, and the message names the row by its loaded
    // key.
    t->exec("update item set dep = '09' where code = 'C400'"); // changed by someone else
    t->db().beginTransaction();
    try {
        q.applyUpdates(t->db());
        ADD_FAILURE() << "apply succeeded";
    } catch (const db::Error &e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("C400"));
        EXPECT_THAT(e.message().toStdString(), HasSubstr("dep=02"));
    }
    // The transaction was the caller's, so the caller has to roll it back. After that A100 is at 5
    // again, whatever was written for it, and both edits are still pending for the second try
    // below.
    t->db().rollback();
    EXPECT_TRUE(q.hasPendingUpdates());
    EXPECT_EQ(t->scalar("select qty from item where code = 'A100'").toInt(), 5);

    t->exec("update item set dep = '02' where code = 'C400'");
    q.applyUpdates(t->db()); // no transaction of the caller's: one of its own, committed
    EXPECT_FALSE(q.hasPendingUpdates());
    EXPECT_EQ(t->scalar("select qty from item where code = 'A100'").toInt(), 6);
    EXPECT_EQ(t->scalar("select qty from item where code = 'C400'").toInt(), 1);
}

TEST_F(CachedUpdatesTest, StatementTouchingTwoRowsFails)
{
    // The condition names only half of the key, so it matches A100 and a200. An update must touch
    // exactly one row; this one is undone and the sum stays 5 + 12 = 17, where it would otherwise
    // be 14.
    q.setModifySql({"update item set qty = :qty where dep = :OLD_dep"});
    q.first();
    q.setValue("qty", 7);
    q.post();
    EXPECT_THROW(q.applyUpdates(t->db()), db::Error);
    EXPECT_TRUE(q.hasPendingUpdates());
    EXPECT_EQ(t->scalar("select sum(qty) from item where dep = '01'").toInt(), 17);
}

// What a save writes: texts beyond ASCII, nulls and empty texts, numbers, a deletion beside the
// edits; and rows whose loaded key held a null or a non-ASCII text are still found.
TEST_F(CachedUpdatesTest, NonAsciiTextsNullsAndEmptyTextsAreWrittenAsEdited)
{
    // The loaded name is part of the condition. In SQL a null equals nothing, not even another
    // null, so both sides go through coalesce; otherwise a row loaded with a null name could not
    // be found.
    q.setModifySql({"update item set qty = :qty, name = :name, price = :price where",
                    "  code = :OLD_code and dep = :OLD_dep and",
                    "  coalesce(name, '-') = coalesce(:OLD_name, '-')"});
    const struct
    {
        const char *code;
        QVariant qty, name, price;
    } edits[] = {
        {"A100", QVariant(), QString("苹果 «Äpfel»"), QVariant()},
        {"C400", 3, QString(""), 9.5},
    };
    for (const auto &e : edits) {
        ASSERT_TRUE(q.locate("code", QString(e.code)));
        q.setValue("qty", e.qty);
        q.setValue("name", e.name);
        q.setValue("price", e.price);
        q.post();
    }
    ASSERT_TRUE(q.locate("code", QString("B300")));
    q.deleteCurrent();
    q.applyUpdates(t->db());
    // The price is compared as tenths in a whole number, so the text does not depend on how an
    // engine prints decimals: 9.5 gives 95, and the untouched 2.125 gives 21. The empty name of
    // C400 stays an empty text and does not become 'null'.
    QStringList rows = t->rows("select code, coalesce(qty, -1), coalesce(name, 'null'),"
                               " coalesce(cast(price * 10 as integer), -1) from item");
    rows.sort();
    EXPECT_EQ(rows, QStringList({"A100|-1|苹果 «Äpfel»|-1", "C400|3||95", "a200|12|apricot|21"}));
    // Loaded again, the non-ASCII name is the key of the next save.
    q.open();
    ASSERT_TRUE(q.locate("code", QString("A100")));
    q.setValue("name", QVariant());
    q.post();
    q.applyUpdates(t->db());
    EXPECT_EQ(t->scalar("select coalesce(name, 'null') from item where code = 'A100'").toString(),
              "null");
}

// A statement the engine refuses fails the save with the row's key and the driver's words; the
// rows written before it are rolled back with the transaction and everything stays pending.
TEST_F(CachedUpdatesTest, ARefusedStatementNamesTheRowAndTheEnginesReason)
{
    // The name is written into code, a key column that refuses null. This lets a single row fail
    // in the engine itself while the rows around it are valid.
    q.setModifySql({"update item set qty = :qty, code = :name where code = :OLD_code and",
                    "  dep = :OLD_dep"});
    for (const char *code : {"A100", "a200", "C400"}) {
        ASSERT_TRUE(q.locate("code", QString(code)));
        q.setValue("qty", 40);
        q.setValue("name", QString(code) + "x");
        q.post();
    }
    ASSERT_TRUE(q.locate("code", QString("a200")));
    q.setValue("name", QVariant()); // code may not be null
    q.post();
    try {
        q.applyUpdates(t->db());
        ADD_FAILURE() << "saved";
    } catch (const db::Error &e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("修改行（code=a200，dep=01）保存失败："));
        EXPECT_THAT(e.message().toLower().toStdString(), HasSubstr("null"));
    }
    EXPECT_FALSE(t->db().inTransaction());
    // a200 was posted twice but counts once: pending updates are counted by row, not by post.
    EXPECT_EQ(q.pendingUpdateCount(), 3);
    QStringList rows = t->rows("select code, coalesce(qty, -1) from item");
    rows.sort();
    EXPECT_EQ(rows, QStringList({"A100|5", "B300|0", "C400|-1", "a200|12"}));
}

// The distinct values of a field over the edited rows, deleted ones left out, as edited.
TEST_F(CachedUpdatesTest, ModifiedTextsAreTheEditedRowsDistinctValues)
{
    EXPECT_TRUE(q.modifiedTexts("dep").isEmpty());
    for (const char *code : {"A100", "a200", "B300", "C400"}) {
        ASSERT_TRUE(q.locate("code", QString(code)));
        q.setValue("qty", 1);
        q.post();
    }
    ASSERT_TRUE(q.locate("code", QString("C400")));
    q.setValue("dep", "电03");
    q.post();
    ASSERT_TRUE(q.locate("code", QString("B300")));
    q.deleteCurrent();
    QStringList deps = q.modifiedTexts("DEP");
    deps.sort();
    // A100 and a200 share dep 01, which is listed once. C400 gives its new value, and the 02 of
    // B300 is missing because that row was deleted after its edit.
    EXPECT_EQ(deps, QStringList({"01", "电03"}));
    EXPECT_EQ(q.modifiedTexts("qty"), QStringList({"1"}));
    EXPECT_THROW(q.modifiedTexts("nothing"), db::Error);
}

// A walk down the rows keeps each row's loaded values, texts equal to the row above's among
// them: a text edited in the walk is still named by its loaded value, and cancel restores it.
TEST_F(CachedUpdatesTest, AWalkKeepsEveryRowsLoadedValues)
{
    q.setModifySql({"update item set qty = :qty, dep = :dep where code = :OLD_code and",
                    "  dep = :OLD_dep"});
    q.first();
    QStringList loaded;
    // The walk ends because next() on the last row sets eof; arriving on that row does not, so it
    // gets its turn as well. Each row is recorded before it is changed.
    for (int qty = 1; !q.isEof(); ++qty) {
        loaded << q.text("code") + "/" + q.text("dep") + "/" + q.text("name");
        q.setValue("qty", qty);
        if (q.text("code") == "a200")
            q.setValue("dep", "03");
        q.post();
        q.next();
    }
    QStringList shown;
    for (int r = 0; r < q.recordCount(); ++r)
        shown << q.value(r, 0).toString() + "/" + q.value(r, 1).toString();
    q.cancelUpdates();
    QStringList restored;
    for (q.first(); !q.isEof(); q.next())
        restored << q.text("code") + "/" + q.text("dep") + "/" + q.text("name");
    EXPECT_EQ(restored, loaded);
    EXPECT_TRUE(shown.contains("a200/03"));

    q.first();
    for (int qty = 1; !q.isEof(); ++qty) {
        q.setValue("qty", qty * 10);
        if (q.text("code") == "a200")
            q.setValue("dep", "03");
        // No post() here: moving to the next row posts the edit, on the last row too, where next()
        // cannot move but ends the walk.
        q.next();
    }
    q.applyUpdates(t->db());
    QStringList rows = t->rows("select code, dep, qty from item");
    rows.sort();
    EXPECT_EQ(rows.size(), 4);
    // The expected quantity is worked out from the row's place in the walk, so it does not rely on
    // how the engine sorts small letters. As the fourth row, a200 has index 3 and gets (3 + 1) ×
    // 10 = 40.
    const int a200 = loaded.indexOf("a200/01/apricot");
    EXPECT_TRUE(rows.contains(QString("a200|03|%1").arg((a200 + 1) * 10)))
        << rows.join(' ').toStdString();
}

// Setting a field on many rows in one pass (controls held) ends as the walk row by row ends:
// the same values, the same pending rows (a value already there leaves its row alone), the
// same values as loaded (cancelling restores them), the same cursor and the same writes; an
// edit under way on its first row goes along as the walk takes it.
TEST_F(CachedUpdatesTest, SettingAFieldOnManyRowsAtOnceEndsAsTheWalk)
{
    q.setModifySql({"update item set qty = :qty where code = :OLD_code and dep = :OLD_dep"});
    // A second set over the same rows takes the same changes one row at a time and serves as the
    // measure for setValues(). Its changes are never applied, so the save at the end is that of q
    // alone.
    db::Query walk;
    walk.setDatabaseName(t->alias());
    walk.setSql({"select code, dep, name, qty, price, weight, made from item order by code"});
    walk.setCachedUpdates(true);
    walk.open();
    const int qty = q.fieldIndex("qty");
    // Puts into one list what the two ways must agree on: each row's code and quantity, the
    // cursor, the pending count and the number of modified rows.
    auto state = [qty](db::Query &set) {
        QStringList out;
        for (int r = 0; r < set.recordCount(); ++r)
            out << set.value(r, 0).toString() + "=" + set.value(r, qty).toString();
        out << QString("at %1 pending %2 modified %3")
                   .arg(set.recNo())
                   .arg(set.pendingUpdateCount())
                   .arg(set.modifiedRows().size());
        return out;
    };
    // The second row's own value, a text to convert, a null.
    const QVector<QVariant> values = {q.value(1, qty), QVariant("7"), QVariant()};
    const QVector<QVariant> edits = {QVariant(40), QVariant(41), QVariant(42)};
    {
        const db::DataSet::HeldControls held(q);
        q.setValues(1, "qty", values);
        // The cursor ends on the last row set: three values starting from row 1 end at row 3.
        EXPECT_EQ(q.recNo(), 3);
        q.first();
        q.setValue("name", "edited"); // an edit under way on the first row
        // Covers rows 0 to 2, starting on the row whose name is still being edited. The quantities
        // end as 40, 41, 42 and the null of a200, and the name edit must be posted along with the
        // 40.
        q.setValues(0, "qty", edits);
    }
    {
        const db::DataSet::HeldControls held(walk);
        for (int n = 0; n < values.size(); ++n) {
            walk.moveTo(1 + n);
            walk.setValue("qty", values.at(n));
            walk.post();
        }
        walk.first();
        walk.setValue("name", "edited");
        for (int n = 0; n < edits.size(); ++n) {
            walk.moveTo(n);
            walk.setValue("qty", edits.at(n));
            walk.post();
        }
    }
    EXPECT_EQ(state(q), state(walk));
    EXPECT_EQ(q.value(0, q.fieldIndex("name")).toString(), "edited");
    EXPECT_EQ(q.modifiedRows(), walk.modifiedRows());
    // Three values from row 2 would need rows 2, 3 and 4, but the last row is 3. The call is
    // refused as a whole, and the state compared below shows that not even the rows that exist
    // were set.
    EXPECT_THROW(q.setValues(2, "qty", edits), db::Error); // rows 2..4 of 4
    EXPECT_EQ(state(q), state(walk));

    // Cancelling restores the values as loaded on both.
    const QStringList before = state(walk);
    walk.cancelUpdates();
    q.cancelUpdates();
    EXPECT_EQ(state(q), state(walk));
    EXPECT_NE(state(q), before);

    // What one pass sets is what the save writes.
    {
        const db::DataSet::HeldControls held(q);
        // All four rows are set to their row number plus one, and the expected list below is built
        // by the same rule.
        q.setValues(0, "qty", {1, 2, 3, 4});
    }
    q.applyUpdates(t->db());
    q.commitUpdates();
    QStringList stored;
    for (int r = 0; r < q.recordCount(); ++r)
        stored << q.value(r, 0).toString() + "=" + QString::number(r + 1);
    QStringList rows = t->rows("select code, qty from item");
    for (QString &row : rows)
        row.replace('|', '=');
    rows.sort();
    stored.sort();
    EXPECT_EQ(rows, stored);
}

// The values as loaded are those before a row's first change, however many edits follow and
// whichever fields they touch; a deletion after edits finds the row by them too.
TEST_F(CachedUpdatesTest, LaterEditsAndADeletionKeepTheValuesAsFirstLoaded)
{
    q.setModifySql({"update item set code = :code, qty = :qty where code = :OLD_code and",
                    "  dep = :OLD_dep"});
    ASSERT_TRUE(q.locate("code", QString("a200")));
    // Three posts change the key, then another field, then the key again. Cancelling has to go
    // back to a200 and 12, not to the values of an earlier post such as X1.
    q.setValue("code", "X1");
    q.post();
    q.setValue("qty", 7);
    q.post();
    q.setValue("code", "Y2");
    q.post();
    q.cancelUpdates();
    ASSERT_TRUE(q.locate("code", QString("a200")));
    EXPECT_EQ(q.value("qty").toInt(), 12);

    q.setValue("code", "Y2");
    q.setValue("qty", 8);
    q.post();
    ASSERT_TRUE(q.locate("code", QString("B300")));
    q.setValue("code", "Z3");
    q.post();
    // The row now shows Z3, but the table still has B300. The delete statement finds it through
    // :OLD_code, which holds the value from before the first edit.
    q.deleteCurrent();
    q.applyUpdates(t->db());
    EXPECT_EQ(t->rows("select code, coalesce(qty, -1) from item order by code"),
              QStringList({"A100|5", "C400|-1", "Y2|8"}));
}

TEST_F(CachedUpdatesTest, CancelRestoresTheLoadedValues)
{
    QSignalSpy reset(&q, &db::DataSet::rowsReset);
    // Three kinds of change are open at the cancel: a posted edit, a deletion and an edit not yet
    // posted. All are undone with a single reset, and the set is back in Browse.
    q.first();
    q.setValue("name", "Changed");
    q.post();
    q.last();
    q.deleteCurrent();
    q.first();
    q.setValue("qty", 99); // still in the edit buffer
    q.cancelUpdates();
    EXPECT_FALSE(q.hasPendingUpdates());
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.text("name"), "Apple");
    EXPECT_EQ(q.value("qty").toInt(), 5);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(q.state(), db::DataSet::State::Browse);
}

TEST_F(DataSetTest, SignalsForAGrid)
{
    db::DataSource source;
    QSignalSpy changed(&source, &db::DataSource::dataChanged);
    QSignalSpy state(&source, &db::DataSource::stateChanged);
    source.setDataSet(&q);
    EXPECT_EQ(source.dataSet(), &q);
    QSignalSpy moved(&q, &db::DataSet::cursorMoved);
    QSignalSpy rowChanged(&q, &db::DataSet::rowChanged);
    QSignalSpy removed(&q, &db::DataSet::rowRemoved);
    // Attaching the set may already have raised dataChanged, so the count starts again here and
    // what follows comes from the open.
    changed.clear();
    q.setCachedUpdates(true);
    q.open();
    EXPECT_GE(changed.count(), 1);
    changed.clear();
    q.next();
    EXPECT_EQ(moved.count(), 2); // open and next
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
    EXPECT_GE(changed.count(), 1);
    state.clear();
    q.setValue("qty", 1);
    q.post();
    // One change into editing, caused by setValue(), and one back out of it, caused by post().
    EXPECT_EQ(state.count(), 2);
    EXPECT_GE(rowChanged.count(), 1);
    EXPECT_EQ(rowChanged.last().at(0).toInt(), 1);
    q.deleteCurrent();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    changed.clear();
    q.close();
    EXPECT_GE(changed.count(), 1);
}

TEST_F(DataSetTest, RemovalAndResetAreToldBeforeAndAfter)
{
    // Each handler reads recordCount() at the moment of its signal, so the log shows whether the
    // rows were still the old ones or already the new ones. A grid needs the first signal before
    // the rows change and the second after.
    QStringList told;
    QObject::connect(&q, &db::DataSet::rowsAboutToBeReset,
                     [&] { told << QString("about-reset %1").arg(q.recordCount()); });
    QObject::connect(&q, &db::DataSet::rowsReset,
                     [&] { told << QString("reset %1").arg(q.recordCount()); });
    QObject::connect(&q, &db::DataSet::opened, [&] { told << "opened"; });
    QObject::connect(&q, &db::DataSet::closed, [&] { told << "closed"; });
    QObject::connect(&q, &db::DataSet::rowAboutToBeRemoved, [&](int row) {
        told << QString("about-remove %1 of %2").arg(row).arg(q.recordCount());
    });
    QObject::connect(&q, &db::DataSet::rowRemoved, [&](int row) {
        told << QString("removed %1 of %2").arg(row).arg(q.recordCount());
    });
    q.setCachedUpdates(true);
    q.open();
    EXPECT_EQ(told, QStringList({"about-reset 0", "reset 4", "opened"}));
    told.clear();
    q.open(); // a reopen: one reset, no second one for the close
    EXPECT_EQ(told, QStringList({"about-reset 4", "reset 4", "closed", "opened"}));
    told.clear();
    ASSERT_TRUE(q.locate("code", "C400"));
    const int row = q.recNo();
    told.clear();
    q.deleteCurrent();
    EXPECT_EQ(told, QStringList({QString("about-remove %1 of 4").arg(row),
                                 QString("removed %1 of 3").arg(row)}));
    told.clear();
    // Filtering is still off, so storing the text tells nothing; the one reset comes from
    // setFiltered(). It goes from 3 rows to 1, because C400 is deleted and only B300 is left with
    // dep 02.
    q.setFilter("dep = '02'");
    q.setFiltered(true);
    EXPECT_EQ(told, QStringList({"about-reset 3", "reset 1"}));
    told.clear();
    q.close();
    EXPECT_EQ(told, QStringList({"about-reset 1", "reset 0", "closed"}));
}

TEST_F(DataSetTest, AFailedReopenLeavesTheSetClosed)
{
    q.open();
    QSignalSpy closed(&q, &db::DataSet::closed);
    // The reopen can no longer run its select. The rows loaded before are not kept as a fallback:
    // the set ends closed and empty, and closed is told once.
    t->exec("drop table item");
    EXPECT_THROW(q.open(), db::Error);
    EXPECT_FALSE(q.isOpen());
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(DataSetTest, HeldControlsAreToldOnceAtTheEnd)
{
    QSignalSpy aboutToReset(&q, &db::DataSet::rowsAboutToBeReset);
    QSignalSpy reset(&q, &db::DataSet::rowsReset);
    QSignalSpy moved(&q, &db::DataSet::cursorMoved);
    QSignalSpy changed(&q, &db::DataSet::rowChanged);
    QSignalSpy removed(&q, &db::DataSet::rowRemoved);
    QSignalSpy state(&q, &db::DataSet::stateChanged);
    q.setCachedUpdates(true);
    q.open();
    // The open has sent signals of its own, so the counts start again from here.
    for (QSignalSpy *spy : {&aboutToReset, &reset, &moved, &changed, &removed, &state})
        spy->clear();

    q.disableControls();
    q.disableControls(); // holds nest
    EXPECT_TRUE(q.controlsDisabled());
    // The hold stops only the signals; moving, editing and posting work as before. The rows get
    // 10, 20, 30 and 40 in turn.
    for (int n = 1; !q.isEof(); ++n) {
        q.setValue("qty", n * 10);
        q.post();
        q.next();
    }
    q.first();
    q.deleteCurrent();
    // Two holds were taken, so this first release still leaves one and nothing may be told yet.
    q.enableControls();
    EXPECT_TRUE(q.controlsDisabled());
    for (QSignalSpy *spy : {&aboutToReset, &reset, &moved, &changed, &removed, &state})
        EXPECT_EQ(spy->count(), 0);
    q.enableControls();
    EXPECT_FALSE(q.controlsDisabled());
    // Leaving the last hold sends one reset pair in place of the signals of each row, then the
    // cursor's place once. With A100 deleted, row 0 is B300 with its 20, and the three rows left
    // are the modified ones.
    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 0);
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.value(0, q.fieldIndex("qty")).toInt(), 20);
    EXPECT_EQ(q.modifiedRows().size(), 3);

    // A hold in which nothing changed tells nothing.
    reset.clear();
    moved.clear();
    const QString code = q.value(0, 0).toString();
    {
        // Holds the controls for the length of the block and releases them when it ends, also when
        // it is left by an exception.
        const db::DataSet::HeldControls held(q);
        EXPECT_EQ(q.text("code"), code);
    }
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(moved.count(), 0);
    q.enableControls(); // one too many does nothing
    EXPECT_FALSE(q.controlsDisabled());
}

TEST_F(DataSetTest, LookupFieldsAreResolvedWhenRead)
{
    QHash<QString, QString> names{{"01", "食品部"}, {"02", "日用品部"}};
    int lookups = 0;
    q.addLookupField("DepName", "dep", [&](const QVariant &key) {
        ++lookups;
        // A key that is not in the hash gives an empty text.
        return QVariant(names.value(key.toString()));
    }, db::FieldType::Text, 20);
    q.setCachedUpdates(true);
    q.open();
    EXPECT_EQ(lookups, 0); // nothing at open
    const int f = q.fieldIndex("depname");
    ASSERT_GE(f, 0);
    EXPECT_TRUE(q.fieldDef(f).calculated);
    EXPECT_EQ(q.displayText(0, f), "食品部");
    EXPECT_EQ(q.displayText(2, f), "日用品部");
    // One call for each of the two values read.
    EXPECT_EQ(lookups, 2);
    EXPECT_THROW(q.setValue("DepName", "x"), db::Error);
    q.setValue("dep", "02");
    // The new dep is still in the edit buffer, and the lookup uses the key stored in the row. Only
    // the post makes it 02.
    EXPECT_EQ(q.text("DepName"), "食品部"); // the row's key until the post
    q.post();
    EXPECT_EQ(q.text("DepName"), "日用品部");
    names["02"] = "百货部";
    // Row 2 was read before with the old name, so the new one shows that the result is looked up
    // again and not kept.
    EXPECT_EQ(q.value(2, f).toString(), "百货部");
    q.setFilter("DepName = '百货部'");
    q.setFiltered(true);
    // A100 was moved to dep 02 above and joins B300 and C400. The filter has to resolve the field
    // for each row it tests.
    EXPECT_EQ(q.recordCount(), 3);

    db::Query other;
    other.setDatabaseName(t->alias());
    other.setSql({"select code from item"});
    // The select has no dep column, so the key field cannot be found. The open fails for that
    // reason and leaves the set closed.
    other.addLookupField("DepName", "dep", {});
    EXPECT_THROW(other.open(), db::Error); // no such key field
    EXPECT_FALSE(other.isOpen());
}

TEST_F(DataSetTest, ARowLookupIsToldTheRawRowOfItsKey)
{
    QStringList asked; // "raw:key" of every call
    // The callback builds a tag from the key and the raw row number, so each value read tells
    // which row it was made for.
    q.addRowLookupField("Tag", "code", [&](int raw, const QVariant &key) {
        asked << QString("%1:%2").arg(raw).arg(key.toString());
        return QVariant(key.toString().toLower() + "-" + QString::number(raw));
    });
    q.open();
    EXPECT_TRUE(asked.isEmpty());
    q.setFilter("dep = '02'");
    q.setFiltered(true);
    ASSERT_EQ(q.recordCount(), 2);
    asked.clear();
    const int f = q.fieldIndex("tag");
    for (int row = 0; row < q.recordCount(); ++row) {
        const QString code = q.value(row, q.fieldIndex("code")).toString();
        // The raw row handed over is the one the visible row shows.
        const QString tag = q.value(row, f).toString();
        ASSERT_TRUE(tag.startsWith(code.toLower() + "-")) << tag.toStdString();
        // Cuts the code and the dash off the tag, which leaves the raw row number: from "b300-1"
        // the first five characters go and 1 remains.
        const int raw = tag.mid(code.size() + 1).toInt();
        EXPECT_EQ(q.rawValue(raw, "code").toString(), code);
        EXPECT_EQ(asked.last(), QString("%1:%2").arg(raw).arg(code));
    }
    EXPECT_EQ(asked.size(), 2);
    int c400 = 0;
    // Finds the raw row of C400 through its code. The loop has no bound of its own and relies on
    // that row being among the loaded ones.
    while (q.rawValue(c400, "code").toString() != "C400")
        ++c400;
    // The tag carries the raw number, so the filter finds C400 only if it hands the lookup the raw
    // row and not a position among the visible ones.
    q.setFilter(QString("Tag = 'c400-%1'").arg(c400));
    EXPECT_EQ(codes(), QStringList({"C400"})); // the filter reads it with the row too
}

// Opens db::Table on the item table with both key columns named. No cached updates are set, so
// post() and deleteCurrent() write to the database at once. The base fixture's query stays closed.
class TableTest : public DataSetTest
{
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        if (IsSkipped())
            return;
        table.setDatabaseName(t->alias());
        table.setTableName("item");
        table.setKeyFields({"code", "dep"});
        table.open();
    }
    db::Table table;
};

TEST_F(TableTest, EditPostAndDeleteWriteThroughTheKey)
{
    ASSERT_EQ(table.recordCount(), 4);
    EXPECT_EQ(table.text("code"), "A100"); // ordered by the key
    ASSERT_TRUE(table.locate("code", QString("B300")));
    table.edit();
    table.setValue("name", "Plantain");
    table.setValue("price", 0.75);
    table.post();
    // Cut to 13 characters, the length of "Plantain|0.75", because the column has four decimals
    // and an engine may print 0.7500.
    EXPECT_EQ(t->rows("select name, price from item where code = 'B300'").value(0).left(13),
              "Plantain|0.75");
    ASSERT_TRUE(table.locate("code", QString("C400")));
    table.deleteCurrent();
    EXPECT_EQ(t->scalar("select count(*) from item").toInt(), 3);
    EXPECT_EQ(table.recordCount(), 3);
}

TEST_F(TableTest, WriteTouchingNoRowFailsAndKeepsTheEdit)
{
    table.first();
    // The row is removed behind the table's back, so the update finds nothing to change. The post
    // throws and stays in Edit, which keeps what was typed; the caller must cancel or try again.
    t->exec("delete from item where code = 'A100'");
    table.setValue("qty", 8);
    EXPECT_THROW(table.post(), db::Error);
    EXPECT_EQ(table.state(), db::DataSet::State::Edit);
    table.cancel();
    EXPECT_THROW(table.deleteCurrent(), db::Error);
    // The failed deletion leaves the row in the set, so there are still four although the database
    // has three.
    EXPECT_EQ(table.recordCount(), 4);
}

TEST_F(TableTest, KeyFromThePrimaryIndexAndNamesChecked)
{
    db::Table byIndex;
    byIndex.setDatabaseName(t->alias());
    byIndex.setTableName("item");
    // No key fields are named, so the table has to take them from the primary key. The post proves
    // it: the quantity reaches a200, the last row.
    byIndex.open();
    byIndex.last();
    byIndex.setValue("qty", 3);
    byIndex.post();
    EXPECT_EQ(t->scalar("select qty from item where code = 'a200'").toInt(), 3);
    db::Table bad;
    bad.setDatabaseName(t->alias());
    // The table name becomes part of the SQL text, so one that is not a plain name must be refused
    // before a statement is built. The item table still has its four rows afterwards.
    bad.setTableName("item; drop table item");
    EXPECT_THROW(bad.open(), db::Error);
    EXPECT_EQ(t->scalar("select count(*) from item").toInt(), 4);
}

} // namespace
