#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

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
    // The column's text as the engine's UTF-8 bytes, blanks kept; valid until the next row.
    virtual QByteArrayView bytes(int column) const = 0;
    virtual int integer(int column) const = 0;
};

// The distinct codes of one column of a file, numbered from 0 in first-seen order, and found
// again by what a read gives: find(row, column) numbers the column's text exactly as
// find(row.text(column)) does, without building a string for a code of plain ASCII ends.
class CodeNumbers
{
public:
    int add(const QString &code); // its number, a new one for a code not seen yet
    int find(const QString &code) const; // -1 for a code not added
    int find(const Row &row, int column) const;
    const QStringList &list() const { return m_list; }
    int size() const { return int(m_list.size()); }

private:
    int findUtf8(QByteArrayView utf8) const;
    void placeUtf8(int id);

    QHash<QString, int> m_ids;
    QStringList m_list;
    // The same numbers by the codes' UTF-8 (only codes that convert back to themselves), in a
    // table of open addressing: a read looks up every row's codes.
    QByteArray m_utf8; // the codes' UTF-8 one after the other
    struct Span
    {
        qsizetype start = 0;
        qsizetype size = -1; // -1: no UTF-8 of its own
    };
    std::vector<Span> m_spans; // by number
    std::vector<int> m_slots; // numbers, -1 for an empty slot
    int m_withUtf8 = 0;
    int m_last = -1; // the number add() gave last
};

// Runs "head (select C.Code from <the values>)", all the values bound as one list
// (db::Dialect::codeListTable), calling onRow on each row. A fixed text with one bound value,
// read forward-only through db::RowReader (on SQLite straight from the statement): the checks
// of an import read every code of a long file in one statement. Nothing runs for no values.
// Errors reach the caller as db::Error.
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
