#pragma once

#include "db/Dialect.h"
#include "zyplatform_global.h"

#include <QString>
#include <QStringList>

namespace db {

// What one alias names: an SQLite file or a PostgreSQL database.
struct ZYPLATFORM_EXPORT AliasConfig
{
    QString name;
    Engine engine = Engine::Sqlite;
    QString database; // sqlite: file path
    QString host; // postgres
    int port = 5432; // postgres
    QString dbname; // postgres
    QString user; // postgres
    QString passwordFile; // postgres: file of mode 0600 holding the password (read by the host)
    // postgres: statement_timeout of every connection, milliseconds (0: none)
    int statementTimeoutMs = 300000;
    // sqlite: how long a statement waits for another connection's lock, milliseconds
    int busyTimeoutMs = 5000;
};

// Reads the alias INI file: $ZY_ALIASES, else $XDG_CONFIG_HOME/zy/aliases.ini (or
// ~/.config/zy/aliases.ini), else /etc/zy/aliases.ini; the first that exists is used.
// A section per alias: driver=sqlite + database=PATH, or driver=postgres + host, port, dbname,
// user and optionally password_file and statement_timeout; sqlite also busy_timeout.
class ZYPLATFORM_EXPORT AliasRegistry
{
public:
    // The files looked in, in order.
    static QStringList searchPath();
    // Throws db::Error naming the alias and the files looked in when it is not defined.
    static AliasConfig lookup(const QString &alias);
    // Reads the password from a password_file: its first line, of at most MaxPasswordLine
    // bytes (a longer one is refused unread); refuses a file readable by group or others.
    static QString readPasswordFile(const QString &path);
    static constexpr int MaxPasswordLine = 1024;
};

} // namespace db
