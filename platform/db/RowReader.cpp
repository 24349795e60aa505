#include "db/RowReader.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/PostgresBackend.h"
#include "db/SqliteBackend.h"
#include "db/Statement.h"

#include <QSqlError>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace db {

RowReader::RowReader(Database &database, const QString &sql, const Binds &binds,
                     QSql::NumericalPrecisionPolicy precision, PostgresRows postgresRows)
    : m_query(detail::run(
          database, sql,
          [&binds](const QString &name) {
              for (const auto &[bound, value] : binds) {
                  const QStringView key = bound.startsWith(u':') ? QStringView(bound).mid(1)
                                                                 : QStringView(bound);
                  if (key.compare(name, Qt::CaseInsensitive) == 0)
                      return value;
              }
              return QVariant();
          },
          // Whole: not forward-only, the driver takes the result in one go; without values to
          // bind, in one simple query (a prepared one would be held once more by the server).
          detail::Effect::Reads, {}, precision,
          postgresRows == PostgresRows::Whole ? detail::Result::Whole : detail::Result::ByRow))
    , m_stmt(detail::sqliteStatement(m_query))
    , m_forwardOnly(m_query.isForwardOnly())
{ }

RowReader::RowReader(Database &database, const QString &sql, const QVariantList &positional,
                     QSql::NumericalPrecisionPolicy precision)
    : m_query(detail::runPositional(database, sql, positional, detail::Effect::Reads, precision))
    , m_stmt(detail::sqliteStatement(m_query))
    , m_forwardOnly(m_query.isForwardOnly())
{ }

RowReader::~RowReader()
{
    m_query.finish();
}

bool RowReader::next()
{
    if (m_forwardOnly)
        m_pgRow = nullptr; // a result per row
    if (m_stmt) {
        // The driver has stepped onto the first row when it executed.
        if (!m_started) {
            m_started = true;
            return sqlite3_data_count(m_stmt) > 0;
        }
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw Error(QStringLiteral("读取数据失败：%1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)))));
    }
    m_pgAt = -1;
    if (m_query.next()) {
        // Forward-only, the driver's result holds just the current row.
        m_pgAt = m_forwardOnly ? 0 : m_query.at();
        return true;
    }
    if (m_query.lastError().isValid())
        throw Error(QStringLiteral("读取数据失败：%1").arg(m_query.lastError().text().trimmed()));
    return false;
}

// The value as Qt's SQLite driver gives it.
QVariant RowReader::value(int column) const
{
    if (!m_stmt)
        return m_query.value(column);
    if (!m_started || column < 0 || column >= sqlite3_data_count(m_stmt))
        return {};
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        switch (m_query.numericalPrecisionPolicy()) {
        case QSql::LowPrecisionInt32:
            return QVariant(sqlite3_column_int(m_stmt, column));
        case QSql::LowPrecisionInt64:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
        case QSql::LowPrecisionDouble:
            return QVariant(sqlite3_column_double(m_stmt, column));
        default:
            break;
        }
        break;
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                       sqlite3_column_bytes(m_stmt, column)));
    default:
        break;
    }
    // The database's own UTF-8, decoded by Qt: the engine's conversion to UTF-16 allocates.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
}

namespace {
// PostgreSQL types whose text the driver turns into a value that prints as the same text.
bool postgresTextIsValue(Oid type, QSql::NumericalPrecisionPolicy precision)
{
    switch (detail::postgresColumn(int(type)).sameText) {
    case detail::PostgresColumn::SameText::Always:
        return true;
    case detail::PostgresColumn::SameText::WhenExact:
        return precision == QSql::HighPrecision;
    case detail::PostgresColumn::SameText::Never:
        return false;
    }
    return false;
}
} // namespace

QByteArrayView RowReader::text(int column) const
{
    if (m_stmt) {
        if (!m_started || column < 0 || column >= sqlite3_data_count(m_stmt))
            return {};
        const int type = sqlite3_column_type(m_stmt, column);
        if (type == SQLITE_NULL)
            return {};
        // value() reads a float as a double unless exact texts were asked for.
        if (type != SQLITE_FLOAT || m_query.numericalPrecisionPolicy() == QSql::HighPrecision) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
            // An empty blob has no bytes at all; it is an empty text, not a null.
            return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_stmt, column))
                         : QByteArrayView("", 0);
        }
    } else {
        if (m_pgAt < 0 || column < 0)
            return {};
        if (!m_pgRow) {
            m_pgRow = detail::postgresResult(m_query);
            m_pgColumns = m_pgRow ? PQnfields(m_pgRow) : 0;
        }
        if (m_pgRow && column >= m_pgColumns)
            return {};
        if (m_pgRow) {
            if (m_pgDirect.size() <= std::size_t(column))
                m_pgDirect.resize(std::size_t(column) + 1, -1);
            signed char &direct = m_pgDirect[std::size_t(column)];
            if (direct < 0)
                direct = PQfformat(m_pgRow, column) == 0
                    && postgresTextIsValue(PQftype(m_pgRow, column),
                                           m_query.numericalPrecisionPolicy());
            // A null goes through the driver, whose null number prints as 0.
            if (direct && !PQgetisnull(m_pgRow, m_pgAt, column))
                return {PQgetvalue(m_pgRow, m_pgAt, column), PQgetlength(m_pgRow, m_pgAt, column)};
        }
    }
    const QString converted = value(column).toString();
    if (converted.isNull())
        return {};
    if (m_converted.size() <= std::size_t(column))
        m_converted.resize(std::size_t(column) + 1);
    QByteArray &out = m_converted[std::size_t(column)];
    out = converted.toUtf8();
    return out.isEmpty() ? QByteArrayView("", 0) : QByteArrayView(out);
}

bool RowReader::isNull(int column) const
{
    if (!m_stmt) {
        if (m_pgRow && m_pgAt >= 0 && column >= 0 && column < m_pgColumns)
            return PQgetisnull(m_pgRow, m_pgAt, column);
        return m_query.isNull(column);
    }
    return !m_started || column < 0 || column >= sqlite3_data_count(m_stmt)
        || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

} // namespace db
