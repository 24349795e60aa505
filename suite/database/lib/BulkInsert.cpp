/*
 * Loads rows into one table by the quickest way the connection offers: a direct SQLite statement,
 * PostgreSQL's COPY, or a prepared Qt statement for other drivers. The constructor picks the path
 * once and add() follows it for each row. On the COPY path rows gather in a buffer that goes out
 * in blocks, so a row the server refuses may surface in a later add() or in finish(). The caller
 * must end with finish(), which sends the last partial block.
 */
#include "database/lib/BulkInsert.h"

#include "database/lib/SqlRun.h"
#include "db/Error.h"
#include "db/LiteBatch.h"

#include <QSqlDriver>

#include <libpq-fe.h>

namespace zydb::detail {

namespace {

// Bytes, 4 x 1048576 = 4194304. The size is tested after a whole row is appended, so a block may
// run over by part of a row but a row is not split.
constexpr qsizetype kCopyBlock = 4 << 20;

PGconn *pgHandle(const QSqlDatabase &connection)
{
    // The driver's handle is typed only by name, so the name is compared before the cast; another
    // driver yields null, which the constructor takes as "not PostgreSQL".
    const QVariant h = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!h.isValid()
        || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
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
        // 17 significant digits bring a double back bit for bit when the server parses it.
        out += QByteArray::number(value.toDouble(), 'g', 17);
        return;
    default:
        text = value.toString().toUtf8();
    }
    // A value a<tab>b goes out as a, backslash, t, b; a raw tab would start a new column and a raw
    // newline a new row.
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
    if (sqlite3 *db = db::detail::LiteBatch::handleOf(connection)) {
        m_lite = std::make_unique<db::detail::LiteBatch>(db, insertSql());
        m_path = Path::Sqlite;
    } else if (pgHandle(connection)) {
        m_path = Path::Copy;
    } else {
        m_prepared = std::make_unique<Prepared>(connection, insertSql());
    }
}

BulkInsert::~BulkInsert() = default;

QString BulkInsert::insertSql() const
{
    const QStringList marks(m_columns.size(), QStringLiteral("?"));
    return "insert into " + m_table + " (" + m_columns.join(", ") + ") values ("
        + marks.join(',') + ")";
}

void BulkInsert::add(const QVariantList &row)
{
    Q_ASSERT(row.size() == m_columns.size());
    // Counted before the row is written, so a row that fails is in the total too.
    ++m_total;
    switch (m_path) {
    case Path::Sqlite:
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &v = row.at(i);
            // A null text would bind NULL: stored as an empty one instead.
            if (v.typeId() == QMetaType::QString
                && static_cast<const QString *>(v.constData())->isNull())
                m_lite->bindText(i, u"");
            else
                m_lite->bind(i, v);
        }
        if (m_lite->run() < 0)
            throw db::Error(m_lite->error() + " in: " + insertSql());
        return;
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
        throw db::Error("与 PostgreSQL 的连接已关闭");
    const QByteArray sql = ("copy " + m_table + " (" + m_columns.join(", ") + ") from stdin")
                               .toUtf8();
    // The message is read first, because draining may replace it. Results are then read until
    // null, or the connection would refuse its next command.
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
    // Emptied before the server's verdict is known: a refused block is not sent again by a later
    // finish().
    m_copy.clear();
    // Bad values and broken constraints show up here, not in the calls that sent the data.
    PGresult *end = PQgetResult(c);
    if (PQresultStatus(end) != PGRES_COMMAND_OK)
        throw failure(end);
    PQclear(end);
    while (PGresult *rest = PQgetResult(c))
        PQclear(rest);
}

} // namespace zydb::detail
