#pragma once

#include "entry/Exports.h"
#include "entry/MainDatabase.h"
#include "os/Library.h"
#include "os/LoginBlock.h"
#include "support/SystemFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace zyt {

// One test database and one attached system per test suite (a database per case is slow on
// the server): the login block names the system's alias of the database, with blanks around
// the user's code and name that every reader must trim.
class DatabaseSuite : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (zytest::TestDatabase::unavailable())
            return;
        zytest::LoginValues values;
        values.userCode = QStringLiteral(" 0001 ");
        values.userName = QStringLiteral(" 张三 ");
        values.rightsUserCode = QStringLiteral("0001");
        s_login = std::make_unique<zytest::LoginSetup>(values);
        s_attached = ModuleEntry(os::ProcessAttach) == 1;
        if (!s_attached)
            s_attachError = QString::fromUtf8(ModuleEntryError());
    }
    static void TearDownTestSuite()
    {
        if (s_attached)
            ModuleEntry(os::ProcessDetach);
        s_attached = false;
        s_login.reset();
    }
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        ASSERT_TRUE(s_attached) << s_attachError.toStdString();
    }

    // The test's own connection to the database the system works on.
    static zytest::TestDatabase &db() { return s_login->database(); }
    static zytest::LoginSetup &login() { return *s_login; }
    // Drops the system's connection and points its login block at an alias that names no
    // connection: every statement of the system fails. Restored by reconnectSystem().
    static void disconnectSystem()
    {
        DestroyMainDatabase();
        os::loginblock::writeText(s_login->block(), os::loginblock::DbAlias,
                                  QStringLiteral("gone"));
    }
    static void reconnectSystem()
    {
        if (!s_login || MainDatabase())
            return;
        os::loginblock::writeText(s_login->block(), os::loginblock::DbAlias,
                                  s_login->systemAlias());
        CreateMainDatabase();
    }

    static inline std::unique_ptr<zytest::LoginSetup> s_login;
    static inline bool s_attached = false;
    static inline QString s_attachError;
};

} // namespace zyt
