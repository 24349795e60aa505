#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QSqlDatabase;

// The engine itself under a Qt connection: sqlite3 or libpq on the connection's own handle,
// every value of every row read (and nothing kept), or writes through one prepared statement
// in one transaction. These are the baselines of the benchmarks.
namespace zybench {

class RawEngine
{
public:
    explicit RawEngine(const QSqlDatabase &connection);

    bool isPostgres() const { return m_pg != nullptr; }

    // Runs sql ("?" marks the parameters, given as texts) and reads every column of every row:
    // the typed column call on SQLite, each value's text and length on PostgreSQL. Returns the
    // row count.
    long read(const QString &sql, const QStringList &params = {}) const;
    // The rows as texts (setting up a benchmark, not timed).
    QVector<QStringList> rows(const QString &sql, const QStringList &params = {}) const;
    // One prepared statement run once per parameter row in one transaction; each run must
    // change exactly one row. Returns false when one did not.
    bool writeEach(const QString &sql, const QVector<QStringList> &params) const;

private:
    void *m_lite = nullptr; // sqlite3 *
    void *m_pg = nullptr; // PGconn *
};

// "?" marks as "$1", "$2" ... (PostgreSQL's numbered parameters).
QString numberedParameters(const QString &sql);

} // namespace zybench
