#pragma once

#include <QString>

namespace db {
class Database;
}

// The one connection of the library, named by the alias; created and connected at attach.
db::Database *MainDatabase();
// The database name every statement of the library uses: the trimmed DbAlias.
QString MainDatabaseName();

// Configures the connection (alias and database name := alias, the password as its one
// parameter) and connects it unless connected already. Throws db::Error.
void ConnectDatabase(db::Database &database, const QString &alias, const QString &password);

// Attach and detach steps of the library entry (used by ModuleEntry).
void CreateMainDatabase();
void DestroyMainDatabase();
