/*
 * Administers who may do what: user groups, their members, the functions a group may use and the
 * departments a user may see. Each change runs through inTransaction(), which lets the change
 * write its rows and its log entry, then has syncServerRights() carry the new state over to the
 * server's roles, and commits last. An exception on the way leaves before the commit, so the
 * checks can sit inside the change itself. Reading goes the other way: userRights() merges the
 * rights of a user's enabled groups into one answer.
 */
#include "database/lib/Rights.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/SqlRun.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "os/System.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace zydb {

namespace {

// Needs at least one character, so an empty code fails here and no separate test for it is
// required.
const QRegularExpression kCode(QStringLiteral("^[A-Za-z0-9]+$"));

// For codes that this program creates or stores as rights. The length is tested first, and the
// message quotes the allowed range and the refused text.
void checkCode(const QString &what, const QString &code, int maxLength)
{
    if (code.size() > maxLength || !kCode.match(code).hasMatch())
        throw db::Error(QString("zydb：%1为 1 到 %2 个字母或数字：“%3”")
                            .arg(what)
                            .arg(maxLength)
                            .arg(code));
}

// True when the query yields at least one row. The statement must have exactly one placeholder.
bool exists(const QSqlDatabase &c, const QString &sql, const QString &value)
{
    return detail::run(c, sql, {value}).next();
}

// Called inside the change, so that the test and the write see the same transaction.
void requireGroup(const QSqlDatabase &c, const QString &code)
{
    if (!exists(c, "select 1 from tXtUserGrp where UGrpCode = ?", code))
        throw db::Error("zydb：没有这个用户组：" + code);
}

void requireUser(const QSqlDatabase &c, const QString &code)
{
    if (!exists(c, "select 1 from tXtUser where UserCode = ?", code))
        throw db::Error("zydb：没有这个用户：" + code + "（用 zydb adduser 增加）");
}

QString osUser()
{
    // The log names the operating system account that ran the command, not a user of the store. An
    // account without a passwd entry is logged by its numeric id.
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name).left(20);
    return QString::number(::getuid());
}

} // namespace

// The operation's entry, written inside the change's transaction: both or neither stay.
void logOperation(const QSqlDatabase &c, const QString &command, const QString &content)
{
    // The clock is read once for both columns; two readings around midnight could pair the old
    // date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    // The position is the command with its program name: "group add" is stored as "zydb group
    // add". The computer name is cut to 64 characters.
    detail::run(c,
                "insert into tXtSysLog (LogDate, LogTime, UserCode, UserName, Computer, SysType, "
                "LogPosition, LogContent, LogType) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {now.toString("yyyy-MM-dd"), now.toString("HH:mm:ss"), osUser(),
                 QStringLiteral("zydb"), os::computerName().left(64), QStringLiteral("XT"),
                 "zydb " + command, content, QStringLiteral("P")});
}

namespace {

// Runs a change, its log entry and the server's grants that follow from it in one
// transaction.
template<typename Change>
void inTransaction(db::Database &database, Change change)
{
    // The connection has to be open before a transaction can begin on it.
    database.ensureOpen();
    db::Transaction transaction(database);
    change(database.connection());
    // Must follow the change, because it reads the tables just written, and precede the commit, so
    // that tables and grants change together. On layouts without per-user roles it returns at
    // once.
    syncServerRights(database.connection());
    transaction.commit();
}

// Drains the first column of a query into a list, trimmed because stored codes may be padded.
QStringList column(QSqlQuery q)
{
    QStringList values;
    while (q.next())
        values << q.value(0).toString().trimmed();
    return values;
}

QStringList groupsOfUser(const QSqlDatabase &c, const QString &user)
{
    return column(detail::run(
        c, "select UGrpCode from tXtUserSub where UserCode = ? order by UGrpCode", {user}));
}

QStringList departmentsOfUser(const QSqlDatabase &c, const QString &user)
{
    return column(detail::run(
        c, "select DepCode from tXtRightDept where UserCode = ? order by DepCode", {user}));
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The order is a contract: a flag's position here is its index in FunctionRight::flags and its
// column offset in the queries of userRights(). IsExtend must stay last, since setFunctionRight()
// and userRights() address it as kRightFlagCount - 1. The column names are pasted into SQL, so
// they must remain plain identifiers.
const std::array<RightFlag, kRightFlagCount> &rightFlags()
{
    static const std::array<RightFlag, kRightFlagCount> flags {{
        {"IsAccess", "access"},
        {"IsInsert", "insert"},
        {"IsUpdate", "update"},
        {"IsDelete", "delete"},
        {"IsQuery", "query"},
        {"IsPrint", "print"},
        {"IsConvert", "convert"},
        {"IsCheck", "check"},
        {"IsExtend", "extend"},
    }};
    return flags;
}

// Adds the group, or renames it if the code is known. A rename leaves members, rights and the
// forbidden mark as they are.
void addGroup(db::Database &database, const QString &code, const QString &name)
{
    checkCode("用户组编码", code, 4);
    // A name of blanks is refused, but the length is measured on the text as given, outer blanks
    // included, since that is what gets stored.
    if (name.trimmed().isEmpty() || name.size() > 20)
        throw db::Error("zydb：用户组名称为 1 到 20 个字符：“" + name + "”");
    inTransaction(database, [&](const QSqlDatabase &c) {
        // Decided once and used twice, for the statement and for the wording of the log entry.
        const bool known = exists(c, "select 1 from tXtUserGrp where UGrpCode = ?", code);
        if (known)
            detail::run(c, "update tXtUserGrp set UGrpName = ? where UGrpCode = ?", {name, code});
        else
            detail::run(c,
                        "insert into tXtUserGrp (UGrpCode, UGrpName, IsForbid) "
                        "values (?, ?, '0')",
                        {code, name});
        logOperation(c, "group add",
                     QString("%1用户组 %2 %3").arg(known ? "改名" : "增加", code, name));
    });
}

void setGroupForbidden(db::Database &database, const QString &code, bool forbidden)
{
    inTransaction(database, [&](const QSqlDatabase &c) {
        // An update that matches no row is no error in SQL; without this test a mistyped code
        // would be logged as a success.
        requireGroup(c, code);
        // The memberships and rights rows stay, so enabling the group again restores them. On a
        // per-user database the sync that follows strips or returns the group role's grants.
        detail::run(c, "update tXtUserGrp set IsForbid = ? where UGrpCode = ?",
                    {flagText(forbidden), code});
        logOperation(c, "group forbid",
                     QString("%1用户组 %2").arg(forbidden ? "禁用" : "启用", code));
    });
}

QList<Group> groups(db::Database &database)
{
    database.ensureOpen();
    const QSqlDatabase c = database.connection();
    QList<Group> result;
    QSqlQuery q = detail::run(
        c, "select UGrpCode, UGrpName, IsForbid from tXtUserGrp order by UGrpCode");
    // Any value other than "0", null included, is read as forbidden. The member list starts empty
    // and is filled by the loop below, after this query has been read to its end.
    while (q.next())
        result.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                       q.value(2).toString() != "0", {}});
    for (Group &g : result)
        g.members = column(detail::run(
            c, "select UserCode from tXtUserSub where UGrpCode = ? order by UserCode", {g.code}));
    return result;
}

// Additions come first, so a group named in both lists ends up removed. Returns the user's groups
// as they stand afterwards.
QStringList changeMembership(db::Database &database, const QString &userCode,
                             const QStringList &add, const QStringList &remove)
{
    QStringList after;
    inTransaction(database, [&](const QSqlDatabase &c) {
        requireUser(c, userCode);
        for (const QString &g : add) {
            requireGroup(c, g);
            // Adding a membership the user has already is harmless.
            detail::run(c, "delete from tXtUserSub where UserCode = ? and UGrpCode = ?",
                        {userCode, g});
            // The pair was deleted just before, so the table keeps one row for it even when the
            // same group is given twice.
            detail::run(c, "insert into tXtUserSub (UserCode, UGrpCode) values (?, ?)",
                        {userCode, g});
        }
        for (const QString &g : remove) {
            QSqlQuery q = detail::run(
                c, "delete from tXtUserSub where UserCode = ? and UGrpCode = ?", {userCode, g});
            // Removing a membership that is not there is treated as a mistake. The exception also
            // abandons the additions made above, as nothing has been committed.
            if (q.numRowsAffected() == 0)
                throw db::Error(QString("zydb：用户 %1 不在用户组 %2 中").arg(userCode, g));
        }
        // Read within the transaction after both loops, so the log entry and the return value show
        // the same final state.
        after = groupsOfUser(c, userCode);
        logOperation(c, "member",
                     QString("用户 %1 的用户组：%2").arg(userCode, after.join(' ')));
    });
    return after;
}

// Replaces the group's right on one function as a whole: flags not set in the argument are lost,
// not kept. A right without flags or extended functions simply deletes what was there.
void setFunctionRight(db::Database &database, const QString &groupCode, const FunctionRight &right)
{
    // Pure checks of the text, done before the database is opened.
    checkCode("功能编码", right.funCode, 10);
    for (const QString &ex : right.extended)
        checkCode("扩展功能编码", ex, 4);
    std::array<bool, kRightFlagCount> flags = right.flags;
    if (!right.extended.isEmpty())
        flags[kRightFlagCount - 1] = true; // extended functions count only with IsExtend
    // Evaluated after IsExtend may have been switched on, so a right consisting of extended
    // functions alone still counts as one.
    const bool any = std::find(flags.begin(), flags.end(), true) != flags.end();

    inTransaction(database, [&](const QSqlDatabase &c) {
        requireGroup(c, groupCode);
        // Both tables are cleared first; the inserts below then need not distinguish a new right
        // from a changed one.
        detail::run(c, "delete from tXtRightFuncEx where UGrpCode = ? and FunCode = ?",
                    {groupCode, right.funCode});
        detail::run(c, "delete from tXtRightFunc where UGrpCode = ? and FunCode = ?",
                    {groupCode, right.funCode});
        QStringList granted;
        // Without a flag no row is written at all, and the log entry says 无.
        if (any) {
            QStringList columns;
            // The order of values must follow the column list of the insert: group, function, then
            // one flag for each turn of the loop. The statement therefore has 2 + kRightFlagCount
            // placeholders.
            QVariantList values {groupCode, right.funCode};
            for (int i = 0; i < kRightFlagCount; ++i) {
                columns << QString::fromLatin1(rightFlags()[i].column);
                values << flagText(flags[i]);
                if (flags[i])
                    granted << QString::fromLatin1(rightFlags()[i].option);
            }
            detail::run(c,
                        "insert into tXtRightFunc (UGrpCode, FunCode, " + columns.join(", ")
                            + ") values (?, ?" + QString(", ?").repeated(kRightFlagCount) + ")",
                        values);
            QStringList extended = right.extended;
            // A code given twice would otherwise insert the same row twice.
            extended.removeDuplicates();
            for (const QString &ex : extended) {
                detail::run(c,
                            "insert into tXtRightFuncEx (UGrpCode, FunCode, FunExCode) "
                            "values (?, ?, ?)",
                            {groupCode, right.funCode, ex});
                granted << "ext " + ex;
            }
        }
        // Access, query and extended function 1 are logged as "access query extend ext 1": the
        // flags in table order first, then the extended codes.
        logOperation(c, "funcright",
                     QString("用户组 %1 在功能 %2 上的权限：%3")
                         .arg(groupCode, right.funCode,
                              granted.isEmpty() ? QStringLiteral("无") : granted.join(' ')));
    });
}

// A right is stored as a prefix of department codes, so one row can cover a whole branch. As with
// memberships, additions run before removals and one failure drops them together.
QStringList changeDepartmentRights(db::Database &database, const QString &userCode,
                                   const QStringList &add, const QStringList &remove)
{
    // Blanks would be lost when codes are trimmed, and % and _ are wildcards in SQL's LIKE;
    // neither may get into a stored prefix.
    static const QRegularExpression plain(QStringLiteral("^[^\\s%_]{1,8}$"));
    QStringList after;
    inTransaction(database, [&](const QSqlDatabase &c) {
        requireUser(c, userCode);
        for (const QString &prefix : add) {
            if (!plain.match(prefix).hasMatch())
                throw db::Error("zydb：部门前缀为 1 到 8 个字符，不能有空格、% 或 _：“" + prefix
                                + "”");
            // Compares the leading characters exactly. The prefix 12 passes if there is a
            // department 12 or, say, 1201; if no code begins with it, the right would cover
            // nothing and is refused below.
            const QVariant match = detail::scalar(
                c, "select count(*) from tBmDept where substr(DepCode, 1, ?) = ?",
                {int(prefix.size()), prefix});
            if (match.toInt() == 0)
                throw db::Error("zydb：没有以 " + prefix + " 开头的部门编码");
            // Clears an equal row first, so granting the same prefix again leaves one row.
            detail::run(c, "delete from tXtRightDept where UserCode = ? and DepCode = ?",
                        {userCode, prefix});
            detail::run(c, "insert into tXtRightDept (UserCode, DepCode) values (?, ?)",
                        {userCode, prefix});
        }
        // The pattern test is not applied here, so an older entry that would no longer be accepted
        // can still be removed.
        for (const QString &prefix : remove) {
            // Stored codes may carry blanks around them; they are what the screens trim.
            QSqlQuery q = detail::run(
                c, "delete from tXtRightDept where UserCode = ? and trim(DepCode) = ?",
                {userCode, prefix});
            // No row deleted means the user never had this prefix; the exception undoes the whole
            // call.
            if (q.numRowsAffected() == 0)
                throw db::Error(QString("zydb：用户 %1 没有部门前缀 %2 的权限")
                                    .arg(userCode, prefix));
        }
        after = departmentsOfUser(c, userCode);
        logOperation(c, "deptright",
                     QString("用户 %1 的部门权限：%2")
                         .arg(userCode, after.isEmpty() ? QStringLiteral("无") : after.join(' ')));
    });
    return after;
}

// With a user code it reports that user, with an empty one everybody. A code without a user row is
// not an error; the name is then empty.
QList<UserRights> userRights(db::Database &database, const QString &userCode)
{
    database.ensureOpen();
    const QSqlDatabase c = database.connection();
    QStringList users;
    if (!userCode.isEmpty()) {
        users << userCode;
    } else {
        // The union also brings in codes that occur only in memberships or department rights, so
        // leftovers without a user row become visible.
        users = column(detail::run(c, "select UserCode from tXtUser union "
                                      "select UserCode from tXtUserSub union "
                                      "select UserCode from tXtRightDept"));
        // The union removes equal values as stored, but column() trims them, and two that differed
        // in blanks alone may be equal now.
        users.removeDuplicates();
        users.sort();
    }

    // Builds one max() for each flag. The flags are the texts "0" and "1", so the maximum acts as
    // a logical or: one group with "0" and another with "1" give "1".
    QString flagSums;
    for (const RightFlag &f : rightFlags())
        flagSums += QString(", max(R.%1)").arg(QString::fromLatin1(f.column));
    // Shared by the queries on both rights tables, with %1 for the table. Forbidden groups are
    // left out here, so their rights do not count. The user code is its one placeholder and must
    // come first in the bound values.
    const QString enabled = " from %1 R, tXtUserSub S, tXtUserGrp G where R.UGrpCode = S.UGrpCode"
                            " and R.UGrpCode = G.UGrpCode and G.IsForbid = '0' and S.UserCode = ?";

    QList<UserRights> result;
    for (const QString &user : users) {
        UserRights u;
        u.userCode = user;
        u.userName = detail::scalar(c, "select UserName from tXtUser where UserCode = ?", {user})
                         .toString()
                         .trimmed();
        // Forbidden groups are listed here with their mark, although they contribute nothing to
        // the functions below.
        QSqlQuery g = detail::run(c,
                                  "select G.UGrpCode, G.UGrpName, G.IsForbid from tXtUserSub S, "
                                  "tXtUserGrp G where S.UGrpCode = G.UGrpCode and S.UserCode = ? "
                                  "order by G.UGrpCode",
                                  {user});
        while (g.next())
            u.groups.append({g.value(0).toString().trimmed(), g.value(1).toString().trimmed(),
                             g.value(2).toString() != "0", {}});
        QSqlQuery f = detail::run(c,
                                  "select R.FunCode" + flagSums + enabled.arg("tXtRightFunc")
                                      + " group by R.FunCode order by R.FunCode",
                                  {user});
        while (f.next()) {
            FunctionRight right;
            right.funCode = f.value(0).toString().trimmed();
            // Column 0 is the function code, so flag i sits in column i + 1, in the order in which
            // flagSums was built.
            for (int i = 0; i < kRightFlagCount; ++i)
                right.flags[i] = f.value(i + 1).toString() == "1";
            u.functions.append(right);
        }
        // A separate pass, run after the query on the functions has been read to its end.
        for (FunctionRight &right : u.functions) {
            // Extended functions count only together with IsExtend, so without that flag in the
            // merged result they are left out, even if rows for them exist.
            if (!right.flags[kRightFlagCount - 1])
                continue;
            // Several groups may grant the same extended function; distinct reports it once.
            right.extended = column(detail::run(
                c,
                "select distinct R.FunExCode" + enabled.arg("tXtRightFuncEx")
                    + " and R.FunCode = ? order by R.FunExCode",
                {user, right.funCode}));
        }
        u.departments = departmentsOfUser(c, user);
        result.append(u);
    }
    return result;
}

} // namespace zydb
