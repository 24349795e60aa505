#pragma once

#include "db/Dialect.h"
#include "zyplatform_global.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QPair>

#include <functional>
#include <memory>

namespace db {

class Database;
struct AliasConfig;
namespace detail {
class RowStream;
class ResultReader;
class RowCursor;
class RowWriter;
class TableFiller;
struct Rows;
} // namespace detail

// Everything one engine does its own way, in one class per engine (SqliteBackend,
// PostgresBackend): connecting and the session's set-up, the lost-connection probe, the
// transaction statements, the dialect's pieces and the engine's own administration. A connection
// owns the backend of its engine (Database::backend()); Backend::of(engine) gives one that
// belongs to no connection, for the dialect and for an alias not connected yet.
//
// Code outside the data layer never tests an engine: it asks its connection's backend. A new
// engine is a new subclass (every function here is pure, so the compiler lists what it must
// fill) and a case in Backend::make.
class ZYPLATFORM_EXPORT Backend
{
public:
    // Who decides what a program may do with the database: the mode of a file on this machine
    // (every connection may do everything; no roles, no server-side login check), or a server
    // that grants rights to roles (and keeps the users' password hashes to itself).
    enum class Access { OwnFile, ServerRoles };

    // A new backend for a connection of this engine.
    static std::unique_ptr<Backend> make(Engine engine);
    // The engine's backend that belongs to no connection (lives as long as the program).
    static const Backend &of(Engine engine);

    virtual ~Backend() = default;
    Backend(const Backend &) = delete;
    Backend &operator=(const Backend &) = delete;

    virtual Engine engine() const = 0;
    // "sqlite" or "postgres": the aliases' driver= and the migrations' file suffix.
    virtual QString name() const = 0;
    virtual Access access() const = 0;

    // Connecting. connection() hands out the registered Qt connection of the driver named by
    // driverName() (made on first call); open() sets it up from the alias, opens it and sets
    // up the session. Throws db::Error naming the alias and the driver's reason.
    virtual QString driverName() const = 0;
    // loginUser: the login user's code (Database::setLoginUser), for an alias that connects as
    // that user's own role and for what the session tells the server about its program.
    virtual void open(const std::function<QSqlDatabase()> &connection, const AliasConfig &config,
                      const QString &alias, const QString &password,
                      const QString &loginUser) const = 0;
    // What an alias of the engine names, for users: the engine and its file, or its server and
    // database (never a password).
    virtual QString describe(const AliasConfig &config) const = 0;
    // After a failed statement on an open connection of the alias config: whether the
    // connection is gone (then closed, so that the next statement reconnects). A failed probe
    // inside a transaction that only says the transaction is aborted is no loss; a connection
    // to a server that cannot write although the alias wants one that can is.
    virtual bool lost(QSqlDatabase connection, const AliasConfig &config,
                      bool inTransaction) const = 0;

    // Whether the driver can take a statement's whole result at once (instead of a result per
    // row) and run a text with nothing to bind as one simple query (instead of a prepare, its
    // execution and the deallocation: three waits for a server). SQLite's driver steps its
    // statement either way.
    virtual bool serverResults() const = 0;

    // Statements that begin a write transaction (SQLite takes its write lock at once) and one
    // in which the server refuses every write (where the engine has no such mode, a plain one:
    // the read-only check of each statement guards it then).
    virtual QString beginWrite() const = 0;
    virtual QString beginReadOnly() const = 0;

    // The dialect (Dialect forwards here).
    virtual QString castSmallInt(const QString &expr) const = 0;
    // The column type of a table's own numbering key ("{AUTOID}" in the migrations).
    virtual QString autoIdColumn() const = 0;
    // A list of codes bound to one parameter (":Codes") read back as the table C(Code), and
    // the value to bind for it: one statement serves any number of codes.
    virtual QString codeListTable(const QString &marker) const = 0;
    virtual QString codeListValue(const QStringList &codes) const = 0;
    // Rows given column by column: each column's values bound to one marker (as codeListValue
    // writes them), read back as the table alias(names..., n), n a row's place counted from 1.
    // types are the columns' SQL types ("varchar", "integer"). Empty where the engine offers no
    // such table; a caller then writes row by row.
    virtual QString columnRowsTable(const QStringList &markers, const QStringList &types,
                                    const QString &alias, const QStringList &names) const = 0;
    // "text like pattern" ignoring the case of ASCII letters, with no escape character.
    virtual QString likeIgnoringCase(const QString &text, const QString &pattern) const = 0;
    // Appended to a select inside a write transaction: locks the rows it reads against other
    // writers. Empty where the write transaction locks the whole database already.
    virtual QString rowLock() const = 0;
    // Appended to a table's name: makes the engine read it through the named index, when the
    // engine takes such hints and the database has the index; empty otherwise.
    virtual QString indexHint(Database &database, const QString &index) const = 0;

    // The verifier the server keeps for a role's password, made on this side so that the
    // password itself never reaches the server (scram-sha-256 on PostgreSQL). An engine without
    // roles refuses (throws db::Error). connection: an open connection of the engine.
    virtual QString passwordVerifier(const QSqlDatabase &connection, const QString &role,
                                     const QString &password) const = 0;

    // zydb backup: the alias's database copied into the file at path `to` (made empty by the
    // caller) while other programs may use it; a writer holding the database is waited for,
    // about ten seconds in all. An engine whose database is no file of this machine refuses
    // (throws db::Error saying what to use instead).
    struct DatabaseCopy
    {
        bool opened = false; // both files were opened (else why says why not)
        bool done = false;
        bool diskFull = false;
        bool ioError = false; // the write failed: systemErrno is what the system said
        int systemErrno = 0;
        QString why; // the engine's message when not done
    };
    virtual DatabaseCopy copyDatabase(const AliasConfig &config, const QString &to) const = 0;

    // Inside a migration's transaction: waits until no other program migrates the database
    // (the lock ends with the transaction). Throws db::Error.
    virtual void lockMigrations(Database &database) const = 0;

    // Readers of an executed query of the engine's driver (db/ResultReader.h), working on the
    // query, which must outlive them: its rows into a data set's columns, and its rows one at a
    // time (db::RowReader).
    virtual std::unique_ptr<detail::ResultReader> reader(QSqlQuery &query) const = 0;
    virtual std::unique_ptr<detail::RowCursor> cursor(QSqlQuery &query) const = 0;

    // Writers of many rows in the connection's current transaction (db/RowWriter.h): one
    // statement with "?" markers, prepared once (db::BatchWriter), and one table's rows at the
    // engine's own speed (db::BulkInsert). Throw db::Error worded as the driver words it.
    virtual std::unique_ptr<detail::RowWriter> writer(Database &database,
                                                      const QString &sql) const = 0;
    virtual std::unique_ptr<detail::TableFiller>
    filler(Database &database, const QString &table, const QStringList &columns) const = 0;

    // Procedure calls (detail::callProcedure has checked the name, made it schema-qualified and
    // refused bad condition or order texts): named values (the names with or without "@") and
    // positional ones, which map onto the procedure's declared parameters in order; a condition
    // or order parameter's value is composed anew (detail::composedParam). wantRows: its result
    // set is read and returned, where nothing the call runs with a condition or order text
    // can write. Throws db::Error.
    // firstRows > 0 with rest (a chunked load, wantRows): only the first firstRows rows are read,
    // and *rest is the stream of the others (left empty when every row was read; a call that
    // cannot stream reads them all).
    virtual detail::Rows callProcedure(Database &db, const QString &name,
                                       const QVector<QPair<QString, QVariant>> &named,
                                       const QVector<QVariant> &positional, bool wantRows,
                                       int firstRows = 0,
                                       std::unique_ptr<detail::RowStream> *rest = nullptr) const
        = 0;
    // Reads the rows of a statement that holds condition or order texts from the grid-tools
    // dialogs (Query::setReadOnly) so that nothing it runs can write: the server refuses every
    // write for it, or the engine checks that the statement only reads. An engine that can do
    // neither refuses the statement (throws db::Error) instead of running it unguarded.
    virtual detail::Rows readGuarded(Database &db, const QString &sql,
                                     const std::function<QVariant(const QString &)> &valueOf)
        const = 0;

protected:
    Backend() = default;
};

} // namespace db
