#include "db/Database.h"

#include "db/AliasRegistry.h"
#include "db/ConnectProblem.h"
#include "db/Error.h"
#include "db/PgPipeline.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <libpq-fe.h>

namespace db {

namespace {

QHash<QString, Database *> &registry()
{
    static QHash<QString, Database *> map;
    return map;
}

QString driverText(const QSqlError &e)
{
    QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("未知错误") : t;
}

} // namespace

struct Database::Private
{
    AliasConfig config;
    bool configured = false;
    bool everOpened = false;

    // Messages name the alias the user chose, never the connection's internal name.
    QString shown(const QString &connectionName) const
    {
        return configured && !config.name.isEmpty() ? config.name : connectionName;
    }
};

Database::Database(const QString &alias)
    : m_alias(alias.trimmed())
    , d(std::make_unique<Private>())
{
    registry().insert(m_alias, this);
}

Database::~Database()
{
    close();
    if (QSqlDatabase::contains(m_alias))
        QSqlDatabase::removeDatabase(m_alias);
    auto it = registry().find(m_alias);
    if (it != registry().end() && it.value() == this)
        registry().erase(it);
}

Database *Database::find(const QString &name)
{
    const QString key = name.trimmed();
    auto &map = registry();
    auto it = map.constFind(key);
    if (it != map.constEnd())
        return it.value();
    for (auto i = map.constBegin(); i != map.constEnd(); ++i) {
        if (i.key().compare(key, Qt::CaseInsensitive) == 0)
            return i.value();
    }
    return nullptr;
}

void Database::connect()
{
    if (isConnected())
        return;
    connect(AliasRegistry::lookup(m_alias));
}

void Database::connect(const AliasConfig &config)
{
    if (isConnected())
        return;
    d->config = config;
    d->configured = true;
    open();
}

void Database::open()
{
    if (!d->configured)
        throw Error(QStringLiteral("数据库“%1”尚未配置连接").arg(m_alias));
    const AliasConfig &c = d->config;
    const QString name = d->shown(m_alias);
    const QString driver
        = c.engine == Engine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    // Reopening keeps the registered connection, so that no copy of it goes stale.
    if (QSqlDatabase::contains(m_alias)
        && QSqlDatabase::database(m_alias, false).driverName() != driver)
        QSqlDatabase::removeDatabase(m_alias);
    auto connectionFor = [&] {
        return QSqlDatabase::contains(m_alias) ? QSqlDatabase::database(m_alias, false)
                                               : QSqlDatabase::addDatabase(driver, m_alias);
    };
    if (c.engine == Engine::Sqlite) {
        // Opening a missing file would create an empty database in its place.
        const QFileInfo info(c.database);
        if (c.database.isEmpty() || !info.isFile()) {
            // A folder this account may not enter hides the file: say that, not "missing".
            const QString access = c.database.isEmpty()
                ? QString()
                : connectproblem::sqliteAccess(name, c.database);
            throw Error(access.isEmpty()
                            ? QStringLiteral("数据库别名“%1”的文件“%2”不存在").arg(name, c.database)
                            : access);
        }
        QSqlDatabase con = connectionFor();
        // mode=rw: SQLite itself refuses to create the file should it vanish meanwhile.
        con.setDatabaseName(
            QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?mode=rw"));
        // A second writer waits this long for the lock instead of failing at once.
        con.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(c.busyTimeoutMs));
        if (!con.open()) {
            const QString why = driverText(con.lastError());
            const QString access = connectproblem::sqliteAccess(name, c.database);
            throw Error((access.isEmpty() ? QStringLiteral("无法打开数据库别名“%1”的文件“%2”")
                                                .arg(name, c.database)
                                          : access)
                        + connectproblem::detailLine(why));
        }
        // SQLite's own page cache is 2 MB: the lists' joins over 100,000 items then read their
        // index pages from the file again on every load. It grows only as far as it is used.
        QSqlQuery(con).exec(QStringLiteral("PRAGMA cache_size = -65536"));
    } else {
        QSqlDatabase con = connectionFor();
        con.setHostName(c.host);
        con.setPort(c.port);
        con.setDatabaseName(c.dbname);
        con.setUserName(c.user);
        con.setPassword(m_password);
        con.setConnectOptions(AliasRegistry::connectOptions(c));
        if (!con.open()) {
            const QString why = driverText(con.lastError());
            const QString where = c.service.isEmpty()
                ? QStringLiteral("%1@%2:%3/%4")
                      .arg(c.user, c.host,
                           c.ports.isEmpty() ? QString::number(c.port) : c.ports, c.dbname)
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
            throw Error(QStringLiteral("无法设置数据库别名“%1”的 statement_timeout")
                            .arg(name)
                        + connectproblem::detailLine(why));
        }
    }
    d->everOpened = true;
}

bool Database::isConnected() const
{
    if (!QSqlDatabase::contains(m_alias))
        return false;
    return QSqlDatabase::database(m_alias, false).isOpen();
}

void Database::close()
{
    if (QSqlDatabase::contains(m_alias)) {
        QSqlDatabase con = QSqlDatabase::database(m_alias, false);
        con.close();
    }
    m_inTransaction = false;
}

Engine Database::engine() const
{
    return d->config.engine;
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_alias, false);
}

void Database::ensureOpen()
{
    if (isConnected())
        return;
    if (m_inTransaction)
        throw ConnectionError(
            QStringLiteral("与数据库“%1”的连接在事务中断开，事务中的语句已失效").arg(d->shown(m_alias)));
    if (!d->configured)
        throw ConnectionError(QStringLiteral("数据库“%1”未连接").arg(d->shown(m_alias)));
    open();
}

bool Database::checkLost()
{
    if (!isConnected())
        return true;
    if (engine() != Engine::Postgres)
        return false;
    if (onUnwantedStandby()) {
        connection().close();
        return true;
    }
    QSqlQuery probe(connection());
    if (probe.exec(QStringLiteral("SELECT 1")))
        return false;
    // A failed probe inside a transaction may only mean the transaction is aborted.
    if (m_inTransaction
        && probe.lastError().text().contains(QLatin1String("current transaction is aborted")))
        return false;
    probe = QSqlQuery();
    connection().close();
    return true;
}

bool Database::onUnwantedStandby() const
{
    // A server that was demoted, or a standby reached through target_session_attrs=any,
    // refuses every write (SQLSTATE 25006) for as long as the connection lasts. PostgreSQL
    // reports in_hot_standby to the client (also inside an aborted transaction): such a
    // connection counts as lost, so that the next statement connects anew and libpq takes
    // the primary of the alias's hosts.
    static const QStringList standbyWanted = {QStringLiteral("read-only"),
                                              QStringLiteral("standby"),
                                              QStringLiteral("prefer-standby")};
    if (standbyWanted.contains(d->config.targetSessionAttrs))
        return false;
    PGconn *c = detail::postgresHandle(connection());
    const char *standby = c ? PQparameterStatus(c, "in_hot_standby") : nullptr;
    return standby && qstrcmp(standby, "on") == 0;
}

void Database::beginTransaction()
{
    begin(dialect().beginWrite());
}

void Database::beginReadOnlyTransaction()
{
    begin(engine() == Engine::Postgres ? QStringLiteral("BEGIN READ ONLY")
                                       : QStringLiteral("BEGIN"));
}

void Database::begin(const QString &sql)
{
    if (m_inTransaction)
        throw Error(QStringLiteral("数据库“%1”已有事务在进行").arg(d->shown(m_alias)));
    // A connection found lost at BEGIN is opened again once: nothing of the transaction has
    // run yet (after a failover the new connection reaches the new primary).
    for (int attempt = 0;; ++attempt) {
        ensureOpen();
        QSqlQuery q(connection());
        if (q.exec(sql))
            break;
        const QString why = driverText(q.lastError());
        q = QSqlQuery();
        if (checkLost() && attempt == 0)
            continue;
        throw Error(QStringLiteral("数据库“%1”无法开始事务：%2")
                        .arg(d->shown(m_alias), why));
    }
    m_inTransaction = true;
}

void Database::commit()
{
    if (!m_inTransaction)
        throw Error(QStringLiteral("数据库“%1”没有进行中的事务").arg(d->shown(m_alias)));
    if (!isConnected()) {
        m_inTransaction = false;
        throw ConnectionError(
            QStringLiteral("与数据库“%1”的连接已断开，事务未能提交").arg(d->shown(m_alias)));
    }
    QSqlQuery q(connection());
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString why = driverText(q.lastError());
        q = QSqlQuery();
        rollback();
        throw Error(QStringLiteral("数据库“%1”提交事务失败：%2")
                        .arg(d->shown(m_alias), why));
    }
    m_inTransaction = false;
}

void Database::rollback()
{
    if (m_inTransaction && isConnected()) {
        QSqlQuery q(connection());
        if (!q.exec(QStringLiteral("ROLLBACK")))
            checkLost();
    }
    m_inTransaction = false;
}

} // namespace db
