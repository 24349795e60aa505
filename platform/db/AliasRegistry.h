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
    QString storeName; // store_name=: the store as printouts name it (empty: not set)
    Engine engine = Engine::Sqlite;
    QString database; // sqlite: file path
    QString host; // postgres; several hosts of a cluster comma-separated ("db1,db2")
    int port = 5432; // postgres; -1: left to the service, or one port per host in ports
    QString ports; // postgres: one port per host, comma-separated, when an alias names several
    QString dbname; // postgres; may be left to the service
    QString user; // postgres
    QString passwordFile; // postgres: file of mode 0600 holding the password (read by the host)
    // postgres: login=user connects as the role of the clerk who logs in ("zy_" + the code in
    // lower case, with the password typed at the login); such an alias names no user and no
    // password_file. login=alias (the default) connects as user=.
    enum class Login { Alias, User };
    Login login = Login::Alias;
    // postgres: application_name of the connection (set by db::Database, not read from the file)
    QString applicationName;
    // postgres: statement_timeout of every connection, milliseconds (0: none)
    int statementTimeoutMs = 300000;
    // sqlite: how long a statement waits for another connection's lock, milliseconds
    int busyTimeoutMs = 5000;
    // postgres, libpq's own settings (empty or -1: libpq's default)
    QString service; // a section of pg_service.conf
    QString sslMode; // disable, allow, prefer, require, verify-ca, verify-full
    QString sslRootCert;
    int connectTimeout = 10; // seconds
    // Which of several hosts to take (libpq's target_session_attrs); read-write when the
    // alias names several hosts and leaves it out, so that a standby is never taken.
    QString targetSessionAttrs;
};

// Reads the alias INI files: $ZY_ALIASES alone when it is set, else the user's
// $XDG_CONFIG_HOME/zy/aliases.ini (or ~/.config/zy/aliases.ini) and the system's
// /etc/zy/aliases.ini ($ZY_SYSTEM_ALIASES when set), both: an alias is taken from the first
// file that defines it, so the user's file wins per alias.
// A section per alias: driver=sqlite + database=PATH, or driver=postgres + host, port, dbname,
// user and optionally password_file (or login=user instead of both), statement_timeout, service, sslmode, sslrootcert,
// connect_timeout, target_session_attrs (libpq's meanings; dbname may then be left to the
// service; host and port may list several, as libpq's do); sqlite also busy_timeout; either
// store_name (the store's name on printouts). Any other key, or a line that is no key=value,
// is refused with its line number.
class ZYPLATFORM_EXPORT AliasRegistry
{
public:
    // The files looked in, in order.
    static QStringList searchPath();
    static QString userFile();
    static QString systemFile();
    // Every alias the files define, the user's first, each name once.
    static QStringList names();
    // What to do when no alias is defined at all (the first start), in Chinese.
    static QString firstStartHelp();
    // Throws db::Error naming the alias and the files looked in when it is not defined.
    static AliasConfig lookup(const QString &alias);
    // libpq's settings of a PostgreSQL alias as the Qt driver's connect options.
    static QString connectOptions(const AliasConfig &config);
    // Reads the password from a password_file: its first line, of at most MaxPasswordLine
    // bytes (a longer one is refused unread); refuses a file readable by group or others.
    static QString readPasswordFile(const QString &path);
    static constexpr int MaxPasswordLine = 1024;
};

} // namespace db
