/*
 * Tests whether an alias can serve the program, by connecting through it and gathering findings,
 * and makes backups of SQLite databases. The check goes from the outside in: local settings,
 * connection, schema version, then roles and rights or file access, and last the login users. Each
 * step adds passed, warning or problem lines to one shared report, and a step whose failure would
 * make the later ones meaningless returns early. The backup writes to a temporary file and gives
 * it the target's name as its last act.
 */
#include "database/lib/Check.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Roles.h"
#include "database/lib/Schema.h"
#include "database/lib/SqlRun.h"
#include "db/AliasRegistry.h"
#include "db/Backend.h"
#include "db/ConnectProblem.h"
#include "db/Database.h"
#include "db/Error.h"
#include "io/AtomicFile.h"
#include "io/TableFile.h"
#include "os/LoginBlock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <vector>

namespace zydb {

namespace lb = os::loginblock;

namespace {

// Which of the alias's servers the connection reached, and whether it takes writes: an alias
// naming a cluster must reach its primary.
void checkServer(const QSqlDatabase &c, CheckReport *report)
{
    // inet_server_addr() is null over a Unix socket, hence the coalesce to a readable text.
    // pg_is_in_recovery() is true on a standby, which refuses writes. A failed query becomes a
    // problem line and the remaining checks still run.
    QSqlQuery q(c);
    if (!q.exec("select coalesce(host(inet_server_addr()), '本机套接字'), "
                "current_setting('port'), pg_is_in_recovery()")
        || !q.next()) {
        report->problems << "无法查询所连接的服务器：" + q.lastError().text();
        return;
    }
    const QString server = q.value(0).toString() + ":" + q.value(1).toString();
    if (q.value(2).toBool())
        report->problems << QString("连接到的服务器 %1 是备库（只读）：店员无法保存；别名应设 "
                                    "target_session_attrs=read-write")
                                .arg(server);
    else
        report->passed << QString("连接到的服务器 %1 是主库（可写）").arg(server);
}

// True when the text fits the login block's field whole, as the host writes it.
bool fitsBlock(lb::Field field, const QString &text)
{
    // A scratch block of full size, thrown away afterwards: only the verdict of writeText matters,
    // so the length rule stays in one place.
    std::vector<unsigned char> block(lb::Size);
    return lb::writeText(block.data(), field, text);
}

// Used on the shared layout, where the connecting role itself must hold the rights. All gaps are
// collected first and reported as one problem, so that an administrator can grant them in one go.
void checkPrivileges(const QSqlDatabase &c, CheckReport *report)
{
    // Exactly what zydb create-role grants: rights it withholds on purpose (the hashes of
    // tXtUser, writes to the master tables) are no problem. has_table_privilege answers true
    // when any one of several listed privileges is held: each is asked on its own.
    QStringList missing;
    // Rights come in two shapes. "select (A, B)" matches and yields "select" and "A, B", asked as
    // two column questions; "select, insert" does not match and is split into two table questions.
    static const QRegularExpression columnsOnly(QStringLiteral("^(\\w+) \\((.*)\\)$"));
    for (const TableRight &t : applicationTableRights()) {
        const QString table = QString::fromLatin1(t.table);
        const QString rights = QString::fromLatin1(t.rights);
        QStringList lacking;
        if (const QRegularExpressionMatch m = columnsOnly.match(rights); m.hasMatch()) {
            for (const QString &column : m.captured(2).split(", ")) {
                // PostgreSQL folds unquoted names to lower case, hence lower(). The table argument
                // is parsed as an identifier and needs quote_ident; the column argument is
                // compared literally, and quoting it would make a name that needs quotes unknown.
                if (!detail::scalar(c,
                                    "select has_column_privilege(current_user, "
                                    "quote_ident(lower(?)), lower(?), ?)",
                                    {table, column, m.captured(1)})
                         .toBool())
                    lacking << QString("%1 (%2)").arg(m.captured(1).toUpper(), column);
            }
        } else {
            for (const QString &privilege : rights.split(", ")) {
                if (!detail::scalar(c,
                                    "select has_table_privilege(current_user, "
                                    "quote_ident(lower(?)), ?)",
                                    {table, privilege})
                         .toBool())
                    lacking << privilege.toUpper();
            }
        }
        if (!lacking.isEmpty())
            missing << QString("表 %2 的 %1").arg(lacking.join(", "), table.toLower());
    }
    // The sequence of an identity column (the log's LogId) needs no right of its own.
    QSqlQuery s = detail::run(c,
                              "select sequencename from pg_sequences where schemaname = "
                              "'public' and not has_sequence_privilege(current_user, "
                              "quote_ident(sequencename), 'USAGE') and not exists (select 1 "
                              "from pg_depend d where d.classid = 'pg_class'::regclass and "
                              "d.objid = to_regclass(quote_ident(sequencename)) and "
                              "d.deptype = 'i')");
    while (s.next())
        missing << "序列 " + s.value(0).toString() + " 的 USAGE";
    // EXECUTE on a function is no use without USAGE on its schema, so both are asked.
    if (!detail::scalar(c, "select has_schema_privilege(current_user, 'dbo', 'USAGE')").toBool())
        missing << "模式 dbo 的 USAGE";
    // Asked by oid rather than by name, so overloads are tested separately; a name can appear
    // twice in the list when two of them lack the right.
    QSqlQuery f = detail::run(c,
                              "select p.proname from pg_proc p join pg_namespace n on "
                              "n.oid = p.pronamespace where n.nspname = 'dbo' and not "
                              "has_function_privilege(current_user, p.oid, 'EXECUTE') "
                              "order by p.proname");
    while (f.next())
        missing << "函数 dbo." + f.value(0).toString() + " 的 EXECUTE";
    const QString role = detail::scalar(c, "select current_user").toString();
    if (missing.isEmpty())
        report->passed << QString("角色 %1 具有界面用到的全部权限").arg(role);
    else
        report->problems << QString("角色 %1 缺少 %2（按 docs/postgresql.md 授予，"
                                    "或用 zydb create-role）")
                                .arg(role, missing.join("; "));
}

// On the per-user layout a clerk's rights come from the clerk and group roles zydb keeps.
void checkClerkRole(const QSqlDatabase &c, CheckReport *report)
{
    // The owner is found through the database's own entry, not by a fixed name. A superuser counts
    // as a member of every role and so passes here as well.
    const bool owner = detail::scalar(c,
                                      "select pg_has_role(current_user, (select datdba from "
                                      "pg_database where datname = current_database()), "
                                      "'MEMBER')")
                           .toBool();
    const QString clerkRole = rolePrefix(c) + "_clerk";
    // pg_has_role raises an error for a name that is no role, so the existence test stands before
    // it. The name is bound twice because the placeholders are positional.
    const bool clerk = detail::scalar(c,
                                      "select exists (select 1 from pg_roles where rolname = ?) "
                                      "and pg_has_role(current_user, ?, 'MEMBER')",
                                      {clerkRole, clerkRole})
                           .toBool();
    if (owner)
        report->passed << "每用户角色的布局；以数据库所有者连接";
    else if (clerk)
        report->passed << "每用户角色的布局；角色 "
                + detail::scalar(c, "select current_user").toString() + " 是店员角色的成员";
    else
        report->problems << "角色 " + detail::scalar(c, "select current_user").toString()
                + " 不是店员角色的成员：用 zydb per-user 或 zydb adduser 重新设置";
}

// What keeps one clerk from acting as another or as the owner.
void checkServerSecurity(const QSqlDatabase &c, CheckReport *report)
{
    // Whoever may create in a schema the program uses can put a function or an operator
    // there that the owner's statements or a login function then run.
    const QString clerkRole
        = loginLayout(c) == LoginLayout::PerUser ? rolePrefix(c) + "_clerk" : QString();
    // PUBLIC is asked on both layouts. On the shared one no clerk role name is set, so the union
    // adds nobody. On the per-user one it adds the members of the clerk role, leaving out the role
    // itself, superusers and the database owner, who may create objects by right.
    QSqlQuery open = detail::run(
        c,
        "select n.nspname, r.rolname from pg_namespace n cross join (select 'public' as rolname "
        "union all select m.rolname from pg_roles m, pg_roles k where k.rolname = ? and "
        "pg_has_role(m.oid, k.oid, 'MEMBER') and m.oid <> k.oid and not m.rolsuper and "
        "m.oid <> (select datdba from pg_database where datname = current_database())) r "
        "where n.nspname in (current_schema(), 'dbo') and "
        "has_schema_privilege(r.rolname, n.oid, 'CREATE') order by 1, 2",
        {clerkRole});
    QStringList creators;
    while (open.next())
        creators << QString("%1 可在模式 %2 中创建对象")
                        .arg(open.value(1).toString(), open.value(0).toString());
    open.finish();
    if (!creators.isEmpty())
        report->problems << creators.join("；")
                + "：以数据库所有者（或超级用户）执行 REVOKE CREATE ON SCHEMA … FROM PUBLIC";
    else
        report->passed << "店员角色和 PUBLIC 都不能在程序的模式中创建对象";
    // Such functions run with their owner's rights, so the path that resolves names inside them
    // must be pinned. The pattern wants pg_catalog first and something after it:
    // "search_path=pg_catalog, dbo" passes, "search_path=dbo" is listed. A function without
    // settings has a null proconfig, which the coalesce turns into "not pinned".
    QSqlQuery definer = detail::run(
        c,
        "select p.oid::regprocedure::text from pg_proc p join pg_namespace n on n.oid = "
        "p.pronamespace where p.prosecdef and n.nspname in (current_schema(), 'dbo') and not "
        "coalesce(p.proconfig::text like '%search_path=pg_catalog,%', false) order by 1");
    QStringList loose;
    // The regprocedure text carries the argument types, which tells overloads apart in the
    // message.
    while (definer.next())
        loose << definer.value(0).toString();
    definer.finish();
    if (!loose.isEmpty())
        report->problems << "以所有者权限运行的函数没有固定 search_path = pg_catalog, …：" 
                + loose.join("，") + "（运行 zydb init 升级）";
    if (loginLayout(c) == LoginLayout::Shared)
        report->warnings << "所有店员电脑共用一个数据库角色和它的口令：任何店员都能用它以别的用户的"
                            "名义读写所有部门的数据、结束别人的连接。改为每用户角色：以所有者的别名"
                            "运行 zydb per-user，再为每个用户运行 zydb passwd，最后把店员电脑的别名"
                            "改为 login=user（见 docs/postgresql.md）";
    // The second argument, true, makes a setting the server does not know come back as null
    // instead of an error; with the module not loaded the result is thus empty, handled like a
    // delay of 0.
    const QString delay
        = detail::scalar(c, "select coalesce(current_setting('auth_delay.milliseconds', true), "
                            "'')")
              .toString();
    if (delay.isEmpty() || delay == QLatin1String("0"))
        report->warnings << "服务器没有启用 auth_delay：猜口令的人每次失败后不用等待；在 "
                            "postgresql.conf 中设置 shared_preload_libraries = 'auth_delay' 和 "
                            "auth_delay.milliseconds = 500";
    else
        report->passed << "auth_delay 已启用（" + delay + " 毫秒）";
    if (detail::scalar(c, "select current_setting('log_connections')").toString()
        != QLatin1String("on"))
        report->warnings << "服务器没有记录连接（log_connections = off）：失败的登录也不会留下角色名";
}

// Runs for every kind of database, SQLite included, so the statements keep to SQL that both
// engines take.
void checkUsers(const QSqlDatabase &c, CheckReport *report)
{
    const int users = detail::scalar(c, "select count(*) from tXtUser").toInt();
    if (users == 0) {
        report->problems << "没有登录用户：用 zydb adduser 增加";
        return;
    }
    // A user counts when at least one group they belong to is not forbidden and may query Kc0106.
    // The distinct keeps a user with two such groups from counting twice.
    const int withRights = detail::scalar(c,
                                          "select count(distinct U.UserCode) from tXtUser U, "
                                          "tXtUserSub S, tXtUserGrp G, tXtRightFunc R where "
                                          "S.UserCode = U.UserCode and G.UGrpCode = S.UGrpCode "
                                          "and G.IsForbid = '0' and R.UGrpCode = G.UGrpCode and "
                                          "R.FunCode = 'Kc0106' and R.IsQuery = '1'")
                               .toInt();
    if (withRights == 0)
        report->problems << QString("%1 个登录用户中没有一个能查询货位管理（Kc0106）："
                                    "用 zydb group、funcright 和 member 授予权限")
                                .arg(users);
    else
        report->passed
            << QString("%2 个登录用户中有 %1 个能查询货位管理").arg(withRights).arg(users);
}

} // namespace

// A db::Error from any step ends the check but keeps the findings made so far and adds its message
// as a problem; callers read the report rather than catch. The order matters: the queries need a
// connection, and those on the program's tables need a schema of the expected version.
CheckReport checkAlias(const QString &alias, const QString &loginUser,
                       const QString &loginPassword)
{
    CheckReport report;
    try {
        // An alias that is too long is noted without stopping, since the database behind it can
        // still be tested.
        if (!fitsBlock(lb::DbAlias, alias))
            report.problems << QString("别名超过登录块的 %1 字节")
                                   .arg(lb::DbAlias.width);
        const db::AliasConfig config = db::AliasRegistry::lookup(alias);
        QString password;
        const db::Backend::Access access = db::Backend::of(config.engine).access();
        // A password file matters only where a server checks roles and the alias itself logs in.
        // In the other cases the password stays empty here, or is replaced below by the login
        // user's.
        if (access == db::Backend::Access::ServerRoles
            && config.login == db::AliasConfig::Login::Alias) {
            if (config.passwordFile.isEmpty()) {
                report.passed << "没有 password_file：数据库口令取自 libpq 的 ~/.pgpass 或 "
                                 "PGPASSFILE";
            } else {
                password = db::AliasRegistry::readPasswordFile(config.passwordFile);
                if (!fitsBlock(lb::DbPassword, password))
                    report.problems
                        << QString("%1 中的口令超过登录块的 %2 字节："
                                   "界面将无法连接")
                               .arg(config.passwordFile)
                               .arg(lb::DbPassword.width);
                else if (password.trimmed() != password)
                    report.problems << QString("%1 中的口令以空格开头或结尾，"
                                               "登录块会丢掉它们")
                                           .arg(config.passwordFile);
                else
                    report.passed << "数据库口令放得进登录块";
            }
        }
        // The fresh UUID gives each check a name of its own, apart from other connections in the
        // process.
        db::Database database("zydb-check-" + QUuid::createUuid().toString(QUuid::Id128));
        // With login=user the alias has no account of its own. Without a user code there is nobody
        // to connect as, so the check stops before connecting.
        if (config.login == db::AliasConfig::Login::User) {
            if (loginUser.isEmpty()) {
                report.problems << "别名 " + alias + " 以登录的用户连接（login=user）：用 zydb check "
                        + alias + " --user 用户编码 检查（口令从标准输入读）";
                return report;
            }
            database.setLoginUser(loginUser);
            password = loginPassword;
        }
        database.setPassword(password);
        database.connect(config);
        report.passed << "像 zyhost 那样连接成功";
        // Comes before the version test so that a standby is reported even when the version ends
        // the check.
        if (access == db::Backend::Access::ServerRoles)
            checkServer(database.connection(), &report);
        const int version = currentVersion(database);
        if (version == 0) {
            report.problems << "数据库是空的：请执行 zydb init " + alias;
            return report;
        }
        // An older or a newer schema both end the check, because the tests below ask for the
        // tables, roles and functions of the current one. With version 5 in the database and 7 in
        // the program this branch reports; with 8 the next one does.
        if (version < latestVersion()) {
            report.problems << QString("数据库结构版本 %1 比本程序的 %2 旧：请执行 "
                                       "zydb init %3")
                                   .arg(version)
                                   .arg(latestVersion())
                                   .arg(alias);
            return report;
        }
        if (version > latestVersion()) {
            report.problems << QString("数据库结构版本 %1 比本程序的 %2 新："
                                       "请安装新版程序")
                                   .arg(version)
                                   .arg(latestVersion());
            return report;
        }
        report.passed << QString("数据库结构版本 %1").arg(version);
        const QSqlDatabase c = database.connection();
        // Server databases are judged by roles and rights, a database in its own file by access to
        // that file. On the per-user layout membership in the clerk role stands in for the
        // right-by-right test.
        switch (access) {
        case db::Backend::Access::ServerRoles:
            if (loginLayout(c) == LoginLayout::PerUser)
                checkClerkRole(c, &report);
            else
                checkPrivileges(c, &report);
            checkServerSecurity(c, &report);
            break;
        case db::Backend::Access::OwnFile: {
            // This text hides the outer variable of the same name; an empty one means there is
            // nothing to report.
            const QString access = db::connectproblem::sqliteAccess(alias, config.database);
            if (!access.isEmpty())
                report.problems << access;
            break;
        }
        }
        checkUsers(c, &report);
        database.close();
    } catch (const db::Error &e) {
        report.problems << e.message();
    }
    return report;
}

// Failures of the file and of the copy leave as db::Error, with io::FileError translated on the
// way. An existing target is refused, not replaced.
void backupSqlite(const QString &alias, const QString &target)
{
    const db::AliasConfig config = db::AliasRegistry::lookup(alias);
    const db::Backend &backend = db::Backend::of(config.engine);
    // A database that is no file here: its backend refuses, saying what to use instead.
    if (backend.access() != db::Backend::Access::OwnFile)
        backend.copyDatabase(config, target);
    // Tested before the temporary file is made, so a wrong path in the alias leaves nothing beside
    // the target.
    if (!QFileInfo(config.database).isFile())
        throw db::Error("zydb：数据库文件不存在：" + config.database);
    // The copy holds the users' password hashes: the owner's alone. It is made in a temporary
    // file beside the target and takes the target's name only once the engine finished it.
    io::AtomicFile file(target, io::FileAccess::OwnerOnly, io::ExistingFile::Refuse);
    try {
        file.open();
    } catch (const io::FileError &e) {
        // The open can fail for several reasons; looking for the target afterwards picks the
        // clearer message when an existing file is the cause.
        if (QFileInfo::exists(target))
            throw db::Error(QStringLiteral("zydb：不会覆盖已有的文件 ") + target);
        throw db::Error(QStringLiteral("zydb：") + e.message());
    }
    const db::Backend::DatabaseCopy copy = backend.copyDatabase(config, file.temporaryPath());
    if (!copy.opened)
        throw db::Error(QStringLiteral("zydb：无法打开数据库进行备份：") + copy.why);
    // The specific causes, a full disk and an I/O error, are handed to the file before the general
    // failure is tested, so that the message can name the cause. The engine reports a full disk as
    // a flag, hence the fixed ENOSPC.
    try {
        if (copy.diskFull)
            file.failWritten(ENOSPC);
        if (copy.ioError)
            file.failWritten(copy.systemErrno);
        if (!copy.done)
            throw db::Error(QStringLiteral("zydb：备份失败：") + copy.why);
        // Reached only with copy.done set, so an incomplete copy does not get the target's name.
        file.commit();
    } catch (const io::FileError &e) {
        throw db::Error(QStringLiteral("zydb：备份失败：") + e.message());
    }
}

} // namespace zydb
