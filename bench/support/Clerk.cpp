/*
 * Sets up a database user with a login role of its own, copies user 0001's department rights to it
 * and opens a second connection under that role. The LoginSetup is kept by reference and used
 * again on destruction, so it must outlive the Clerk. Teardown closes the connection first, then
 * drops the roles through the owner's connection.
 */
#include "support/Clerk.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Rights.h"
#include "database/lib/Schema.h"
#include "support/SystemFixture.h"
#include "support/TestDatabase.h"

#include "db/AliasRegistry.h"
#include "db/Database.h"

#include <QSqlQuery>

#include <unistd.h>

namespace zybench {

Clerk::Clerk(zytest::LoginSetup &login)
    : m_login(login)
{
    db::Database &d = login.database().db();
    zydb::makePerUser(d);
    // The process id keeps concurrent runs apart: pid 123456 gives user bk3456 with password
    // Bk23456.
    m_userCode = QStringLiteral("bk%1").arg(getpid() % 10000);
    const QString password = QStringLiteral("Bk%1").arg(getpid() % 100000);
    zydb::addUser(d, m_userCode, QStringLiteral("店员"), password);
    zydb::changeMembership(d, m_userCode, {QStringLiteral("01")}, {});
    QStringList departments = login.database().rows(
        "select DepCode from tXtRightDept where UserCode = '0001' order by DepCode");
    for (QString &dep : departments)
        dep = dep.trimmed();
    zydb::changeDepartmentRights(d, m_userCode, departments, {});
    zytest::LoginValues values;
    values.userCode = m_userCode;
    values.userName = QStringLiteral("店员");
    values.dbPassword = password;
    login.write(values);
    login.connectSystemAsLoginUser();
    // A copy, so switching to a user login leaves the test database's own settings alone.
    db::AliasConfig config = login.database().config();
    config.user.clear();
    config.login = db::AliasConfig::Login::User;
    m_database = std::make_unique<db::Database>(QStringLiteral("zybench-clerk"));
    m_database->setLoginUser(m_userCode);
    m_database->setPassword(password);
    m_database->connect(config);
}

Clerk::~Clerk()
{
    m_database.reset();
    dropBenchRoles(m_login.database().db(), {db::Database::loginRole(m_userCode)});
}

void dropBenchRoles(db::Database &owner, const QStringList &loginRoles)
{
    const QString prefix = zydb::rolePrefix(owner.connection());
    QStringList roles = loginRoles;
    if (!prefix.isEmpty()) {
        QSqlQuery q(owner.connection());
        // starts_with takes the underscores literally, where LIKE would treat them as wildcards.
        // With prefix p1 this finds p1_clerk and p1_grp_01.
        q.prepare(QStringLiteral("select rolname from pg_roles where rolname = ? || '_clerk' "
                                 "or starts_with(rolname, ? || '_grp_')"));
        q.addBindValue(prefix);
        q.addBindValue(prefix);
        q.exec();
        while (q.next())
            roles << q.value(0).toString();
    }
    for (const QString &role : roles) {
        QSqlQuery q(owner.connection());
        // PostgreSQL refuses to drop a role that still owns objects or holds privileges, so these
        // go first.
        q.exec(QStringLiteral("drop owned by \"%1\"").arg(role));
        q.exec(QStringLiteral("drop role if exists \"%1\"").arg(role));
    }
}

} // namespace zybench
