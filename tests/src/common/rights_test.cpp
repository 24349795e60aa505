/*
 * Checks how LoadRights merges the rights of a user's groups into one TZyRight, and how the
 * CurrentRights slot holds the result. The suite setup writes groups, memberships, function rights
 * and extended rights once, and each case then reads one user and function and compares all flags
 * as a single string. Further tests cover an empty object, replacing the slot's object, and errors
 * that must pass through to the caller.
 */
#include "LoginFixture.h"

#include "common/UserRights.h"
#include "db/Error.h"

#include <gtest/gtest.h>

namespace {

// The flags of a rights object as one text, in field order: access, insert, update, delete,
// query, print, convert, check, extend, then the five extended functions.
QString flagText(const TZyRight &r)
{
    // The order here fixes the meaning of each position in the expected strings. For example
    // 11001000110001 reads as access, insert, query, extend, then the first and fifth extended
    // functions.
    const bool flags[]
        = {r.IsAccess, r.IsInsert, r.IsUpdate, r.IsDelete, r.IsQuery,  r.IsPrint,  r.IsConvert,
           r.IsCheck,  r.IsExtend, r.IsFunEx1, r.IsFunEx2, r.IsFunEx3, r.IsFunEx4, r.IsFunEx5};
    QString text;
    for (bool f : flags)
        text += f ? u'1' : u'0';
    return text;
}

// One user and function with the flags they should give; the group rows behind them are set up
// once for the suite.
struct RightsCase
{
    const char *name;
    const char *user;
    const char *function;
    // Fourteen characters, one for each flag in the order flagText writes them.
    const char *expected; // flagText
};

// Groups: G1 enabled (access, insert, query granted on Kc0106, extended), G2 enabled (update,
// print, refuses insert), G3 forbidden "1" (grants everything), G4 forbidden "X" (grants
// everything), G5 enabled without extension but with extension rows, G6 enabled with every flag
// but only on another function.
class RightsTest : public zyt::DatabaseSuite, public testing::WithParamInterface<RightsCase>
{
protected:
    // The base setup has to run first, as it provides the connection that db() returns. The cases
    // share these rows and do not change them.
    static void SetUpTestSuite()
    {
        DatabaseSuite::SetUpTestSuite();
        if (!s_attached)
            return;
        auto &d = db();
        for (const char *g : {"G1", "G2", "G5", "G6"})
            d.exec(QStringLiteral("insert into tXtUserGrp (UGrpCode, IsForbid) values ('%1', '0')")
                       .arg(QLatin1String(g)));
        // Both '1' and 'X' must shut a group out, so a forbidden group is not recognised by '1'
        // alone.
        d.exec("insert into tXtUserGrp (UGrpCode, IsForbid) values ('G3', '1')");
        d.exec("insert into tXtUserGrp (UGrpCode, IsForbid) values ('G4', 'X')");
        // User and group pairs. "mixed" joins an enabled group with a forbidden one, and "nogrp"
        // points at G9, which gets rights below but no row in tXtUserGrp.
        const char *membership[][2] = {
            {"both", "G1"},  {"both", "G2"},  {"g1", "G1"},    {"banned", "G3"}, {"banned", "G4"},
            {"mixed", "G2"}, {"mixed", "G3"}, {"noext", "G5"}, {"other", "G6"},  {"nogrp", "G9"},
        };
        for (auto &m : membership)
            d.exec(QStringLiteral("insert into tXtUserSub (UserCode, UGrpCode) values ('%1', '%2')")
                       .arg(QLatin1String(m[0]), QLatin1String(m[1])));
        // Each row follows the column order of the insert below, so a new column has to be added
        // in both places and in the array size.
        const char *rights[][11] = {
            // group, function, access insert update delete query print convert check extend
            {"G1", "Kc0106", "1", "1", "0", "0", "1", "0", "0", "0", "1"},
            {"G2", "Kc0106", "0", "0", "1", "0", "0", "1", "0", "0", "0"},
            {"G3", "Kc0106", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            {"G4", "Kc0106", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            {"G5", "Kc0106", "0", "0", "0", "1", "0", "0", "1", "1", "0"},
            {"G6", "Kc0107", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            {"G9", "Kc0106", "1", "1", "1", "1", "1", "1", "1", "1", "1"}, // no such group
        };
        for (auto &r : rights) {
            // Turns a row into a quoted list such as 'G1','Kc0106','1'. This does no escaping, so
            // the table above must not hold quotes.
            QStringList values;
            for (auto *v : r)
                values << QStringLiteral("'%1'").arg(QLatin1String(v));
            d.exec(QStringLiteral("insert into tXtRightFunc (UGrpCode, FunCode, IsAccess, IsInsert,"
                                  " IsUpdate, IsDelete, IsQuery, IsPrint, IsConvert, IsCheck,"
                                  " IsExtend) values (%1)")
                       .arg(values.join(',')));
        }
        // Function codes count only on an exact match with 1 to 5: " 2", "33", "4 " and "6" give
        // G1 nothing. Its "3" belongs to Kc0107 and must not show up under Kc0106.
        const char *extended[][3] = {
            {"G1", "Kc0106", "1"},  {"G1", "Kc0106", " 2"}, {"G1", "Kc0106", "33"},
            {"G1", "Kc0106", "4 "}, {"G1", "Kc0106", "5"},  {"G1", "Kc0106", "6"},
            {"G1", "Kc0107", "3"},  {"G2", "Kc0106", "2"},  {"G3", "Kc0106", "4"},
            {"G5", "Kc0106", "1"},  {"G5", "Kc0106", "2"},  {"G5", "Kc0106", "3"},
        };
        for (auto &e : extended)
            d.exec(QStringLiteral("insert into tXtRightFuncEx (UGrpCode, FunCode, FunExCode)"
                                  " values ('%1', '%2', '%3')")
                       .arg(QLatin1String(e[0]), QLatin1String(e[1]), QLatin1String(e[2])));
    }
};

TEST_P(RightsTest, FlagsFollowTheEnabledGroups)
{
    const RightsCase &c = GetParam();
    // An object comes back even for an unknown user or function; it carries the requested codes
    // and no flags.
    const auto rights = LoadRights(QString::fromUtf8(c.user), QString::fromUtf8(c.function));
    ASSERT_TRUE(rights);
    EXPECT_EQ(rights->UserCode, QString::fromUtf8(c.user));
    EXPECT_EQ(rights->FunCode, QString::fromUtf8(c.function));
    EXPECT_EQ(flagText(*rights), QString::fromUtf8(c.expected));
}

// Flags are joined with "or" over the enabled groups. For "both", G1 gives access, insert, query
// and extend, G2 adds update and print, and with extend set the functions 1 and 5 of G1 and 2 of
// G2 count, which makes 11101100111001. For "mixed", the 2 of G2 stays off because no enabled
// group grants extend.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsTest,
    testing::Values(
        // The extension is the user's (from G1); its functions come from every enabled group.
        RightsCase {"two_groups_grant_wins", "both", "Kc0106", "11101100111001"},
        RightsCase {"one_group_extended", "g1", "Kc0106", "11001000110001"},
        RightsCase {"forbidden_groups_grant_nothing", "banned", "Kc0106", "00000000000000"},
        RightsCase {"forbidden_group_beside_enabled", "mixed", "Kc0106", "00100100000000"},
        RightsCase {"extension_rows_without_extend", "noext", "Kc0106", "00010011000000"},
        RightsCase {"rights_of_another_function", "other", "Kc0106", "00000000000000"},
        RightsCase {"member_of_a_missing_group", "nogrp", "Kc0106", "00000000000000"},
        RightsCase {"unknown_user", "nobody", "Kc0106", "00000000000000"},
        RightsCase {"unknown_function", "both", "Xx9999", "00000000000000"},
        RightsCase {"user_code_is_bound_not_spliced", "x' or '1'='1", "Kc0106", "00000000000000"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TZyRightObject, NewObjectHasNothing)
{
    const TZyRight rights;
    EXPECT_EQ(flagText(rights), QStringLiteral("00000000000000"));
    EXPECT_TRUE(rights.UserCode.isEmpty());
    EXPECT_TRUE(rights.FunCode.isEmpty());
}

// Uses the base suite setup alone, so the rows of RightsTest are not inserted for it.
class RightsSlotTest : public zyt::DatabaseSuite
{
};

TEST_F(RightsSlotTest, CurrentRightsHoldsTheLatestObject)
{
    // The first object gets a flag that the second must not have; otherwise a slot still holding
    // the old object could go unnoticed.
    CurrentRights() = std::make_unique<TZyRight>();
    CurrentRights()->IsInsert = true;
    CurrentRights() = LoadRights(QStringLiteral("nobody"), QStringLiteral("Kc0106"));
    ASSERT_TRUE(CurrentRights());
    EXPECT_FALSE(CurrentRights()->IsInsert);
    EXPECT_EQ(CurrentRights()->UserCode, QStringLiteral("nobody"));
    // Leaves the slot empty for whatever runs next.
    CurrentRights().reset();
}

TEST_F(RightsSlotTest, DatabaseErrorsReachTheCaller)
{
    // EXPECT_THROW does not leave the function when it fails, so the reconnect below is reached
    // either way.
    disconnectSystem();
    EXPECT_THROW(LoadRights(QStringLiteral("both"), QStringLiteral("Kc0106")), db::Error);
    reconnectSystem();
}

TEST_F(RightsSlotTest, AFlagThatIsNotANumberFailsOnTheServer)
{
    // The check comes before the inserts, so on SQLite no rows are left behind.
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "SQLite's cast turns any text into a number";
    db().exec("insert into tXtUserGrp (UGrpCode, IsForbid) values ('G8', '0')");
    db().exec("insert into tXtUserSub (UserCode, UGrpCode) values ('bad', 'G8')");
    db().exec(
        "insert into tXtRightFunc (UGrpCode, FunCode, IsAccess) values ('G8', 'Kc0106', 'x')");
    // The user and group are valid, so the 'x' in IsAccess is what makes the query fail, and the
    // error must not be turned into a missing right.
    EXPECT_THROW(LoadRights(QStringLiteral("bad"), QStringLiteral("Kc0106")), db::Error);
}

} // namespace
