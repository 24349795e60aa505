#pragma once

#include "db/AliasRegistry.h"
#include "db/Database.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace zytest {

// The engine this test run uses: ZY_TEST_ENGINE ("sqlite", the default, or "postgres").
db::Engine engine();
QString engineName();

// A fresh database of its own, with the suite's schema unless told otherwise, reachable by an
// alias: the alias is written to an aliases.ini of its own and ZY_ALIASES points there, so the
// system's code finds it by name. SQLite: a file in a temporary folder. PostgreSQL: a new
// database on the server of the PG* environment, dropped again at destruction. Without a
// server, a PostgreSQL test fails when ZY_REQUIRE_POSTGRES is set and is skipped loudly else.
class TestDatabase
{
public:
    explicit TestDatabase(bool withSchema = true, const QString &alias = {});
    ~TestDatabase();

    QString alias() const { return m_config.name; }
    const db::AliasConfig &config() const { return m_config; }
    QString password() const { return m_password; }
    // A connection of the test's own, registered under the alias.
    db::Database &db() { return *m_db; }
    // A second, independent connection to the same database (another user).
    std::unique_ptr<db::Database> openSecond(const QString &connectionName) const;

    void exec(const QString &sql);            // runs one statement on db(); throws on error
    QVariant scalar(const QString &sql);      // first column of the first row
    QStringList rows(const QString &sql);     // each row's values joined by "|"

    QString aliasesFile() const;
    QString directory() const { return m_dir.path(); }

    // True when this engine cannot run here (no server and not required): skip the test.
    static bool unavailable(QString *why = nullptr);

private:
    QTemporaryDir m_dir;
    db::AliasConfig m_config;
    QString m_password;
    std::unique_ptr<db::Database> m_db;
};

// Skips the current test loudly when the engine cannot run here.
#define ZY_REQUIRE_ENGINE()                                                                    \
    do {                                                                                       \
        QString why__;                                                                         \
        if (zytest::TestDatabase::unavailable(&why__))                                         \
            GTEST_SKIP() << why__.toStdString();                                               \
    } while (0)

} // namespace zytest
