#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace db {
class BatchWriter;
class Database;
}

namespace transfer {

// One row of a SelectIn read, columns by position.
class Row
{
public:
    virtual ~Row() = default;
    // The column's text, blanks around it removed (char columns pad on some engines).
    virtual QString text(int column) const = 0;
    // The same into a string the caller keeps, so that long reads reuse its memory.
    virtual void read(int column, QString &into) const { into = text(column); }
    virtual int integer(int column) const = 0;
};

// Runs "head (?,?,...)" for the values in slices of a few hundred bound values, calling
// onRow on each row. A fixed text with bound values only, read forward-only through
// db::RowReader (on SQLite straight from the statement): the checks of an import read every
// code of a long file. Nothing runs for
// no values. Errors reach the caller as db::Error.
void SelectIn(const QString &databaseName, const QString &head, const QStringList &values,
              const std::function<void(const Row &)> &onRow);

// The distinct values in first-seen order.
QStringList Distinct(const QStringList &values);

// A statement prepared once on the database's connection and run many times with positional
// values (QString or int), for the bulk writes of an import inside the caller's transaction
// (db::BatchWriter). The text is fixed by the caller; only values vary. Every failure throws
// db::Error; a connection lost on the way, db::ConnectionError.
class PreparedWrite
{
public:
    PreparedWrite(db::Database &database, const QString &sql);
    ~PreparedWrite();
    PreparedWrite(const PreparedWrite &) = delete;
    PreparedWrite &operator=(const PreparedWrite &) = delete;
    // Runs with the values; returns the rows affected.
    int run(const QVariantList &values);

private:
    db::Database &m_database;
    std::unique_ptr<db::BatchWriter> m_writer;
};

// Holds the location against other writers until the transaction ends, as the location
// screen's adds do: the tBmHw row on PostgreSQL; SQLite's BEGIN IMMEDIATE holds the whole file.
void LockLocation(db::Database &database, const QString &hwCode);

} // namespace transfer
