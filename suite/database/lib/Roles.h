#pragma once

#include <QString>

namespace db {
class Database;
}

namespace zydb {

// Creates the application's login role on PostgreSQL (or, when it exists, sets its password
// and rights again): LOGIN, no superuser, no CREATEDB, CREATEROLE or replication, and only
// CONNECT on the database, USAGE on its schemas, the table rights the screens' and the host's
// statements use, and EXECUTE on the procedures. It owns nothing and may create nothing, so it
// can change no table's structure. The connection must be the database owner's (or a
// superuser's). Throws db::Error for an SQLite alias, a role name that is not a plain
// lower-case identifier, or an empty password.
void createRole(db::Database &database, const QString &role, const QString &password);

} // namespace zydb
