#include "database/lib/Roles.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/SqlRun.h"
#include "db/Backend.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"

#include <QRegularExpression>
#include <QStringList>

namespace zydb {

const std::vector<TableRight> &applicationTableRights()
{
    // What the statements of the screens, the grid tools, the log and the host's login do.
    static const std::vector<TableRight> rights = {
        {"tBmHw", "select, insert, update, delete"}, // location maintenance, row locks of adds
        {"tKcHwPlu", "select, insert, update, delete"}, // items at locations
        {"tKcYpDx", "select, insert, update, delete"}, // ties; an import changes sales items
        {"tXtSysLog", "insert"}, // the operation log
        {"tBmDept", "select"},
        {"tXtPlu", "select"},
        {"tXtKc", "select"},
        {"tXtKcAuxInfor", "select"},
        {"tXtUserGrp", "select"},
        {"tXtUserSub", "select"},
        {"tXtRightFunc", "select"},
        {"tXtRightFuncEx", "select"},
        {"tXtRightDept", "select"},
        {"zySchemaVersion", "select"},
        // Code and name only: the hashes stay with dbo.zyLoginSalt and dbo.zyLoginCheck.
        {"tXtUser", "select (UserCode, UserName)"},
    };
    return rights;
}

void createRole(db::Database &database, const QString &role, const QString &password)
{
    if (database.backend().access() != db::Backend::Access::ServerRoles)
        throw db::Error("zydb：create-role 需要 PostgreSQL 的别名（SQLite 文件没有角色）");
    static const QRegularExpression name(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!name.match(role).hasMatch())
        throw db::Error("zydb：角色名由小写字母、数字和 _ 组成：" + role);
    if (password.isEmpty())
        throw db::Error("zydb：口令不能是空的");

    database.ensureOpen();
    const QSqlDatabase c = database.connection();
    // Names and the password are quoted by the server (format %I, %L), never pasted in here.
    auto exec = [&](const QString &pattern, const QVariantList &values) {
        const QString sql = detail::scalar(c, "select format(" + pattern + ")", values).toString();
        detail::run(c, sql);
    };
    const bool exists
        = detail::scalar(c, "select count(*) from pg_roles where rolname = ?", {role}).toInt() > 0;
    // Never demote an administrator by naming it here.
    if (detail::scalar(c,
                       "select count(*) from pg_roles where rolname = ? and (rolsuper or "
                       "rolname = current_user or oid = (select datdba from pg_database "
                       "where datname = current_database()))",
                       {role})
            .toInt()
        > 0)
        throw db::Error("zydb：角色 " + role
                        + " 是超级用户、数据库属主或本连接自己的角色；程序的角色必须另建一个");
    // Only libpq's SCRAM verifier of the password reaches the server, its log and any error
    // text, never the password.
    const QString verifier = scramVerifier(c, role, password);
    db::Transaction transaction(database);
    // The attributes the role must not have are PostgreSQL's defaults; naming SUPERUSER,
    // REPLICATION or BYPASSRLS at all in ALTER ROLE needs a superuser, so they are named
    // only when an existing role holds one of them.
    if (!exists) {
        exec("'create role %I login password %L nosuperuser nocreatedb nocreaterole "
             "noreplication nobypassrls inherit connection limit -1', ?::text, ?::text",
             {role, verifier});
    } else {
        exec("'alter role %I login password %L nocreatedb nocreaterole inherit "
             "connection limit -1', ?::text, ?::text",
             {role, verifier});
        if (detail::scalar(c,
                           "select count(*) from pg_roles where rolname = ? and "
                           "(rolreplication or rolbypassrls)",
                           {role})
                .toInt()
            > 0)
            exec("'alter role %I noreplication nobypassrls', ?::text", {role});
    }
    exec("'grant connect on database %I to %I', current_database(), ?::text", {role});
    exec("'grant usage on schema %I, dbo to %I', current_schema(), ?::text", {role});
    // Nothing beyond the table rights below, also after an earlier run with other rights.
    exec("'revoke all on all tables in schema %I from %I', current_schema(), ?::text", {role});
    exec("'revoke all on all tables in schema dbo from %I', ?::text", {role});
    for (const TableRight &t : applicationTableRights())
        exec(QString("'grant %1 on %2 to %I', ?::text")
                 .arg(QString::fromLatin1(t.rights), QString::fromLatin1(t.table)),
             {role});
    exec("'grant execute on all functions in schema dbo to %I', ?::text", {role});
    transaction.commit();
}

} // namespace zydb
