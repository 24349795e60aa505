#pragma once

// Internal to the data layer: what PostgreSQL does its own way (db/Backend.h).

#include "db/Backend.h"

namespace db::detail {

class PostgresBackend final : public Backend
{
public:
    Engine engine() const override { return Engine::Postgres; }
    QString name() const override;
    Access access() const override { return Access::ServerRoles; }

    QString driverName() const override;
    // Connects with the alias's libpq settings, then sets the session's message level and its
    // statement_timeout (a connection that cannot set it is closed and refused).
    void open(const std::function<QSqlDatabase()> &connection, const AliasConfig &config,
              const QString &alias, const QString &password) const override;
    // Probes the server with one statement.
    bool lost(QSqlDatabase connection, bool inTransaction) const override;

    QString beginWrite() const override;
    QString beginReadOnly() const override;

    QString castSmallInt(const QString &expr) const override;
    QString autoIdColumn() const override;
    QString codeListTable(const QString &marker) const override;
    QString codeListValue(const QStringList &codes) const override;
    QString likeIgnoringCase(const QString &text, const QString &pattern) const override;
    QString rowLock() const override;
    QString indexHint(Database &database, const QString &index) const override;
    void lockMigrations(Database &database) const override;
};

} // namespace db::detail
