/*
 * Runs SQL through sqlite3 or libpq directly on the handle that a Qt connection has already
 * opened. The constructor stores one of two untyped pointers, and the methods that run SQL test
 * m_lite first and otherwise use m_pg. Nothing here closes the handle: it belongs to the
 * connection, which must stay open as long as the engine is used. SQL is written with "?" marks,
 * which the PostgreSQL path rewrites through numberedParameters.
 */
#include "RawEngine.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <stdexcept>
#include <vector>

namespace zybench {

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Owns one prepared statement until the end of its scope, so that a return or a throw in between
// still finalizes it. If preparing fails the constructor throws, and SQLite has then left stmt
// null, so there is nothing to free.
struct LiteStatement
{
    LiteStatement(sqlite3 *db, const QString &sql, const QStringList &params)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr)
            != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)) + " in " + sql);
        bind(params);
    }
    ~LiteStatement() { sqlite3_finalize(stmt); }
    void bind(const QStringList &params)
    {
        // A stepped statement must be reset before it takes new values. The reset keeps old
        // bindings, so each row has to supply every parameter.
        sqlite3_reset(stmt);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray v = params.at(i).toUtf8();
            // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, since v
            // is gone after this pass.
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

// On success the caller owns the result and must clear it; on failure it is cleared here before
// the throw.
PGresult *pgExec(PGconn *c, const QString &sql, const QStringList &params, bool binary = false)
{
    const QByteArray text = numberedParameters(sql).toUtf8();
    std::vector<QByteArray> values;
    std::vector<const char *> pointers;
    for (const QString &p : params)
        values.push_back(p.toUtf8());
    // pointers only refers to the zero-terminated buffers in values, which therefore has to live
    // until the call returns.
    for (const QByteArray &v : values)
        pointers.push_back(v.constData());
    PGresult *r = PQexecParams(c, text.constData(), int(pointers.size()), nullptr,
                               pointers.data(), nullptr, nullptr, binary ? 1 : 0);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
        // The message belongs to the result, so it is copied before PQclear.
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

QString numberedParameters(const QString &sql)
{
    // "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". A doubled quote
    // inside a literal flips the flag twice and so leaves it right.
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
    // The type name inside the variant tells the engine. The variant holds the pointer itself, so
    // its data is read as a pointer to a pointer.
    const QVariant h = connection.driver()->handle();
    if (qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_lite = *static_cast<sqlite3 *const *>(h.constData());
    else if (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0)
        m_pg = *static_cast<PGconn *const *>(h.constData());
    else
        fail(QStringLiteral("no engine handle: ") + QString::fromLatin1(h.typeName()));
}

long RawEngine::read(const QString &sql, const QStringList &params) const
{
    long rows = 0;
    if (m_lite) {
        LiteStatement s(static_cast<sqlite3 *>(m_lite), sql, params);
        const int columns = sqlite3_column_count(s.stmt);
        while (sqlite3_step(s.stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                // Choosing the call by the stored type reads integers and floats without a detour
                // through text.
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
                    // The text call comes first because it may convert the value; the byte count
                    // then belongs to the converted text.
                    benchmark::DoNotOptimize(sqlite3_column_text(s.stmt, i));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(s.stmt, i));
                }
            }
            ++rows;
        }
        return rows;
    }
    PgResult r(pgExec(static_cast<PGconn *>(m_pg), sql, params));
    const int columns = PQnfields(r.result);
    // libpq has the whole result in memory by now, whereas SQLite produces its rows during the
    // stepping above.
    rows = PQntuples(r.result);
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < columns; ++i) {
            if (PQgetisnull(r.result, row, i))
                continue;
            benchmark::DoNotOptimize(PQgetvalue(r.result, row, i));
            benchmark::DoNotOptimize(PQgetlength(r.result, row, i));
        }
    }
    return rows;
}

QVector<QStringList> RawEngine::rows(const QString &sql, const QStringList &params) const
{
    QVector<QStringList> out;
    if (m_lite) {
        LiteStatement s(static_cast<sqlite3 *>(m_lite), sql, params);
        const int columns = sqlite3_column_count(s.stmt);
        while (sqlite3_step(s.stmt) == SQLITE_ROW) {
            QStringList row;
            // An SQLite NULL becomes a null QString; PQgetvalue below gives an empty text for one.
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

bool RawEngine::writeEach(const QString &sql, const QVector<QStringList> &params) const
{
    // A run that changes no row, or several, only clears this flag. The loop goes on and the
    // commit still follows, so false does not mean that nothing was written.
    bool allOne = true;
    if (m_lite) {
        auto *db = static_cast<sqlite3 *>(m_lite);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        {
            // The enclosing block finalizes the statement before COMMIT. It starts without values;
            // each row is bound in the loop.
            LiteStatement s(db, sql, {});
            for (const QStringList &row : params) {
                s.bind(row);
                // Both tests are needed: an UPDATE that matches no row also ends in SQLITE_DONE,
                // with 0 changes.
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
        std::vector<QByteArray> values;
        std::vector<const char *> pointers;
        for (const QString &p : row)
            values.push_back(p.toUtf8());
        for (const QByteArray &v : values)
            pointers.push_back(v.constData());
        PgResult r(PQexecPrepared(c, "zybench_write", int(pointers.size()), pointers.data(),
                                  nullptr, nullptr, 0));
        // PQcmdTuples returns the count as text, hence the string comparison.
        if (PQresultStatus(r.result) != PGRES_COMMAND_OK
            || qstrcmp(PQcmdTuples(r.result), "1") != 0)
            allOne = false;
    }
    // A prepared name lasts as long as the session; freeing it lets the next call use it again.
    pgCommand(c, "DEALLOCATE zybench_write");
    pgCommand(c, "COMMIT");
    return allOne;
}

} // namespace zybench
