#pragma once

#include <QString>
#include <QStringList>

namespace db {
class Database;
}

// What zydb's commands share: output, usage errors, connecting to an alias.
namespace zydbtool {

// A wrong command line: zydb prints the text and the usage, and ends with 2.
struct UsageError
{
    QString text;
};

void err(const QString &line);
// One line on stdout; throws db::Error when it cannot be written whole.
void out(const QString &line);

// The user whose own role connect() logs in as on a login=user alias (the commands' --user).
QString &loginUser();

// Connects to the alias; `create` makes a missing SQLite file (init and demo create databases).
void connect(db::Database &database, const QString &alias, bool create);

// Throws db::Error unless the database is at this build's schema version.
void requireCurrentSchema(db::Database &database, const QString &alias);

// One line from stdin, not echoed on a terminal ("口令：" is asked on stderr).
QString readPasswordFromStdin();
// One line of standard input; from a terminal without echo, after the prompt.
QString readHiddenLine(const char *prompt);

// True when args holds -h or --help.
bool wantsHelp(const QStringList &args);

} // namespace zydbtool
