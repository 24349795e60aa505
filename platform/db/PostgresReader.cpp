#include "db/Error.h"
#include "db/PostgresBackend.h"
#include "db/ResultReader.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <libpq-fe.h>

#include <charconv>

// PostgreSQL's readers: the values of the common types are read from the text of the driver's
// result (the driver would otherwise build a value of its own per column, which is then
// converted again); every other type, and any text the quick parse does not take, goes through
// the driver's value.

namespace db::detail {

PostgresColumn postgresColumn(int oid)
{
    using Read = PostgresColumn::Read;
    using Same = PostgresColumn::SameText;
    switch (oid) {
    case 16: // bool
        return {FieldType::Integer, Read::Bool, Same::Never};
    case 19: // name
        return {FieldType::Text, Read::None, Same::Always};
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return {FieldType::Integer, Read::Integer, Same::Always};
    case 25: // text
    case 1042: // bpchar
    case 1043: // varchar
        return {FieldType::Text, Read::Text, Same::Always};
    case 26: // oid
        return {FieldType::Integer, Read::None, Same::Never};
    case 700: // float4
    case 701: // float8
        return {FieldType::Float, Read::Float, Same::Never};
    case 790: // money
        return {FieldType::Fixed, Read::None, Same::Never};
    case 1082: // date
        return {FieldType::Date, Read::Date, Same::Never};
    case 1700: // numeric: the driver's text is the exact one only when asked for exact numbers
        return {FieldType::Fixed, Read::Fixed, Same::WhenExact};
    default:
        return {FieldType::Text, Read::None, Same::Never};
    }
}

namespace {

using PgRead = PostgresColumn::Read;

// One PostgreSQL value from the text of a result; false leaves it to the driver.
bool readText(Column &column, PgRead how, const PGresult *res, int at, int i)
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

// The driver hands out its results in text form; anything else goes through it.
bool inText(const PGresult *res, int columns)
{
    bool text = res != nullptr;
    for (int i = 0; text && i < columns; ++i)
        text = PQfformat(res, i) == 0;
    return text;
}

// The rows of a query of the PostgreSQL driver: a whole result read in place, tuple by tuple; a
// forward-only one row by row, the driver's result holding just the current row.
class PostgresReader final : public ResultReader
{
public:
    explicit PostgresReader(QSqlQuery &query)
        : m_query(query)
    {
        const QSqlRecord rec = query.record();
        const int n = rec.count();
        m_fields.resize(n);
        m_reads.assign(size_t(n), PgRead::None);
        for (int i = 0; i < n; ++i) {
            const QSqlField f = rec.field(i);
            const PostgresColumn column = postgresColumn(f.typeID());
            FieldDef &def = m_fields[i];
            def.name = f.name();
            def.type = column.field;
            if (def.type == FieldType::Text && f.length() > 0)
                def.size = f.length();
            m_reads[size_t(i)] = column.read;
        }
        if (!query.isForwardOnly()) {
            const PGresult *res = postgresResult(query);
            if (res && PQresultStatus(res) == PGRES_TUPLES_OK && inText(res, n)) {
                m_whole = res;
                m_tuples = PQntuples(res);
            }
        }
    }

    bool readNext(std::vector<Column> &columns, qsizetype limit) override
    {
        if (m_whole) {
            for (qsizetype read = 0; m_at < m_tuples && (limit < 0 || read < limit); ++read)
                readRow(columns, m_whole, m_at++);
            return m_at < m_tuples;
        }
        for (qsizetype read = 0; limit < 0 || read < limit; ++read) {
            if (!m_query.next()) {
                if (m_query.lastError().isValid())
                    throw Error(
                        QStringLiteral("读取数据失败：%1").arg(m_query.lastError().text()));
                return false;
            }
            if (!m_checked) {
                m_checked = true;
                m_direct = inText(postgresResult(m_query), int(columns.size()));
            }
            readRow(columns, m_direct ? postgresResult(m_query) : nullptr,
                    m_query.isForwardOnly() ? 0 : m_query.at());
        }
        return true;
    }

private:
    // One row: from the result's text where it can, else through the query at that row.
    void readRow(std::vector<Column> &columns, const PGresult *res, int at)
    {
        for (int i = 0; i < int(columns.size()); ++i) {
            Column &c = columns[size_t(i)];
            if (res && readText(c, m_reads[size_t(i)], res, at, i))
                continue;
            if (!m_query.isForwardOnly() && m_query.at() != at)
                m_query.seek(at);
            appendThroughDriver(c, m_query.value(i));
        }
    }

    QSqlQuery &m_query;
    std::vector<PgRead> m_reads; // how each column is read
    const PGresult *m_whole = nullptr; // the whole result, when the driver took it in one go
    int m_tuples = 0;
    int m_at = 0;
    bool m_checked = false; // whether the results' form was looked at
    bool m_direct = false; // the results are in text form
};

// PostgreSQL types whose text the driver turns into a value that prints as the same text.
bool textIsValue(Oid type, QSql::NumericalPrecisionPolicy precision)
{
    switch (postgresColumn(int(type)).sameText) {
    case PostgresColumn::SameText::Always:
        return true;
    case PostgresColumn::SameText::WhenExact:
        return precision == QSql::HighPrecision;
    case PostgresColumn::SameText::Never:
        return false;
    }
    return false;
}

// Values as the driver gives them; texts straight from the driver's result where the driver's
// value would print as that text.
class PostgresCursor final : public RowCursor
{
public:
    using RowCursor::RowCursor;

    bool next() override
    {
        if (m_query.isForwardOnly())
            m_row = nullptr; // a result per row
        m_at = -1;
        if (!RowCursor::next())
            return false;
        // Forward-only, the driver's result holds just the current row.
        m_at = m_query.isForwardOnly() ? 0 : m_query.at();
        return true;
    }

    QByteArrayView text(int column) const override
    {
        if (m_at < 0 || column < 0)
            return {};
        if (!m_row) {
            m_row = postgresResult(m_query);
            m_columns = m_row ? PQnfields(m_row) : 0;
        }
        if (m_row && column >= m_columns)
            return {};
        if (m_row) {
            if (m_direct.size() <= std::size_t(column))
                m_direct.resize(std::size_t(column) + 1, -1);
            signed char &direct = m_direct[std::size_t(column)];
            if (direct < 0)
                direct = PQfformat(m_row, column) == 0
                    && textIsValue(PQftype(m_row, column), m_query.numericalPrecisionPolicy());
            // A null goes through the driver, whose null number prints as 0.
            if (direct && !PQgetisnull(m_row, m_at, column))
                return {PQgetvalue(m_row, m_at, column), PQgetlength(m_row, m_at, column)};
        }
        return converted(column);
    }

    bool isNull(int column) const override
    {
        if (m_row && m_at >= 0 && column >= 0 && column < m_columns)
            return PQgetisnull(m_row, m_at, column);
        return m_query.isNull(column);
    }

private:
    // The driver's text result of the current row, taken when first read, and the row's place
    // in it (-1: not on a row).
    mutable const PGresult *m_row = nullptr;
    mutable int m_columns = 0;
    int m_at = -1;
    // Per column: -1 not looked at, 1 read from the driver's text, 0 through value().
    mutable std::vector<signed char> m_direct;
};

} // namespace

std::unique_ptr<ResultReader> PostgresBackend::reader(QSqlQuery &query) const
{
    return std::make_unique<PostgresReader>(query);
}

std::unique_ptr<RowCursor> PostgresBackend::cursor(QSqlQuery &query) const
{
    return std::make_unique<PostgresCursor>(query);
}

bool PgRowsReader::start(const PGresult *res)
{
    const int n = PQnfields(res);
    m_rows.fields.resize(n);
    m_reads.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const Oid oid = PQftype(res, i);
        const PostgresColumn column = postgresColumn(int(oid));
        if (column.read == PgRead::None || PQfformat(res, i) != 0)
            return false;
        m_reads[size_t(i)] = quint8(column.read);
        FieldDef &def = m_rows.fields[i];
        def.name = QString::fromUtf8(PQfname(res, i));
        def.type = column.field;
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
            if (!readText(columns[size_t(i)], PgRead(m_reads[size_t(i)]), res, at, i))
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
