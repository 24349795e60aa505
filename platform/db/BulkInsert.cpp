#include "db/BulkInsert.h"

#include "db/BatchWriter.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/PostgresBackend.h"

#include <libpq-fe.h>

namespace db {

namespace {

constexpr qsizetype kCopyBlock = 4 << 20;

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
    Database *database = Database::find(connection.connectionName());
    if (!database)
        throw Error(QStringLiteral("没有名为“%1”的数据库连接").arg(connection.connectionName()));
    switch (database->engine()) {
    case Engine::Sqlite:
        try {
            m_writer = std::make_unique<BatchWriter>(connection, insertSql());
        } catch (const Error &e) {
            throw Error(e.message() + " in: " + insertSql());
        }
        break;
    case Engine::Postgres:
        m_copying = true;
        break;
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
    ++m_total;
    if (m_writer) {
        try {
            m_writer->run(row);
        } catch (const Error &e) {
            throw Error(e.message() + " in: " + insertSql());
        }
        return;
    }
    for (int i = 0; i < row.size(); ++i) {
        if (i > 0)
            m_copy += '\t';
        appendCopyText(m_copy, row.at(i));
    }
    m_copy += '\n';
    if (m_copy.size() >= kCopyBlock)
        copyOut();
}

void BulkInsert::finish()
{
    if (m_copying && !m_copy.isEmpty())
        copyOut();
}

// One COPY per block, so that tables filled side by side take turns on the connection.
void BulkInsert::copyOut()
{
    PGconn *c = detail::postgresHandle(m_connection);
    if (!c)
        throw db::Error("与 PostgreSQL 的连接已关闭");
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

} // namespace db
