/*
 * Keeps one named Qt connection per object and runs transactions on it, leaving what differs
 * between engines to a Backend. connect() stores a configuration and open() uses it, also when
 * ensureOpen() reopens a lost connection. Whether a transaction is under way is tracked here in
 * m_inTransaction: begin() sets it, while commit(), rollback() and close() clear it. Statements
 * take their connection from connection(), which first completes a read still on its way.
 */
#include "db/Database.h"

#include "db/AliasRegistry.h"
#include "db/Backend.h"
#include "db/DriverText.h"
#include "db/Error.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace db {

namespace {

// Built on first use, so a Database constructed during static initialisation finds it ready. It
// holds plain pointers and owns nothing; each object enters and removes itself.
QHash<QString, Database *> &registry()
{
    static QHash<QString, Database *> map;
    return map;
}

using detail::driverText;

} // namespace

struct Database::Private
{
    AliasConfig config;
    // The engine's own ways; replaced when the connection is configured.
    std::unique_ptr<Backend> backend = Backend::make(config.engine);
    bool configured = false;
    bool everOpened = false;
    const void *readAheadOwner = nullptr;
    std::function<void()> takeInReadAhead;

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
    // The entry may by now belong to a later object with the same alias, which must stay findable.
    auto it = registry().find(m_alias);
    if (it != registry().end() && it.value() == this)
        registry().erase(it);
}

QString Database::loginRole(const QString &userCode)
{
    return QStringLiteral("zy_") + userCode.toLower();
}

Database *Database::find(const QString &name)
{
    const QString key = name.trimmed();
    auto &map = registry();
    auto it = map.constFind(key);
    if (it != map.constEnd())
        return it.value();
    // An exact match wins. Only then is case ignored, so with "Main" and "MAIN" both registered,
    // "main" gets whichever the hash yields first.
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
    if (!d->configured || d->config.engine != config.engine)
        d->backend = Backend::make(config.engine);
    d->config = config;
    d->configured = true;
    open();
}

void Database::open()
{
    if (!d->configured)
        throw Error(QStringLiteral("数据库“%1”尚未配置连接").arg(m_alias));
    takeInReadAhead(); // a read of the connection being replaced
    const QString driver = d->backend->driverName();
    // Reopening keeps the registered connection, so that no copy of it goes stale.
    if (QSqlDatabase::contains(m_alias)
        && QSqlDatabase::database(m_alias, false).driverName() != driver)
        QSqlDatabase::removeDatabase(m_alias);
    // Looks the connection up afresh at each call and adds it only when it is missing, so a new
    // one is not registered before the backend asks.
    const auto connectionFor = [&] {
        return QSqlDatabase::contains(m_alias) ? QSqlDatabase::database(m_alias, false)
                                               : QSqlDatabase::addDatabase(driver, m_alias);
    };
    d->backend->open(connectionFor, d->config, d->shown(m_alias), m_password, m_loginUser);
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
    takeInReadAhead(); // nothing of the connection's outlives it
    if (QSqlDatabase::contains(m_alias)) {
        QSqlDatabase con = QSqlDatabase::database(m_alias, false);
        con.close();
    }
    m_inTransaction = false;
}

Engine Database::engine() const
{
    return d->backend->engine();
}

const Backend &Database::backend() const
{
    return *d->backend;
}

QSqlDatabase Database::connection() const
{
    takeInReadAhead();
    return QSqlDatabase::database(m_alias, false);
}

void Database::takeInReadAhead() const
{
    if (d->takeInReadAhead) {
        d->readAheadOwner = nullptr;
        // Emptied before the call: takeIn may itself ask for connection(), which would otherwise
        // start the same read's completion again.
        const std::function<void()> takeIn = std::exchange(d->takeInReadAhead, {});
        takeIn();
    }
}

void Database::setReadAhead(const void *owner, std::function<void()> takeIn)
{
    d->readAheadOwner = owner;
    d->takeInReadAhead = std::move(takeIn);
}

void Database::clearReadAhead(const void *owner)
{
    // A newer read may have replaced this owner's, and its callback must stay.
    if (d->readAheadOwner != owner)
        return;
    d->readAheadOwner = nullptr;
    d->takeInReadAhead = {};
}

void Database::ensureOpen()
{
    if (isConnected())
        return;
    // Reopening here would let the rest of the transaction run on a fresh connection without its
    // earlier statements. The flag stays set, so further calls are refused until rollback(),
    // commit() or close() clears it.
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
    return d->backend->lost(connection(), d->config, m_inTransaction);
}

void Database::beginTransaction()
{
    begin(d->backend->beginWrite());
}

void Database::beginReadOnlyTransaction()
{
    begin(d->backend->beginReadOnly());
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
        // Lets go of the connection before checkLost() may close it.
        q = QSqlQuery();
        // checkLost() stands first so that it also runs after the second failure. Attempt 0 on a
        // lost connection tries again; attempt 1 throws whatever the cause.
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
        // The reason is read first, because replacing the query discards its error.
        const QString why = driverText(q.lastError());
        q = QSqlQuery();
        // Ends the transaction on the server where it still can and clears the flag, so a caller
        // that catches the error can begin anew.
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
