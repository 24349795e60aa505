// 货位管理 shown off-screen as each clerk of a per-user PostgreSQL database, the system connected
// as the clerk's own role: what the screen enables equals what the server lets that role do,
// after each kind of zydb rights change. SQLite has no roles.
#include "LocationFixture.h"

#include "database/lib/LoginRoles.h"
#include "entry/MainDatabase.h"
#include "database/lib/Rights.h"
#include "database/lib/Schema.h"
#include "os/Library.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

using namespace hwtest;

namespace {

// Each test starts from a database already switched to per-user roles, with three clerks, two
// groups and a few locations, departments and items. Rights are changed through the fixture's own
// connection, while loginAs attaches the system again as one clerk and serverAllows tries
// statements over that clerk's connection. Roles belong to the whole PostgreSQL server, not to one
// database, so TearDown has to drop them itself.
class ScreenServerRightsTest : public zytest::SystemFixture
{
protected:
    void SetUp() override
    {
        zytest::SystemFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (zytest::engine() != db::Engine::Postgres)
            GTEST_SKIP() << "PostgreSQL roles";
        // The process id keeps role names of test processes running side by side apart: pid 123456
        // gives "sm3456".
        m_users = {"sm" + suffix(), "sv" + suffix(), "sn" + suffix()};
        // Locations 01 > 0101 (leaf, holding an item of each department), 02 (empty leaf).
        for (const char *s :
             {"insert into tBmHw (HwCode, HwName, IsLast) values ('01', '一号库', '0'), "
              "('0101', 'A区', '1'), ('02', '二号库', '1')",
              "insert into tBmDept (DepCode, DepName, IsLast) values ('01', '食品', '0'), "
              "('0101', '饮料', '1'), ('02', '日用', '1')",
              "insert into tXtPlu (PluCode, PluName, DepCode) values ('P1', '水', '0101'), "
              "('P2', '皂', '02')",
              "insert into tXtKc (PluCode, DepCode) values ('P1', '0101'), ('P2', '02')",
              "insert into tKcHwPlu values ('0101', 'P1', '0101', 1), ('0101', 'P2', '02', 2)"})
            database().exec(s);
        db::Database &d = database().db();
        zydb::makePerUser(d);
        m_prefix = zydb::rolePrefix(d.connection());
        for (const QString &u : m_users)
            zydb::addUser(d, u, "店员", password(u));
        zydb::addGroup(d, "HW", "货位员");
        zydb::addGroup(d, "CX", "查询");
        // The numbers index zydb::rightFlags(). The test below drops 3 to revoke delete and adds 2
        // to grant update, so HW starts with both and CX with neither.
        zydb::setFunctionRight(d, "HW", right({0, 1, 2, 3, 4, 5, 8}, true));
        zydb::setFunctionRight(d, "CX", right({0, 4}, false));
        // The first list is what is added, the second what is removed. The third clerk starts with
        // no group and no department.
        zydb::changeMembership(d, m_users[0], {"HW"}, {});
        zydb::changeMembership(d, m_users[1], {"CX"}, {});
        zydb::changeDepartmentRights(d, m_users[0], {"01"}, {});
        zydb::changeDepartmentRights(d, m_users[1], {"02"}, {});
        login().connectSystemAsLoginUser();
    }

    void TearDown() override
    {
        // The prefix is still empty when SetUp stopped early, for instance on SQLite; then there
        // are no roles to drop.
        if (!m_prefix.isEmpty()) {
            ModuleEntry(os::ProcessDetach); // no session of a clerk's role stays open
            QStringList roles = {m_prefix + "_clerk", m_prefix + "_grp_HW", m_prefix + "_grp_CX"};
            for (const QString &u : m_users)
                roles << db::Database::loginRole(u);
            for (const QString &r : roles) {
                QSqlQuery q(database().db().connection());
                // PostgreSQL will not drop a role that still owns objects or holds privileges, so
                // these go first. Results are not checked, so a role that was never created does
                // not stop the loop.
                q.exec(QString("drop owned by \"%1\"").arg(r));
                q.exec(QString("drop role if exists \"%1\"").arg(r));
            }
        }
        zytest::SystemFixture::TearDown();
    }

    static QString suffix()
    {
        return QString::number(getpid() % 10000);
    }
    static QString password(const QString &code) { return "Pw" + code; }

    // Kc0106 with the flags at the given indexes of zydb::rightFlags() set.
    static zydb::FunctionRight right(std::initializer_list<int> flags, bool locations)
    {
        zydb::FunctionRight r;
        r.funCode = "Kc0106";
        for (int f : flags)
            r.flags[size_t(f)] = true;
        if (locations)
            r.extended = {"1"};
        return r;
    }

    // The system attached again, logged in as user with the user's own password.
    void loginAs(const QString &user)
    {
        // Detaching comes before the new login values are written, so that the next attach
        // connects with them.
        ModuleEntry(os::ProcessDetach);
        zytest::LoginValues values;
        values.userCode = user;
        values.userName = "店员";
        values.dbPassword = password(user);
        login().write(values);
        ASSERT_EQ(ModuleEntry(os::ProcessAttach), 1) << ModuleEntryError();
        QSqlQuery q(MainDatabase()->connection());
        // Proves the connection really runs as the clerk; otherwise every later server answer
        // would be about some other role.
        ASSERT_TRUE(q.exec("select current_user") && q.next());
        EXPECT_EQ(q.value(0).toString(), db::Database::loginRole(user));
    }

    // Whether the system's own connection (the user's role) may run sql, changing at least one
    // row, in a transaction that is rolled back.
    static bool serverAllows(const QString &sql)
    {
        // Copies of a QSqlDatabase share one connection, so begin, the statement and rollback run
        // in the same session.
        QSqlDatabase c = MainDatabase()->connection();
        QSqlQuery q(c);
        if (!q.exec("begin"))
            return false;
        // An update or delete that reaches no row raises no error. "returning 1" yields one row
        // per changed row, so a count of 0 is told apart from success.
        const bool ok = q.exec("with x as (" + sql + " returning 1) select count(*) from x")
                        && q.next() && q.value(0).toInt() > 0;
        // Also needed after an error, since PostgreSQL refuses further statements in a failed
        // transaction until it ends.
        QSqlQuery(c).exec("rollback");
        return ok;
    }

    // The order matters: the rights changes address the clerks by index.
    std::vector<QString> m_users;
    QString m_prefix;
};

TEST_F(ScreenServerRightsTest, WhatTheScreenEnablesIsWhatTheUsersRoleMayDo)
{
    struct Action
    {
        const char *name;
        // With department "01" the pattern '%1%' becomes '01%', which also matches the rows of
        // 0101.
        const char *sql; // %1: the user's first department ("0101" without one)
    };
    const std::vector<Action> actions = {
        {"actAdd", "insert into tKcHwPlu values ('0101', 'P9', '%1', 7)"},
        {"actEdit", "update tKcHwPlu set SerialNo = 8 where DepCode like '%1%'"},
        {"ActReSort", "update tKcHwPlu set SerialNo = 9 where DepCode like '%1%'"},
        {"actDelete", "delete from tKcHwPlu where DepCode like '%1%'"},
        {"ActAddHw", "insert into tBmHw (HwCode, HwName, IsLast) values ('03', 'x', '1')"},
        {"ActEditHw", "update tBmHw set HwName = 'y' where HwCode = '02'"},
        {"ActDelHw", "delete from tBmHw where HwCode = '02'"},
    };
    zytest::MessageBoxes boxes;
    int allowed = 0;
    int refused = 0;
    const auto step = [&](const char *what) {
        SCOPED_TRACE(what);
        for (const QString &user : m_users) {
            loginAs(user);
            // An ASSERT inside loginAs leaves only loginAs, so the step has to stop itself.
            if (HasFatalFailure())
                return;
            const QStringList depts = database().rows(
                "select trim(DepCode) from tXtRightDept where UserCode = '" + user
                + "' order by 1");
            const QString dept = depts.isEmpty() ? QString("0101") : depts.first();
            auto *screen = qobject_cast<TfrmHwGl *>(ShowHwGl(application(), &countClose));
            ASSERT_NE(screen, nullptr);
            screen->show();
            screen->ftvItem->selectNode(node(screen->ftvItem, "0101"));
            // All states are read before editing begins, because edit mode changes what the screen
            // offers.
            std::map<QString, bool> shown;
            for (const Action &a : actions)
                shown[a.name] = enabled(screen, a.name);
            // 排序 is offered while the list is edited: entered through 修改 where it is on.
            shown["ActReSort"] = false;
            if (shown["actEdit"]) {
                trigger(screen, "actEdit");
                shown["ActReSort"] = enabled(screen, "ActReSort");
                // Answers a box that cancelling may raise, so the run does not wait for a user.
                boxes.answer(ui::IdYes);
                trigger(screen, "actCancel");
            }
            for (const Action &a : actions) {
                SCOPED_TRACE(QString("%1 %2").arg(user, a.name).toStdString());
                const bool server = serverAllows(QString(a.sql).replace("%1", dept));
                EXPECT_EQ(shown[a.name], server);
                // Counted by the server's answer, for the totals checked at the end.
                ++(server ? allowed : refused);
            }
            // The screen goes before the next loginAs detaches the system under it.
            delete screen;
        }
    };
    db::Database &d = database().db();
    step("as set up");
    // The list replaces the group's earlier flags: leaving out 3 takes delete away.
    zydb::setFunctionRight(d, "HW", right({0, 1, 2, 4, 5, 8}, true));
    step("the delete right revoked");
    zydb::setGroupForbidden(d, "HW", true);
    step("the group forbidden");
    zydb::setGroupForbidden(d, "HW", false);
    step("the group allowed again");
    zydb::setFunctionRight(d, "CX", right({0, 2, 4}, false));
    step("the update right granted");
    // The first clerk moves from HW to CX, which by now holds the update flag.
    zydb::changeMembership(d, m_users[0], {"CX"}, {"HW"});
    step("a membership removed, another added");
    // The second clerk is left without a department, so the statements fall back to "0101"; the
    // third gets a department but still no group.
    zydb::changeDepartmentRights(d, m_users[1], {}, {"02"});
    zydb::changeDepartmentRights(d, m_users[2], {"0101"}, {});
    step("a department right removed, another added");
    zydb::changeMembership(d, m_users[2], {"HW"}, {});
    step("a member added");
    // Delete returns to HW, whose only member is now the third clerk, who then loses the last
    // department.
    zydb::setFunctionRight(d, "HW", right({0, 1, 2, 3, 4, 5, 8}, true));
    zydb::changeDepartmentRights(d, m_users[2], {}, {"0101"});
    step("every department right removed from a clerk who may insert and delete");
    // Nine steps, three clerks and seven actions give 189 comparisons. Both minimums keep the test
    // from passing on agreement over one answer alone.
    EXPECT_GT(allowed, 30) << "the table holds both answers";
    EXPECT_GT(refused, 30);
    // The two item rows and three locations of SetUp remain, so neither the rolled-back statements
    // nor the cancelled edits changed the row counts.
    EXPECT_EQ(database().rows("select count(*) from tKcHwPlu").value(0), "2");
    EXPECT_EQ(database().rows("select count(*) from tBmHw").value(0), "3");
}

} // namespace
