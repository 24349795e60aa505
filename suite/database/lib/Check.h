#pragma once

#include <QString>
#include <QStringList>

// What a clerk would otherwise meet at the first login, found beforehand (zydb check), and
// copies of SQLite databases (zydb backup).
namespace zydb {

struct CheckReport
{
    QStringList passed;   // what was checked and is fine
    QStringList problems; // each with what to do about it
    QStringList warnings; // works, but weaker than it should be; each says what to do
    bool ok() const { return problems.isEmpty(); }
};

// Connects to the alias as the host does (its password_file, at most the login block's 10
// bytes, else libpq's ~/.pgpass or PGPASSFILE) and checks the schema version against this
// build, the connecting role's privileges on every table, sequence and procedure (PostgreSQL)
// or the file's write access (SQLite), and that some login user may open 货位管理 (the query
// right on Kc0106 through an enabled group). Never throws: failures are problems.
// An alias with login=user connects as the login user given (its role and password).
CheckReport checkAlias(const QString &alias, const QString &loginUser = QString(),
                       const QString &loginPassword = QString());

// Copies the SQLite database of an alias into `target` with SQLite's online backup API: a
// consistent copy while other programs keep working. Refuses a target that exists and a
// PostgreSQL alias (pg_dump does that). Throws db::Error.
void backupSqlite(const QString &alias, const QString &target);

} // namespace zydb
