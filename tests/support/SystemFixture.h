#pragma once

#include "support/TestDatabase.h"

#include "os/SharedBlock.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

class QAction;
class QWidget;

namespace ui {
class TreeNode;
class TreeView;
}

namespace zytest {

// What the host writes into the login block besides the database alias and password.
struct LoginValues
{
    QString userCode = "0001";
    QString userName = "测试员";
    QString rightsUserCode; // empty: the user code
    QString dbPassword; // empty: the test database's password
    int qtyDecimals = 2;
    int jPriceDecimals = 4;
    int pfPriceDecimals = 2;
    int hostFlag = 1;
};

// A fresh test database and the login block for it, as the host leaves them before it loads
// the system: the block (os::SharedBlock os::loginblock::Name, under ZY_SHM_NAMESPACE, set to a
// name of this process when unset) is created here, filled, and removed again at destruction.
// The block names a second alias of the same database (systemAlias()), so that the system's
// connection and the test's own (database().db()) never share a connection name.
class LoginSetup
{
public:
    explicit LoginSetup(const LoginValues &values = {});
    ~LoginSetup();

    TestDatabase &database() { return *m_database; }
    QString systemAlias() const { return m_systemAlias; }

    // Rewrites every field (alias and password included). The system reads the block at every
    // use, so it sees the change at its next read.
    void write(const LoginValues &values);
    void setDecimals(int qty, int jPrice, int pfPrice);
    // Makes the system's alias a per-user one (login=user, no user= or password_file=): the
    // system then connects as the login block's user's own role with the block's password.
    void connectSystemAsLoginUser();
    unsigned char *block() const { return m_block.data(); }

private:
    std::unique_ptr<TestDatabase> m_database;
    QString m_systemAlias;
    os::SharedBlock m_block;
};

// A fixture for tests that link the system statically (zykc_static): SetUp makes a LoginSetup
// (with loginValues()) and attaches the system (ModuleEntry(os::ProcessAttach)), which maps the
// block, makes its own application object and connects MainDatabase; TearDown detaches it
// (ModuleEntry(os::ProcessDetach)), which deletes the own application object and every window
// still owned by it. A PostgreSQL run without a server skips the test loudly.
//
// Linked statically, a screen registers its factory only when its object file is linked in:
// a test that calls ShowHwGl/ShowYpDx should name the screen's class somewhere (qobject_cast).
//
//   class MyScreenTest : public zytest::SystemFixture {};
//   TEST_F(MyScreenTest, Opens) { auto *s = new TfrmHwGl(application()); ... }
class SystemFixture : public testing::Test
{
protected:
    // Override for other login values; called by SetUp before the system attaches.
    virtual LoginValues loginValues() const { return {}; }

    void SetUp() override;
    void TearDown() override;

    TestDatabase &database() { return m_login->database(); } // the test's own connection
    LoginSetup &login() { return *m_login; }
    QWidget *application() const; // the system's CurrentApplication()
    bool isAttached() const { return m_attached; }

    // A screen's action by objectName; whether it exists and is enabled; triggering it.
    static QAction *action(QWidget *screen, const char *name);
    static bool enabled(QWidget *screen, const char *name);
    static void trigger(QWidget *screen, const char *name);
    // The tree node whose text is code or starts with code + "-" (the root: "<全部>").
    static ui::TreeNode *node(ui::TreeView *tree, const QString &code);

private:
    std::unique_ptr<LoginSetup> m_login;
    bool m_attached = false;
};

// A close procedure for the screen exports that counts its calls; SystemFixture::SetUp resets
// the count.
int &closeCalls();
void countClose();

} // namespace zytest
