#include "db/PgPipeline.h"

#include "db/Error.h"
#include "db/PostgresBackend.h"
#include "db/Statement.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>

#include <libpq-fe.h>

#include <vector>

namespace db::detail {

namespace {

// Statements sent before their answers are read: the server's answers to one chunk fit its
// socket buffer, so neither side blocks on the other.
constexpr int kChunk = 500;

} // namespace

namespace {

// "?" markers as "$1", "$2" ...; quoted texts and names, comments and dollar-quoted texts are
// left alone, as every statement's markers are found.
QByteArray numbered(const QString &sql, int *count)
{
    const Placeholders p = parsePlaceholders(sql, Markers::Positional);
    *count = int(p.markers.size());
    return numberedMarkers(p).toUtf8();
}

} // namespace

bool PgPipeline::usable(const QSqlDatabase &connection)
{
    PGconn *c = postgresHandle(connection);
    if (!c || PQstatus(c) != CONNECTION_OK || PQpipelineStatus(c) != PQ_PIPELINE_OFF)
        return false;
    // A connection still busy with a command, or in a transaction that has already failed, is
    // refused.
    const PGTransactionStatusType t = PQtransactionStatus(c);
    return t == PQTRANS_IDLE || t == PQTRANS_INTRANS;
}

// Members are initialised in the order the class declares them: m_parameters must stay ahead of
// m_sql there, or its 0 would wipe out the count numbered() has made.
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
        // Kept apart from the texts because an empty text and NULL are different values to the
        // server.
        nulls << v.isNull();
        texts << (v.isNull() ? QByteArray() : postgresText(v));
    }
    m_rows << texts;
    m_nulls << nulls;
}

PgPipeline::Outcome PgPipeline::run()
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

} // namespace db::detail
