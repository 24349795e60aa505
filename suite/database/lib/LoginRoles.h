#pragma once

#include <QSqlDatabase>
#include <QString>

namespace db {
class Database;
}

// The per-user login layout of a PostgreSQL database: each login user is a login role of its
// own ("zy_" + the code in lower case) whose password the server checks (SCRAM-SHA-256); what
// the screens allow the server enforces through the roles "<prefix>_clerk" (every user) and
// "<prefix>_grp_<group>" (the groups' function rights on 货位管理) and row-level security.
// SQLite has no roles: its file's permissions are the boundary.
namespace zydb {

enum class LoginLayout {
    File, // SQLite
    Shared, // PostgreSQL, every PC connects as one application role
    PerUser, // PostgreSQL, every login user connects as a role of their own
};
LoginLayout loginLayout(db::Database &database);
LoginLayout loginLayout(const QSqlDatabase &connection);

// The prefix of the database's clerk and group role names (PostgreSQL, migrated).
QString rolePrefix(const QSqlDatabase &connection);

// Switches the database to the per-user layout in one transaction (the owner's connection,
// CREATEROLE): the clerk and group roles, the grants, the policies, a login role for every
// existing user (without a password until zydb passwd sets one) and its log entry.
void makePerUser(db::Database &database);

// Throws db::Error (what to do, in Chinese) unless the connection's role may create roles.
void requireCreateRole(db::Database &database);

// Brings the roles' grants and memberships in step with tXtUserGrp, tXtRightFunc,
// tXtRightFuncEx and tXtUserSub, inside the caller's transaction. Nothing on other layouts.
void syncServerRights(const QSqlDatabase &connection);

// Creates the login role of a user when it is missing (LOGIN, no other attribute, a member of
// the clerk role) and sets its password when one is given; inside the caller's transaction.
void ensureLoginRole(const QSqlDatabase &connection, const QString &userCode,
                     const QString &password);

// Sets a user's role password (the owner's connection). The server receives only the SCRAM
// verifier libpq makes on this side, never the password. The password must fit the login
// block (at most 10 bytes, no blanks at either end); else db::Error and nothing changes.
void setRolePassword(db::Database &database, const QString &userCode, const QString &password);

// The logged-in clerk changes the password of their own role, the same way.
void setOwnRolePassword(db::Database &database, const QString &newPassword);

// Throws db::Error unless the password fits the login block's password field.
void requireBlockPassword(const QString &password);

// The SCRAM-SHA-256 verifier of a password for a role, made by libpq on the client.
QString scramVerifier(const QSqlDatabase &connection, const QString &role,
                      const QString &password);

} // namespace zydb
