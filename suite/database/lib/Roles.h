#pragma once

#include <QString>

#include <vector>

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
// The role is made in one transaction (nothing stays of a refused run) and only with attributes
// an owner holding CREATEROLE may set, as docs/postgresql.md sets the owner up.
void createRole(db::Database &database, const QString &role, const QString &password);

// One table's rights of the application's role, as GRANT names them ("select, insert" or
// "select (UserCode, UserName)" for some columns only).
struct TableRight
{
    const char *table;
    const char *rights;
};
// The table rights createRole grants; zydb check asks for exactly these.
const std::vector<TableRight> &applicationTableRights();

} // namespace zydb
