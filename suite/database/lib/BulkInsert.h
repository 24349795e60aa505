#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace db::detail {
class LiteBatch;
}

namespace zydb::detail {

class Prepared;

// Many rows into one table, at the engine's own speed: on SQLite one prepared insert bound and
// stepped through sqlite3 directly (db::detail::LiteBatch), on PostgreSQL COPY in blocks of a
// few megabytes; on other connections prepared inserts through Qt. Rows go out in the order added, in the connection's
// current transaction. A null text is stored as an empty one, as everywhere in the suite.
class BulkInsert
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
    enum class Path { Sqlite, Copy, Qt };
    void copyOut();
    QString insertSql() const;

    QSqlDatabase m_connection;
    QString m_table;
    QStringList m_columns;
    Path m_path = Path::Qt;
    int m_total = 0;
    std::unique_ptr<db::detail::LiteBatch> m_lite; // SQLite
    QByteArray m_copy; // PostgreSQL: rows in COPY's text format, not yet sent
    std::unique_ptr<Prepared> m_prepared; // other engines
};

} // namespace zydb::detail
