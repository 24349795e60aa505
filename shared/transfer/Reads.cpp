#include "transfer/Reads.h"

#include "db/BatchWriter.h"
#include "db/Database.h"
#include "db/Dialect.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowReader.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace transfer {

namespace {

db::Database &find(const QString &databaseName)
{
    db::Database *database = db::Database::find(databaseName);
    if (!database)
        throw db::Error(QStringLiteral("数据库“%1”没有打开").arg(databaseName));
    database->ensureOpen();
    return *database;
}

// A row of the reader, read as the import reads its columns: texts with the blanks around them
// removed (char columns pad on some engines), integers.
class ReaderRow : public Row
{
public:
    explicit ReaderRow(const db::RowReader &reader)
        : m_reader(reader)
    { }
    QString text(int column) const override
    {
        const QByteArrayView bytes = m_reader.text(column);
        return QString::fromUtf8(bytes.data(), bytes.size()).trimmed();
    }
    QByteArrayView bytes(int column) const override { return m_reader.text(column); }
    int integer(int column) const override { return m_reader.value(column).toInt(); }

private:
    const db::RowReader &m_reader;
};

} // namespace

void SelectIn(const QString &databaseName, const QString &head, const QStringList &values,
              const std::function<void(const Row &)> &onRow)
{
    if (values.isEmpty())
        return;
    db::Database &database = find(databaseName);
    // Every value in one bound parameter, read back as a table: one statement however long the
    // list, and no marker per value for the driver to bind and the engine to name.
    const db::Dialect dialect = database.dialect();
    const QString sql = head + QStringLiteral(" (select C.Code from ")
        + dialect.codeListTable(QStringLiteral("?")) + u')';
    db::RowReader reader(database, sql, QVariantList {dialect.codeListValue(values)},
                         QSql::LowPrecisionDouble);
    const ReaderRow row(reader);
    while (reader.next())
        onRow(row);
}

int CodeNumbers::add(const QString &code)
{
    // A file's rows often repeat the code of the row before (a location's rows together).
    if (m_last >= 0 && m_list.at(m_last) == code)
        return m_last;
    const auto it = m_ids.constFind(code);
    if (it != m_ids.cend())
        return m_last = it.value();
    const int id = m_last = int(m_list.size());
    m_list << code;
    m_ids.insert(code, id);
    const QByteArray utf8 = code.toUtf8();
    Span span;
    if (QString::fromUtf8(utf8) == code) { // not so for a lone surrogate, which no read gives
        span = {m_utf8.size(), utf8.size()};
        m_utf8 += utf8;
    }
    m_spans.push_back(span);
    if (span.size >= 0) {
        if (qsizetype(m_withUtf8 + 1) * 2 > qsizetype(m_slots.size())) {
            m_slots.assign(std::max<size_t>(16, m_slots.size() * 2), -1);
            for (int placed = 0; placed < id; ++placed) {
                if (m_spans[size_t(placed)].size >= 0)
                    placeUtf8(placed);
            }
        }
        placeUtf8(id);
        ++m_withUtf8;
    }
    return id;
}

namespace {

size_t hashUtf8(QByteArrayView bytes) // FNV-1a: codes are a few bytes long
{
    quint64 h = 14695981039346656037ull;
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
}

} // namespace

void CodeNumbers::placeUtf8(int id)
{
    const Span &span = m_spans[size_t(id)];
    const size_t mask = m_slots.size() - 1;
    size_t i = hashUtf8(QByteArrayView(m_utf8).sliced(span.start, span.size)) & mask;
    while (m_slots[i] >= 0)
        i = (i + 1) & mask;
    m_slots[i] = id;
}

int CodeNumbers::findUtf8(QByteArrayView utf8) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hashUtf8(utf8) & mask;; i = (i + 1) & mask) {
        const int id = m_slots[i];
        if (id < 0)
            return -1;
        const Span &span = m_spans[size_t(id)];
        if (span.size == utf8.size()
            && (span.size == 0
                || std::memcmp(m_utf8.constData() + span.start, utf8.data(), size_t(span.size))
                    == 0))
            return id;
    }
}

int CodeNumbers::find(const QString &code) const
{
    return m_ids.value(code, -1);
}

int CodeNumbers::find(const Row &row, int column) const
{
    // The blanks QString::trimmed removes that are ASCII: TAB to CR, and the space.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const QByteArrayView bytes = row.bytes(column);
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && blank(bytes[begin]))
        ++begin;
    while (end > begin && blank(bytes[end - 1]))
        --end;
    // An end beyond ASCII may be a blank of another script (U+3000): trimmed() decides.
    if (begin < end
        && (static_cast<unsigned char>(bytes[begin]) >= 0x80
            || static_cast<unsigned char>(bytes[end - 1]) >= 0x80))
        return find(row.text(column));
    return findUtf8(bytes.sliced(begin, end - begin));
}

QStringList Distinct(const QStringList &values)
{
    QStringList out;
    // Only answers whether a value was seen; a set has no order, so the result is kept in the
    // list.
    QSet<QString> seen;
    for (const QString &value : values) {
        if (!seen.contains(value)) {
            seen.insert(value);
            out << value;
        }
    }
    return out;
}

PreparedWrite::PreparedWrite(db::Database &database, const QString &sql)
    : m_database(database)
{
    database.ensureOpen();
    m_writer = std::make_unique<db::BatchWriter>(database.connection(), sql);
}

// Defined here, where Private is complete; unique_ptr could not delete it from the header.
PreparedWrite::~PreparedWrite() = default;

int PreparedWrite::run(const QVariantList &values)
{
    try {
        return m_writer->run(values);
    } catch (const db::ConnectionError &) {
        throw;
    } catch (const db::Error &error) {
        // A server gone midway is said as such: the import's texts lead with it.
        if (m_database.checkLost())
            throw db::ConnectionError(error.message());
        throw;
    }
}

void LockLocation(db::Database &database, const QString &hwCode)
{
    const QString rowLock = database.dialect().rowLock();
    if (rowLock.isEmpty())
        return; // the write transaction holds the whole database
    db::Query lock;
    lock.setDatabaseName(database.databaseName());
    lock.setSql({QStringLiteral("SELECT HwCode FROM tBmHw WHERE HwCode = :c") + rowLock});
    lock.bind(QStringLiteral("c"), hwCode);
    lock.open();
}

} // namespace transfer
