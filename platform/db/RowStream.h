#pragma once

// Internal to the data layer: the rest of a statement's rows, read a chunk at a time, so that a
// list can be shown from its first rows while the others are still being read.

#include "db/Statement.h"

#include <memory>
#include <vector>

namespace db::detail {

class RowStream
{
public:
    virtual ~RowStream() = default; // releases the statement (SQLite) or the cursor (PostgreSQL)
    // Appends up to rows rows to the statement's columns (the first ones of columns); false once
    // no row is left. Throws db::Error, or NeedsWholeRead when the rest cannot be read this way
    // (a value only the driver converts): the caller then reads the statement whole once more.
    virtual bool read(std::vector<Column> &columns, int rows) = 0;
    // Before the event loop runs between chunks: nothing of the stream's may keep the
    // connection busy for another statement (a read sent ahead is left to the connection, which
    // takes it in before anything else uses it: Database::setReadAhead).
    virtual void pause() { }
};

struct NeedsWholeRead
{ };

// The first rows of a statement, and the stream of the others (none when all are read).
struct StreamedRows
{
    Rows first;
    std::unique_ptr<RowStream> rest;
};

// The rows of an executed statement, by the engine's reader: the first firstRows now, the others
// from the stream, which keeps the query.
StreamedRows readStart(QSqlQuery &query, Engine engine, int firstRows);

// A statement that only reads, through a cursor of its own on the connection (DECLARE and FETCH
// in a READ ONLY transaction that is rolled back when the stream ends or goes). Between chunks
// the connection runs other statements (inside that transaction); beginning any other
// transaction finishes the running loads first (DataSet::finishLoads). No stream where the
// caller has a transaction open or the handle is busy: rest null and first empty with
// valid false.
struct PostgresStart
{
    bool valid = false;
    StreamedRows rows;
};
PostgresStart readPostgresStart(Database &db, const QString &sql, const Resolver &valueOf,
                                int firstRows);

// A procedure's rows, the first firstRows of them at once (callProcedure's read otherwise).
StreamedRows callProcedureStreamed(Database &db, const QString &name,
                                   const QVector<QPair<QString, QVariant>> &named, int firstRows);

} // namespace db::detail
