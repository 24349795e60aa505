// The query dialog's condition builder: a table of typed values and the SQL they become, and the
// same values run against the real database on each engine.
#include "gridtool/ConditionBuilder.h"

#include "gridtool/OrderText.h"
#include "gridtool/QueryDefinitions.h"

#include "db/ConditionText.h"
#include "db/Error.h"
#include "db/StoredProc.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace gridtool;

namespace {

// Each field has a column name, which goes into the SQL, a caption, which goes into descriptions
// and errors, and a type, which decides how a value is checked and written.
const QueryField Code {QStringLiteral("PluCode"), QStringLiteral("商品编码"), ValueType::Text};
const QueryField Name {QStringLiteral("PluName"), QStringLiteral("商品名称"), ValueType::Text};
const QueryField Days {QStringLiteral("BzDays"), QStringLiteral("保质期"), ValueType::Integer};
const QueryField Weight {QStringLiteral("Weight"), QStringLiteral("重量"), ValueType::Number};

// Shortens the tables below. The second value matters to Between, and orJoin says how the term is
// joined to the one before it, so it has no effect on a first term.
ConditionTerm term(const QueryField &f, Operator op, const QString &v, const QString &v2 = {},
                   bool orJoin = false)
{
    return ConditionTerm {f, op, v, v2, orJoin};
}

// One row of the table: a term and either the exact SQL expected for it or nullptr when it must be
// refused. The text in what identifies the row in a failure message.
struct Case
{
    const char *what;
    ConditionTerm term;
    const char *sql; // nullptr: refused
};

// Empty because the cases need no set-up; googletest wants a class to attach the parameters to.
class BuildTerm : public testing::TestWithParam<Case>
{
};

TEST_P(BuildTerm, GivesTheExpectedSqlOrRefuses)
{
    const Case &c = GetParam();
    QString sql, error;
    const bool ok = buildTerm(c.term, &sql, &error);
    // A refusal must come with a message, since the user has to learn which value to correct.
    if (!c.sql) {
        EXPECT_FALSE(ok) << c.what << " gave " << sql.toStdString();
        EXPECT_FALSE(error.isEmpty());
    } else {
        ASSERT_TRUE(ok) << c.what << ": " << error.toStdString();
        // Compared character by character, so any change in spacing or quoting of the SQL shows up
        // here.
        EXPECT_EQ(sql.toStdString(), c.sql) << c.what;
    }
}

// Numbers are checked, then quoted like text: "007" becomes '7', ".5" becomes '0.5', and "2.50"
// keeps its zero. In a like pattern "!" goes before each %, _ and ! of the value, so "5%_off"
// becomes '%5!%!_off%'; only the outer % remain wildcards. Text is trimmed, and then an empty
// value, a control character or "|" is refused. An empty text field may be null or '', a number
// field only null.
INSTANTIATE_TEST_SUITE_P(
    Values, BuildTerm,
    testing::Values(
        Case {"plain", term(Code, Operator::Equal, "01"), "PluCode = '01'"},
        Case {"quote doubled", term(Name, Operator::Equal, "O'Neil"), "PluName = 'O''Neil'"},
        Case {"closing quote and statement",
              term(Name, Operator::Equal, "x'; drop table tXtPlu; --"),
              "PluName = 'x''; drop table tXtPlu; --'"},
        Case {"comment markers stay text", term(Name, Operator::NotEqual, "/* a */ -- b"),
              "PluName <> '/* a */ -- b'"},
        Case {"backslash is plain", term(Name, Operator::Equal, "a\\'b\\"), "PluName = 'a\\''b\\'"},
        Case {"Chinese", term(Name, Operator::BeginsWith, "可口"),
              "PluName like '可口%' escape '!'"},
        Case {"contains escapes % and _", term(Name, Operator::Contains, "5%_off"),
              "PluName like '%5!%!_off%' escape '!'"},
        Case {"escape char itself", term(Name, Operator::Contains, "a!b"),
              "PluName like '%a!!b%' escape '!'"},
        Case {"quote inside like", term(Name, Operator::BeginsWith, "it's"),
              "PluName like 'it''s%' escape '!'"},
        Case {"value trimmed", term(Code, Operator::Equal, " 01 "), "PluCode = '01'"},
        Case {"integer", term(Days, Operator::Greater, "007"), "BzDays > '7'"},
        Case {"negative integer", term(Days, Operator::LessEqual, "-3"), "BzDays <= '-3'"},
        Case {"integer refuses decimal", term(Days, Operator::Equal, "1.5"), nullptr},
        Case {"integer refuses text", term(Days, Operator::Equal, "1 or 1=1"), nullptr},
        Case {"number", term(Weight, Operator::GreaterEqual, "2.50"), "Weight >= '2.50'"},
        Case {"number leading dot", term(Weight, Operator::Less, ".5"), "Weight < '0.5'"},
        Case {"number refuses exponent", term(Weight, Operator::Equal, "1e3"), nullptr},
        Case {"number refuses quote", term(Weight, Operator::Equal, "1'"), nullptr},
        Case {"number refuses empty", term(Weight, Operator::Equal, "  "), nullptr},
        Case {"between", term(Code, Operator::Between, "01", "02"),
              "PluCode between '01' and '02'"},
        Case {"between numbers", term(Days, Operator::Between, "1", "x"), nullptr},
        Case {"between needs two", term(Code, Operator::Between, "01", ""), nullptr},
        Case {"is empty text", term(Code, Operator::IsEmpty, "ignored"),
              "(PluCode is null or PluCode = '')"},
        Case {"is empty number", term(Days, Operator::IsEmpty, ""), "BzDays is null"},
        Case {"number by its text", term(Days, Operator::BeginsWith, "1%"),
              "cast(BzDays as varchar(40)) like '1!%%' escape '!'"},
        Case {"control character refused", term(Name, Operator::Equal, QString("a\nb")), nullptr},
        Case {"answer separator refused", term(Name, Operator::Equal, "a|b"), nullptr},
        Case {"NUL refused", term(Name, Operator::Equal, QString(QChar(0))), nullptr},
        Case {"empty value refused", term(Name, Operator::Equal, ""), nullptr},
        Case {"field name must be a name",
              term(QueryField {"1=1 or x", "x", ValueType::Text}, Operator::Equal, "a"), nullptr}));

// The terms are strung together in the order given, with a single pair of parentheses around the
// whole and none inside.
TEST(BuildCondition, JoinsTermsInParenthesesWithAReadableDescription)
{
    const BuiltCondition c = buildCondition({term(Code, Operator::BeginsWith, "01"),
                                             term(Name, Operator::Contains, "奶"),
                                             term(Days, Operator::Between, "1", "30", true)});
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    // In SQL "and" binds tighter than "or", so this reads as (PluCode and PluName) or BzDays.
    EXPECT_EQ(c.condition.toStdString(),
              "(PluCode like '01%' escape '!' and PluName like '%奶%' escape '!' or BzDays "
              "between '1' and '30')");
    // The description uses the captions and the values as typed, without quotes or escapes,
    // because it is meant to be read and not run.
    EXPECT_EQ(c.description.toStdString(),
              "商品编码 开头是 01 并且 商品名称 包含 奶 或者 保质期 介于 1 和 30");
}

TEST(BuildCondition, NoTermsMeansEveryRowAndABadTermRefusesAll)
{
    const BuiltCondition all = buildCondition({});
    EXPECT_TRUE(all.ok);
    // A condition that is true for every row, so callers can append it after " and " without
    // treating an empty dialog as a special case.
    EXPECT_EQ(all.condition, "(0=0)");

    // The first term alone would be valid, but a partial condition would select more rows than the
    // user asked for, so nothing is returned. The error names the caption of the failing field.
    const BuiltCondition bad
        = buildCondition({term(Code, Operator::Equal, "01"), term(Days, Operator::Equal, "abc")});
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.condition.isEmpty());
    EXPECT_TRUE(bad.error.contains("保质期")) << bad.error.toStdString();
}

// ---- against the database

class ConditionOnDatabase : public testing::Test
{
protected:
    // Every test starts from a new database with the same eight rows in department 01.
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>();
        // The names come in near pairs that differ only where escaping matters: one quote or two
        // in A1 and A2, real % and _ or plain x in A3 and A4, with and without "!" in A6 and A7. A
        // wrong escape therefore finds the wrong row and not just none.
        const char *rows[][3] = {
            {"A1", "O'Neil 牛奶", "10"}, {"A2", "O''Neil", "20"},     {"A3", "5% off_sale", "30"},
            {"A4", "5x offxsale", "40"}, {"A5", "back\\slash", "50"}, {"A6", "a!b", "60"},
            {"A7", "ab", "70"},          {"B1", "可口可乐", "5"},
        };
        // Quotes are doubled by hand here, so the test data does not depend on the code being
        // tested.
        for (auto &r : rows)
            m_db->exec(QStringLiteral("insert into tXtPlu (PluCode, PluName, DepCode, BzDays) "
                                      "values ('%1', '%2', '01', %3)")
                           .arg(r[0], QString::fromUtf8(r[1]).replace("'", "''"), r[2]));
    }

    // Builds the condition, runs it behind a department restriction and returns the codes in
    // order. It uses EXPECT because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    QStringList codes(const QList<ConditionTerm> &terms)
    {
        const BuiltCondition c = buildCondition(terms);
        EXPECT_TRUE(c.ok) << c.error.toStdString();
        // Appended after " and " the way the batch screen does it.
        return m_db->rows("select PluCode from tXtPlu where DepCode = '01' and " + c.condition
                          + " order by PluCode");
    }

    // Created in SetUp and not in a constructor, after the check that an engine is there.
    std::unique_ptr<zytest::TestDatabase> m_db;
};

TEST_F(ConditionOnDatabase, AQuoteInTheValueFindsExactlyThatRow)
{
    // A2 has two quotes in the same place and must not be found, so the doubling may exist only in
    // the SQL text, not in the value compared.
    EXPECT_EQ(codes({term(Name, Operator::BeginsWith, "O'Neil")}), QStringList {"A1"});
    EXPECT_EQ(codes({term(Name, Operator::Equal, "O''Neil")}), QStringList {"A2"});
}

TEST_F(ConditionOnDatabase, PercentUnderscoreAndEscapeMatchThemselves)
{
    // Without the escapes A4 would be found too: % would match its first "x" and _ the second.
    EXPECT_EQ(codes({term(Name, Operator::Contains, "5% off_")}), QStringList {"A3"});
    // "!" is the escape character of the pattern. Left single, it would turn the closing % into a
    // plain character, and A6 would not be found.
    EXPECT_EQ(codes({term(Name, Operator::Contains, "!")}), QStringList {"A6"});
    // PostgreSQL takes a backslash as the escape of like unless told otherwise; the explicit
    // escape clause makes it an ordinary character on both engines.
    EXPECT_EQ(codes({term(Name, Operator::Contains, "\\")}), QStringList {"A5"});
    EXPECT_EQ(codes({term(Name, Operator::Contains, "牛奶")}), QStringList {"A1"});
}

TEST_F(ConditionOnDatabase, NumbersAndOrStayInsideTheCondition)
{
    // The bounds are written as quoted literals but must compare as numbers with the integer
    // column, both ends included.
    EXPECT_EQ(codes({term(Days, Operator::Between, "20", "40")}), (QStringList {"A2", "A3", "A4"}));
    // The "or" cannot leak past the department restriction in front of it.
    m_db->exec(
        "insert into tXtPlu (PluCode, PluName, DepCode, BzDays) values ('Z9', 'x', '99', 5)");
    // Z9 also has 5 days but lies in department 99. Without the outer parentheses the "or" would
    // apply to the whole where clause and bring it in.
    EXPECT_EQ(
        codes({term(Days, Operator::Equal, "70"), term(Days, Operator::Equal, "5", {}, true)}),
        (QStringList {"A7", "B1"}));
}

// The values hold what could end a literal or be read as something else: quotes, comment marks,
// dollar quoting, an E prefix and parameter placeholders.
TEST_F(ConditionOnDatabase, EveryNastyValueIsOneLiteralOfTheSameText)
{
    const QStringList values {"'",    "''",    "a'b'c", "\\",        "\\'", "'; select 1; --",
                              "/*",   "*/ --", "%_!",   "可口'可乐", "$$",  "$1",
                              "E'x'", "\"q\"", "?",     ":PluCode",  ";",   "a\\\\'"};
    for (const QString &v : values) {
        QString literal;
        ASSERT_TRUE(quoteLiteral(v, &literal));
        // The engine has to hand back the very same text in one row. A literal that ended too
        // early would give an SQL error or a different text.
        EXPECT_EQ(m_db->rows("select " + literal), QStringList {v}) << v.toStdString();
    }
}

// The location screen hands the condition to its list procedure: the built-in fields of
// "KcHwGl" must be the names the procedure's rows have, typed as they are.
TEST_F(ConditionOnDatabase, LocationConditionRunsThroughTheListProcedure)
{
    m_db->exec("insert into tXtRightDept (UserCode, DepCode) values ('u01', '01')");
    // The serial numbers 1, 2 and 12 show whether the field is typed as a number: compared as
    // text, "12" sorts before "2" and the range from 2 to 12 would be empty.
    m_db->exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values "
               "('H1', 'A1', '01', 1), ('H1', 'A3', '01', 2), ('H1', 'B1', '01', 12)");
    const QList<QueryField> f = queryFields("KcHwGl", nullptr);
    // The name must be one of the built-in fields, since the result of the search is used
    // directly.
    auto field = [&](const char *name) {
        return *std::find_if(f.begin(), f.end(),
                             [&](const QueryField &q) { return q.name == name; });
    };
    // The range leaves A3 and B1, and the name then leaves only A3, so both terms have to work for
    // the single row expected below.
    const BuiltCondition c
        = buildCondition({term(field("SerialNo"), Operator::Between, "2", "12"),
                          term(field("PluName"), Operator::Contains, "5% off", {}, false)});
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    db::StoredProc proc;
    proc.setDatabaseName(m_db->alias());
    proc.setProcName("dbo.sKcShowHwPlu");
    proc.setParam("@pDepCode", "<全部>");
    proc.setParam("@pHwCode", "<全部>");
    proc.setParam("@pUserCode", "u01");
    // The names of all the fields go along with the condition, as the set of columns it may refer
    // to.
    db::ColumnNames names;
    for (const QueryField &q : f)
        names += db::ColumnNames({q.name});
    // Passed as a ConditionText holding the text and its permitted names, not as a plain string
    // like the other parameters.
    proc.setParam("@pWhereSql", QVariant::fromValue(db::ConditionText(c.condition, names)));
    proc.setParam("@pOrderSql", "");
    proc.open();
    ASSERT_EQ(proc.recordCount(), 1);
    EXPECT_EQ(proc.text("PluCode"), "A3");
}

// Every condition the builder writes, for every field kind, operator and shape of value, is
// one the data layer's grammar reads; the text written anew from the parse finds the same
// rows as the builder's own text on the engine.
TEST_F(ConditionOnDatabase, EveryBuiltConditionIsReadByTheGrammarAndFindsTheSameRows)
{
    // A column with a table alias in front. It needs both the "A" given to the ColumnNames below
    // and the alias in the query's from clause.
    const QueryField qualified {QStringLiteral("A.PluName"), QStringLiteral("名称"),
                                ValueType::Text};
    const QueryField fields[] = {Code, Name, Days, Weight, qualified};
    // Ordinary values, numbers in several forms and characters special to SQL or like, ending with
    // a full-width bracket and a full-width space. Many do not suit a number field and are refused
    // there.
    const QStringList values {"01",    "O'Neil",   "''",   "牛奶",  " 可口 可乐 ", "5% off_",
                              "_",     "%",        "!",    "a!b",   "\\",          "back\\slash",
                              "\\'",   "'; select 1; --", "/*", "$$", "E'x'",      "\"q\"",
                              "7",     "007",      "-3",   "1.50",  " 12 ",        ".5",
                              "abc",   "）",       "　"};
    const db::ColumnNames names({"PluCode", "PluName", "BzDays", "Weight"}, {"A"});
    const QString base = "select PluCode from tXtPlu A where DepCode = '01' and ";
    int built = 0;
    // Builds one condition, has the grammar read it and write it anew, and runs both texts.
    // Combinations the builder refuses are passed over, as the refusals are tested above.
    const auto check = [&](const QList<ConditionTerm> &terms) {
        const BuiltCondition c = buildCondition(terms);
        if (!c.ok)
            return;
        ++built;
        QString composed;
        try {
            composed = db::composeCondition(c.condition, names, "查询条件");
        } catch (const db::Error &e) {
            // Recorded without stopping, so one run lists every condition the grammar cannot read.
            ADD_FAILURE() << c.condition.toStdString() << ": " << e.message().toStdString();
            return;
        }
        // The rows are compared and not the texts, because the grammar may write the same
        // condition differently.
        EXPECT_EQ(m_db->rows(base + composed + " order by PluCode"),
                  m_db->rows(base + c.condition + " order by PluCode"))
            << c.condition.toStdString() << " -> " << composed.toStdString();
    };
    for (const QueryField &f : fields) {
        for (const Operator op : allOperators()) {
            // The second value is taken five places further on and wraps round at the end: with 27
            // values, index 25 is paired with index 3.
            for (int i = 0; i < values.size(); ++i)
                check({term(f, op, values[i], values[(i + 5) % values.size()])});
        }
    }
    // Joined by 并且 and 或者, several at once.
    const QList<Operator> ops = allOperators();
    // Goes through each ordered pair of operators, with the third one chosen from their sum.
    for (int i = 0; i < ops.size(); ++i) {
        for (int j = 0; j < ops.size(); ++j) {
            // The last term always takes the opposite join of the second, so each condition has
            // one "and" and one "or", in either order.
            for (const bool orJoin : {false, true}) {
                // The step of 7 spreads the values over the operator pairs, so the text term does
                // not get the same value throughout a row of the table.
                const QString v = values[(i * 7 + j) % values.size()];
                check({term(Name, ops[i], v, v), term(Days, ops[j], "7", "12", orJoin),
                       term(Code, ops[(i + j) % ops.size()], "0", "9", !orJoin)});
            }
        }
    }
    // No terms at all: the grammar has to read "(0=0)" too, although it names no column.
    check({});
    // Refused terms are skipped silently, so without this count the test would still pass if the
    // builder began to refuse nearly everything.
    EXPECT_GT(built, 1000);
}

// The sort dialog's order texts read the same way and come back as they were written.
TEST(OrderTextGrammar, EveryFormattedOrderIsReadAndWrittenTheSame)
{
    const db::ColumnNames names({"PluCode", "PluName", "DepCode"});
    // Covers no column at all, one column with either flag, and several columns with mixed flags.
    const QList<QList<OrderItem>> orders = {
        {},
        {{"PluCode", false}},
        {{"PluCode", true}},
        {{"PluName", true}, {"DepCode", false}, {"PluCode", true}},
    };
    for (const QList<OrderItem> &o : orders) {
        const QString text = formatOrder(o);
        // Here the text itself must come back unchanged, which is stricter than the check on
        // conditions: both functions have to agree on spacing and on how a direction is written.
        EXPECT_EQ(db::composeOrder(text, names, "排序文本"), text) << text.toStdString();
    }
}

} // namespace
