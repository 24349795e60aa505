/*
 * Runs SQL straight on the sqlite3 or libpq handle beneath a Qt connection, to give the benchmarks
 * baselines without Qt's SQL layer. The constructor picks the engine, and each method branches on
 * which of the two handles is set. SQL comes in with "?" marks, which SQLite takes as they are and
 * numberedParameters() rewrites for PostgreSQL. The handle is borrowed, so the Qt connection must
 * stay open as long as the engine object is used. The write methods and copyIn() open and commit
 * their own transaction, so they must not be called inside another one.
 */
#include "RawEngine.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>

#include <stdexcept>
#include <vector>

namespace zybench {

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// A prepared SQLite statement that is finalized with its scope, also when fail() throws further
// on. It can be run again after another bind().
struct LiteStatement
{
    LiteStatement(sqlite3 *db, const QString &sql, const QStringList &params)
    {
        const QByteArray text = sql.toUtf8();
        // If this fails the destructor does not run, but SQLite leaves stmt null on an error, so
        // there is nothing to finalize.
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)) + " in " + sql);
        bind(params);
    }
    ~LiteStatement() { sqlite3_finalize(stmt); }
    void bind(const QStringList &params)
    {
        // SQLite refuses to bind to a statement that has been stepped and not reset. The reset
        // keeps old bindings, so each row must supply every parameter.
        sqlite3_reset(stmt);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray v = params.at(i).toUtf8();
            // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, which is
            // needed because v is gone at the end of this pass.
            sqlite3_bind_text(stmt, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
    }
    sqlite3_stmt *stmt = nullptr;
};

struct PgResult
{
    explicit PgResult(PGresult *r)
        : result(r)
    { }
    ~PgResult() { PQclear(result); }
    PGresult *result;
};

// Texts as libpq's parameter values.
struct Parameters
{
    // Takes the pointers only after all the texts are stored. They point into texts, so the object
    // must live until the libpq call has returned. A null QString is sent as an empty text, not as
    // NULL.
    explicit Parameters(const QStringList &params)
    {
        for (const QString &p : params)
            texts.push_back(p.toUtf8());
        for (const QByteArray &t : texts)
            pointers.push_back(t.constData());
    }
    int count() const { return int(pointers.size()); }
    const char *const *values() const { return pointers.data(); }
    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
};

// Every value's text and length of a result; returns its row count.
long readValues(const PGresult *r)
{
    // DoNotOptimize keeps the compiler from dropping calls whose results nobody uses. A NULL has
    // no value to fetch, but its row still counts.
    const int columns = PQnfields(r);
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < columns; ++i) {
            if (PQgetisnull(r, row, i))
                continue;
            benchmark::DoNotOptimize(PQgetvalue(r, row, i));
            benchmark::DoNotOptimize(PQgetlength(r, row, i));
        }
    }
    return rows;
}

// Returns a result the caller must clear, which PgResult does. The null types leave it to the
// server to infer each parameter's type, and the final 0 asks for values as text.
PGresult *pgExec(PGconn *c, const QString &sql, const QStringList &params)
{
    const QByteArray text = numberedParameters(sql).toUtf8();
    const Parameters p(params);
    PGresult *r
        = PQexecParams(c, text.constData(), p.count(), nullptr, p.values(), nullptr, nullptr, 0);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
        // The message belongs to the result, so it is copied before the result is cleared.
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        fail(error + " in " + sql);
    }
    return r;
}

void pgCommand(PGconn *c, const char *sql)
{
    PQclear(pgExec(c, QString::fromLatin1(sql), {}));
}

} // namespace

// On PostgreSQL this builds a call such as "select * from proc(pA => ?, pOrderSql => ?)"; on
// SQLite it fetches the body from zyProc and fills in its places. The procedure and parameter
// names become part of the SQL text, while the values travel as parameters.
long RawEngine::readProcedure(const QString &proc, const QList<QPair<QString, QString>> &params,
                              const QString &order, ReadMode mode) const
{
    QStringList values;
    if (isPostgres()) {
        QStringList args;
        for (const auto &[name, value] : params) {
            args << name + QStringLiteral(" => ?");
            values << value;
        }
        if (!order.isEmpty()) {
            args << QStringLiteral("pOrderSql => ?");
            values << order;
        }
        return read(
            QStringLiteral("select * from %1(%2)").arg(proc, args.join(QStringLiteral(", "))),
            values, mode);
    }
    const auto body
        = rows(QStringLiteral("select Body, DefaultOrder from zyProc where ProcName = ?"), {proc});
    if (body.isEmpty())
        throw std::runtime_error("no catalogue statement " + proc.toStdString());
    QString sql = body.at(0).at(0);
    // The keyword ORDER BY is added here, so both order and DefaultOrder hold just the sort terms.
    sql.replace(QStringLiteral("{WHERE}"), QString())
        .replace(QStringLiteral("{ORDER}"),
                 QStringLiteral(" ORDER BY ") + (order.isEmpty() ? body.at(0).at(1) : order));
    static const QRegularExpression names(QStringLiteral(":(p\\w+)"));
    // Collects a value for each occurrence, in the order of the text, because the names become
    // plain "?" marks below. With pA = 1 and pB = 2, a body using :pA, :pB and :pA again yields 1,
    // 2, 1. A name absent from params would add no value yet still become a mark, shifting the
    // values after it, so params must cover every name in the body.
    for (auto it = names.globalMatch(sql); it.hasNext();) {
        const QString name = it.next().captured(1);
        for (const auto &[n, value] : params)
            if (n == name)
                values << value;
    }
    return read(sql.replace(names, QStringLiteral("?")), values, mode);
}

// Marks inside single quotes stay as they are: "a = ? and b = '?' and c = ?" gets $1 and $2 around
// an untouched '?'. A doubled quote within a literal flips the state twice and so leaves it
// unchanged. Any other "?" is numbered, even one in an SQL comment or an operator.
QString numberedParameters(const QString &sql)
{
    QString out;
    int n = 0;
    bool quoted = false;
    for (const QChar ch : sql) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (ch == QLatin1Char('?') && !quoted)
            out += QLatin1Char('$') + QString::number(++n);
        else
            out += ch;
    }
    return out;
}

RawEngine::RawEngine(const QSqlDatabase &connection)
{
    // The variant contains the handle pointer itself, so constData() is a pointer to that pointer,
    // hence the extra level in the casts. PostgreSQL's type may be registered under the typedef or
    // the struct name.
    const QVariant h = connection.driver()->handle();
    if (qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_lite = *static_cast<sqlite3 *const *>(h.constData());
    else if (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0)
        m_pg = *static_cast<PGconn *const *>(h.constData());
    else
        fail(QStringLiteral("no engine handle: ") + QString::fromLatin1(h.typeName()));
}

long RawEngine::read(const QString &sql, const QStringList &params, ReadMode mode) const
{
    long rows = 0;
    if (m_lite) {
        LiteStatement s(static_cast<sqlite3 *>(m_lite), sql, params);
        const int columns = sqlite3_column_count(s.stmt);
        while (sqlite3_step(s.stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                // The type is asked before the value is fetched, since a fetch that converts the
                // value can change what SQLite reports.
                switch (sqlite3_column_type(s.stmt, i)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(s.stmt, i));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(s.stmt, i));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    // The text is fetched before its length, so that the length is that of the
                    // UTF-8 text.
                    benchmark::DoNotOptimize(sqlite3_column_text(s.stmt, i));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(s.stmt, i));
                }
            }
            ++rows;
        }
        return rows;
    }
    auto *c = static_cast<PGconn *>(m_pg);
    if (mode == ReadMode::WholeResult) {
        PgResult r(pgExec(c, sql, params));
        return readValues(r.result);
    }
    const QByteArray text = numberedParameters(sql).toUtf8();
    const Parameters p(params);
    // Single-row mode can be chosen only right after the query is sent, before any result is
    // taken.
    if (PQsendQueryParams(c, text.constData(), p.count(), nullptr, p.values(), nullptr, nullptr, 0)
            != 1
        || PQsetSingleRowMode(c) != 1)
        fail(QString::fromUtf8(PQerrorMessage(c)) + " in " + sql);
    QString error;
    // Results must be taken until null, or the connection would refuse its next command; an error
    // is therefore kept and thrown after the loop. Three rows arrive as three single-row results
    // and a closing empty one, which adds nothing to the count.
    while (PGresult *r = PQgetResult(c)) {
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_SINGLE_TUPLE)
            rows += readValues(r);
        else if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    if (!error.isEmpty())
        fail(error + " in " + sql);
    return rows;
}

std::vector<ReadMode> RawEngine::readModes() const
{
    if (m_pg)
        return {ReadMode::WholeResult, ReadMode::SingleRow};
    return {ReadMode::WholeResult};
}

// Both engines give an empty string for a NULL, so callers cannot tell the two apart.
QVector<QStringList> RawEngine::rows(const QString &sql, const QStringList &params) const
{
    QVector<QStringList> out;
    if (m_lite) {
        LiteStatement s(static_cast<sqlite3 *>(m_lite), sql, params);
        const int columns = sqlite3_column_count(s.stmt);
        while (sqlite3_step(s.stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < columns; ++i)
                row << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, i)));
            out.append(row);
        }
        return out;
    }
    PgResult r(pgExec(static_cast<PGconn *>(m_pg), sql, params));
    for (int row = 0; row < PQntuples(r.result); ++row) {
        QStringList values;
        for (int i = 0; i < PQnfields(r.result); ++i)
            values << QString::fromUtf8(PQgetvalue(r.result, row, i));
        out.append(values);
    }
    return out;
}

// A row that changes no record, or several, only turns the answer to false; the remaining rows
// still run and the transaction is committed.
bool RawEngine::writeEach(const QString &sql, const QVector<QStringList> &params) const
{
    bool allOne = true;
    if (m_lite) {
        auto *db = static_cast<sqlite3 *>(m_lite);
        // Takes the write lock at once rather than at the first row's write.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        {
            // The block finalizes the statement before COMMIT. The empty list binds nothing, as
            // each row brings its own values.
            LiteStatement s(db, sql, {});
            for (const QStringList &row : params) {
                s.bind(row);
                if (sqlite3_step(s.stmt) != SQLITE_DONE || sqlite3_changes(db) != 1)
                    allOne = false;
            }
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
        return allOne;
    }
    auto *c = static_cast<PGconn *>(m_pg);
    pgCommand(c, "BEGIN");
    const QByteArray text = numberedParameters(sql).toUtf8();
    PQclear(PQprepare(c, "zybench_write", text.constData(), 0, nullptr));
    for (const QStringList &row : params) {
        const Parameters p(row);
        PgResult r(PQexecPrepared(c, "zybench_write", p.count(), p.values(), nullptr, nullptr, 0));
        // libpq gives the affected count as text, hence the string comparison; an update that
        // finds no record gives "0".
        if (PQresultStatus(r.result) != PGRES_COMMAND_OK
            || qstrcmp(PQcmdTuples(r.result), "1") != 0)
            allOne = false;
    }
    // A prepared name lasts as long as the session, so leaving it would make the next call's
    // PQprepare fail.
    pgCommand(c, "DEALLOCATE zybench_write");
    pgCommand(c, "COMMIT");
    return allOne;
}

namespace {

// Waits until the connection's socket is readable or, when writing is still pending,
// writable.
void waitForSocket(PGconn *c, bool writing)
{
    // Reading is watched even while a write is pending: a server whose answers are not taken may
    // stop reading, and both ends would then wait for each other. The timeout of -1 waits without
    // limit.
    pollfd p {PQsocket(c), short(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (poll(&p, 1, -1) < 0)
        fail(QStringLiteral("poll failed"));
}

} // namespace

// BEGIN, DEALLOCATE and COMMIT go through the blocking call, which libpq does not allow in
// pipeline mode, so they stand before entering it and after leaving it. In between, the rows are
// queued and flushed while take() collects answers, and a final sync marks the end.
bool RawEngine::writePipelined(const QString &sql, const QVector<QStringList> &params) const
{
    auto *c = static_cast<PGconn *>(m_pg);
    if (!c)
        fail(QStringLiteral("pipeline mode is libpq's"));
    pgCommand(c, "BEGIN");
    const QByteArray text = numberedParameters(sql).toUtf8();
    if (PQsetnonblocking(c, 1) != 0 || PQenterPipelineMode(c) != 1
        || PQsendPrepare(c, "zybench_pipe", text.constData(), 0, nullptr) != 1)
        fail(QString::fromUtf8(PQerrorMessage(c)));
    bool allOne = true;
    bool failed = false;
    // For three rows outstanding starts at 1 and grows by one per row sent, less the answers
    // taken. Meanwhile answered goes from -1 to 0 with the prepare and to 3 with the last row,
    // which the return compares with the number of rows.
    int outstanding = 1; // answers still to come, the prepare's first
    int answered = -1; // the rows answered (the prepare's answer is not a row's)
    // Takes every answer that has arrived; with block set, every answer up to the sync.
    const auto take = [&](bool block) {
        for (;;) {
            if (!block) {
                // With nothing outstanding there is no answer to wait for, and PQgetResult must
                // not be called as it could block.
                if (outstanding == 0)
                    return;
                if (PQconsumeInput(c) != 1)
                    fail(QString::fromUtf8(PQerrorMessage(c)));
                // An incomplete answer is left for a later call, so that sending can go on.
                if (PQisBusy(c))
                    return;
            }
            PGresult *r = PQgetResult(c);
            // In pipeline mode null only separates one statement's results from the next; the sync
            // result is what ends the blocking call.
            if (!r)
                continue; // the end of one statement's answers
            const ExecStatusType s = PQresultStatus(r);
            if (s == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                return;
            }
            // After one statement fails, the server skips the others up to the sync and they come
            // back as aborted, which also counts as failed here.
            if (s != PGRES_COMMAND_OK)
                failed = true;
            else if (answered >= 0 && qstrcmp(PQcmdTuples(r), "1") != 0)
                allOne = false;
            ++answered;
            --outstanding;
            PQclear(r);
        }
    };
    for (const QStringList &row : params) {
        const Parameters p(row);
        // libpq copies the values into its send buffer, so p may go at the end of this pass
        // although the row may not have left yet.
        if (PQsendQueryPrepared(c, "zybench_pipe", p.count(), p.values(), nullptr, nullptr, 0) != 1)
            fail(QString::fromUtf8(PQerrorMessage(c)));
        ++outstanding;
        // Whatever the socket does not take now goes once the server has read on.
        while (PQflush(c) == 1) {
            // PQflush returns 1 while data is left over. Taking answers here lets the server empty
            // its own output and go on reading.
            waitForSocket(c, true);
            take(false);
        }
    }
    // Makes the server send any answers it still holds and supplies the marker at which take(true)
    // stops.
    if (PQpipelineSync(c) != 1)
        fail(QString::fromUtf8(PQerrorMessage(c)));
    while (PQflush(c) == 1) {
        waitForSocket(c, true);
        take(false);
    }
    // All answers have to be taken first, because pipeline mode cannot be left while results are
    // pending.
    take(true);
    PQexitPipelineMode(c);
    PQsetnonblocking(c, 0);
    pgCommand(c, "DEALLOCATE zybench_pipe");
    pgCommand(c, "COMMIT");
    if (failed)
        fail(QStringLiteral("a pipelined statement failed"));
    return allOne && answered == int(params.size());
}

long RawEngine::command(const QString &sql, const QStringList &params) const
{
    if (m_lite) {
        auto *db = static_cast<sqlite3 *>(m_lite);
        LiteStatement s(db, sql, params);
        long rows = 0;
        int step;
        // Runs the statement to its end; the last step code then tells a finished statement from a
        // failed one.
        while ((step = sqlite3_step(s.stmt)) == SQLITE_ROW)
            ++rows;
        if (step != SQLITE_DONE)
            fail(QString::fromUtf8(sqlite3_errmsg(db)) + " in " + sql);
        return rows ? rows : sqlite3_changes(db);
    }
    // A statement that returns rows is counted by them, any other by its affected count. A command
    // without a count, such as CREATE TABLE, gives an empty text and so 0.
    PgResult r(pgExec(static_cast<PGconn *>(m_pg), sql, params));
    return PQresultStatus(r.result) == PGRES_TUPLES_OK ? PQntuples(r.result)
                                                       : atol(PQcmdTuples(r.result));
}

long RawEngine::copyIn(const QString &copySql, const QVector<QStringList> &rows) const
{
    auto *c = static_cast<PGconn *>(m_pg);
    if (!c)
        fail(QStringLiteral("COPY is PostgreSQL's"));
    pgCommand(c, "BEGIN");
    {
        // The COPY has started only if the server answers with the COPY_IN state; data sent
        // otherwise would be refused.
        PgResult start(PQexec(c, copySql.toUtf8().constData()));
        if (PQresultStatus(start.result) != PGRES_COPY_IN)
            fail(QString::fromUtf8(PQresultErrorMessage(start.result)) + " in " + copySql);
    }
    QByteArray buffer;
    buffer.reserve(1 << 16);
    const auto send = [&] {
        if (PQputCopyData(c, buffer.constData(), int(buffer.size())) != 1)
            fail(QString::fromUtf8(PQerrorMessage(c)));
        buffer.clear();
    };
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (i)
                buffer += '\t';
            buffer += row.at(i).toUtf8();
        }
        buffer += '\n';
        // Sends in chunks of whole rows once 65,280 bytes are reached, 256 short of the reserved
        // 65,536. A longer row simply makes the buffer grow.
        if (buffer.size() >= (1 << 16) - 256)
            send();
    }
    // The rows since the last full chunk are still in the buffer.
    send();
    // The null message ends the copy normally; a text here would make the server abandon it.
    if (PQputCopyEnd(c, nullptr) != 1)
        fail(QString::fromUtf8(PQerrorMessage(c)));
    long taken = 0;
    QString error;
    // The server's verdict on the data comes only now, and reading on to null frees the connection
    // for the COMMIT or ROLLBACK.
    while (PGresult *r = PQgetResult(c)) {
        if (PQresultStatus(r) == PGRES_COMMAND_OK)
            taken = atol(PQcmdTuples(r));
        else
            error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    if (!error.isEmpty()) {
        // The failed copy leaves the transaction aborted, and the Qt connection shares this
        // session, so it is closed before throwing.
        pgCommand(c, "ROLLBACK");
        fail(error + " in " + copySql);
    }
    pgCommand(c, "COMMIT");
    return taken;
}

QString arrayLiteral(const QStringList &values)
{
    QString out = QStringLiteral("{");
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        QString v = values.at(i);
        // Backslashes are doubled first; the other way round, those added before the quotes would
        // be doubled too. The value a"b\c becomes "a\"b\\c". The quotes around each value keep
        // commas, braces and the word NULL as plain text, and an empty list gives {}.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
        out += QLatin1Char('"') + v + QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

std::vector<Step> readSteps(const RawEngine &raw, const std::function<long(ReadMode)> &read,
                            const std::function<void()> &prepare)
{
    std::vector<Step> steps;
    for (const ReadMode mode : raw.readModes())
        steps.push_back({prepare, [read, mode] { return read(mode); },
                         mode == ReadMode::WholeResult ? "whole" : "single_row"});
    return steps;
}

} // namespace zybench
