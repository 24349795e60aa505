#include "LoginFixture.h"

#include "common/UserRights.h"

#include <gtest/gtest.h>

namespace {

struct AccessCase
{
    const char *user;
    const char *department;
    bool granted;
};

std::ostream &operator<<(std::ostream &out, const AccessCase &c)
{
    return out << c.user << " on " << c.department;
}

class DeptAccessTest : public zyt::DatabaseSuite, public testing::WithParamInterface<AccessCase>
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseSuite::SetUpTestSuite();
        if (!s_attached)
            return;
        for (const char *code :
             {"01", "0101", "010101", "0102", "02", "0201", "X1Y", "XZY", "AB01", "1%2"})
            db().exec(QStringLiteral("insert into tBmDept (DepCode, DepName) values ('%1', '部门')")
                          .arg(QLatin1String(code)));
        const char *rights[][2] = {
            {"child", "0101"}, {"child", "0101999"}, // the second names no department
            {"blank", "   "},  {"empty", ""},        {"under", "X_"},
            {"pct", "%2"},     {"padded", " 02 "},   {"lower", "ab"},
        };
        for (auto &r : rights)
            db().exec(
                QStringLiteral("insert into tXtRightDept (UserCode, DepCode) values ('%1', '%2')")
                    .arg(QLatin1String(r[0]), QLatin1String(r[1])));
    }
};

TEST_P(DeptAccessTest, RightCoversTheDepartmentAndEverythingBelow)
{
    const AccessCase &c = GetParam();
    EXPECT_EQ(CanAccessDept(QString::fromUtf8(c.user), QString::fromUtf8(c.department)), c.granted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeptAccessTest,
    testing::Values(
        // A right on 0101 grants it and its descendants, not its parent or sibling.
        AccessCase {"child", "0101", true}, AccessCase {"child", "010101", true},
        AccessCase {"child", "01", false}, AccessCase {"child", "0102", false},
        AccessCase {"child", "02", false},
        // A department missing from tBmDept is refused even when a right matches it.
        AccessCase {"child", "0101999", false}, AccessCase {"blank", "9999", false},
        // A blank or empty right grants every department there is.
        AccessCase {"blank", "01", true}, AccessCase {"blank", "XZY", true},
        AccessCase {"empty", "0201", true},
        // Wildcards in a stored right act as the pattern match does.
        AccessCase {"under", "X1Y", true}, AccessCase {"under", "XZY", true},
        AccessCase {"under", "AB01", false}, AccessCase {"pct", "0102", true},
        AccessCase {"pct", "0201", true}, AccessCase {"pct", "1%2", true},
        AccessCase {"pct", "01", false},
        // Blanks around a stored code do not count.
        AccessCase {"padded", "02", true}, AccessCase {"padded", "0201", true},
        AccessCase {"padded", "01", false},
        // ASCII letters match in either case on both engines.
        AccessCase {"lower", "AB01", true},
        // No right rows: nothing is granted.
        AccessCase {"nobody", "01", false}, AccessCase {"nobody", "", false},
        // The codes are bound, never spliced into the statement.
        AccessCase {"child", "0101' or '1'='1", false}, AccessCase {"x' or '1'='1", "01", false}));

} // namespace
