#include "db/Column.h"
#include "db/Error.h"
#include "db/PostgresBackend.h"
#include "db/RowStream.h"
#include "db/SqliteBackend.h"
#include "db/Statement.h"

#include <QDate>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cstring>

// Reading an executed statement's rows straight into the data set's columns: SQLite's values by
// its typed column calls, PostgreSQL's from the text of the driver's result, each value stored
// by its column's type without a QVariant on the way where the engine's value already fits.

namespace db::detail {

namespace {

using PgRead = PostgresColumn::Read;

PgRead postgresRead(int oid)
{
    return postgresColumn(oid).read;
}

// A date in the server's ISO output: yyyy-mm-dd, years of more digits beyond 9999 and " BC"
// after dates before the common era (the driver's own parse reads those as the same year AD).
// Anything else (infinity) is left to the driver.
QDate isoDate(const char *text, int length)
{
    int p = 0;
    int year = 0;
    while (p < length && p < 7 && text[p] >= '0' && text[p] <= '9')
        year = year * 10 + (text[p++] - '0');
    if (p < 4 || p + 6 > length || text[p] != '-' || text[p + 3] != '-')
        return QDate();
    auto two = [&](int from) {
        const int a = text[from] - '0';
        const int b = text[from + 1] - '0';
        return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : -1;
    };
    const int month = two(p + 1);
    const int day = two(p + 4);
    const int rest = length - (p + 6);
    if (rest == 0)
        return QDate(year, month, day);
    if (rest == 3 && std::memcmp(text + p + 6, " BC", 3) == 0)
        return QDate(-year, month, day);
    return QDate();
}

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

FieldType postgresType(int oid)
{
    return postgresColumn(oid).field;
}

// One SQLite value of the current row into its column; values whose storage class differs from
// the column's type take the general conversion, as Qt's driver would hand them over.
void readSqlite(Column &column, sqlite3_stmt *stmt, int i)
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
    column.append(convertTo(v, column.type()));
}

// One PostgreSQL value from the text of the driver's result; false leaves it to the driver.
bool readPostgres(Column &column, PgRead how, const PGresult *res, int at, int i)
{
    if (how == PgRead::None)
        return false;
    // Only an empty value can be a null.
    const int length = PQgetlength(res, at, i);
    if (length == 0 && PQgetisnull(res, at, i)) {
        column.appendNull();
        return true;
    }
    const char *text = PQgetvalue(res, at, i);
    switch (how) {
    case PgRead::None:
        return false;
    case PgRead::Text:
        column.appendUtf8(text, length);
        return true;
    case PgRead::Integer: {
        long long v = 0;
        const auto [end, ec] = std::from_chars(text, text + length, v);
        if (ec != std::errc() || end != text + length)
            return false;
        if (column.type() != FieldType::Integer)
            return false;
        column.appendInteger(v);
        return true;
    }
    case PgRead::Bool:
        if (column.type() != FieldType::Integer)
            return false;
        column.appendInteger(text[0] == 't' ? 1 : 0);
        return true;
    case PgRead::Float:
    case PgRead::Fixed: {
        double v = 0;
        const auto [end, ec] = std::from_chars(text, text + length, v);
        if (ec != std::errc() || end != text + length)
            return false;
        if (column.type() != FieldType::Fixed && column.type() != FieldType::Float)
            return false;
        column.appendReal(column.type() == FieldType::Fixed ? roundFixed(v) : v);
        return true;
    }
    case PgRead::Date: {
        const QDate date = isoDate(text, length);
        if (!date.isValid() || column.type() != FieldType::Date)
            return false;
        column.appendInteger(date.toJulianDay());
        return true;
    }
    }
    return false;
}

// Reads the statement's rows from the current one on, at most limit of them (-1: all); false
// once the statement is done.
bool readSqliteRows(std::vector<Column> &columns, sqlite3_stmt *stmt, int limit)
{
    const int n = int(columns.size()) < sqlite3_column_count(stmt) ? int(columns.size())
                                                                     : sqlite3_column_count(stmt);
    for (int read = 0; limit < 0 || read < limit; ++read) {
        for (int i = 0; i < n; ++i)
            readSqlite(columns[size_t(i)], stmt, i);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            throw Error(QStringLiteral("读取数据失败：%1")
                            .arg(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)))));
    }
    return true;
}

// The rest of an executed SQLite statement, stepped on the driver's own statement. The driver
// finalises its statements when the connection closes; the handle is asked again each time.
class SqliteStream final : public RowStream
{
public:
    explicit SqliteStream(QSqlQuery &&query) : m_query(std::move(query)) { }
    ~SqliteStream() override { m_query.finish(); }
    bool read(std::vector<Column> &columns, int rows) override
    {
        sqlite3_stmt *stmt = sqliteStatement(m_query);
        if (!stmt)
            throw Error(QStringLiteral("读取数据失败：连接已关闭"));
        if (readSqliteRows(columns, stmt, rows))
            return true;
        m_query.finish();
        return false;
    }

private:
    QSqlQuery m_query;
};

// The rows of an executed statement, at most limit of them on SQLite (-1: all); *more tells
// whether any is left (the query is then not finished).
Rows readRows(QSqlQuery &q, Engine engine, int limit, bool *more);

} // namespace

StreamedRows readSqliteStart(QSqlQuery &q, int firstRows)
{
    StreamedRows out;
    bool more = false;
    out.first = readRows(q, Engine::Sqlite, firstRows, &more);
    if (more)
        out.rest = std::make_unique<SqliteStream>(std::move(q));
    return out;
}

Rows readAll(QSqlQuery &q, Engine engine)
{
    bool more = false;
    return readRows(q, engine, -1, &more);
}

namespace {

Rows readRows(QSqlQuery &q, Engine engine, int limit, bool *more)
{
    *more = false;
    Rows out;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    out.fields.resize(n);
    sqlite3_stmt *stmt = nullptr;
    bool postgres = false;
    switch (engine) {
    case Engine::Sqlite:
        stmt = sqliteStatement(q);
        break;
    case Engine::Postgres:
        postgres = true;
        break;
    }
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        FieldDef &def = out.fields[i];
        def.name = f.name();
        if (postgres) {
            def.type = postgresType(f.typeID());
            if (def.type == FieldType::Text && f.length() > 0)
                def.size = f.length();
        } else {
            const char *declared = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            def.type
                = sqliteType(QByteArray(declared), QMetaType::Type(f.metaType().id()), &def.size);
        }
    }
    out.columns = std::make_shared<std::vector<Column>>();
    std::vector<Column> &columns = *out.columns;
    columns.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        columns.emplace_back(out.fields.at(i).type);

    if (stmt) {
        // The driver has stepped onto the first row when it executed (and copied it); from there
        // the rows are read from the statement itself, so that no value is boxed on the way.
        if (sqlite3_data_count(stmt) > 0)
            *more = readSqliteRows(columns, stmt, limit);
        if (*more)
            return out;
        for (Column &c : columns)
            c.shrink();
        q.finish();
        return out;
    }

    // On PostgreSQL the common types are read straight from the text of the driver's result:
    // the driver would otherwise build a value of its own per column, which is then converted
    // again.
    std::vector<PgRead> pgReads(size_t(n), PgRead::None);
    if (postgres) {
        for (int i = 0; i < n; ++i)
            pgReads[size_t(i)] = postgresRead(rec.field(i).typeID());
    }
    // The driver hands out its result in text form; anything else goes through it.
    const auto inText = [n](const PGresult *res) {
        bool text = res != nullptr;
        for (int i = 0; text && i < n; ++i)
            text = PQfformat(res, i) == 0;
        return text;
    };
    // One row: from the result's text where it can, else through the query at that row.
    const auto readRow = [&](const PGresult *res, int at) {
        for (int i = 0; i < n; ++i) {
            Column &c = columns[size_t(i)];
            if (res && readPostgres(c, pgReads[size_t(i)], res, at, i))
                continue;
            if (!q.isForwardOnly() && q.at() != at)
                q.seek(at);
            c.append(convertTo(q.value(i), c.type()));
        }
    };
    if (postgres && !q.isForwardOnly()) {
        // A whole result: read in place, tuple by tuple, without moving the query row by row.
        const PGresult *res = postgresResult(q);
        if (res && PQresultStatus(res) == PGRES_TUPLES_OK && inText(res)) {
            const int tuples = PQntuples(res);
            for (int at = 0; at < tuples; ++at)
                readRow(res, at);
            q.finish();
            for (Column &c : columns)
                c.shrink();
            return out;
        }
    }
    bool pgChecked = !postgres;
    bool pgDirect = false;
    while (q.next()) {
        if (!pgChecked) {
            pgChecked = true;
            pgDirect = inText(postgresResult(q));
        }
        // Row by row the driver's result holds just the current row.
        readRow(pgDirect ? postgresResult(q) : nullptr, q.isForwardOnly() ? 0 : q.at());
    }
    if (q.lastError().isValid())
        throw Error(QStringLiteral("读取数据失败：%1").arg(q.lastError().text()));
    q.finish();
    for (Column &c : columns)
        c.shrink();
    return out;
}

} // namespace

bool PgRowsReader::start(const PGresult *res)
{
    const int n = PQnfields(res);
    m_rows.fields.resize(n);
    m_reads.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const Oid oid = PQftype(res, i);
        const PgRead how = postgresRead(int(oid));
        if (how == PgRead::None || PQfformat(res, i) != 0)
            return false;
        m_reads[size_t(i)] = quint8(how);
        FieldDef &def = m_rows.fields[i];
        def.name = QString::fromUtf8(PQfname(res, i));
        def.type = postgresType(int(oid));
        // The length as the driver reports it: a varchar's or char's declared one, when known.
        const int size = PQfsize(res, i);
        const int modifier = PQfmod(res, i);
        const int length = size == -1 && modifier >= 4 ? modifier - 4 : size;
        if (def.type == FieldType::Text && length > 0)
            def.size = length;
    }
    m_rows.columns = std::make_shared<std::vector<Column>>();
    m_rows.columns->reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        m_rows.columns->emplace_back(m_rows.fields.at(i).type);
    m_started = true;
    return true;
}

bool PgRowsReader::add(const PGresult *res)
{
    if (!m_started && !start(res))
        return false;
    return addTo(*m_rows.columns, res);
}

bool PgRowsReader::addTo(std::vector<Column> &columns, const PGresult *res) const
{
    const int n = int(m_reads.size());
    if (PQnfields(res) != n || int(columns.size()) < n)
        return false;
    const int tuples = PQntuples(res);
    for (int at = 0; at < tuples; ++at) {
        for (int i = 0; i < n; ++i) {
            if (!readPostgres(columns[size_t(i)], PgRead(m_reads[size_t(i)]), res, at, i))
                return false;
        }
    }
    return true;
}

Rows PgRowsReader::finish()
{
    if (m_rows.columns) {
        for (Column &c : *m_rows.columns)
            c.shrink();
    }
    return std::move(m_rows);
}

} // namespace db::detail
