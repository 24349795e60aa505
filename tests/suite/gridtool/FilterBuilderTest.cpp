// The filter dialog's rows as the data set's filter text, and that text on a real data set.
#include "gridtool/FilterBuilder.h"

#include "db/Query.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace gridtool;

namespace {

// Checks how buildFilter turns condition rows into the data set's filter text, first as exact
// strings and then by row counts on a real query. The filter language differs from the SQL of the
// query dialog: patterns are written with = and *, and numbers are quoted too. A refused term
// gives ok false and an error text instead of a condition.
const QueryField Name {"PluName", "商品名称", ValueType::Text};
const QueryField Days {"BzDays", "保质期", ValueType::Integer};

ConditionTerm filterTerm(const QueryField &f, Operator op, const QString &v, const QString &v2 = {})
{
    // The final false is orWithPrevious, which joins a term to the one before it.
    return ConditionTerm {f, op, v, v2, false};
}

struct Case
{
    ConditionTerm term;
    const char *filter; // nullptr: refused
};

class FilterCase : public testing::TestWithParam<Case>
{
};

TEST_P(FilterCase, GivesTheFilterOrRefuses)
{
    const BuiltCondition b = buildFilter({GetParam().term});
    if (!GetParam().filter) {
        EXPECT_FALSE(b.ok) << b.condition.toStdString();
        EXPECT_FALSE(b.error.isEmpty());
    } else {
        ASSERT_TRUE(b.ok) << b.error.toStdString();
        EXPECT_EQ(b.condition.toStdString(), GetParam().filter);
    }
}

// Numbers are normalised, so "07" becomes '7', and "7 or 1=1" is refused as no number. IsEmpty
// depends on the type: null for an integer, '' for text. An empty value with Equal is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, FilterCase,
    testing::Values(
        Case {filterTerm(Name, Operator::Equal, "It's"), "PluName = 'It''s'"},
        Case {filterTerm(Name, Operator::Contains, "奶"), "PluName = '*奶*'"},
        Case {filterTerm(Name, Operator::BeginsWith, "a') or (x"), "PluName = 'a'') or (x*'"},
        Case {filterTerm(Days, Operator::GreaterEqual, "07"), "BzDays >= '7'"},
        Case {filterTerm(Days, Operator::Equal, "7 or 1=1"), nullptr},
        Case {filterTerm(Days, Operator::Between, "1", "9"), "(BzDays >= '1' and BzDays <= '9')"},
        Case {filterTerm(Days, Operator::IsEmpty, ""), "BzDays = null"},
        Case {filterTerm(Name, Operator::IsEmpty, ""), "PluName = ''"},
        Case {filterTerm(Name, Operator::Equal, ""), nullptr}));

TEST(FilterOnDataSet, EveryBuiltFilterIsAcceptedAndNarrowsTheRows)
{
    ZY_REQUIRE_ENGINE();
    zytest::TestDatabase db;
    db.exec("insert into tXtPlu (PluCode, PluName, DepCode, BzDays) values "
            "('1', 'It''s 奶', '01', 3), ('2', 'Tea', '01', 30), ('3', '', '01', 9)");
    db::Query q;
    q.setDatabaseName(db.alias());
    q.setSql({"select PluCode, PluName, BzDays from tXtPlu order by PluCode"});
    q.open();
    const struct
    {
        QList<ConditionTerm> terms;
        int rows;
    } cases[] = {
        {{filterTerm(Name, Operator::BeginsWith, "It's")}, 1},
        {{filterTerm(Name, Operator::Contains, "奶"), {Days, Operator::Greater, "20", {}, true}},
         2},
        {{filterTerm(Days, Operator::Between, "3", "9")}, 2},
        {{filterTerm(Name, Operator::IsEmpty, "")}, 1},
        {{filterTerm(Days, Operator::IsEmpty, "")}, 0},
    };
    // The second case joins with or: row 1 contains 奶 and row 2 has 30 > 20, so two rows stay.
    // Between includes both ends, which keeps 3 and 9.
    for (const auto &c : cases) {
        const BuiltCondition b = buildFilter(c.terms);
        ASSERT_TRUE(b.ok) << b.error.toStdString();
        q.setFilter(b.condition);
        q.setFiltered(true);
        EXPECT_EQ(q.recordCount(), c.rows) << b.condition.toStdString();
    }
}

} // namespace
