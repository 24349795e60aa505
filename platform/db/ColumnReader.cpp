/*
 * Turns an executed query into typed columns, either all at once (readAll) or as a first batch
 * with a stream for the rest (readStart). Both make one column per field, in field order, and let
 * the engine's reader append to them until it reports the end. RowCursor instead steps through the
 * query row by row, and isoDate() parses date texts.
 */
#include "db/Backend.h"
#include "db/Column.h"
#include "db/Error.h"
#include "db/ResultReader.h"
#include "db/RowStream.h"
#include "db/Statement.h"

#include <QSqlError>

#include <cstring>

// Reading an executed statement's rows: the engine-free part. Each engine's reader is made by its
// backend (SqliteReader.cpp, PostgresReader.cpp).

namespace db::detail {

// Takes a year of four to seven digits, then "-MM-DD" and perhaps " BC": "0044-03-15 BC" gives
// year -44, as QDate counts years before Christ. Other text gives a null date.
QDate isoDate(const char *text, int length)
{
    int p = 0;
    int year = 0;
    while (p < length && p < 7 && text[p] >= '0' && text[p] <= '9')
        year = year * 10 + (text[p++] - '0');
    // The length is tested before the dashes, so that a short text is not read past its end.
    if (p < 4 || p + 6 > length || text[p] != '-' || text[p + 3] != '-')
        return QDate();
    auto two = [&](int from) {
        const int a = text[from] - '0';
        const int b = text[from + 1] - '0';
        // A non-digit gives -1, which QDate turns into an invalid date.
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

void appendThroughDriver(Column &column, const QVariant &value)
{
    column.append(convertTo(value, column.type()));
}

Rows readAll(QSqlQuery &q, Engine engine)
{
    const std::unique_ptr<ResultReader> reader = Backend::of(engine).reader(q);
    Rows out;
    out.fields = reader->fields();
    out.columns = std::make_shared<std::vector<Column>>();
    std::vector<Column> &columns = *out.columns;
    columns.reserve(size_t(out.fields.size()));
    for (const FieldDef &f : std::as_const(out.fields))
        columns.emplace_back(f.type);
    while (reader->readNext(columns, -1)) { }
    q.finish();
    // Trimmed only now, when no more values will be appended.
    for (Column &c : columns)
        c.shrink();
    return out;
}

namespace {

// The rest of an executed statement: the engine's reader over the query, kept here with it (the
// reader works on the query it was made for).
class QueryStream final : public RowStream
{
public:
    QueryStream(QSqlQuery &&query, Engine engine)
        : m_query(std::move(query))
        , m_reader(Backend::of(engine).reader(m_query))
    { }
    // Ends the statement when the stream is dropped before its last row; after read() has finished
    // it, this does nothing.
    ~QueryStream() override { m_query.finish(); }
    const QVector<FieldDef> &fields() const { return m_reader->fields(); }
    bool read(std::vector<Column> &columns, int rows) override
    {
        if (m_reader->readNext(columns, rows))
            return true;
        m_query.finish();
        return false;
    }

private:
    // Declared before the reader, which works on it: the query is built first and destroyed last.
    QSqlQuery m_query;
    std::unique_ptr<ResultReader> m_reader;
};

} // namespace

// Moves the query out of q, so the caller must not go on reading from it. rest is set only if the
// first read reports more to come; otherwise the columns are complete and are trimmed.
StreamedRows readStart(QSqlQuery &q, Engine engine, int firstRows)
{
    auto stream = std::make_unique<QueryStream>(std::move(q), engine);
    StreamedRows out;
    out.first.fields = stream->fields();
    out.first.columns = std::make_shared<std::vector<Column>>();
    std::vector<Column> &columns = *out.first.columns;
    columns.reserve(size_t(out.first.fields.size()));
    for (const FieldDef &f : std::as_const(out.first.fields))
        columns.emplace_back(f.type);
    if (stream->read(columns, firstRows))
        out.rest = std::move(stream);
    else
        for (Column &c : columns)
            c.shrink();
    return out;
}

bool RowCursor::next()
{
    if (m_query.next())
        return true;
    // next() is false both at the end and on a failure; only the query's last error tells them
    // apart.
    if (m_query.lastError().isValid())
        throw Error(QStringLiteral("读取数据失败：%1").arg(m_query.lastError().text().trimmed()));
    return false;
}

QVariant RowCursor::value(int column) const
{
    return m_query.value(column);
}

QByteArrayView RowCursor::text(int column) const
{
    return converted(column);
}

bool RowCursor::isNull(int column) const
{
    return m_query.isNull(column);
}

// The bytes stay in a buffer per column, so a returned view holds until the same column is
// converted again.
QByteArrayView RowCursor::converted(int column) const
{
    const QString text = value(column).toString();
    if (text.isNull())
        return {};
    if (m_converted.size() <= std::size_t(column))
        m_converted.resize(std::size_t(column) + 1);
    QByteArray &out = m_converted[std::size_t(column)];
    out = text.toUtf8();
    // An empty text gets a view with a non-null pointer, which keeps it distinct from the null
    // view returned for a null.
    return out.isEmpty() ? QByteArrayView("", 0) : QByteArrayView(out);
}

} // namespace db::detail
