/*
 * Prepares one SQLite statement and runs it for row after row: the caller binds the parameters,
 * calls run(), and binds again for the next row. Bind calls return nothing; the first failure is
 * kept in m_bindError and reported by the next run(). Resetting a statement does not clear its
 * bindings, so a parameter not bound again keeps its last value. SQLite is given pointers to text,
 * not copies, and m_texts holds the characters they point to.
 */
#include "db/LiteBatch.h"

#include "db/Error.h"
#include "db/SqliteBackend.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>

namespace db::detail {

namespace {

// Qt's SQLite driver words its errors as the engine's message and then its own.
QString driverError(sqlite3 *db, const char *what)
{
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    const QString driver = QString::fromLatin1(what);
    return engine.isEmpty() ? driver : engine + QLatin1Char(' ') + driver;
}

} // namespace

sqlite3 *LiteBatch::handleOf(const QSqlDatabase &connection)
{
    return sqliteHandle(connection);
}

LiteBatch::LiteBatch(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const int code = sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)),
                                          &m_stmt, nullptr);
    // An empty or comment-only text prepares without an error yet gives no statement, so m_stmt is
    // tested as well.
    if (code != SQLITE_OK || !m_stmt) {
        const QString why = driverError(m_db, "Unable to execute statement");
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw Error(why);
    }
    // Sized once and not resized later: SQLite keeps pointers into these strings, and a short
    // string's characters may lie inside the string object itself.
    m_texts.resize(size_t(std::max(0, sqlite3_bind_parameter_count(m_stmt))));
}

LiteBatch::~LiteBatch()
{
    // Runs before m_texts is destroyed, so the statement is gone before the text it points to.
    sqlite3_finalize(m_stmt);
}

int LiteBatch::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

void LiteBatch::bound(int code)
{
    if (code != SQLITE_OK && m_bindError == 0)
        m_bindError = code;
}

void LiteBatch::bindNull(int i)
{
    bound(sqlite3_bind_null(m_stmt, i + 1));
}

void LiteBatch::bindInteger(int i, qint64 value)
{
    bound(sqlite3_bind_int64(m_stmt, i + 1, value));
}

void LiteBatch::bindReal(int i, double value)
{
    bound(sqlite3_bind_double(m_stmt, i + 1, value));
}

void LiteBatch::bindText(int i, QStringView text)
{
    // As UTF-8, the database's own encoding, so that the engine need not translate each value
    // for every comparison; codes are mostly ASCII and copied as they are.
    std::string &out = m_texts[size_t(i)];
    out.clear();
    const char16_t *chars = text.utf16();
    qsizetype k = 0;
    // Copies up to the first non-ASCII character and converts the rest in one piece, which keeps
    // surrogate pairs whole: "ABé1" copies "AB" and converts "é1" to three bytes.
    for (; k < text.size() && chars[k] < 0x80; ++k)
        out.push_back(char(chars[k]));
    if (k < text.size()) {
        const QByteArray rest = text.mid(k).toUtf8();
        out.append(rest.constData(), size_t(rest.size()));
    }
    bound(sqlite3_bind_text(m_stmt, i + 1, out.c_str(), int(out.size()), SQLITE_STATIC));
}

void LiteBatch::bind(int i, const QVariant &value)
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
    // Only a null string gets here with the type QString, through the break above.
    if (null || value.typeId() == QMetaType::QString)
        bindNull(i);
    else
        bindText(i, text);
}

int LiteBatch::run()
{
    m_error.clear();
    // The statement is not stepped, since the failed parameter would still hold an earlier row's
    // value or NULL. Clearing the code lets the next row start afresh.
    if (m_bindError != 0) {
        m_bindError = 0;
        m_error = driverError(m_db, "Unable to bind parameters");
        sqlite3_reset(m_stmt);
        return -1;
    }
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_DONE || code == SQLITE_ROW) {
        const int changed = sqlite3_changes(m_db);
        // SQLite refuses new bindings on a statement that was stepped and not reset, so the next
        // row depends on this.
        sqlite3_reset(m_stmt);
        return changed;
    }
    // The reset gives the statement's own error its message.
    sqlite3_reset(m_stmt);
    m_error = driverError(m_db, "Unable to fetch row");
    return -1;
}

} // namespace db::detail
