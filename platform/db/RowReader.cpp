/*
 * Runs a statement while the object is built, then passes each row request on to the cursor the
 * backend made for the query. The cursor works on m_query, so the query is initialised first, and
 * the destructor drops the cursor before it finishes the query.
 */
#include "db/RowReader.h"

#include "db/Backend.h"
#include "db/Database.h"
#include "db/ResultReader.h"
#include "db/Statement.h"

namespace db {

RowReader::RowReader(Database &database, const QString &sql, const Binds &binds,
                     QSql::NumericalPrecisionPolicy precision, PostgresRows postgresRows)
    : m_query(detail::run(
          database, sql,
          [&binds](const QString &name) {
              for (const auto &[bound, value] : binds) {
                  const QStringView key = bound.startsWith(u':') ? QStringView(bound).mid(1)
                                                                 : QStringView(bound);
                  // The first matching name wins if one is listed twice; ":Id" in the list matches
                  // "id" in the statement.
                  if (key.compare(name, Qt::CaseInsensitive) == 0)
                      return value;
              }
              return QVariant();
          },
          // Whole: not forward-only, the driver takes the result in one go; without values to
          // bind, in one simple query (a prepared one would be held once more by the server).
          detail::Effect::Reads, {}, precision,
          postgresRows == PostgresRows::Whole ? detail::Result::Whole : detail::Result::ByRow))
    , m_cursor(database.backend().cursor(m_query))
{ }

RowReader::RowReader(Database &database, const QString &sql, const QVariantList &positional,
                     QSql::NumericalPrecisionPolicy precision)
    : m_query(detail::runPositional(database, sql, positional, detail::Effect::Reads, precision))
    , m_cursor(database.backend().cursor(m_query))
{ }

RowReader::~RowReader()
{
    // Reset by hand because members are destroyed only after this body, which would be too late
    // for the finish() below.
    m_cursor.reset();
    m_query.finish();
}

bool RowReader::next()
{
    return m_cursor->next();
}

QVariant RowReader::value(int column) const
{
    return m_cursor->value(column);
}

QByteArrayView RowReader::text(int column) const
{
    return m_cursor->text(column);
}

bool RowReader::isNull(int column) const
{
    return m_cursor->isNull(column);
}

} // namespace db
