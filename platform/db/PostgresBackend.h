#pragma once

// Internal to the data layer: what PostgreSQL does its own way (db/Backend.h).

#include "db/Backend.h"
#include "db/Statement.h"

#include <QSqlQuery>

#include <functional>

struct pg_conn;
typedef struct pg_conn PGconn; // as libpq declares it
struct pg_result;
typedef struct pg_result PGresult;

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
              const QString &alias, const QString &password,
              const QString &loginUser) const override;
    // Probes the server with one statement.
    bool lost(QSqlDatabase connection, const AliasConfig &config,
              bool inTransaction) const override;
    QString describe(const AliasConfig &config) const override;

    bool serverResults() const override { return true; }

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

    // PostgresReader.cpp
    std::unique_ptr<ResultReader> reader(QSqlQuery &query) const override;
    std::unique_ptr<RowCursor> cursor(QSqlQuery &query) const override;

    // PostgresWriter.cpp
    std::unique_ptr<RowWriter> writer(Database &database, const QString &sql) const override;
    std::unique_ptr<TableFiller> filler(Database &database, const QString &table,
                                        const QStringList &columns) const override;

    // PostgresProcedures.cpp
    Rows callProcedure(Database &db, const QString &name,
                       const QVector<QPair<QString, QVariant>> &named,
                       const QVector<QVariant> &positional, bool wantRows, int firstRows = 0,
                       std::unique_ptr<RowStream> *rest = nullptr) const override;
    Rows readGuarded(Database &db, const QString &sql, const Resolver &valueOf) const override;
};

// What the data layer knows of a PostgreSQL type, by its OID: the one table every reader of
// PostgreSQL rows (ColumnReader, RowReader) takes its types from.
struct PostgresColumn
{
    // How the column's text becomes its value without the driver's general conversion (None:
    // through the driver).
    enum class Read : quint8 { None, Text, Integer, Bool, Float, Fixed, Date };
    // When the driver's value of the column prints as the column's text itself.
    enum class SameText : quint8 { Never, Always, WhenExact };
    FieldType field;
    Read read;
    SameText sameText;
};
PostgresColumn postgresColumn(int oid);

// The Qt connection's own libpq handle, the one place it is taken; null unless it is an open
// PostgreSQL connection.
PGconn *postgresHandle(const QSqlDatabase &connection);
// Whether the handle is open and free to send a statement of its own: no pipeline, no result of
// the driver's still being read.
bool postgresFree(PGconn *connection);
// A value as the text libpq sends for a parameter (null values are sent as null, not here).
QByteArray postgresText(const QVariant &value);

// The PostgreSQL driver's result of a query's current row (of a forward-only query, the result
// holds just that row); null for any other query.
PGresult *postgresResult(const QSqlQuery &query);

// Text-format PostgreSQL results, one or many (a row each), into columns.
class PgRowsReader
{
public:
    // False when a column or value needs the driver's own conversion.
    bool add(const PGresult *result);
    Rows finish();
    // After finish(): more rows of the same statement onto its columns, read the same way.
    bool addTo(std::vector<Column> &columns, const PGresult *result) const;

private:
    bool start(const PGresult *result);
    Rows m_rows;
    std::vector<quint8> m_reads; // how each column is read
    bool m_started = false;
};

// Reads the rows of a statement that only reads (":Name" parameters, checked as run() checks
// them) straight through libpq on the connection's own handle, in single-row mode, by column as
// they come (the client reads while the server still sends, and a wide result is never held
// twice). QPSQL would PREPARE and EXECUTE it, and the server keeps every row of an EXECUTE once
// more before it sends the first. Where libpq cannot (the handle is busy: nothing ran; a column
// or value needs the driver's own conversion: the rows read are dropped), throughDriver()
// reads the statement through run() and readAll() instead, which is why only a statement that
// cannot write may come here. Throws as run() does; a failure is worded as the driver words it.
Rows readDirect(Database &db, const QString &sql, const Resolver &valueOf,
                const std::function<Rows()> &throughDriver);

} // namespace db::detail
