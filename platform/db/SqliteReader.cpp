#include "db/Error.h"
#include "db/ResultReader.h"
#include "db/SqliteBackend.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <sqlite3.h>

// SQLite's readers: the rows are stepped on the driver's own statement and read with the
// engine's value calls, so that no value is boxed in a QVariant on the way (the driver's own
// step boxes every column of the row into its cache, which costs three times the engine's read).

namespace db::detail {

namespace {

// Field type of a declared SQLite column type, following SQLite's own affinity rules plus the
// names that mean fixed-point and date.
FieldType sqliteType(const QByteArray &declared, QMetaType::Type fallback, int *size)
{
    const QByteArray t = declared.toLower();
    *size = 0;
    if (t.isEmpty()) {
        switch (fallback) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            return FieldType::Integer;
        case QMetaType::Double:
            return FieldType::Float;
        default:
            return FieldType::Text;
        }
    }
    if (t.contains("int") || t.startsWith("bool"))
        return FieldType::Integer;
    if (t.startsWith("date"))
        return FieldType::Date;
    if (t.contains("char") || t.contains("clob") || t.contains("text")) {
        const int open = t.indexOf('(');
        if (open >= 0)
            *size = t.mid(open + 1, t.indexOf(')', open) - open - 1).trimmed().toInt();
        return FieldType::Text;
    }
    if (t.contains("real") || t.contains("floa") || t.contains("doub"))
        return FieldType::Float;
    if (t.startsWith("numeric") || t.startsWith("decimal") || t.startsWith("money"))
        return FieldType::Fixed;
    return FieldType::Text;
}

// One SQLite value of the current row into its column; values whose storage class differs from
// the column's type take the general conversion, as Qt's driver would hand them over.
void readValue(Column &column, sqlite3_stmt *stmt, int i)
{
    // The column's value once, then read without the connection's mutex: each sqlite3_column_*
    // call takes and releases it, three times a value. A connection is only ever used by the
    // thread that opened it, which is all that the unprotected value asks for.
    sqlite3_value *value = sqlite3_column_value(stmt, i);
    const int kind = sqlite3_value_type(value);
    if (kind == SQLITE_NULL) {
        column.appendNull();
        return;
    }
    switch (column.type()) {
    case FieldType::Text:
        if (kind == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            column.appendUtf8(text, sqlite3_value_bytes(value));
            return;
        }
        break;
    case FieldType::Integer:
        if (kind == SQLITE_INTEGER) {
            column.appendInteger(sqlite3_value_int64(value));
            return;
        }
        break;
    case FieldType::Fixed:
    case FieldType::Float:
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
            const double v = kind == SQLITE_INTEGER ? double(sqlite3_value_int64(value))
                                                    : sqlite3_value_double(value);
            column.appendReal(column.type() == FieldType::Fixed ? roundFixed(v) : v);
            return;
        }
        break;
    case FieldType::Date:
        if (kind == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            const int length = sqlite3_value_bytes(value);
            if (length == 10) {
                const QDate date = isoDate(text, length);
                if (date.isValid()) {
                    column.appendInteger(date.toJulianDay());
                    return;
                }
            }
        }
        break;
    }
    QVariant v;
    switch (kind) {
    case SQLITE_INTEGER:
        v = QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
        break;
    case SQLITE_FLOAT:
        v = QVariant(sqlite3_column_double(stmt, i));
        break;
    case SQLITE_BLOB:
        v = QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                sqlite3_column_bytes(stmt, i)));
        break;
    default:
        v = QVariant(QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(stmt, i)),
                             sqlite3_column_bytes16(stmt, i) / 2));
        break;
    }
    appendThroughDriver(column, v);
}

Error readFailed(sqlite3_stmt *stmt)
{
    return Error(QStringLiteral("读取数据失败：%1")
                     .arg(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)))));
}

class SqliteReader final : public ResultReader
{
public:
    explicit SqliteReader(QSqlQuery &query)
        : m_query(query)
        , m_stmt(sqliteStatement(query))
    {
        const QSqlRecord rec = query.record();
        m_fields.resize(rec.count());
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            FieldDef &def = m_fields[i];
            def.name = f.name();
            const char *declared = m_stmt ? sqlite3_column_decltype(m_stmt, i) : nullptr;
            def.type
                = sqliteType(QByteArray(declared), QMetaType::Type(f.metaType().id()), &def.size);
        }
    }

    bool readNext(std::vector<Column> &columns, qsizetype limit) override
    {
        const int n = int(columns.size());
        if (!m_stmt)
            return throughDriver(columns, limit);
        // The driver has stepped onto the first row when it executed (and copied it); from
        // there the rows are read from the statement itself.
        if (!m_started) {
            m_started = true;
            m_onRow = sqlite3_data_count(m_stmt) > 0;
        }
        for (qsizetype read = 0; m_onRow && (limit < 0 || read < limit); ++read) {
            for (int i = 0; i < n; ++i)
                readValue(columns[size_t(i)], m_stmt, i);
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE)
                m_onRow = false;
            else if (rc != SQLITE_ROW)
                throw readFailed(m_stmt);
        }
        return m_onRow;
    }

private:
    // No statement of the engine behind the query: every value as the driver converts it.
    bool throughDriver(std::vector<Column> &columns, qsizetype limit)
    {
        for (qsizetype read = 0; limit < 0 || read < limit; ++read) {
            if (!m_query.next()) {
                if (m_query.lastError().isValid())
                    throw Error(
                        QStringLiteral("读取数据失败：%1").arg(m_query.lastError().text()));
                return false;
            }
            for (int i = 0; i < int(columns.size()); ++i)
                appendThroughDriver(columns[size_t(i)], m_query.value(i));
        }
        return true;
    }

    QSqlQuery &m_query;
    sqlite3_stmt *m_stmt;
    bool m_started = false;
    bool m_onRow = false;
};

// Values as Qt's SQLite driver gives them, read from the statement itself.
class SqliteCursor final : public RowCursor
{
public:
    SqliteCursor(QSqlQuery &query, sqlite3_stmt *stmt)
        : RowCursor(query)
        , m_stmt(stmt)
    { }

    bool next() override
    {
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
        throw readFailed(m_stmt);
    }

    QVariant value(int column) const override
    {
        if (!onColumn(column))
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

    QByteArrayView text(int column) const override
    {
        if (!onColumn(column))
            return {};
        const int type = sqlite3_column_type(m_stmt, column);
        if (type == SQLITE_NULL)
            return {};
        // value() reads a float as a double unless exact texts were asked for.
        if (type != SQLITE_FLOAT || m_query.numericalPrecisionPolicy() == QSql::HighPrecision) {
            const auto *bytes
                = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
            // An empty blob has no bytes at all; it is an empty text, not a null.
            return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_stmt, column))
                         : QByteArrayView("", 0);
        }
        return converted(column);
    }

    bool isNull(int column) const override
    {
        return !onColumn(column) || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
    }

private:
    bool onColumn(int column) const
    {
        return m_started && column >= 0 && column < sqlite3_data_count(m_stmt);
    }

    sqlite3_stmt *m_stmt;
    bool m_started = false;
};

} // namespace

std::unique_ptr<ResultReader> SqliteBackend::reader(QSqlQuery &query) const
{
    return std::make_unique<SqliteReader>(query);
}

std::unique_ptr<RowCursor> SqliteBackend::cursor(QSqlQuery &query) const
{
    sqlite3_stmt *stmt = sqliteStatement(query);
    if (!stmt)
        return std::make_unique<RowCursor>(query);
    return std::make_unique<SqliteCursor>(query, stmt);
}

} // namespace db::detail
