/*
 * Counts rows and hands them to the table filler that the database's backend makes; a row comes
 * whole through add(), or as text() and integer() calls closed by endRow().
 */
#include "db/BulkInsert.h"

#include "db/Backend.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/RowWriter.h"
#include "db/Statement.h"

namespace db {

BulkInsert::BulkInsert(const QSqlDatabase &connection, const QString &table,
                       const QStringList &columns)
    : BulkInsert(detail::databaseNamed(connection.connectionName()), table, columns)
{ }

BulkInsert::BulkInsert(Database &database, const QString &table, const QStringList &columns)
    : m_filler(database.backend().filler(database, table, columns))
{ }

BulkInsert::~BulkInsert() = default;

void BulkInsert::add(const QVariantList &row)
{
    // Counted before the filler takes the row, so total() includes a row whose add() throws.
    ++m_total;
    m_filler->add(row);
}

void BulkInsert::text(QStringView value)
{
    m_filler->text(value);
}

void BulkInsert::integer(qint64 value)
{
    m_filler->integer(value);
}

void BulkInsert::endRow()
{
    ++m_total;
    m_filler->endRow();
}

void BulkInsert::finish()
{
    m_filler->finish();
}

} // namespace db
