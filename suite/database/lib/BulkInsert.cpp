#include "database/lib/BulkInsert.h"

#include "database/lib/SqlRun.h"
#include "db/Error.h"

#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace zydb::detail {

namespace {

constexpr qsizetype kCopyBlock = 4 << 20;

template<typename T> T *handleOf(const QSqlDatabase &connection, const char *type)
{
    const QVariant h = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), type) != 0)
        return nullptr;
    return *static_cast<T *const *>(h.constData());
}

PGconn *pgHandle(const QSqlDatabase &connection)
{
    if (auto *c = handleOf<PGconn>(connection, "PGconn*"))
        return c;
    return handleOf<PGconn>(connection, "pg_conn*");
}

// A value as COPY's text format spells it: backslash, tab, newline and carriage return escaped.
void appendCopyText(QByteArray &out, const QVariant &value)
{
    QByteArray text;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double:
        out += QByteArray::number(value.toDouble(), 'g', 17);
        return;
    default:
        text = value.toString().toUtf8();
    }
    for (const char c : std::as_const(text)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

} // namespace

BulkInsert::BulkInsert(const QSqlDatabase &connection, const QString &table,
                       const QStringList &columns)
    : m_connection(connection)
    , m_table(table)
    , m_columns(columns)
{
    if (sqlite3 *db = handleOf<sqlite3>(connection, "sqlite3*")) {
        const QByteArray sql = insertSql().toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr)
            != SQLITE_OK)
            throw db::Error(QString::fromUtf8(sqlite3_errmsg(db)) + " in: " + insertSql());
        m_path = Path::Sqlite;
    } else if (pgHandle(connection)) {
        m_path = Path::Copy;
    } else {
        m_prepared = std::make_unique<Prepared>(connection, insertSql());
    }
}

BulkInsert::~BulkInsert()
{
    sqlite3_finalize(m_stmt);
}

QString BulkInsert::insertSql() const
{
    const QStringList marks(m_columns.size(), QStringLiteral("?"));
    return "insert into " + m_table + " (" + m_columns.join(", ") + ") values ("
        + marks.join(',') + ")";
}

void BulkInsert::add(const QVariantList &row)
{
    Q_ASSERT(row.size() == m_columns.size());
    ++m_total;
    switch (m_path) {
    case Path::Sqlite: {
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &v = row.at(i);
            const int at = i + 1;
            int rc;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
                rc = sqlite3_bind_int64(m_stmt, at, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_stmt, at, v.toDouble());
                break;
            default: {
                const QByteArray text = v.toString().toUtf8();
                // Never a null pointer: that would bind NULL instead of an empty text.
                rc = sqlite3_bind_text(m_stmt, at, text.isNull() ? "" : text.constData(),
                                       int(text.size()), SQLITE_TRANSIENT);
            }
            }
            if (rc != SQLITE_OK)
                throw db::Error(QString::fromUtf8(sqlite3_errstr(rc)) + " in: " + insertSql());
        }
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw db::Error(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)))
                            + " in: " + insertSql());
        return;
    }
    case Path::Copy:
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                m_copy += '\t';
            appendCopyText(m_copy, row.at(i));
        }
        m_copy += '\n';
        if (m_copy.size() >= kCopyBlock)
            copyOut();
        return;
    case Path::Qt:
        m_prepared->run(row);
        return;
    }
}

void BulkInsert::finish()
{
    if (m_path == Path::Copy && !m_copy.isEmpty())
        copyOut();
}

// One COPY per block, so that tables filled side by side take turns on the connection.
void BulkInsert::copyOut()
{
    PGconn *c = pgHandle(m_connection);
    if (!c)
        throw db::Error("the PostgreSQL connection is closed");
    const QByteArray sql = ("copy " + m_table + " (" + m_columns.join(", ") + ") from stdin")
                               .toUtf8();
    const auto failure = [&](PGresult *result) {
        const QString message = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQclear(result);
        while (PGresult *rest = PQgetResult(c))
            PQclear(rest);
        return db::Error(message + " in: " + QString::fromUtf8(sql));
    };
    PGresult *start = PQexec(c, sql.constData());
    if (PQresultStatus(start) != PGRES_COPY_IN)
        throw failure(start);
    PQclear(start);
    if (PQputCopyData(c, m_copy.constData(), int(m_copy.size())) != 1
        || PQputCopyEnd(c, nullptr) != 1)
        throw failure(nullptr);
    m_copy.clear();
    PGresult *end = PQgetResult(c);
    if (PQresultStatus(end) != PGRES_COMMAND_OK)
        throw failure(end);
    PQclear(end);
    while (PGresult *rest = PQgetResult(c))
        PQclear(rest);
}

} // namespace zydb::detail
