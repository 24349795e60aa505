#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>

namespace db {
class Database;
}

// Users' groups, the groups' function rights and the users' department rights, as the
// administrator keeps them with zydb. Every change runs in one transaction together with its
// entry in tXtSysLog (an operation of the tool: LogType "P", SysType "XT", LogPosition
// "zydb <command>"). Invalid input throws db::Error and changes nothing.
namespace zydb {

// The nine flag columns of tXtRightFunc, in their order, and their option names.
constexpr int kRightFlagCount = 9;
struct RightFlag
{
    const char *column; // "IsAccess"
    const char *option; // "access"
};
const std::array<RightFlag, kRightFlagCount> &rightFlags();

struct Group
{
    QString code;
    QString name;
    bool forbidden = false;
    QStringList members;
};

// What a group may do on one function: the nine flags and the extended functions ("1" …).
struct FunctionRight
{
    QString funCode;
    std::array<bool, kRightFlagCount> flags {};
    QStringList extended;
};

// A user's effective rights: the groups, what the enabled ones grant per function (a flag is
// granted when one enabled group grants it; extended functions count only where the extend
// flag is granted, as the screens read them) and the department code prefixes.
struct UserRights
{
    QString userCode;
    QString userName;
    QList<Group> groups; // members not filled
    QList<FunctionRight> functions;
    QStringList departments;
};

// Adds a group, or renames an existing one. Codes are 1 to 4 letters or digits, names at most
// 20 characters.
void addGroup(db::Database &database, const QString &code, const QString &name);
// Forbids (or enables again) a group: a forbidden group grants nothing.
void setGroupForbidden(db::Database &database, const QString &code, bool forbidden);
QList<Group> groups(db::Database &database);

// Adds the user (a login user of tXtUser) to groups and removes it from others; returns the
// user's groups afterwards.
QStringList changeMembership(db::Database &database, const QString &userCode,
                             const QStringList &add, const QStringList &remove);

// Sets what a group may do on a function, replacing what it had; no flag and no extended
// function removes the group's rows for the function. An extended function sets the extend
// flag. Extended codes are 1 to 4 letters or digits.
void setFunctionRight(db::Database &database, const QString &groupCode, const FunctionRight &right);

// Grants and withdraws department code prefixes of a user; returns the prefixes afterwards. A
// prefix must begin the code of some department and holds no blanks or pattern characters
// (% and _), so that it grants exactly the departments it names.
QStringList changeDepartmentRights(db::Database &database, const QString &userCode,
                                   const QStringList &add, const QStringList &remove);

// Writes the operation log entry of a zydb command inside the caller's transaction.
void logOperation(const QSqlDatabase &connection, const QString &command, const QString &content);

// The rights of one user, or of every user that is known to tXtUser or holds a right.
QList<UserRights> userRights(db::Database &database, const QString &userCode = QString());

} // namespace zydb
