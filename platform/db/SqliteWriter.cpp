#include "db/Database.h"
#include "db/Error.h"
#include "db/RowWriter.h"
#include "db/SqliteBackend.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

// SQLite's writer: one statement bound and stepped through sqlite3 for every row.

namespace db::detail {

namespace {

// Qt's SQLite driver words its errors as the engine's message and then its own.
QString driverError(sqlite3 *db, const char *what)
{
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    const QString driver = QString::fromLatin1(what);
    return engine.isEmpty() ? driver : engine + QLatin1Char(' ') + driver;
}

// One statement run for many rows of parameters, bound and stepped straight through sqlite3 on
// the Qt connection's own handle, so that a save of thousands of rows pays no QVariant list,
// bound-value copy or driver bookkeeping per row.
class SqliteWriter final : public RowWriter
{
public:
    // sql has "?" markers for the parameters. Throws db::Error (the driver's wording) when the
    // statement does not prepare.
    SqliteWriter(sqlite3 *db, const QString &sql);
    ~SqliteWriter() override;

    void bindNull(int i) override;
    void bindInteger(int i, qint64 value) override;
    void bindReal(int i, double value) override;
    // As UTF-8; the text is copied.
    void bindText(int i, QStringView text) override;
    void bind(int i, const QVariant &value) override;
    // The rows it changed; throws db::Error worded as the driver words the failure.
    int run() override;

private:
    // A value as Qt's SQLite driver binds it (a null or invalid one as NULL).
    void bindAsDriver(int i, const QVariant &value);
    void bound(int code);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    int m_bindError = 0; // the first failed bind since the last run
    std::vector<std::string> m_texts; // per parameter: its text as bound (UTF-8)
};

SqliteWriter::SqliteWriter(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const int code = sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)),
                                          &m_stmt, nullptr);
    if (code != SQLITE_OK || !m_stmt) {
        const QString why = driverError(m_db, "Unable to execute statement");
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw Error(why);
    }
    m_texts.resize(size_t(std::max(0, sqlite3_bind_parameter_count(m_stmt))));
}

SqliteWriter::~SqliteWriter()
{
    sqlite3_finalize(m_stmt);
}

void SqliteWriter::bound(int code)
{
    if (code != SQLITE_OK && m_bindError == 0)
        m_bindError = code;
}

void SqliteWriter::bindNull(int i)
{
    bound(sqlite3_bind_null(m_stmt, i + 1));
}

void SqliteWriter::bindInteger(int i, qint64 value)
{
    bound(sqlite3_bind_int64(m_stmt, i + 1, value));
}

void SqliteWriter::bindReal(int i, double value)
{
    bound(sqlite3_bind_double(m_stmt, i + 1, value));
}

void SqliteWriter::bindText(int i, QStringView text)
{
    // As UTF-8, the database's own encoding, so that the engine need not translate each value
    // for every comparison; codes are mostly ASCII and copied as they are.
    std::string &out = m_texts[size_t(i)];
    out.clear();
    const char16_t *chars = text.utf16();
    qsizetype k = 0;
    for (; k < text.size() && chars[k] < 0x80; ++k)
        out.push_back(char(chars[k]));
    if (k < text.size()) {
        const QByteArray rest = text.mid(k).toUtf8();
        out.append(rest.constData(), size_t(rest.size()));
    }
    bound(sqlite3_bind_text(m_stmt, i + 1, out.c_str(), int(out.size()), SQLITE_STATIC));
}

void SqliteWriter::bind(int i, const QVariant &value)
{
    // A null text would bind NULL.
    if (value.typeId() == QMetaType::QString
        && static_cast<const QString *>(value.constData())->isNull())
        bindText(i, u"");
    else
        bindAsDriver(i, value);
}

void SqliteWriter::bindAsDriver(int i, const QVariant &value)
{
    // What the driver takes for NULL: an empty variant and the null string, date and time.
    bool null = !value.isValid() || value.isNull();
    QString text;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        bindInteger(i, value.toLongLong());
        return;
    case QMetaType::Double:
        bindReal(i, value.toDouble());
        return;
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(value.constData());
        if (s.isNull())
            break;
        bindText(i, s);
        return;
    }
    case QMetaType::QDate:
        null = null || value.toDate().isNull();
        text = value.toString();
        break;
    case QMetaType::QDateTime:
        null = null || value.toDateTime().isNull();
        text = value.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QTime:
        null = null || value.toTime().isNull();
        text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        break;
    default:
        text = value.toString();
        break;
    }
    if (null || value.typeId() == QMetaType::QString)
        bindNull(i);
    else
        bindText(i, text);
}

int SqliteWriter::run()
{
    if (m_bindError != 0) {
        m_bindError = 0;
        const QString why = driverError(m_db, "Unable to bind parameters");
        sqlite3_reset(m_stmt);
        throw Error(why);
    }
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_DONE || code == SQLITE_ROW) {
        const int changed = sqlite3_changes(m_db);
        sqlite3_reset(m_stmt);
        return changed;
    }
    // The reset gives the statement's own error its message.
    sqlite3_reset(m_stmt);
    throw Error(driverError(m_db, "Unable to fetch row"));
}

} // namespace

std::unique_ptr<RowWriter> SqliteBackend::writer(Database &database, const QString &sql) const
{
    database.ensureOpen();
    sqlite3 *handle = sqliteHandle(database.connection());
    if (!handle)
        throw ConnectionError(QStringLiteral("数据库“%1”未连接").arg(database.aliasName()));
    return std::make_unique<SqliteWriter>(handle, sql);
}

std::unique_ptr<TableFiller> SqliteBackend::filler(Database &database, const QString &table,
                                                   const QStringList &columns) const
{
    return insertFiller(database, table, columns);
}

} // namespace db::detail
