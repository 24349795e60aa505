#pragma once

#include "zyplatform_global.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>

namespace db {

// One statement with "?" markers, prepared once and run for many rows of values in the
// connection's current transaction: the bulk writes of an import, and the demo filler's rows
// (BulkInsert). On SQLite each row is bound and stepped through sqlite3 on the connection's own
// handle (no value list or driver bookkeeping per row); on PostgreSQL it runs as a prepared
// statement of the driver. Values bind as every statement's do (a null text as an empty one).
class ZYPLATFORM_EXPORT BatchWriter
{
public:
    // connection: an open connection of a db::Database (found by its name). Throws db::Error
    // worded as the driver words it when the statement does not prepare.
    BatchWriter(const QSqlDatabase &connection, const QString &sql);
    ~BatchWriter();
    BatchWriter(const BatchWriter &) = delete;
    BatchWriter &operator=(const BatchWriter &) = delete;

    // Runs the statement with one row's values (as many as markers): the rows it changed.
    // Throws db::Error worded as the driver words the failure.
    int run(const QVariantList &values);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
