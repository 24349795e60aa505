/*
 * Runs RecordAbsent against rows in a real test database and checks that true means no row has
 * exactly the given key. The suite setup inserts the rows once and the tests only read them.
 */
#include "LoginFixture.h"

#include "common/TextUtils.h"
#include "db/Error.h"
#include "entry/MainDatabase.h"

#include <gtest/gtest.h>

namespace {

class RecordAbsentTest : public zyt::DatabaseSuite
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseSuite::SetUpTestSuite();
        // Without an attached system there is no database to fill.
        if (!s_attached)
            return;
        db().exec("insert into tBmHw (HwCode, HwName) values ('01', 'a')");
        // The doubled quote is SQL escaping: the stored key is 0'1, which the second case looks
        // up.
        db().exec("insert into tBmHw (HwCode, HwName) values ('0''1', 'b')");
    }
};

TEST_F(RecordAbsentTest, TrueOnlyWhenNoRowHasTheKey)
{
    // Keys are compared whole, so "01 " with its trailing space is absent, and the text with "or"
    // is sought as one literal key.
    const struct
    {
        const char *key;
        bool absent;
    } cases[] = {{"01", false}, {"0'1", false}, {"02", true},
                 {"", true},    {"01 ", true},  {"01' or '1'='1", true}};
    for (const auto &c : cases) {
        EXPECT_EQ(RecordAbsent(QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                               QString::fromUtf8(c.key), MainDatabaseName()),
                  c.absent)
            << c.key;
    }
}

TEST_F(RecordAbsentTest, DatabaseErrorsReachTheCaller)
{
    EXPECT_THROW(RecordAbsent(QStringLiteral("tNoSuchTable"), QStringLiteral("HwCode"),
                              QStringLiteral("01"), MainDatabaseName()),
                 db::Error);
    EXPECT_THROW(RecordAbsent(QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                              QStringLiteral("01"), QStringLiteral("no_such_database")),
                 db::Error);
}

} // namespace
