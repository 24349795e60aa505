#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

#include "zyplatform_global.h"

#include <memory>

namespace db {

class Database;
namespace detail {
class TableFiller;
} // namespace detail

// Many rows into one table, at the engine's own speed (the demo filler's tables, the rows an
// import adds), each engine its own way (its backend's filler): on SQLite one insert run through
// a BatchWriter; on PostgreSQL COPY in blocks of a few megabytes, or, where row-level security
// narrows the table for the connection's role (COPY FROM refuses such a table), the insert
// statement. Rows go out in the order added, in the connection's current transaction; finish()
// sends what is held, and rows may be added after it. A null text is stored as an empty one, as
// everywhere in the suite. Errors are db::Error in the driver's words, the statement appended
// (so that they name the table).
class ZYPLATFORM_EXPORT BulkInsert
{
public:
    BulkInsert(const QSqlDatabase &connection, const QString &table, const QStringList &columns);
    BulkInsert(Database &database, const QString &table, const QStringList &columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    void add(const QVariantList &row); // as many values as columns; throws db::Error
    // The same value by value in column order, without a value list per row (the long writes
    // of an import): a text or an integer for each column, then endRow(). Throws db::Error.
    void text(QStringView value);
    void integer(qint64 value);
    void endRow();
    void finish(); // sends what is still held; throws db::Error
    int total() const { return m_total; }

private:
    int m_total = 0;
    std::unique_ptr<detail::TableFiller> m_filler;
};

} // namespace db
