#pragma once

#include "zyplatform_global.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace db {

class Database;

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
    // Runs the statement. precision: how the driver hands out numbers (HighPrecision: as exact
    // texts). Throws db::Error, or db::ConnectionError when the connection is gone.
    RowReader(Database &database, const QString &sql, const Binds &binds = {},
              QSql::NumericalPrecisionPolicy precision = QSql::LowPrecisionDouble);
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // Moves to the next row; false after the last. Throws db::Error when reading fails.
    bool next();
    QVariant value(int column) const;

private:
    QSqlQuery m_query;
    // On SQLite the rows are stepped on the statement itself: the driver's own step boxes every
    // column of the row into its cache, which costs three times the engine's read.
    sqlite3_stmt *m_stmt = nullptr;
    bool m_started = false;
};

} // namespace db
