#pragma once

#include "zyplatform_global.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

namespace db {

class Database;
namespace detail {
class RowWriter;
} // namespace detail

// One statement with "?" markers, prepared once and run for many rows of values in the
// connection's current transaction: the saves of a data set's cached updates, the bulk writes
// of an import and the demo filler's rows (BulkInsert). Each engine writes its own way (its
// backend's writer): SQLite binds and steps each row through sqlite3 on the connection's own
// handle (no value list or driver bookkeeping per row); PostgreSQL runs a prepared statement of
// the driver, and runEach() sends many rows through libpq's pipeline. Values bind as every
// statement's do (a null text as an empty one, an invalid value as NULL).
class ZYPLATFORM_EXPORT BatchWriter
{
public:
    // connection: an open connection of a db::Database (found by its name). Throws db::Error
    // worded as the driver words it when the statement does not prepare (PostgreSQL prepares it
    // when it first runs: a run sent ahead prepares it its own way).
    BatchWriter(const QSqlDatabase &connection, const QString &sql);
    BatchWriter(Database &database, const QString &sql);
    ~BatchWriter();
    BatchWriter(const BatchWriter &) = delete;
    BatchWriter &operator=(const BatchWriter &) = delete;

    // Marker i's value (from 0) for the next run; each value is copied as it is bound.
    void bindNull(int i);
    void bindInteger(int i, qint64 value);
    void bindReal(int i, double value);
    void bindText(int i, QStringView text);
    void bind(int i, const QVariant &value);

    // Runs the statement with the values bound: the rows it changed. Throws db::Error worded as
    // the driver words the failure; the next run may go on.
    int run();
    // The same with one row's values (as many as markers).
    int run(const QVariantList &values);

    // Where runEach() stopped: the first row whose statement failed or changed other than one
    // row (-1: none), the rows it changed (when it did not fail), the engine's message when it
    // failed.
    struct Outcome
    {
        int failedRow = -1;
        int affected = 1;
        QString error;
    };
    // Whether runEach() sends the rows without waiting for each one's answer (PostgreSQL's
    // pipeline, while the connection is free to take one); otherwise it runs them one by one.
    bool sendsAhead() const;
    // Runs the statement for rows 0 .. rows - 1, bindRow(row) binding each row's values
    // through the bind calls, each required to change exactly one row. Stops at the first that
    // does not; when the rows were sent ahead, those after it have run too, so the caller rolls
    // back (to a savepoint) and then runs them one by one for the driver's own message.
    Outcome runEach(int rows, const std::function<void(int row)> &bindRow);

private:
    std::unique_ptr<detail::RowWriter> m_writer;
};

} // namespace db
