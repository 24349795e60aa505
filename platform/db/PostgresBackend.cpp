#include "db/PostgresBackend.h"

#include "db/AliasRegistry.h"
#include "db/ConnectProblem.h"
#include "db/Database.h"
#include "db/DriverText.h"
#include "db/Error.h"
#include "db/RowStream.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QSocketNotifier>
#include <QSysInfo>

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace db::detail {

QString PostgresBackend::name() const
{
    return QStringLiteral("postgres");
}

QString PostgresBackend::driverName() const
{
    return QStringLiteral("QPSQL");
}

namespace {

// "zyhost 0105@POS-03": which program, login user and computer, so that pg_stat_activity and
// the server's log show who is connected. The server keeps printable ASCII only; ";" would
// split the driver's options, "'" and "\" its quoting.
QString applicationName(const QString &loginUser)
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("zy");
    name += QLatin1Char(' ') + loginUser + QLatin1Char('@') + QSysInfo::machineHostName();
    for (QChar &ch : name) {
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e || ch == QLatin1Char(';')
            || ch == QLatin1Char('\'') || ch == QLatin1Char('\\'))
            ch = QLatin1Char('_');
    }
    return name.left(63);
}

} // namespace

void PostgresBackend::open(const std::function<QSqlDatabase()> &connection,
                           const AliasConfig &alias, const QString &name, const QString &password,
                           const QString &loginUser) const
{
    AliasConfig c = alias;
    // A clerk's alias: the login user's own role, with the password of the login.
    if (c.login == AliasConfig::Login::User) {
        if (loginUser.isEmpty())
            throw Error(
                QStringLiteral("数据库别名“%1”以登录的用户连接（login=user），但没有登录用户")
                    .arg(name));
        c.user = Database::loginRole(loginUser);
    }
    c.applicationName = applicationName(loginUser);
    QSqlDatabase con = connection();
    con.setHostName(c.host);
    con.setPort(c.port);
    con.setDatabaseName(c.dbname);
    con.setUserName(c.user);
    con.setPassword(password);
    con.setConnectOptions(AliasRegistry::connectOptions(c));
    if (!con.open()) {
        const QString why = driverText(con.lastError());
        const QString where = c.service.isEmpty()
            ? QStringLiteral("%1@%2:%3/%4")
                  .arg(c.user, c.host, c.ports.isEmpty() ? QString::number(c.port) : c.ports,
                       c.dbname)
            : QStringLiteral("service=%1").arg(c.service);
        throw Error(connectproblem::postgres(name, where, why));
    }
    QSqlQuery q(con);
    q.exec(QStringLiteral("SET client_min_messages TO warning"));
    // No statement runs for ever: the server ends it (and its transaction) after this long,
    // also when its client is gone.
    if (!q.exec(QStringLiteral("SET statement_timeout = %1").arg(c.statementTimeoutMs))) {
        const QString why = driverText(q.lastError());
        q = QSqlQuery();
        con.close();
        throw Error(QStringLiteral("无法设置数据库别名“%1”的 statement_timeout").arg(name)
                    + connectproblem::detailLine(why));
    }
}

QString PostgresBackend::describe(const AliasConfig &c) const
{
    if (!c.service.isEmpty())
        return QStringLiteral("PostgreSQL service=%1").arg(c.service);
    return QStringLiteral("PostgreSQL %1:%2/%3").arg(c.host).arg(c.port).arg(c.dbname);
}

namespace {

// Connected to a standby although the alias wants a server that writes. A server that was
// demoted, or a standby reached through target_session_attrs=any, refuses every write (SQLSTATE
// 25006) for as long as the connection lasts. PostgreSQL reports in_hot_standby to the client
// (also inside an aborted transaction): such a connection counts as lost, so that the next
// statement connects anew and libpq takes the primary of the alias's hosts.
bool onUnwantedStandby(const QSqlDatabase &connection, const AliasConfig &config)
{
    static const QStringList standbyWanted = {
        QStringLiteral("read-only"), QStringLiteral("standby"), QStringLiteral("prefer-standby")};
    if (standbyWanted.contains(config.targetSessionAttrs))
        return false;
    PGconn *c = postgresHandle(connection);
    const char *standby = c ? PQparameterStatus(c, "in_hot_standby") : nullptr;
    return standby && qstrcmp(standby, "on") == 0;
}

} // namespace

bool PostgresBackend::lost(QSqlDatabase connection, const AliasConfig &config,
                           bool inTransaction) const
{
    if (onUnwantedStandby(connection, config)) {
        connection.close();
        return true;
    }
    QSqlQuery probe(connection);
    if (probe.exec(QStringLiteral("SELECT 1")))
        return false;
    // A failed probe inside a transaction may only mean the transaction is aborted.
    if (inTransaction
        && probe.lastError().text().contains(QLatin1String("current transaction is aborted")))
        return false;
    probe = QSqlQuery();
    connection.close();
    return true;
}

QString PostgresBackend::beginWrite() const
{
    return QStringLiteral("BEGIN");
}

QString PostgresBackend::beginReadOnly() const
{
    return QStringLiteral("BEGIN READ ONLY");
}

QString PostgresBackend::castSmallInt(const QString &expr) const
{
    return QStringLiteral("CAST(%1 AS smallint)").arg(expr);
}

QString PostgresBackend::autoIdColumn() const
{
    return QStringLiteral("bigint generated by default as identity primary key");
}

QString PostgresBackend::codeListTable(const QString &marker) const
{
    // An array, whose length the planner sees, so that a long list is hash-joined.
    return QStringLiteral("unnest(cast(%1 as varchar[])) as C(Code)").arg(marker);
}

QString PostgresBackend::codeListValue(const QStringList &codes) const
{
    // An array literal: every element quoted, its quotes and backslashes escaped.
    qsizetype length = 2;
    for (const QString &code : codes)
        length += code.size() + 3;
    QString text;
    text.reserve(length);
    text += QLatin1Char('{');
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('"');
        // The code in runs between the characters escaped.
        const QStringView code = codes.at(i);
        qsizetype from = 0;
        for (qsizetype j = 0; j < code.size(); ++j) {
            if (code[j] == u'"' || code[j] == u'\\') {
                text += code.mid(from, j - from);
                text += QLatin1Char('\\');
                from = j;
            }
        }
        text += code.mid(from);
        text += QLatin1Char('"');
    }
    return text + QLatin1Char('}');
}

QString PostgresBackend::columnRowsTable(const QStringList &markers, const QStringList &types,
                                         const QString &alias, const QStringList &names) const
{
    // unnest of several arrays zips them into rows.
    QStringList columns;
    for (qsizetype i = 0; i < markers.size(); ++i)
        columns << QStringLiteral("cast(%1 as %2[])").arg(markers.at(i), types.value(i));
    return QStringLiteral("unnest(%1) with ordinality as %2(%3, n)")
        .arg(columns.join(QStringLiteral(", ")), alias, names.join(QStringLiteral(", ")));
}

QString PostgresBackend::likeIgnoringCase(const QString &text, const QString &pattern) const
{
    // The same semantics as SQLite's like (the suite's server collation ignores case as well).
    return QStringLiteral("%1 ilike %2 escape ''").arg(text, pattern);
}

QString PostgresBackend::rowLock() const
{
    return QStringLiteral(" FOR UPDATE");
}

QString PostgresBackend::indexHint(Database &, const QString &) const
{
    // The planner takes no hints.
    return {};
}

void PostgresBackend::lockMigrations(Database &database) const
{
    const QString sql = QStringLiteral("select pg_advisory_xact_lock(hashtext('zydb-migrate'))");
    QSqlQuery q(database.connection());
    if (!q.exec(sql))
        throw Error(q.lastError().text() + QStringLiteral(" in: ") + sql);
}

Backend::DatabaseCopy PostgresBackend::copyDatabase(const AliasConfig &config,
                                                    const QString &) const
{
    throw Error(
        QStringLiteral("zydb：%1 是 PostgreSQL 数据库：请用 pg_dump 备份").arg(config.name));
}

QString PostgresBackend::passwordVerifier(const QSqlDatabase &connection, const QString &role,
                                          const QString &password) const
{
    PGconn *conn = postgresHandle(connection);
    if (!conn)
        throw Error(QStringLiteral("zydb: 没有 PostgreSQL 连接，无法生成口令校验值"));
    const QByteArray pw = password.toUtf8();
    const QByteArray user = role.toUtf8();
    char *verifier = PQencryptPasswordConn(conn, pw.constData(), user.constData(), "scram-sha-256");
    if (!verifier)
        throw Error(QStringLiteral("zydb: 无法生成口令校验值：")
                    + QString::fromUtf8(PQerrorMessage(conn)));
    const QString out = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return out;
}

PGconn *postgresHandle(const QSqlDatabase &connection)
{
    if (!connection.isOpen() || !connection.driver())
        return nullptr;
    const QVariant h = connection.driver()->handle();
    if (!h.isValid()
        || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

QByteArray postgresText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::Float:
        return QByteArray::number(v.toFloat(), 'g', 9);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    default:
        return v.toString().toUtf8();
    }
}

bool postgresFree(PGconn *connection)
{
    if (!connection || PQstatus(connection) != CONNECTION_OK
        || PQpipelineStatus(connection) != PQ_PIPELINE_OFF)
        return false;
    // A result of the driver's still being read holds the connection.
    const PGTransactionStatusType state = PQtransactionStatus(connection);
    return state == PQTRANS_IDLE || state == PQTRANS_INTRANS;
}

PGresult *postgresResult(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return nullptr;
    const QVariant h = result->handle();
    // The driver registers the pointer under libpq's struct name.
    if (!h.isValid()
        || (qstrcmp(h.typeName(), "pg_result*") != 0 && qstrcmp(h.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(h.constData());
}

namespace {

// Why a direct read gave no rows.
enum class Direct { Read, HandleBusy, NeedsDriver };

// Bound values as libpq takes them: each value's text, a null pointer for NULL.
struct PgParams
{
    explicit PgParams(const QVector<QVariant> &values)
    {
        texts.reserve(size_t(values.size()));
        for (const QVariant &v : values)
            texts.push_back(v.isNull() ? QByteArray() : postgresText(v));
        for (int i = 0; i < values.size(); ++i)
            pointers.push_back(values.at(i).isNull() ? nullptr : texts[size_t(i)].constData());
    }
    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
};

// readDirect() with libpq's numbered markers and the values checkedStatement() gave; a failure
// names the statement as it was written (shown).
Direct readNumbered(Database &db, const QString &sql, const QVector<QVariant> &values,
                    const QString &shown, Rows *rows)
{
    db.ensureOpen();
    PGconn *c = postgresHandle(db.connection());
    if (!postgresFree(c))
        return Direct::HandleBusy;
    const PgParams params(values);

    using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;
    PgRowsReader reader;
    bool readable = true;
    QString why;
    const auto failed = [&](const PGresult *r) {
        // The driver's wording, so that a failure reads the same whichever way it went.
        const char *code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        why = (QString::fromUtf8(PQerrorMessage(c))
               + QStringLiteral("(%1)").arg(QString::fromLatin1(code ? code : ""))
               + QStringLiteral(" QPSQL: Unable to create query"))
                  .trimmed();
    };
    if (PQsendQueryParams(c, sql.toUtf8().constData(), int(params.pointers.size()), nullptr,
                          params.pointers.data(), nullptr, nullptr, 0)
        != 1) {
        failed(nullptr);
    } else {
        PQsetSingleRowMode(c);
        // Every result is taken, also after a failure or an unreadable value, so that the
        // connection is free again.
        for (;;) {
            const Result r(PQgetResult(c), PQclear);
            if (!r)
                break;
            const ExecStatusType s = PQresultStatus(r.get());
            if (s == PGRES_SINGLE_TUPLE || s == PGRES_TUPLES_OK) {
                if (readable && why.isEmpty())
                    readable = reader.add(r.get());
            } else if (s == PGRES_COMMAND_OK) {
                readable = false; // no rows to read: the driver's way of answering it
            } else if (why.isEmpty()) {
                failed(r.get());
            }
        }
    }
    if (why.isEmpty()) {
        if (!readable)
            return Direct::NeedsDriver;
        *rows = reader.finish();
        return Direct::Read;
    }
    statementFailed(db, why, shown, db.checkLost());
}

} // namespace

Rows readDirect(Database &db, const QString &sql, const Resolver &valueOf,
                const std::function<Rows()> &throughDriver)
{
    QVector<QVariant> values;
    const Placeholders p = checkedStatement(sql, valueOf, values);
    // libpq numbers its parameters.
    const QString numbered = numberedMarkers(p);
    Rows rows;
    switch (readNumbered(db, numbered, values, sql, &rows)) {
    case Direct::Read:
        return rows;
    case Direct::HandleBusy:
    case Direct::NeedsDriver:
        break;
    }
    // Nothing here can write: the statement runs once more, through the driver.
    return throughDriver();
}

namespace {

using PgResult = std::unique_ptr<PGresult, void (*)(PGresult *)>;

// The driver's wording of a libpq failure, so that it reads the same whichever way it went.
QString pgFailure(PGconn *c, const PGresult *r)
{
    const char *code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return (QString::fromUtf8(PQerrorMessage(c))
            + QStringLiteral("(%1)").arg(QString::fromLatin1(code ? code : ""))
            + QStringLiteral(" QPSQL: Unable to create query"))
        .trimmed();
}

[[noreturn]] void throwFailure(Database &db, const QString &why, const QString &shown)
{
    if (db.checkLost())
        throw ConnectionError(QStringLiteral("与数据库“%1”的连接已断开：%2（语句：%3）")
                                  .arg(db.aliasName(), why, shortSql(shown)));
    throw Error(QStringLiteral("语句执行失败：%1（语句：%2）").arg(why, shortSql(shown)));
}

constexpr const char *kCursor = "zy_list";

// The rest of a list through its cursor: FETCH a chunk at a time. The next FETCH is sent before
// the rows of the last are parsed, so the server produces while the client reads, and it stays
// on its way while the event loop runs between chunks (the grid paints while the server works):
// pause() leaves it to the connection as a read ahead, and whatever asks for the connection
// first (the next chunk, or any other statement) takes its answer in. Going away takes it in and
// rolls the transaction back, which closes the cursor and frees the connection at once.
class ListCursor final : public RowStream
{
public:
    ListCursor(Database &db, std::unique_ptr<Transaction> transaction, PgRowsReader &&reader,
               QString shown)
        : m_db(db)
        , m_transaction(std::move(transaction))
        , m_reader(std::move(reader))
        , m_shown(std::move(shown))
    { }
    ~ListCursor() override
    {
        m_db.clearReadAhead(this);
        takeIn();
    }
    bool read(std::vector<Column> &columns, int rows) override
    {
        PGconn *c = handle();
        PgResult r = m_ready ? std::move(m_ready) : PgResult(nullptr, PQclear);
        if (!r) {
            if (!m_sent)
                send(c, rows);
            r = answer(c);
        }
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            const QString why = pgFailure(c, r.get());
            m_transaction.reset();
            throwFailure(m_db, why, m_shown);
        }
        const bool more = PQntuples(r.get()) == m_asked;
        if (more)
            send(c, rows); // the next chunk is produced while this one is parsed
        if (!m_reader.addTo(columns, r.get()))
            throw NeedsWholeRead();
        if (more)
            return true;
        m_transaction.reset(); // the last rows are in: the connection is free again
        return false;
    }
    void pause() override
    {
        if (!m_sent)
            return;
        PGconn *c = postgresHandle(m_db.connection());
        m_db.setReadAhead(this, [this] { takeIn(); });
        // The arriving rows are taken into libpq's buffer as they come, so the server never
        // waits for a full socket while the grid paints.
        if (c && PQsocket(c) >= 0) {
            m_arriving = std::make_unique<QSocketNotifier>(PQsocket(c), QSocketNotifier::Read);
            QObject::connect(m_arriving.get(), &QSocketNotifier::activated, [this, c] {
                if (PQconsumeInput(c) != 1 || !PQisBusy(c))
                    m_arriving->setEnabled(false); // all in (or failed: the read will say)
            });
        }
    }

private:
    PGconn *handle() const
    {
        PGconn *c = postgresHandle(m_db.connection());
        if (!c)
            throw Error(QStringLiteral("读取数据失败：连接已关闭"));
        return c;
    }
    void send(PGconn *c, int rows)
    {
        const QByteArray fetch = "FETCH " + QByteArray::number(rows) + " FROM " + kCursor;
        if (PQsendQuery(c, fetch.constData()) != 1) {
            const QString why = pgFailure(c, nullptr);
            m_transaction.reset();
            throwFailure(m_db, why, m_shown);
        }
        m_sent = true;
        m_asked = rows;
    }
    // The answer of the FETCH on its way, kept for the next read.
    void takeIn()
    {
        m_arriving.reset();
        if (!m_sent)
            return;
        PGconn *c = postgresHandle(m_db.connection());
        if (c)
            m_ready = answer(c);
        m_sent = false;
    }
    // The sent FETCH's result; every result is taken, so the connection is free again.
    PgResult answer(PGconn *c)
    {
        PgResult first(PQgetResult(c), PQclear);
        while (PGresult *more = PQgetResult(c))
            PQclear(more);
        m_sent = false;
        return first;
    }

    Database &m_db;
    std::unique_ptr<Transaction> m_transaction;
    PgRowsReader m_reader;
    QString m_shown;
    bool m_sent = false; // a FETCH is on its way
    int m_asked = 0; // the rows the last FETCH asked for
    PgResult m_ready {nullptr, PQclear}; // its answer, taken in before anything else ran
    std::unique_ptr<QSocketNotifier> m_arriving; // while it is on its way between chunks
};

} // namespace

PostgresStart readPostgresStart(Database &db, const QString &sql, const Resolver &valueOf,
                                int firstRows)
{
    PostgresStart out;
    QVector<QVariant> values;
    const Placeholders p = checkedStatement(sql, valueOf, values);
    db.ensureOpen();
    if (db.inTransaction() || firstRows <= 0)
        return out;
    PGconn *c = postgresHandle(db.connection());
    if (!c || PQstatus(c) != CONNECTION_OK || PQpipelineStatus(c) != PQ_PIPELINE_OFF
        || PQtransactionStatus(c) != PQTRANS_IDLE)
        return out;
    // Nothing the statement does outlasts it, and a quoted text reads in the standard way.
    auto transaction = std::make_unique<Transaction>(db, Transaction::ReadOnly);
    c = postgresHandle(db.connection()); // BEGIN connects again when the connection was lost
    if (!c)
        return out;
    {
        const PgResult r(PQexec(c, "SET LOCAL standard_conforming_strings = on"), PQclear);
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw Error(QStringLiteral("只读保护失败：%1").arg(pgFailure(c, r.get())));
    }
    const PgParams params(values);
    const QByteArray declare
        = QByteArray("DECLARE ") + kCursor + " NO SCROLL CURSOR FOR " + numberedMarkers(p).toUtf8();
    {
        const PgResult r(PQexecParams(c, declare.constData(), int(params.pointers.size()), nullptr,
                                      params.pointers.data(), nullptr, nullptr, 0),
                         PQclear);
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            const QString why = pgFailure(c, r.get());
            transaction.reset();
            throwFailure(db, why, sql);
        }
    }
    const QByteArray fetch = "FETCH " + QByteArray::number(firstRows) + " FROM " + kCursor;
    const PgResult r(PQexec(c, fetch.constData()), PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        const QString why = pgFailure(c, r.get());
        transaction.reset();
        throwFailure(db, why, sql);
    }
    PgRowsReader reader;
    if (!reader.add(r.get()))
        return out; // a value only the driver reads: the caller reads it whole (rolled back)
    out.valid = true;
    out.rows.first = reader.finish();
    if (PQntuples(r.get()) == firstRows)
        out.rows.rest
            = std::make_unique<ListCursor>(db, std::move(transaction), std::move(reader), sql);
    return out;
}

} // namespace db::detail
