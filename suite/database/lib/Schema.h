#pragma once

#include <QString>

#include <functional>

namespace db {
class Database;
}

// The suite's database on either engine: schema, procedures, migrations, demo data, users.
namespace zydb {

// The version the numbered migrations bring a database to.
int latestVersion();
// The version a database is at (0 for an empty database).
int currentVersion(db::Database &database);
// Creates the schema and procedures, or runs the migrations an older database is missing.
// Harmless on a database that is up to date.
void init(db::Database &database);

struct DemoOptions
{
    int items = 2000;
    unsigned seed = 1;
    std::function<void(const QString &)> progress; // optional progress lines
};
// Fills demo data that reads like a real store (departments, locations, items, stock, users,
// groups, rights). Replaces earlier demo rows.
void demo(db::Database &database, const DemoOptions &options);

// Users of the host's login: salted PBKDF2 hashes.
void addUser(db::Database &database, const QString &code, const QString &name,
             const QString &password);
// True when the code and password match a stored user; compares in constant time.
bool checkPassword(db::Database &database, const QString &code, const QString &password,
                   QString *userName = nullptr);

} // namespace zydb
