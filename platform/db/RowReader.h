#pragma once

#include "zyplatform_global.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>

namespace db {

class Database;
namespace detail {
class RowCursor;
} // namespace detail

// Values of a statement's ":Name" parameters; names without the colon, matched without regard
// to case.
using Binds = QList<QPair<QString, QVariant>>;

// The rows of one statement, read once forward and straight from the driver: for loads that put
// each row somewhere of their own (a tree, a map, a picker) and need no data set in between. It
// runs on the path every statement of the data layer takes: a text holding a second statement
// is refused, and a read whose connection was lost reconnects and runs once more when no
// transaction is open. A parameter without a value binds NULL, as an unbound marker does.
class ZYPLATFORM_EXPORT RowReader
{
public:
    // How PostgreSQL hands over the rows: one result per row as they come (the driver's way
    // for reads forward), or the whole result at once, which costs the memory of all rows but
    // no round of the client library per row.
    enum class PostgresRows { ByRow, Whole };

    // Runs the statement. precision: how the driver hands out numbers (HighPrecision: as exact
    // texts). Throws db::Error, or db::ConnectionError when the connection is gone.
    RowReader(Database &database, const QString &sql, const Binds &binds = {},
              QSql::NumericalPrecisionPolicy precision = QSql::LowPrecisionDouble,
              PostgresRows postgresRows = PostgresRows::ByRow);
    // The same for a statement with "?" markers and a value for each, in order: for a statement
    // of many parameters, such as a list of values "in (?, ?, ...)".
    RowReader(Database &database, const QString &sql, const QVariantList &positional,
              QSql::NumericalPrecisionPolicy precision);
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // Moves to the next row; false after the last. Throws db::Error when reading fails.
    bool next();
    QVariant value(int column) const;
    // The value's text as UTF-8 without a QVariant: the characters value(column).toString()
    // gives (a null view where that is a null text). Texts and integers (with HighPrecision
    // numbers too) are the engine's own bytes. Valid until next().
    QByteArrayView text(int column) const;
    bool isNull(int column) const;

private:
    QSqlQuery m_query;
    // The engine's own reading of the rows (made by the connection's backend).
    std::unique_ptr<detail::RowCursor> m_cursor;
};

} // namespace db
