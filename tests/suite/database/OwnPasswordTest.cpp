// A user changes their own login password: the old one is checked first; under PostgreSQL's
// shared application role, which may not write the hashes, nothing changes and the user is
// sent to the administrator.

#include "database/lib/OwnPassword.h"
#include "database/lib/Roles.h"
#include "database/lib/Schema.h"
#include "db/Database.h"
#include "support/TestDatabase.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

using zydb::OwnPasswordChange;

// Each test gets its own database holding a single user, 0001 with password old-pw. The hash uses
// the smallest iteration count that addUser accepts, which keeps the many password checks below
// cheap.
class OwnPasswordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>();
        zydb::addUser(m_db->db(), "0001", "王小明", "old-pw", zydb::kMinimumPasswordIterations);
    }
    std::unique_ptr<zytest::TestDatabase> m_db;
};

TEST_F(OwnPasswordTest, TheOldPasswordIsCheckedBeforeTheNewOneIsStored)
{
    const OwnPasswordChange wrong = zydb::changeOwnPassword(m_db->db(), "0001", "not-it", "new-pw");
    EXPECT_EQ(wrong.result, OwnPasswordChange::WrongPassword);
    EXPECT_EQ(wrong.message, "原口令错误，口令没有修改");
    EXPECT_TRUE(zydb::checkPassword(m_db->db(), "0001", "old-pw"));
    // An unknown user code gives the same result as a wrong password, so the result does not tell
    // a caller which user codes exist.
    EXPECT_EQ(zydb::changeOwnPassword(m_db->db(), "0009", "old-pw", "new-pw").result,
              OwnPasswordChange::WrongPassword)
        << "an unknown user";
    // The old password is right here, so the refusal can only come from the empty new one.
    EXPECT_EQ(zydb::changeOwnPassword(m_db->db(), "0001", "old-pw", "").result,
              OwnPasswordChange::Refused);
    EXPECT_TRUE(zydb::checkPassword(m_db->db(), "0001", "old-pw"));

    // The test database's own connection may write the hashes (SQLite; PostgreSQL's owner).
    const OwnPasswordChange done = zydb::changeOwnPassword(m_db->db(), "0001", "old-pw", "new-pw");
    ASSERT_EQ(done.result, OwnPasswordChange::Changed) << done.message.toStdString();
    QString name;
    EXPECT_TRUE(zydb::checkPassword(m_db->db(), "0001", "new-pw", &name));
    EXPECT_EQ(name, "王小明");
    EXPECT_FALSE(zydb::checkPassword(m_db->db(), "0001", "old-pw"));
}

TEST_F(OwnPasswordTest, TheSharedApplicationRoleChangesNothingAndSaysWhoCan)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "SQLite has no roles";
    // Id128 yields hex digits without braces or hyphens, so the name can stand unquoted in the
    // drop statements below. PostgreSQL roles belong to the whole server, not to one database; the
    // random part keeps runs from colliding.
    const QString role = "zyt_own_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    zydb::createRole(m_db->db(), role, "role-pw-1");
    {
        // Only the user differs from the fixture's settings, so the second connection reaches the
        // same rows under the restricted role.
        db::AliasConfig config = m_db->config();
        config.user = role;
        db::Database app("zyt-own-password-app");
        app.setPassword("role-pw-1");
        app.connect(config);
        // With the correct old password the check passes, and NotHere then reports that this role
        // may not store the new hash.
        const OwnPasswordChange change = zydb::changeOwnPassword(app, "0001", "old-pw", "new-pw");
        EXPECT_EQ(change.result, OwnPasswordChange::NotHere);
        EXPECT_TRUE(change.message.contains("zydb passwd") && change.message.contains("管理员"))
            << change.message.toStdString();
        EXPECT_EQ(zydb::changeOwnPassword(app, "0001", "not-it", "new-pw").result,
                  OwnPasswordChange::WrongPassword)
            << "the old password is checked first, here too";
        app.close();
    }
    EXPECT_TRUE(zydb::checkPassword(m_db->db(), "0001", "old-pw"));
    EXPECT_FALSE(zydb::checkPassword(m_db->db(), "0001", "new-pw"));
    // PostgreSQL refuses to drop a role that still holds privileges in the database, so these are
    // removed first.
    m_db->exec(QString("drop owned by %1").arg(role));
    m_db->exec(QString("drop role %1").arg(role));
}

} // namespace
