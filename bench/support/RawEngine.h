#pragma once

#include "Pairs.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

class QSqlDatabase;

// The engine itself under a Qt connection: sqlite3 or libpq on the connection's own handle,
// every value of every row read (and nothing kept), or writes through one prepared statement
// in one transaction. These are the baselines of the benchmarks.
namespace zybench {

// How libpq hands a result over: whole, once the server has sent every row, or one row at a
// time as the rows arrive (PQsetSingleRowMode). SQLite steps through its rows either way.
enum class ReadMode { WholeResult, SingleRow };

class RawEngine
{
public:
    explicit RawEngine(const QSqlDatabase &connection);

    bool isPostgres() const { return m_pg != nullptr; }
    // The modes worth measuring on this engine: both on PostgreSQL, the one on SQLite.
    std::vector<ReadMode> readModes() const;

    // Runs sql ("?" marks the parameters, given as texts) and reads every column of every row:
    // the typed column call on SQLite, each value's text and length on PostgreSQL. Returns the
    // row count.
    long read(const QString &sql, const QStringList &params = {},
              ReadMode mode = ReadMode::WholeResult) const;
    // The rows as texts (setting up a benchmark, not timed).
    QVector<QStringList> rows(const QString &sql, const QStringList &params = {}) const;
    // One prepared statement run once per parameter row in one transaction; each run must
    // change exactly one row. Returns false when one did not.
    bool writeEach(const QString &sql, const QVector<QStringList> &params) const;
    // PostgreSQL: the same in one pipeline (libpq pipeline mode on a non-blocking
    // connection, every row sent without waiting, the answers read as they arrive), inside one
    // transaction.
    bool writePipelined(const QString &sql, const QVector<QStringList> &params) const;
    // A list procedure's statement as the engine runs it, read raw as read() does: the function
    // on PostgreSQL (named arguments), its catalogue body on SQLite with no condition and the
    // default order unless order is given.
    long readProcedure(const QString &proc, const QList<QPair<QString, QString>> &params,
                       const QString &order = {}, ReadMode mode = ReadMode::WholeResult) const;
    // One statement run once; returns the rows it changed (or read).
    long command(const QString &sql, const QStringList &params = {}) const;
    // PostgreSQL: COPY ... FROM STDIN of the rows (texts without tabs, newlines or
    // backslashes) in one transaction. Returns the rows the server took.
    long copyIn(const QString &copySql, const QVector<QStringList> &rows) const;

private:
    void *m_lite = nullptr; // sqlite3 *
    void *m_pg = nullptr; // PGconn *
};

// "?" marks as "$1", "$2" ... (PostgreSQL's numbered parameters).
QString numberedParameters(const QString &sql);

// A PostgreSQL array literal of the texts, each quoted ('{"a","b"}').
QString arrayLiteral(const QStringList &values);

// One baseline step per read mode of the engine (labelled "whole" and "single_row"), each
// running read in its mode after the shared untimed prepare.
std::vector<Step> readSteps(const RawEngine &raw, const std::function<long(ReadMode)> &read,
                            const std::function<void()> &prepare = {});

} // namespace zybench
