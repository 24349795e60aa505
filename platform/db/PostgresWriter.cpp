#include "db/Database.h"
#include "db/Error.h"
#include "db/PostgresBackend.h"
#include "db/RowWriter.h"
#include "db/Statement.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <vector>

// PostgreSQL's writers: a prepared statement of the driver, whose rows runEach() sends through
// libpq's pipeline mode; a table's rows through COPY.

namespace db::detail {

namespace {

// Statements sent before their answers are read: the server's answers to one chunk fit its
// socket buffer, so neither side blocks on the other.
constexpr int kChunk = 500;

// "?" markers as "$1", "$2" ...; quoted texts and names, comments and dollar-quoted texts are
// left alone, as every statement's markers are found.
QByteArray numbered(const QString &sql, int *count)
{
    const Placeholders p = parsePlaceholders(sql, Markers::Positional);
    *count = int(p.markers.size());
    return numberedMarkers(p).toUtf8();
}

// One statement run for many rows of parameters, sent through libpq's pipeline mode on the Qt
// connection's own handle, so that a save of thousands of rows waits for the server a few times
// instead of once per row.
class PgPipeline
{
public:
    // Whether connection is a PostgreSQL connection that is free to take a pipeline.
    static bool usable(const QSqlDatabase &connection);

    // sql has "?" markers (outside quotes) for the parameters of each row.
    PgPipeline(const QSqlDatabase &connection, const QString &sql);

    void add(const QVector<QVariant> &values);
    int size() const { return int(m_rows.size()); }

    using Outcome = BatchWriter::Outcome;
    // Runs every row's statement in order and stops at the first one that failed or touched
    // other than exactly one row (what was sent after it still ran: roll the transaction back).
    Outcome run();

private:
    QSqlDatabase m_connection;
    int m_parameters = 0; // counted while m_sql is made
    QByteArray m_sql;
    QVector<QVector<QByteArray>> m_rows;
    QVector<QVector<bool>> m_nulls;
};

bool PgPipeline::usable(const QSqlDatabase &connection)
{
    return postgresFree(postgresHandle(connection));
}

PgPipeline::PgPipeline(const QSqlDatabase &connection, const QString &sql)
    : m_connection(connection)
    , m_parameters(0)
    , m_sql(numbered(sql, &m_parameters))
{ }

void PgPipeline::add(const QVector<QVariant> &values)
{
    QVector<QByteArray> texts;
    QVector<bool> nulls;
    for (const QVariant &v : values) {
        nulls << v.isNull();
        texts << (v.isNull() ? QByteArray() : postgresText(v));
    }
    m_rows << texts;
    m_nulls << nulls;
}

BatchWriter::Outcome PgPipeline::run()
{
    Outcome out;
    PGconn *c = postgresHandle(m_connection);
    if (!c || PQenterPipelineMode(c) != 1)
        throw Error(QStringLiteral("语句执行失败：无法批量发送"));
    auto failure = [&](int row, const char *message) {
        out.failedRow = row;
        out.error = QString::fromUtf8(message).trimmed();
    };
    // The unnamed statement: the driver names its own, and this one is gone with the next.
    bool ok = PQsendPrepare(c, "", m_sql.constData(), m_parameters, nullptr) == 1;
    int expected = 1; // answers outstanding, the prepare's first
    int sent = 0;
    int answered = -1; // -1: the prepare; after a chunk, the rows answered so far
    while (ok && out.failedRow < 0 && sent < m_rows.size()) {
        for (int n = 0; n < kChunk && sent < m_rows.size(); ++n, ++sent, ++expected) {
            std::vector<const char *> values;
            for (int i = 0; i < m_rows.at(sent).size(); ++i)
                values.push_back(m_nulls.at(sent).at(i) ? nullptr
                                                        : m_rows.at(sent).at(i).constData());
            if (PQsendQueryPrepared(c, "", int(values.size()), values.data(), nullptr, nullptr,
                                    0)
                != 1) {
                ok = false;
                break;
            }
        }
        if (!ok || PQsendFlushRequest(c) != 1 || PQflush(c) != 0) {
            ok = false;
            break;
        }
        for (; expected > 0; --expected, ++answered) {
            PGresult *r = PQgetResult(c);
            if (!r) {
                ok = false;
                break;
            }
            const ExecStatusType s = PQresultStatus(r);
            if (out.failedRow < 0 && answered >= 0) {
                if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
                    failure(answered, PQresultErrorMessage(r));
                else if (qstrcmp(PQcmdTuples(r), "1") != 0) {
                    out.failedRow = answered;
                    out.affected = QByteArray(PQcmdTuples(r)).toInt();
                }
            } else if (answered < 0 && s != PGRES_COMMAND_OK) {
                failure(0, PQresultErrorMessage(r));
            }
            PQclear(r);
            PGresult *end = PQgetResult(c); // each command's answer ends with a null
            if (end)
                PQclear(end);
        }
    }
    // Close the pipeline: a sync, then every answer up to it.
    PQpipelineSync(c);
    for (int idle = 0; idle < 3 && PQstatus(c) == CONNECTION_OK;) {
        PGresult *r = PQgetResult(c);
        if (!r) {
            ++idle;
            continue;
        }
        idle = 0;
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync)
            break;
    }
    PQexitPipelineMode(c);
    if (!ok && out.failedRow < 0)
        failure(qMax(0, answered), PQerrorMessage(c));
    return out;
}

// The statement prepared by the driver at its first run and run row by row; many rows at once
// through a pipeline, which prepares the statement itself (and, unlike the driver, takes no "?"
// in a comment or a dollar-quoted text for a marker).
class PostgresWriter final : public RowWriter
{
public:
    PostgresWriter(const QSqlDatabase &connection, const QString &sql)
        : m_connection(connection)
        , m_sql(sql)
        , m_query(connection)
    { }

    void bindNull(int i) override { at(i) = QVariant(); }
    void bindInteger(int i, qint64 value) override { at(i) = QVariant(qlonglong(value)); }
    void bindReal(int i, double value) override { at(i) = QVariant(value); }
    void bindText(int i, QStringView text) override { at(i) = QVariant(text.toString()); }
    void bind(int i, const QVariant &value) override { at(i) = bindable(value); }

    int run() override
    {
        if (!m_prepared) {
            if (!m_query.prepare(m_sql))
                throw Error(m_query.lastError().text());
            m_prepared = true;
        }
        for (int i = 0; i < m_values.size(); ++i)
            m_query.bindValue(i, m_values.at(i));
        if (!m_query.exec())
            throw Error(m_query.lastError().text());
        return m_query.numRowsAffected();
    }

    bool sendsAhead() const override { return PgPipeline::usable(m_connection); }

    Outcome runEach(int rows, const std::function<void(int)> &bindRow) override
    {
        if (!sendsAhead())
            return RowWriter::runEach(rows, bindRow);
        PgPipeline pipeline(m_connection, m_sql);
        for (int row = 0; row < rows; ++row) {
            bindRow(row);
            pipeline.add(m_values);
        }
        return pipeline.run();
    }

private:
    QVariant &at(int i)
    {
        if (m_values.size() <= i)
            m_values.resize(i + 1);
        return m_values[i];
    }

    QSqlDatabase m_connection;
    QString m_sql;
    QSqlQuery m_query;
    bool m_prepared = false;
    QVector<QVariant> m_values;
};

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

// A text as COPY's text format spells it, ASCII copied as it is.
void appendCopyText(QByteArray &out, QStringView text)
{
    const char16_t *chars = text.utf16();
    qsizetype k = 0;
    for (; k < text.size() && chars[k] < 0x80; ++k) {
        switch (chars[k]) {
        case u'\\': out += "\\\\"; break;
        case u'\t': out += "\\t"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        default: out += char(chars[k]);
        }
    }
    if (k < text.size())
        appendCopyText(out, QVariant(text.mid(k).toString()));
}

// A table's rows through COPY in blocks of a few megabytes.
class CopyFiller final : public TableFiller
{
public:
    CopyFiller(Database &database, const QString &table, const QStringList &columns)
        : m_database(database)
        , m_table(table)
        , m_columns(columns)
    { }

    void add(const QVariantList &row) override
    {
        Q_ASSERT(row.size() == m_columns.size());
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                m_copy += '\t';
            appendCopyText(m_copy, row.at(i));
        }
        m_copy += '\n';
        if (m_copy.size() >= kCopyBlock)
            copyOut();
    }

    void text(QStringView value) override
    {
        if (m_next++ > 0)
            m_copy += '\t';
        appendCopyText(m_copy, value);
    }
    void integer(qint64 value) override
    {
        if (m_next++ > 0)
            m_copy += '\t';
        m_copy += QByteArray::number(value);
    }
    void endRow() override
    {
        Q_ASSERT(m_next == m_columns.size());
        m_next = 0;
        m_copy += '\n';
        if (m_copy.size() >= kCopyBlock)
            copyOut();
    }

    void finish() override
    {
        if (!m_copy.isEmpty())
            copyOut();
    }

private:
    void copyOut();

    Database &m_database;
    QString m_table;
    QStringList m_columns;
    QByteArray m_copy; // rows in COPY's text format, not yet sent
    int m_next = 0; // the column of the row being given value by value
};

// One COPY per block, so that tables filled side by side take turns on the connection.
void CopyFiller::copyOut()
{
    PGconn *c = postgresHandle(m_database.connection());
    const QString sql = QStringLiteral("copy %1 (%2) from stdin")
                            .arg(m_table, m_columns.join(QStringLiteral(", ")));
    if (!c)
        statementFailed(m_database, QStringLiteral("与 PostgreSQL 的连接已关闭"), sql, true);
    // The server's message, and every result still to come taken, so that the connection is
    // free again.
    const auto failed = [&](PGresult *result) {
        const QString message = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQclear(result);
        while (PGresult *rest = PQgetResult(c))
            PQclear(rest);
        m_copy.clear();
        statementFailed(m_database, message, sql, m_database.checkLost());
    };
    PGresult *start = PQexec(c, sql.toUtf8().constData());
    if (PQresultStatus(start) != PGRES_COPY_IN)
        failed(start);
    PQclear(start);
    if (PQputCopyData(c, m_copy.constData(), int(m_copy.size())) != 1
        || PQputCopyEnd(c, nullptr) != 1)
        failed(nullptr);
    m_copy.clear();
    PGresult *end = PQgetResult(c);
    if (PQresultStatus(end) != PGRES_COMMAND_OK)
        failed(end);
    PQclear(end);
    while (PGresult *rest = PQgetResult(c))
        PQclear(rest);
}

// Whether row-level security narrows the table for the session's role: COPY FROM refuses such a
// table (an owner's or a superuser's session is not narrowed unless forced).
bool rowSecurityActive(Database &database, const QString &table)
{
    QSqlQuery q = run(
        database, QStringLiteral("select row_security_active(cast(:t as regclass))"),
        [&](const QString &) { return QVariant(table); }, Effect::Reads);
    const bool active = q.next() && q.value(0).toBool();
    q.finish();
    return active;
}

} // namespace

std::unique_ptr<RowWriter> PostgresBackend::writer(Database &database, const QString &sql) const
{
    database.ensureOpen();
    return std::make_unique<PostgresWriter>(database.connection(), sql);
}

std::unique_ptr<TableFiller> PostgresBackend::filler(Database &database, const QString &table,
                                                     const QStringList &columns) const
{
    // Under row-level security the insert statement checks every row against the policies.
    if (rowSecurityActive(database, table))
        return insertFiller(database, table, columns);
    return std::make_unique<CopyFiller>(database, table, columns);
}

} // namespace db::detail
