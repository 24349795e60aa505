#pragma once

// Internal to the data layer: what SQLite does its own way (db/Backend.h).

#include "db/Backend.h"
#include "db/Statement.h"

#include <QSqlQuery>

struct sqlite3;
struct sqlite3_stmt;

namespace db::detail {

class SqliteBackend final : public Backend
{
public:
    Engine engine() const override { return Engine::Sqlite; }
    QString name() const override;
    Access access() const override { return Access::OwnFile; }

    QString driverName() const override;
    // Refuses a file that does not exist (opening it would create an empty database), opens
    // read-write with the alias's busy timeout and grows the page cache.
    void open(const std::function<QSqlDatabase()> &connection, const AliasConfig &config,
              const QString &alias, const QString &password,
              const QString &loginUser) const override;
    // A file connection is lost only when it is closed.
    bool lost(QSqlDatabase connection, const AliasConfig &config,
              bool inTransaction) const override;
    QString describe(const AliasConfig &config) const override;

    bool serverResults() const override { return false; }

    QString beginWrite() const override;
    QString beginReadOnly() const override;

    QString castSmallInt(const QString &expr) const override;
    QString autoIdColumn() const override;
    QString codeListTable(const QString &marker) const override;
    QString codeListValue(const QStringList &codes) const override;
    QString columnRowsTable(const QStringList &markers, const QStringList &types,
                            const QString &alias, const QStringList &names) const override;
    QString likeIgnoringCase(const QString &text, const QString &pattern) const override;
    QString rowLock() const override;
    QString indexHint(Database &database, const QString &index) const override;
    void lockMigrations(Database &database) const override;
    DatabaseCopy copyDatabase(const AliasConfig &config, const QString &to) const override;
    QString passwordVerifier(const QSqlDatabase &connection, const QString &role,
                             const QString &password) const override;

    // SqliteReader.cpp
    std::unique_ptr<ResultReader> reader(QSqlQuery &query) const override;
    std::unique_ptr<RowCursor> cursor(QSqlQuery &query) const override;

    // SqliteWriter.cpp
    std::unique_ptr<RowWriter> writer(Database &database, const QString &sql) const override;
    std::unique_ptr<TableFiller> filler(Database &database, const QString &table,
                                        const QStringList &columns) const override;

    // SqliteProcedures.cpp
    Rows callProcedure(Database &db, const QString &name,
                       const QVector<QPair<QString, QVariant>> &named,
                       const QVector<QVariant> &positional, bool wantRows, int firstRows = 0,
                       std::unique_ptr<RowStream> *rest = nullptr) const override;
    Rows readGuarded(Database &db, const QString &sql, const Resolver &valueOf) const override;
};

// The Qt connection's own sqlite3 handle, the one place it is taken; null unless it is an open
// SQLite connection.
sqlite3 *sqliteHandle(const QSqlDatabase &connection);
// The SQLite statement behind a query of Qt's SQLite driver; null for any other query.
sqlite3_stmt *sqliteStatement(QSqlQuery &query);
// True when the query's prepared SQLite statement changes nothing.
bool sqliteReadOnly(QSqlQuery &query);

} // namespace db::detail
