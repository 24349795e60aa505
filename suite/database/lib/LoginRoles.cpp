/*
 * Gives the users of a PostgreSQL database login roles of their own and keeps the server's grants
 * in step with the rights tables. makePerUser() switches a database over: it runs the SQL script,
 * has ensureLoginRole() make a role for each user and then calls syncServerRights(), which skips
 * users whose role does not exist yet. setRolePassword() takes the same path for one user, while
 * setOwnRolePassword() alters just the connected role. Statements that name roles go through
 * execFormat(), so that the server does the quoting. Functions that take a bare connection leave
 * the transaction to their caller.
 */
#include "database/lib/LoginRoles.h"

#include "database/lib/Rights.h"
#include "database/lib/SqlRun.h"
#include "database/lib/SqlScript.h"
#include "db/Backend.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "os/LoginBlock.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>


#include <vector>

namespace zydb {

namespace {

// Runs the statement that format() makes of the pattern and values on the server (%I and %L
// quote names and texts there).
void execFormat(const QSqlDatabase &c, const QString &pattern, const QVariantList &values)
{
    detail::run(c, detail::scalar(c, "select format(" + pattern + ")", values).toString());
}

// Roles belong to the whole server, not to one database, so a hit may stem from another database.
// The comparison is exact, case included.
bool roleExists(const QSqlDatabase &c, const QString &role)
{
    return detail::scalar(c, "select count(*) from pg_roles where rolname = ?", {role}).toInt() > 0;
}

// With the prefix shop the role is shop_clerk.
QString clerkRole(const QSqlDatabase &c)
{
    return rolePrefix(c) + QStringLiteral("_clerk");
}

// The backend of the connection's database.
const db::Backend &backendOf(const QSqlDatabase &c)
{
    // Finds the way back from a bare Qt connection to its Database object by the connection name.
    // A connection not registered there cannot tell its backend, hence the exception.
    const db::Database *database = db::Database::find(c.connectionName());
    if (!database)
        throw db::Error(QStringLiteral("没有名为“%1”的数据库连接").arg(c.connectionName()));
    return database->backend();
}

// Stops the password and role functions before they send role statements to a database that has no
// roles.
void requireServerRoles(db::Database &database)
{
    if (database.backend().access() != db::Backend::Access::ServerRoles)
        throw db::Error("zydb: SQLite 数据库没有数据库角色：文件的权限就是它的边界");
}

} // namespace

LoginLayout loginLayout(const QSqlDatabase &c)
{
    // Asked first because the queries below use PostgreSQL functions that SQLite does not know.
    if (backendOf(c).access() != db::Backend::Access::ServerRoles)
        return LoginLayout::File;
    // to_regclass gives null for a missing table instead of an error, and the && then keeps the
    // second query from running. A failed select would abort a transaction the caller has open. A
    // Layout other than "user" counts as shared.
    if (detail::scalar(c, "select to_regclass('zylogin') is not null").toBool()
        && detail::scalar(c, "select Layout from zyLogin").toString() == QLatin1String("user"))
        return LoginLayout::PerUser;
    return LoginLayout::Shared;
}

QString rolePrefix(const QSqlDatabase &c)
{
    // An empty or null prefix falls back to the database name. The table zyLogin has to exist, so
    // callers establish the layout or run the script first.
    const QString prefix = detail::scalar(c, "select RolePrefix from zyLogin").toString();
    return prefix.isEmpty() ? detail::scalar(c, "select current_database()").toString() : prefix;
}

LoginLayout loginLayout(db::Database &database)
{
    database.ensureOpen();
    return loginLayout(database.connection());
}

void requireBlockPassword(const QString &password)
{
    // The password is written to a scratch block merely to learn whether it fits; the block is
    // then dropped. Emptiness and blanks at the ends are tested before that.
    std::vector<unsigned char> block(os::loginblock::Size);
    if (password.isEmpty() || password.trimmed() != password
        || !os::loginblock::writeText(block.data(), os::loginblock::DbPassword, password))
        throw db::Error(QString("zydb: 口令须为 1 到 %1 字节（登录块的口令栏），两端不能有空格")
                            .arg(os::loginblock::DbPassword.width));
}

QString scramVerifier(const QSqlDatabase &c, const QString &role, const QString &password)
{
    return backendOf(c).passwordVerifier(c, role, password);
}

void ensureLoginRole(const QSqlDatabase &c, const QString &userCode, const QString &password)
{
    // The role name is in lower case, so the user codes Anna and ANNA would both lead to zy_anna
    // and share one login. The query below refuses the second of them.
    const QString role = db::Database::loginRole(userCode);
    if (detail::scalar(c,
                       "select count(*) from tXtUser where lower(UserCode) = lower(?) "
                       "and UserCode <> ?",
                       {userCode, userCode})
            .toInt()
        > 0)
        throw db::Error(QString("zydb: 用户 %1 的数据库角色 %2 与另一个只差大小写的用户编码相同")
                            .arg(userCode, role));
    // An existing role is kept and reused, which makes repeated calls possible, unless it holds
    // administrative attributes or is the very role of this connection.
    if (roleExists(c, role)) {
        // Never turn an administrator into a clerk by a user code that names it.
        if (detail::scalar(c,
                           "select count(*) from pg_roles where rolname = ? and (rolsuper or "
                           "rolcreaterole or rolcreatedb or rolreplication or rolbypassrls or "
                           "rolname = current_user)",
                           {role})
                .toInt()
            > 0)
            throw db::Error(QString("zydb: 角色 %1 已存在且带有管理权限，不能作为用户 %2 的登录角色")
                                .arg(role, userCode));
    } else {
        // The role starts without a password and cannot log in by password until one is set.
        execFormat(c,
                   "'create role %I login nosuperuser nocreatedb nocreaterole noreplication "
                   "nobypassrls inherit', ?::text",
                   {role});
    }
    // Runs for existing roles as well, restoring a lost membership; PostgreSQL merely gives a
    // notice if the membership is there.
    execFormat(c, "'grant %I to %I', ?::text, ?::text", {clerkRole(c), role});
    // An empty password means "leave as is", so makePerUser() can pass over existing users without
    // disturbing their passwords.
    if (!password.isEmpty())
        execFormat(c, "'alter role %I login password %L', ?::text, ?::text",
                   {role, scramVerifier(c, role, password)});
}

// Works in three passes: read the groups' rights into memory, reset the grants of each group role,
// then compare each user's memberships with the server's.
void syncServerRights(const QSqlDatabase &c)
{
    if (loginLayout(c) != LoginLayout::PerUser)
        return;
    const QString prefix = rolePrefix(c) + QStringLiteral("_grp_");
    // The code is the key in the tables, the role its name on the server; the membership pass
    // needs both.
    struct GroupRole
    {
        QString code;
        QString role;
    };
    std::vector<GroupRole> groups;
    // The left join keeps groups that have no row for the function, and coalesce makes their
    // missing flags read as off. Such groups still get a role, just without grants.
    QSqlQuery g = detail::run(
        c,
        "select G.UGrpCode, G.IsForbid, coalesce(R.IsQuery, '0'), coalesce(R.IsInsert, '0'), "
        "coalesce(R.IsUpdate, '0'), coalesce(R.IsDelete, '0'), coalesce(R.IsExtend, '0'), "
        "exists (select 1 from tXtRightFuncEx X where X.UGrpCode = G.UGrpCode and "
        "X.FunCode = 'Kc0106' and X.FunExCode = '1') from tXtUserGrp G left join tXtRightFunc R "
        "on R.UGrpCode = G.UGrpCode and R.FunCode = 'Kc0106' order by G.UGrpCode");
    // What one group role is to hold: items are privileges on tKcHwPlu, locations those on tBmHw.
    struct Grants
    {
        QString role;
        QStringList items;
        QStringList locations;
    };
    std::vector<Grants> grants;
    while (g.next()) {
        const QString code = g.value(0).toString().trimmed();
        Grants r {prefix + code, {}, {}};
        // Takes the column index in the select above: 2 query, 3 insert, 4 update, 5 delete, 6
        // extend. Column 7 is the exists() test and is read as a boolean.
        const auto on = [&](int i) { return g.value(i).toString() == QLatin1String("1"); };
        // A forbidden group grants nothing, as the screens read it.
        if (g.value(1).toString() != QLatin1String("1")) {
            if (on(2))
                r.items << "select";
            if (on(3))
                r.items << "insert";
            if (on(4))
                r.items << "update";
            if (on(5))
                r.items << "delete";
            // Location maintenance: extended function 1; its updates pass the location
            // policy, which reads the same rights.
            if (on(6) && g.value(7).toBool()) {
                // A group with query, insert and extend set plus extended function 1 ends up with
                // select and insert on tKcHwPlu and insert on tBmHw. Without the extended function
                // it gets nothing on tBmHw.
                if (on(3))
                    r.locations << "insert";
                if (on(5))
                    r.locations << "delete";
            }
        }
        groups.push_back({code, r.role});
        grants.push_back(r);
    }
    g.finish();
    for (const Grants &r : grants) {
        // Group roles carry privileges only; nobody logs in as one.
        if (!roleExists(c, r.role))
            execFormat(c, "'create role %I nologin noinherit', ?::text", {r.role});
        // Clearing first makes withdrawn rights disappear, as the grants below can only add.
        // Inside the caller's transaction other sessions do not see the moment in between.
        execFormat(c, "'revoke all on tKcHwPlu, tBmHw from %I', ?::text", {r.role});
        if (!r.items.isEmpty())
            execFormat(c, QString("'grant %1 on tKcHwPlu to %I', ?::text").arg(r.items.join(", ")),
                       {r.role});
        if (!r.locations.isEmpty())
            execFormat(c,
                       QString("'grant %1 on tBmHw to %I', ?::text").arg(r.locations.join(", ")),
                       {r.role});
    }
    // The codes are read completely before the loop, which runs further statements on the same
    // connection.
    QSqlQuery u = detail::run(c, "select UserCode from tXtUser order by UserCode");
    QStringList users;
    while (u.next())
        users << u.value(0).toString();
    u.finish();
    for (const QString &user : users) {
        const QString role = db::Database::loginRole(user);
        if (!roleExists(c, role))
            continue; // made by adduser or per-user; a row without one cannot log in
        for (const GroupRole &group : groups) {
            // The table says what should be, pg_has_role below what the server has now.
            const bool member = detail::scalar(c,
                                               "select count(*) from tXtUserSub where "
                                               "UserCode = ? and UGrpCode = ?",
                                               {user, group.code})
                                    .toInt()
                > 0;
            const bool has = detail::scalar(c,
                                            "select pg_has_role(?::text, ?::text, 'MEMBER')",
                                            {role, group.role})
                                 .toBool();
            // Acts only on a difference: in the table but not on the server is granted, the
            // reverse is revoked, and where both agree nothing is sent.
            if (member && !has)
                execFormat(c, "'grant %I to %I', ?::text, ?::text", {group.role, role});
            else if (!member && has)
                execFormat(c, "'revoke %I from %I', ?::text, ?::text", {group.role, role});
        }
    }
}

void requireCreateRole(db::Database &database)
{
    requireServerRoles(database);
    database.ensureOpen();
    // A superuser passes as well, even without the CREATEROLE attribute. The message names the
    // current role so that the statement in it can be used directly.
    if (!detail::scalar(database.connection(),
                        "select rolcreaterole or rolsuper from pg_roles where rolname = "
                        "current_user")
             .toBool())
        throw db::Error("zydb: 每个登录用户都有自己的数据库角色，建立它们需要 CREATEROLE：以超级用户执行 "
                        "ALTER ROLE "
                        + detail::scalar(database.connection(), "select current_user").toString()
                        + " CREATEROLE;（见 docs/postgresql.md）");
}

void makePerUser(db::Database &database)
{
    // The right to create roles and the script are both checked before the transaction begins, so
    // a failure there has touched nothing.
    requireCreateRole(database);
    QFile f(QStringLiteral(":/zydb/per_user.postgres.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw db::Error("schema resource missing: per_user.postgres.sql");
    const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));
    // PostgreSQL rolls back role creation and grants like other changes, so one transaction can
    // cover the script, the roles and the log entry.
    db::Transaction transaction(database);
    const QSqlDatabase c = database.connection();
    // Noted before the script runs. A repeated run refreshes roles and grants but adds no second
    // log entry.
    const bool already = loginLayout(c) == LoginLayout::PerUser;
    for (const QString &sql : statements)
        detail::run(c, sql);
    QSqlQuery u = detail::run(c, "select UserCode from tXtUser order by UserCode");
    QStringList users;
    while (u.next())
        users << u.value(0).toString();
    u.finish();
    for (const QString &user : users)
        ensureLoginRole(c, user, QString());
    // Has to follow the loop, since users without a login role are skipped. It also does nothing
    // unless loginLayout() reads per-user by now.
    syncServerRights(c);
    if (!already)
        logOperation(c, "per-user", QString("每个登录用户以自己的数据库角色登录（%1 个用户）")
                                        .arg(users.size()));
    transaction.commit();
}

void setRolePassword(db::Database &database, const QString &userCode, const QString &password)
{
    requireServerRoles(database);
    // Checked before the database is opened, so an unsuitable password costs no connection and
    // changes nothing.
    requireBlockPassword(password);
    database.ensureOpen();
    db::Transaction transaction(database);
    const QSqlDatabase c = database.connection();
    if (loginLayout(c) != LoginLayout::PerUser)
        throw db::Error("zydb: 该数据库还是共用角色的布局；先运行 zydb per-user");
    // The code must match exactly. Without this test ensureLoginRole() would make a role for a
    // user who does not exist.
    if (detail::scalar(c, "select count(*) from tXtUser where UserCode = ?", {userCode}).toInt()
        == 0)
        throw db::Error("zydb: 没有这个用户：" + userCode + "（用 zydb adduser 增加）");
    ensureLoginRole(c, userCode, password);
    // The server checks this password now: a hash of an earlier one would only mislead.
    detail::run(c,
                "update tXtUser set PwdAlgo = 'role', PwdIter = 0, PwdSalt = '', PwdHash = '' "
                "where UserCode = ?",
                {userCode});
    // The role may have been created just now; this gives it the group memberships the user
    // already has in the tables.
    syncServerRights(c);
    logOperation(c, "passwd", "设置用户 " + userCode + " 的口令");
    transaction.commit();
}

void setOwnRolePassword(db::Database &database, const QString &newPassword)
{
    requireServerRoles(database);
    requireBlockPassword(newPassword);
    database.ensureOpen();
    const QSqlDatabase c = database.connection();
    // The role comes from the connection and not from a parameter, so a caller cannot aim this at
    // somebody else's password.
    const QString role = detail::scalar(c, "select current_user").toString();
    // A role may set its own password without any further right.
    execFormat(c, "'alter role %I password %L', ?::text, ?::text",
               {role, scramVerifier(c, role, newPassword)});
}

} // namespace zydb
