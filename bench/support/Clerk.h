#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace db {
class Database;
}
namespace zytest {
class LoginSetup;
}

namespace zybench {

// A clerk of the benchmark's own on a PostgreSQL database, so that what is measured runs with the
// server's row security in force: the database becomes per-user, the clerk gets group 01 and the
// department rights of the demo's login user 0001 (every demo row), the login block names the
// clerk and the system connects as the clerk's own role, and database() is a connection of the
// clerk's for the baselines. Its roles are dropped when it goes (the database's own clerk and
// group roles, and the login role, which every database of the cluster would share).
class Clerk
{
public:
    explicit Clerk(zytest::LoginSetup &login);
    ~Clerk();
    Clerk(const Clerk &) = delete;
    Clerk &operator=(const Clerk &) = delete;

    const QString &userCode() const { return m_userCode; }
    db::Database &database() { return *m_database; }

private:
    zytest::LoginSetup &m_login;
    QString m_userCode;
    std::unique_ptr<db::Database> m_database;
};

// Drops the database's own clerk and group roles (its role prefix's) and the given login roles;
// the benchmark databases' roles would otherwise stay in the cluster.
void dropBenchRoles(db::Database &owner, const QStringList &loginRoles = {});

} // namespace zybench
