// Demo data: shaped like a store, and rich enough that every eligibility rule of the tie dialog
// meets an item or department that breaks it and one that passes it.

#include "database/lib/Schema.h"
#include "db/Error.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using zytest::TestDatabase;

// Builds a demo store with zydb::demo and checks its rows from two sides. The suite makes one
// database, and before each fixture test load() copies its items, departments and department
// rights into the plain structs below. The eligibility rules are restated here as C++ predicates
// over those structs, so a test can ask which rows pass or break a rule, while other tests put
// their questions to the tables in SQL. Tests that generate again build a database of their own
// and point m_t at it. The last test works outside the fixture and covers rows the demo did not
// make.
struct Item
{
    QString code, dep, pluType, jyMode, isCount, isTotal;
    // True when tXtKcAuxInfor holds at least one row for the item.
    bool aux;
};

// A row of tBmDept. The flags stay text as read, and isLast "1" marks a leaf, a department with
// none below it.
struct Dept
{
    QString code, isLast, depType;
};

// A department right of one user. The code works as a prefix and may carry padding blanks, so
// canAccess() trims it before comparing.
struct Right
{
    QString user, code;
};

// One demo database for the tests that only read it; a test that changes it makes its own.
class Demo : public ::testing::Test
{
protected:
    // Googletest calls this once, before the first test of the suite. Without an engine it returns
    // early and s_t stays null.
    static void SetUpTestSuite()
    {
        if (TestDatabase::unavailable())
            return;
        s_t = new TestDatabase();
        // demo() returns the password it set, which the login test compares with the one asked for
        // here.
        s_password = zydb::demo(s_t->db(), options("演示-pass-1"));
    }

    static void TearDownTestSuite()
    {
        delete s_t;
        s_t = nullptr;
    }

    // Fixed count and seed keep the generated rows the same from run to run. Several tests rely on
    // the 300 items, so changing the number here means changing their bounds too. Assignments and
    // ties are left at their defaults, which ListsScaleToTheAskedCounts depends on.
    static zydb::DemoOptions options(const QString &password)
    {
        zydb::DemoOptions o;
        o.items = 300;
        o.seed = 11;
        o.password = password;
        o.passwordIterations = zydb::kMinimumPasswordIterations;
        return o;
    }

    void SetUp() override
    {
        // Has to come before load(), which dereferences m_t: the pointer copied from s_t is null
        // when the suite found no engine.
        ZY_REQUIRE_ENGINE();
        m_t = s_t;
        m_password = s_password;
        load();
    }

    // Fills the lists from the database m_t points to at the time of the call. SetUp() calls it
    // before the test body, so a test that redirects m_t afterwards still has the shared
    // database's rows in the lists.
    void load()
    {
        m_items.clear();
        m_depts.clear();
        m_rights.clear();
        QSqlQuery q(m_t->db().connection());
        // The auxiliary rows are counted in a subquery rather than joined, so an item with several
        // of them still gives one Item and the list size equals the number of items.
        q.exec("select P.PluCode, P.DepCode, P.PluType, P.JyMode, P.IsCount, P.IsTotal, "
               "(select count(*) from tXtKcAuxInfor A where A.PluCode = P.PluCode) "
               "from tXtPlu P order by P.PluCode");
        while (q.next())
            m_items.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                               q.value(6).toInt() > 0});
        q.exec("select DepCode, IsLast, DepType from tBmDept order by DepCode");
        while (q.next())
            m_depts.push_back(
                {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        q.exec("select UserCode, DepCode from tXtRightDept");
        while (q.next())
            m_rights.push_back({q.value(0).toString(), q.value(1).toString()});
    }

    // Some item fails `rule` while passing every rule before it, and some passes all up to it.
    using ItemRule = std::function<bool(const Item &)>;
    // Takes the rules in order and judges rule k only on items that pass rules 0 to k-1, as a
    // dialog that stops at the first failure would. For the stock-count rules, an item of pluType
    // "3" passes the first, breaks the second and is left out of all later ones. With no items,
    // both expectations fail for every rule.
    void expectBrokenAndPassed(const std::vector<ItemRule> &rules, const char *what)
    {
        for (size_t k = 0; k < rules.size(); ++k) {
            bool broken = false, passed = false;
            for (const Item &item : m_items) {
                bool before = true;
                for (size_t j = 0; j < k; ++j)
                    before = before && rules[j](item);
                if (!before)
                    continue;
                (rules[k](item) ? passed : broken) = true;
            }
            // The messages count from 2 because rule 1, that the code exists at all, cannot be
            // asked of a loaded item. The rule at k = 0 is therefore reported as rule 2.
            EXPECT_TRUE(broken) << what << " rule " << k + 2 << " is never broken";
            EXPECT_TRUE(passed) << what << " rule " << k + 2 << " is never passed";
        }
    }

    // A right covers its own department and all below it, since a child's code begins with its
    // parent's: "01" opens "01" and "0101" but not "02". A right of blanks only trims to the empty
    // string, which every code starts with, so it opens everything. A user without rights gets
    // false.
    bool canAccess(const QString &user, const QString &dep) const
    {
        for (const Right &r : m_rights) {
            if (r.user == user && dep.startsWith(r.code.trimmed()))
                return true;
        }
        return false;
    }

    // Owned by the suite and deleted in TearDownTestSuite(). m_t below only borrows a pointer,
    // either this one or the address of a test's local database.
    static inline TestDatabase *s_t = nullptr;
    static inline QString s_password;
    TestDatabase *m_t = nullptr;
    QString m_password;
    std::vector<Item> m_items;
    std::vector<Dept> m_depts;
    std::vector<Right> m_rights;
};

// The five rules of the stock-count test in one condition, for checking finished ties. A default
// Item fails it, because its isTotal is empty and aux is false.
bool stockCountPasses(const Item &i)
{
    return i.pluType != "1" && i.pluType != "3" && i.jyMode != "2" && i.isTotal == "1" && i.aux;
}

// Demands isTotal other than "1" where stockCountPasses() demands "1", so no item can pass both
// and stand on both sides of a tie.
bool salesPasses(const Item &i)
{
    return i.isCount != "1" && i.isTotal != "1" && i.jyMode != "2" && i.pluType != "1"
        && i.pluType != "3" && i.aux;
}

TEST_F(Demo, EveryStockCountItemRuleIsBrokenAndPassed)
{
    // Stops the test here if the load came up short, before missing items show up as rules never
    // broken.
    ASSERT_EQ(m_items.size(), 300u);
    // The rule 1 case: a code that belongs to no item.
    EXPECT_EQ(m_t->scalar("select count(*) from tXtPlu where PluCode = '99999999'").toInt(), 0);
    expectBrokenAndPassed({[](const Item &i) { return i.pluType != "1"; },
                           [](const Item &i) { return i.pluType != "3"; },
                           [](const Item &i) { return i.jyMode != "2"; },
                           [](const Item &i) { return i.isTotal == "1"; },
                           [](const Item &i) {
                               return i.aux;
                           }},
                          "stock-count item");
}

TEST_F(Demo, EverySalesItemRuleIsBrokenAndPassedAndEachPartOfItAlone)
{
    // The five flag conditions form a single rule here, so an item that fails one of them is not
    // judged on its auxiliary information.
    expectBrokenAndPassed({[](const Item &i) {
                               return i.isCount != "1" && i.isTotal != "1" && i.jyMode != "2"
                                   && i.pluType != "1" && i.pluType != "3";
                           },
                           [](const Item &i) {
                               return i.aux;
                           }},
                          "sales item");
    // Each condition of the sales rule is, for some item, the only one that fails.
    const std::vector<ItemRule> parts {[](const Item &i) { return i.isCount != "1"; },
                                       [](const Item &i) { return i.isTotal != "1"; },
                                       [](const Item &i) { return i.jyMode != "2"; },
                                       [](const Item &i) { return i.pluType != "1"; },
                                       [](const Item &i) {
                                           return i.pluType != "3";
                                       }};
    // For part k, looks for an item that fails it and passes the other four; the j == k test
    // leaves the part itself out of `others`. For k = 1 that is an item with isTotal "1" whose
    // isCount is not "1", jyMode not "2" and pluType neither "1" nor "3". Without such an item,
    // dropping that condition from the rule would go unnoticed.
    for (size_t k = 0; k < parts.size(); ++k) {
        bool alone = false;
        for (const Item &item : m_items) {
            bool others = true;
            for (size_t j = 0; j < parts.size(); ++j)
                others = others && (j == k || parts[j](item));
            alone = alone || (others && !parts[k](item));
        }
        EXPECT_TRUE(alone) << "part " << k << " of the sales rule never fails alone";
    }
}

TEST_F(Demo, EveryDepartmentRuleIsBrokenAndPassed)
{
    int count = 0;
    const zydb::DemoUser *users = zydb::demoUsers(&count);
    // Indexed by rule number, so slot 0 stays unused and the messages can print k as it is.
    bool broken[6] = {}, passed[6] = {};
    // Rule 1: a code that is no department, and one that is.
    broken[1] = m_t->scalar("select count(*) from tBmDept where DepCode = '99'").toInt() == 0;
    passed[1] = !m_depts.empty();
    for (int u = 0; u < count; ++u) {
        for (const Dept &d : m_depts) {
            // The inner loop matters to rule 5 alone, which asks whether a department lies under a
            // chosen one. A department also counts as lying under itself, because its code starts
            // with itself.
            for (const Dept &parent : m_depts) {
                // The first two entries only fill the slots of rule 0, which does not exist, and
                // rule 1, settled above.
                const bool rules[6] = {true,
                                       true,
                                       canAccess(users[u].code, d.code),
                                       d.isLast == "1",
                                       d.depType != "4",
                                       d.code.startsWith(parent.code)};
                // As for items, rule k is judged only when rules 2 to k-1 hold. An accessible leaf
                // of depType "4" breaks rule 4 and is never looked at for rule 5.
                for (int k = 2; k <= 5; ++k) {
                    bool before = true;
                    for (int j = 2; j < k; ++j)
                        before = before && rules[j];
                    if (before)
                        (rules[k] ? passed[k] : broken[k]) = true;
                }
            }
        }
    }
    for (int k = 1; k <= 5; ++k) {
        EXPECT_TRUE(broken[k]) << "department rule " << k << " is never broken";
        EXPECT_TRUE(passed[k]) << "department rule " << k << " is never passed";
    }
}

TEST_F(Demo, HierarchiesAreThreeToFourLevelsWithLeavesAndBranches)
{
    for (const char *table : {"tBmDept", "tBmHw"}) {
        const QString code = QString(table) == "tBmDept" ? "DepCode" : "HwCode";
        // Codes grow by two characters a level, so a longest code of 8 means four levels.
        EXPECT_EQ(m_t->scalar(QString("select max(length(%1)) from %2").arg(code, table)).toInt(),
                  8)
            << table;
        EXPECT_GT(
            m_t->scalar(QString("select count(*) from %1 where IsLast = '0'").arg(table)).toInt(),
            2);
        EXPECT_GT(
            m_t->scalar(QString("select count(*) from %1 where IsLast = '1'").arg(table)).toInt(),
            2);
        // Every row but the top level has its parent (the code two characters shorter), and a
        // row is a leaf exactly when no other row lies below it.
        EXPECT_EQ(m_t->scalar(QString("select count(*) from %1 C where length(C.%2) > 2 and not "
                                      "exists (select 1 from %1 P where P.%2 = "
                                      "substr(C.%2, 1, length(C.%2) - 2))")
                                  .arg(table, code))
                      .toInt(),
                  0);
        // Counts the rows that contradict their flag: the two sides are equal when a leaf has
        // something below it, or when a branch has nothing.
        EXPECT_EQ(m_t->scalar(QString("select count(*) from %1 P where (P.IsLast = '1') = exists "
                                      "(select 1 from %1 C where length(C.%2) > length(P.%2) and "
                                      "substr(C.%2, 1, length(P.%2)) = P.%2)")
                                  .arg(table, code))
                      .toInt(),
                  0);
    }
    EXPECT_EQ(m_t->rows("select distinct DepType from tBmDept order by DepType"),
              QStringList({"1", "2", "3", "4"}));
}

TEST_F(Demo, ItemsStockAndAssignmentsFitTogether)
{
    EXPECT_EQ(m_t->rows("select distinct PluType from tXtPlu order by 1"),
              QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(m_t->rows("select distinct JyMode from tXtPlu order by 1"),
              QStringList({"1", "2", "3"}));
    // Joins the two flags into one text so that all four combinations are seen. A sales item needs
    // "00", a stock-count item "01" or "11".
    EXPECT_EQ(m_t->rows("select distinct IsCount || IsTotal from tXtPlu order by 1"),
              QStringList({"00", "01", "10", "11"}));
    // Sub-codes name a master code that exists.
    EXPECT_EQ(m_t->scalar("select count(*) from tXtPlu S where S.PluType = '2' and not exists "
                          "(select 1 from tXtPlu M where M.PluCode = S.PrePluCode and "
                          "M.PluType = '1')")
                  .toInt(),
              0);
    // Auxiliary information for most items but not all.
    const int aux = m_t->scalar("select count(distinct PluCode) from tXtKcAuxInfor").toInt();
    // More than 80% of the 300 items, but not all, so the auxiliary rule can be both passed and
    // broken.
    EXPECT_GT(aux, 240);
    EXPECT_LT(aux, 300);
    EXPECT_GT(m_t->scalar("select count(*) from tXtKc").toInt(), 200);
    EXPECT_EQ(m_t->scalar("select count(*) from tXtKc K where not exists (select 1 from tXtPlu "
                          "P where P.PluCode = K.PluCode)")
                  .toInt(),
              0);
    // Assignments at leaf locations only, of stocked items; one item stands twice somewhere.
    EXPECT_GT(m_t->scalar("select count(*) from tKcHwPlu").toInt(), 20);
    // An assignment is counted as wrong if either half fails: its location is no leaf, or the item
    // has no stock row in that same department.
    EXPECT_EQ(m_t->scalar("select count(*) from tKcHwPlu K where not exists (select 1 from "
                          "tBmHw H where H.HwCode = K.HwCode and H.IsLast = '1') or not exists "
                          "(select 1 from tXtKc S where S.PluCode = K.PluCode and S.DepCode = "
                          "K.DepCode)")
                  .toInt(),
              0);
    EXPECT_GE(m_t->scalar("select count(*) from (select HwCode, PluCode, DepCode from tKcHwPlu "
                          "group by HwCode, PluCode, DepCode having count(*) > 1) D")
                  .toInt(),
              1);
}

TEST_F(Demo, TiesJoinEligibleItemsOfTheirDepartment)
{
    EXPECT_GT(m_t->scalar("select count(*) from tKcYpDx").toInt(), 3);
    QSqlQuery q(m_t->db().connection());
    q.exec("select PdPluCode, XsPluCode, DepCode from tKcYpDx");
    // Counts the rows read, because a loop that read none would let the checks inside it pass
    // unnoticed.
    int seen = 0;
    while (q.next()) {
        ++seen;
        const auto find = [&](const QString &code) {
            for (const Item &i : m_items) {
                if (i.code == code)
                    return i;
            }
            // An unknown code gives an empty Item, which fails both predicates, so a tie to a
            // missing item is reported by the checks below.
            return Item {};
        };
        const Item pd = find(q.value(0).toString()), xs = find(q.value(1).toString());
        EXPECT_TRUE(stockCountPasses(pd)) << pd.code.toStdString();
        EXPECT_TRUE(salesPasses(xs)) << xs.code.toStdString();
        // Both items must belong to the department the tie is stored under, not merely to the same
        // one.
        EXPECT_EQ(pd.dep, q.value(2).toString());
        EXPECT_EQ(xs.dep, q.value(2).toString());
    }
    EXPECT_GT(seen, 0);
}

TEST_F(Demo, GroupsAndRightsCoverEveryCase)
{
    // With and without rights on the location screen, a forbidden group, extended functions.
    EXPECT_GT(m_t->scalar("select count(*) from tXtRightFunc R, tXtUserGrp G where R.UGrpCode = "
                          "G.UGrpCode and G.IsForbid = '0' and R.FunCode = 'Kc0106'")
                  .toInt(),
              1);
    EXPECT_GT(m_t->scalar("select count(*) from tXtUserGrp G where not exists (select 1 from "
                          "tXtRightFunc R where R.UGrpCode = G.UGrpCode and R.FunCode = "
                          "'Kc0106')")
                  .toInt(),
              0);
    // Exactly one membership leads into a forbidden group.
    EXPECT_EQ(m_t->scalar("select count(*) from tXtUserGrp G, tXtUserSub S where G.IsForbid = "
                          "'1' and S.UGrpCode = G.UGrpCode")
                  .toInt(),
              1);
    EXPECT_GT(m_t->scalar("select count(*) from tXtRightFuncEx where FunExCode = '1'").toInt(), 0);
    // Department rights on a parent and on a leaf.
    EXPECT_GT(m_t->scalar("select count(*) from tXtRightDept R, tBmDept D where rtrim(R.DepCode) "
                          "= D.DepCode and D.IsLast = '0'")
                  .toInt(),
              0);
    EXPECT_GT(m_t->scalar("select count(*) from tXtRightDept R, tBmDept D where rtrim(R.DepCode) "
                          "= D.DepCode and D.IsLast = '1'")
                  .toInt(),
              0);
}

TEST_F(Demo, UsersLogInWithTheGivenPasswordOnly)
{
    EXPECT_EQ(m_password, "演示-pass-1");
    int count = 0;
    const zydb::DemoUser *users = zydb::demoUsers(&count);
    // Has to stop the test when the list is short, since users[1] is read next.
    ASSERT_GE(count, 4);
    QString name;
    EXPECT_TRUE(zydb::checkPassword(m_t->db(), users[1].code, m_password, &name));
    EXPECT_EQ(name, QString::fromUtf8(users[1].name));
    EXPECT_FALSE(zydb::checkPassword(m_t->db(), users[1].code, "演示-pass-2"));
    // One row per listed demo user and no others.
    EXPECT_EQ(m_t->scalar("select count(*) from tXtUser").toInt(), count);
}

TEST_F(Demo, RunningAgainReplacesDemoRowsAndKeepsOtherUsers)
{
    TestDatabase own;
    // Redirects the fixture to the local database, leaving the shared one untouched for the other
    // tests. It is destroyed when the test body ends, so nothing may use m_t after that.
    m_t = &own;
    m_password = zydb::demo(own.db(), options("演示-pass-1"));
    zydb::addUser(m_t->db(), "5001", "孙悟空", "own", zydb::kMinimumPasswordIterations);
    // A log row of the store's own. The count of 1 further down shows both that it survives the
    // second run and that a run with nothing foreign to replace writes no log entry.
    m_t->exec("insert into tXtSysLog (LogDate, LogType) values ('2024-01-01', 'P')");
    const QStringList before = m_t->rows("select PluCode, PluName, DepCode from tXtPlu order by 1");

    // No password is given this time, so demo() makes one up and its return value is the only
    // place the test can learn it from.
    zydb::DemoOptions again = options(QString());
    const QString generated = zydb::demo(m_t->db(), again);
    EXPECT_GE(generated.size(), 12);
    EXPECT_NE(generated, m_password);
    // The same seed and item count give the same items, although the password differs.
    EXPECT_EQ(m_t->rows("select PluCode, PluName, DepCode from tXtPlu order by 1"), before);
    EXPECT_TRUE(zydb::checkPassword(m_t->db(), "1001", generated));
    EXPECT_FALSE(zydb::checkPassword(m_t->db(), "1001", m_password));
    EXPECT_TRUE(zydb::checkPassword(m_t->db(), "5001", "own"));
    EXPECT_EQ(m_t->scalar("select count(*) from tXtSysLog").toInt(), 1);

    again.seed = 12;
    again.items = 40;
    zydb::demo(m_t->db(), again);
    EXPECT_EQ(m_t->scalar("select count(*) from tXtPlu").toInt(), 40);
    // Cut to 40 rows so that both lists have the same length; otherwise the count alone would make
    // them differ and the new seed would go untested.
    EXPECT_NE(m_t->rows("select PluCode, PluName, DepCode from tXtPlu order by 1"),
              before.mid(0, 40));
}

// The lists grow with the items or with their own counts, spread over many locations and
// departments; ties stop where the eligible stock-count items run out, never doubling one.
TEST_F(Demo, ListsScaleToTheAskedCounts)
{
    TestDatabase own;
    m_t = &own;
    zydb::DemoOptions o = options("演示-pass-1");
    zydb::demo(own.db(), o);
    // Left at its default, the number of assignments equals the number of items.
    EXPECT_EQ(m_t->scalar("select count(*) from tKcHwPlu").toInt(), 300);
    // The default number of ties, kept as the yardstick for the rest of the test: asking for
    // 100000 below must give no more than this.
    const int ties = m_t->scalar("select count(*) from tKcYpDx").toInt();
    EXPECT_GT(ties, 60);
    EXPECT_LE(ties, 300);

    struct Case
    {
        // The first two are what is asked for, the last is how many ties must come out.
        int assignments, ties, expectedTies;
    };
    // In turn: counts that can be met exactly, zero taken as a real count rather than as the
    // default, and more ties than there are eligible items. The last case also shows that having
    // only 7 assignments does not lower the number of ties.
    for (const Case c : {Case {600, 40, 40}, Case {0, 0, 0}, Case {7, 100000, ties}}) {
        o.assignments = c.assignments;
        o.ties = c.ties;
        zydb::demo(own.db(), o);
        EXPECT_EQ(m_t->scalar("select count(*) from tKcHwPlu").toInt(), c.assignments);
        EXPECT_EQ(m_t->scalar("select count(*) from tKcYpDx").toInt(), c.expectedTies);
    }
    o.assignments = 100000; // more than the stocked items fit: each place of an item once
    // A negative count stands for the default, so the last check expects the first run's number of
    // ties again.
    o.ties = -1;
    zydb::demo(own.db(), o);
    const int places = m_t->scalar("select count(*) from tKcHwPlu").toInt();
    // An earlier case placed 600 assignments in full, so the limit must lie above that, and below
    // the 100000 asked for.
    EXPECT_GT(places, 600);
    EXPECT_LT(places, 100000);
    EXPECT_EQ(m_t->scalar("select count(*) from (select distinct HwCode, PluCode, DepCode from"
                          " tKcHwPlu) D")
                  .toInt(),
              places - 1); // the one item that stands twice at a location
    EXPECT_GE(m_t->scalar("select count(distinct HwCode) from tKcHwPlu").toInt(), 12);
    EXPECT_GE(m_t->scalar("select count(distinct DepCode) from tKcHwPlu").toInt(), 10);
    EXPECT_GE(m_t->scalar("select count(distinct DepCode) from tKcYpDx").toInt(), 8);
    // Every tie of a stock-count item of its own department, each pair once.
    EXPECT_EQ(m_t->scalar("select count(*) from tKcYpDx Y join tXtPlu P on P.PluCode ="
                          " Y.PdPluCode and P.DepCode = Y.DepCode and P.IsTotal = '1'")
                  .toInt(),
              ties);
}

} // namespace

namespace {

// A store's own rows next to the demo's: the demo names each kind and touches nothing, unless
// it is told to replace them.
TEST(DemoGuard, RefusesRowsItDidNotMakeAndNamesThemUnlessToldToReplace)
{
    ZY_REQUIRE_ENGINE();
    TestDatabase t;
    zydb::DemoOptions o;
    o.items = 40;
    o.password = "演示-pass-1";
    o.passwordIterations = zydb::kMinimumPasswordIterations;
    zydb::demo(t.db(), o);
    EXPECT_EQ(zydb::foreignRows(t.db()), QStringList()) << "a demo is the demo's own";
    // Must not throw: the demo's own rows do not stand in the way of a second run.
    zydb::demo(t.db(), o); // and may be made again

    // From here one foreign row of each of the ten kinds is made. Most are inserted, but user 0001
    // and location 01 are demo rows that are merely changed, which is enough for them to count as
    // the store's.
    t.exec("insert into tXtUserGrp (UGrpCode, UGrpName, IsForbid) values ('HW', '货位员', '0')");
    t.exec("insert into tXtUserSub (UserCode, UGrpCode) values ('0105', 'HW')");
    t.exec("insert into tXtRightFunc (UGrpCode, FunCode, IsAccess) values ('HW', 'Kc0106', '1')");
    t.exec(
        "insert into tXtRightFuncEx (UGrpCode, FunCode, FunExCode) values ('HW', 'Kc0106', '1')");
    t.exec("insert into tXtRightDept (UserCode, DepCode) values ('0105', '0101')");
    t.exec("update tXtUser set UserName = '店长' where UserCode = '0001'");
    t.exec("insert into tBmDept (DepCode, DepName) values ('0999', '自营')");
    t.exec("update tBmHw set HwName = '改过' where HwCode = '01'");
    t.exec("insert into tXtPlu (PluCode, PluName, DepCode) values ('A1', '自己的', '0999')");
    t.exec("insert into tXtKc (PluCode, DepCode) values ('A1', '0999')");
    const QString before = t.rows("select UGrpCode from tXtUserGrp order by 1").join(',');
    // One line per kind in the fixed order foreignRows() reports them, each with its count and
    // then the keys. The membership of 0105 in HW becomes "组成员 1 条：0105 HW".
    const QStringList expected
        = {"用户组 1 个：HW",          "组成员 1 条：0105 HW",
           "功能权限 1 条：HW Kc0106", "扩展功能权限 1 条：HW Kc0106 1",
           "部门权限 1 条：0105 0101", "用户（将被演示用户替换） 1 个：0001 店长",
           "部门 1 个：0999 自营",     "货位 1 个：01 改过",
           "商品 1 个：A1 自己的",     "库存记录 1 条：A1 0999"};
    EXPECT_EQ(zydb::foreignRows(t.db()).join('\n').toStdString(),
              expected.join('\n').toStdString());
    // Caught by hand because the message itself is checked: it must hold every line of the list
    // and name the switch that allows replacing.
    try {
        zydb::demo(t.db(), o);
        ADD_FAILURE() << "the demo went over the store's rows";
    } catch (const db::Error &error) {
        for (const QString &line : expected)
            EXPECT_TRUE(error.message().contains(line)) << error.what();
        EXPECT_TRUE(error.message().contains("--replace")) << error.what();
    }
    // The refusal has to come before anything is deleted, so the groups and item A1 are still
    // there and no log entry has been written.
    EXPECT_EQ(t.rows("select UGrpCode from tXtUserGrp order by 1").join(','), before);
    EXPECT_EQ(t.scalar("select count(*) from tXtPlu where PluCode = 'A1'").toInt(), 1);

    EXPECT_EQ(t.scalar("select count(*) from tXtSysLog where LogPosition = 'zydb demo'").toInt(),
              0);

    // The other options stay as they were, so this setting alone decides between refusing and
    // replacing.
    o.replace = zydb::DemoReplace::Everything;
    zydb::demo(t.db(), o);
    EXPECT_EQ(zydb::foreignRows(t.db()), QStringList());
    EXPECT_EQ(t.scalar("select count(*) from tXtUserGrp where UGrpCode = 'HW'").toInt(), 0);
    // What it removed stands in the operation log, in counts, under the system's account.
    const QStringList logged = t.rows("select SysType, UserName, LogContent from tXtSysLog"
                                      " where LogPosition = 'zydb demo'");
    // Stops here unless there is exactly one entry, since at(0) needs it.
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    // The entry repeats the kinds and counts of `expected` in the same order but leaves out the
    // keys.
    EXPECT_EQ(logged.at(0).toStdString(),
              "XT|zydb|--replace 删除用户组 1 个，组成员 1 条，功能权限 1 条，扩展功能权限 1 条，"
              "部门权限 1 条，用户（将被演示用户替换） 1 个，部门 1 个，货位 1 个，商品 1 个，"
              "库存记录 1 条，已生成演示数据");
}

} // namespace
