#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace db {
class Database;
class Query;
} // namespace db

namespace transfer {

// Runs "head (?,?,...)" for the values in slices of a few hundred bound values, calling onRow
// with the query on each row (columns by position). A fixed text with bound values only, read
// forward-only straight from the driver: the checks of an import read every code of a long
// file. Nothing runs for no values. Errors reach the caller as db::Error.
void SelectIn(const QString &databaseName, const QString &head, const QStringList &values,
              const std::function<void(const QSqlQuery &)> &onRow);

// The distinct values in first-seen order.
QStringList Distinct(const QStringList &values);

// A statement prepared once on the database's connection and run many times with positional
// values, for the bulk writes of an import inside the caller's transaction. The text is fixed
// by the caller; only values vary. Every failure throws db::Error.
class PreparedWrite
{
public:
    PreparedWrite(db::Database &database, const QString &sql);
    // Runs with the values; returns the rows affected.
    int run(const QVariantList &values);

private:
    QSqlQuery m_query;
    QString m_sql;
};

// Holds the location against other writers until the transaction ends, as the location
// screen's adds do: the tBmHw row on PostgreSQL; SQLite's BEGIN IMMEDIATE holds the whole file.
void LockLocation(db::Database &database, const QString &hwCode);

} // namespace transfer
