#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "zyplatform_global.h"

#include <memory>

namespace db {

class BatchWriter;

// Many rows into one table, at the engine's own speed (the demo filler's tables): on SQLite one
// insert run through a BatchWriter, on PostgreSQL COPY in blocks of a few megabytes. Rows go
// out in the order added, in the connection's current transaction. A null text is stored as an
// empty one, as everywhere in the suite. Errors are db::Error in the driver's words, the
// statement appended (so that they name the table).
class ZYPLATFORM_EXPORT BulkInsert
{
public:
    BulkInsert(const QSqlDatabase &connection, const QString &table, const QStringList &columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    void add(const QVariantList &row); // as many values as columns; throws db::Error
    void finish(); // sends what is still held; throws db::Error
    int total() const { return m_total; }

private:
    void copyOut();
    QString insertSql() const;

    QSqlDatabase m_connection;
    QString m_table;
    QStringList m_columns;
    int m_total = 0;
    std::unique_ptr<BatchWriter> m_writer; // SQLite
    bool m_copying = false; // PostgreSQL
    QByteArray m_copy; // PostgreSQL: rows in COPY's text format, not yet sent
};

} // namespace db
