// Groups, function and department rights as zydb keeps them, on a real database of each engine.
#include "database/lib/Rights.h"
#include "database/lib/Schema.h"
#include "db/Error.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using zytest::TestDatabase;

// Each test gets its own database with two users and three departments, so counts and complete row
// lists can be compared exactly. Note that "0101" is both a user code and a department code here;
// the argument position tells which one is meant.
class RightsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
        // The lowest iteration count that addUser accepts keeps the hashing for every test's setup
        // cheap.
        for (const char *user : {"0101", "0102"})
            zydb::addUser(db(), user, "店员", "pw", zydb::kMinimumPasswordIterations);
        // Department 0101 lies under the prefix 01, while 02 stands alone. No code begins with 03,
        // and the refusal tests depend on that gap.
        m_db->exec("insert into tBmDept (DepCode, DepName, IsLast, DepType) values "
                   "('01','食品部','0','1'),('0101','饮料','1','1'),('02','日化部','1','1')");
    }
    db::Database &db() { return m_db->db(); }
    int toolLogRows() { return m_db->scalar("select count(*) from tXtSysLog").toInt(); }
    // value(0) turns an empty answer into a default UserRights, so a test then fails on its
    // expectation instead of on an index out of range.
    zydb::UserRights rightsOf(const QString &user)
    {
        const QList<zydb::UserRights> all = zydb::userRights(db(), user);
        return all.value(0);
    }
    // Position i of the text sets flags[i]. mid() past the end gives an empty string, so missing
    // positions are false: right("1") sets only the first flag. The function code is the same in
    // every call, which lets two groups meet on one function.
    static zydb::FunctionRight right(const QString &flags, const QStringList &extended = {})
    {
        zydb::FunctionRight r;
        r.funCode = "Kc0106";
        for (int i = 0; i < zydb::kRightFlagCount; ++i)
            r.flags[i] = flags.mid(i, 1) == "1";
        r.extended = extended;
        return r;
    }
    // The reverse of right(): one digit per flag, so a failed comparison shows the whole pattern
    // at once.
    static QString flagsOf(const zydb::FunctionRight &r)
    {
        QString s;
        for (bool f : r.flags)
            s += f ? '1' : '0';
        return s;
    }
    std::unique_ptr<TestDatabase> m_db;
};

TEST_F(RightsTest, EveryChangeIsLoggedAsAnOperationOfTheTool)
{
    zydb::addGroup(db(), "HW", "货位员");
    zydb::setFunctionRight(db(), "HW", right("100010000"));
    zydb::changeMembership(db(), "0101", {"HW"}, {});
    zydb::changeDepartmentRights(db(), "0101", {"0101"}, {});
    zydb::setGroupForbidden(db(), "HW", true);
    // Exactly five rows for five calls: each change writes one entry, and the addUser calls in
    // SetUp write none. Ordering by LogId gives the order of the calls.
    EXPECT_EQ(m_db->rows("select SysType, LogPosition, LogType, UserName from tXtSysLog "
                         "order by LogId"),
              QStringList({"XT|zydb group add|P|zydb", "XT|zydb funcright|P|zydb",
                           "XT|zydb member|P|zydb", "XT|zydb deptright|P|zydb",
                           "XT|zydb group forbid|P|zydb"}));
    // The first 0101 in the text is the user, the last one the department prefix.
    EXPECT_EQ(m_db->scalar("select LogContent from tXtSysLog where LogPosition = "
                           "'zydb deptright'")
                  .toString(),
              "用户 0101 的部门权限：0101");
}

TEST_F(RightsTest, AFailingChangeLeavesNeitherRowsNorLog)
{
    zydb::addGroup(db(), "HW", "货位员");
    // Taken after addGroup, because that call writes a log row of its own.
    const int before = toolLogRows();
    // The second group is unknown: the first membership must not stay either.
    EXPECT_THROW(zydb::changeMembership(db(), "0101", {"HW", "XX"}, {}), db::Error);
    EXPECT_EQ(m_db->scalar("select count(*) from tXtUserSub").toInt(), 0);
    // The prefix 01 is valid and comes first, 03 matches no department. The count of 0 shows that
    // the valid half was not kept.
    EXPECT_THROW(zydb::changeDepartmentRights(db(), "0101", {"01", "03"}, {}), db::Error);
    EXPECT_EQ(m_db->scalar("select count(*) from tXtRightDept").toInt(), 0);
    EXPECT_EQ(toolLogRows(), before);
}

TEST_F(RightsTest, InvalidInputIsRefused)
{
    zydb::addGroup(db(), "HW", "货位员");
    // The calls are wrapped in lambdas so that they run inside EXPECT_THROW in the loop below, not
    // while the table is built. All cases share one database, in which only the group HW exists.
    const struct
    {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"group code too long", [&] { zydb::addGroup(db(), "HW123", "x"); }},
        {"group code with a blank", [&] { zydb::addGroup(db(), "H W", "x"); }},
        {"empty group name", [&] { zydb::addGroup(db(), "G2", " "); }},
        {"unknown group forbidden", [&] { zydb::setGroupForbidden(db(), "G9", true); }},
        {"unknown user", [&] { zydb::changeMembership(db(), "9999", {"HW"}, {}); }},
        {"removing a membership not held",
         [&] { zydb::changeMembership(db(), "0101", {}, {"HW"}); }},
        {"unknown group on a function", [&] { zydb::setFunctionRight(db(), "G9", right("1")); }},
        {"function code with a quote",
         [&] {
             // The helper fills in a valid function code, so it is replaced afterwards. Flag and
             // group stay valid, which leaves the quote as the only reason to refuse.
             auto r = right("1");
             r.funCode = "Kc'01";
             zydb::setFunctionRight(db(), "HW", r);
         }},
        {"pattern character in a prefix",
         [&] { zydb::changeDepartmentRights(db(), "0101", {"0%"}, {}); }},
        {"prefix of no department",
         [&] { zydb::changeDepartmentRights(db(), "0101", {"03"}, {}); }},
        {"blank prefix", [&] { zydb::changeDepartmentRights(db(), "0101", {""}, {}); }},
    };
    // A case that does not throw is reported by its name and the remaining ones still run.
    for (const auto &c : cases)
        EXPECT_THROW(c.change(), db::Error) << c.what;
    // None of the refused addGroup calls may have left a row behind.
    EXPECT_EQ(m_db->rows("select UGrpCode from tXtUserGrp"), QStringList {"HW"});
}

TEST_F(RightsTest, EffectiveRightsFollowTheEnabledGroups)
{
    zydb::addGroup(db(), "A", "查询");
    zydb::addGroup(db(), "B", "维护");
    zydb::setFunctionRight(db(), "A", right("100010000", {"2"}));   // ext without extend: set
    zydb::setFunctionRight(db(), "B", right("111100000"));
    zydb::changeMembership(db(), "0101", {"A", "B"}, {});

    // Both groups hold rights on the same function code, so the user sees one merged entry, not
    // one per group.
    zydb::UserRights u = rightsOf("0101");
    ASSERT_EQ(u.functions.size(), 1);
    // A is stored as 100010001, since naming an extended function sets the last flag. Joined with
    // B's 111100000, flag by flag, that gives 111110001.
    EXPECT_EQ(flagsOf(u.functions[0]), "111110001") << "the union of both groups";
    EXPECT_EQ(u.functions[0].extended, QStringList {"2"});
    EXPECT_EQ(u.groups.size(), 2);

    zydb::setGroupForbidden(db(), "A", true);
    u = rightsOf("0101");
    ASSERT_EQ(u.functions.size(), 1);
    EXPECT_EQ(flagsOf(u.functions[0]), "111100000") << "a forbidden group grants nothing";
    EXPECT_TRUE(u.functions[0].extended.isEmpty());
    // The forbidden group stays in the user's list and is only marked; the membership itself is
    // not removed.
    EXPECT_TRUE(u.groups[0].forbidden);

    // A is enabled again before B is emptied, so what remains in the check below can come from A
    // alone.
    zydb::setGroupForbidden(db(), "A", false);
    zydb::FunctionRight none = right("000000000");
    zydb::setFunctionRight(db(), "B", none);
    EXPECT_EQ(m_db->scalar("select count(*) from tXtRightFunc where UGrpCode = 'B'").toInt(), 0)
        << "no flag removes the group's row";
    EXPECT_EQ(flagsOf(rightsOf("0101").functions.value(0)), "100010001");

    // Replacing drops extended functions no longer named.
    zydb::setFunctionRight(db(), "A", right("100010000"));
    EXPECT_EQ(m_db->scalar("select count(*) from tXtRightFuncEx").toInt(), 0);
    // User 0102 was never put into a group and so has no functions.
    EXPECT_TRUE(rightsOf("0102").functions.isEmpty());
}

TEST_F(RightsTest, DepartmentPrefixesAndMembershipsAreIdempotent)
{
    zydb::addGroup(db(), "HW", "货位员");
    // Adding an existing code replaces its name and creates no second row.
    zydb::addGroup(db(), "HW", "货位管理员");
    EXPECT_EQ(m_db->rows("select UGrpCode, UGrpName from tXtUserGrp"),
              QStringList {"HW|货位管理员"});
    // The return value is the user's full list after the change, not just what was added.
    // Repeating the call is no error and gives the same list.
    EXPECT_EQ(zydb::changeMembership(db(), "0101", {"HW"}, {}), QStringList {"HW"});
    EXPECT_EQ(zydb::changeMembership(db(), "0101", {"HW"}, {}), QStringList {"HW"});
    EXPECT_EQ(zydb::changeDepartmentRights(db(), "0101", {"01", "02"}, {}),
              QStringList({"01", "02"}));
    // Written directly, past the library, to get a code with blanks around it.
    m_db->exec("insert into tXtRightDept (UserCode, DepCode) values ('0102', ' 01 ')");
    EXPECT_EQ(zydb::changeDepartmentRights(db(), "0102", {}, {"01"}), QStringList())
        << "a stored code with blanks is removed by its trimmed text";
    // Only 02 is removed; the answer lists the prefix that is left.
    EXPECT_EQ(zydb::changeDepartmentRights(db(), "0101", {}, {"02"}), QStringList {"01"});

    const QList<zydb::UserRights> all = zydb::userRights(db());
    QStringList users;
    for (const zydb::UserRights &u : all)
        users << u.userCode + ":" + u.departments.join(',');
    // Without a user code the answer covers every user in code order, including 0102, who has no
    // department left.
    EXPECT_EQ(users, QStringList({"0101:01", "0102:"}));
}

} // namespace
