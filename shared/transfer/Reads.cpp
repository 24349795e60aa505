#include "transfer/Reads.h"

#include "db/BatchWriter.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowReader.h"

#include <QSet>

namespace transfer {

namespace {

constexpr int kSlice = 400;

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
    void read(int column, QString &into) const override
    {
        // Codes are ASCII: widened in place, without a decoder.
        const QByteArrayView bytes = m_reader.text(column);
        qsizetype begin = 0;
        qsizetype end = bytes.size();
        while (begin < end && bytes[begin] == ' ')
            ++begin;
        while (end > begin && bytes[end - 1] == ' ')
            --end;
        into.resize(end - begin);
        QChar *out = into.data();
        for (qsizetype i = begin; i < end; ++i) {
            if (static_cast<unsigned char>(bytes[i]) >= 0x80) { // not ASCII: the full conversion
                into = text(column);
                return;
            }
            out[i - begin] = QChar(bytes[i]);
        }
    }
    int integer(int column) const override { return m_reader.value(column).toInt(); }

private:
    const db::RowReader &m_reader;
};

} // namespace

void SelectIn(const QString &databaseName, const QString &head, const QStringList &values,
              const std::function<void(const Row &)> &onRow)
{
    db::Database &database = find(databaseName);
    for (int start = 0; start < values.size(); start += kSlice) {
        const int n = std::min<int>(kSlice, int(values.size()) - start);
        const QString sql
            = head + QStringLiteral(" (") + QStringList(n, QStringLiteral("?")).join(u',') + u')';
        const QVariantList slice(values.begin() + start, values.begin() + start + n);
        db::RowReader reader(database, sql, slice, QSql::LowPrecisionDouble);
        const ReaderRow row(reader);
        while (reader.next())
            onRow(row);
    }
}

QStringList Distinct(const QStringList &values)
{
    QStringList out;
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
