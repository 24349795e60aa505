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
// Harmless on a database that is up to date. Each migration runs in a transaction of its own,
// under a lock, so two programs initialising one database at once do not collide.
void init(db::Database &database);
// Runs the missing migrations up to and including `version` only (tests of older databases).
void migrateTo(db::Database &database, int version);

// PBKDF2 iteration counts: new hashes use the default; fewer than the minimum are refused.
constexpr int kDefaultPasswordIterations = 150000;
constexpr int kMinimumPasswordIterations = 100000;

// Whether demo() may remove rows it did not make.
enum class DemoReplace { OnlyDemoRows, Everything };

struct DemoOptions
{
    DemoReplace replace = DemoReplace::OnlyDemoRows;
    int items = 2000;
    int assignments = -1; // items at locations; negative: about one per item
    int ties = -1; // stock-count ties; negative: about one per item (as far as items allow)
    unsigned seed = 1;
    std::function<void(const QString &)> progress; // optional progress lines
    // The demo users' login password; empty: a random one is made (and returned by demo()).
    QString password;
    int passwordIterations = kDefaultPasswordIterations;
};
// Fills demo data that reads like a real store (departments, locations, items, stock, users,
// groups, rights). Replaces earlier demo rows: the demo's tables are emptied first, the
// operation log and login users other than the demo's are kept. Runs init() first. A database
// holding rows the demo did not make is refused (db::Error naming them, foreignRows()) unless
// options.replace is Everything. Returns the demo users' password.
QString demo(db::Database &database, const DemoOptions &options);

// What demo() would remove or replace that it did not make, one line per kind with the count
// and the first few codes ("用户组 1 个：HW"); empty when the database holds demo rows only
// (or nothing). Rows of demo items, departments and locations count as the demo's.
QStringList foreignRows(db::Database &database);
// The same kinds with their counts only ("用户组 1 个"), for the log row of a replacing demo.
QStringList foreignCounts(db::Database &database);

// The demo's login users (code and name), all with the password demo() returns.
struct DemoUser
{
    const char *code;
    const char *name;
};
const DemoUser *demoUsers(int *count);

// Users of the host's login: salted PBKDF2 hashes. addUser replaces the name and password of
// an existing code when `replace` is true, else refuses it. Throws db::Error for a code that
// is empty or longer than six bytes (GBK), a name longer than eight bytes, an empty password,
// or a code that exists already and may not be replaced.
void addUser(db::Database &database, const QString &code, const QString &name,
             const QString &password, int iterations = kDefaultPasswordIterations,
             bool replace = true);
bool userExists(db::Database &database, const QString &code);
// Throws db::Error when the code is a stored user's (the message names --reset-password).
void refuseExistingUser(db::Database &database, const QString &code);
// True when the code and password match a stored user; compares in constant time and takes
// as long for an unknown code as for a wrong password.
bool checkPassword(db::Database &database, const QString &code, const QString &password,
                   QString *userName = nullptr);

} // namespace zydb
