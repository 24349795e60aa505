#pragma once

#include "db/Dialect.h"
#include "zyplatform_global.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace db {

class Backend;

// A named connection to one alias's database. The alias is also the Qt
// connection name, so "a query on the database named X" finds it with Database::find(X).
// One Database object owns its QSqlDatabase connection; it is not copyable.
class ZYPLATFORM_EXPORT Database
{
public:
    explicit Database(const QString &alias);
    ~Database(); // closes and removes the named connection
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The connection settings ConnectDatabase sets: alias name and database name are the
    // alias; the password is the one connection parameter; no login prompt.
    QString aliasName() const { return m_alias; }
    QString databaseName() const { return m_alias; }
    void setPassword(const QString &password) { m_password = password; }
    // The login user's code: an alias with login=user connects as that user's own role
    // (loginRole()); every PostgreSQL connection names it in application_name.
    void setLoginUser(const QString &userCode) { m_loginUser = userCode; }
    // The role a login user connects as on a per-user PostgreSQL database.
    static QString loginRole(const QString &userCode);

    // Looks the alias up (AliasRegistry) and connects unless connected already. An SQLite
    // alias whose file does not exist fails instead of creating an empty file. Throws
    // db::Error with the driver's message.
    void connect();
    // Connects with an explicit configuration (zydb and tests).
    void connect(const struct AliasConfig &config);
    bool isConnected() const;
    void close();

    Engine engine() const;
    Dialect dialect() const { return Dialect(engine()); }
    // What the engine does its own way (connecting, the dialect, its administration); the
    // one of the alias connected last, SQLite's before any.
    const Backend &backend() const;

    // Transactions; a write transaction on SQLite opens with BEGIN IMMEDIATE.
    void beginTransaction();
    // A transaction in which the server refuses every write (PostgreSQL); a plain one on SQLite.
    void beginReadOnlyTransaction();
    void commit();
    void rollback(); // never throws
    bool inTransaction() const { return m_inTransaction; }

    // Before every statement: a connection that was lost is opened again, unless a transaction
    // was under way (its statements are gone with it; the error is reported instead).
    void ensureOpen();
    // After a failed statement: whether the connection is gone. A lost connection is closed so
    // that ensureOpen() opens it again; a transaction under way is over then. A connection to
    // a standby (read-only, unless the alias asks for one) counts as lost.
    bool checkLost();

    // Whatever asks for the connection first takes in a read still on its way (below).
    QSqlDatabase connection() const;

    // Internal to the data layer: a read of the connection's own that is still on its way while
    // the event loop runs (a list's next rows, sent ahead). The next call of connection() runs
    // takeIn first, so no other statement meets a busy connection. owner identifies it for
    // clearReadAhead; one at a time.
    void setReadAhead(const void *owner, std::function<void()> takeIn);
    void clearReadAhead(const void *owner);

    // The connection registered under this name (the alias), or nullptr.
    static Database *find(const QString &name);

private:
    void open();
    void begin(const QString &sql);
    void takeInReadAhead() const;

    QString m_alias;
    QString m_password;
    QString m_loginUser;
    bool m_inTransaction = false;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
