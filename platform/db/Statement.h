#pragma once

// Internal to the data layer: running one statement with ":Name" parameters, reading its rows,
// and calling procedures on either engine.

#include "db/Column.h"
#include "db/DataSet.h"
#include "db/Dialect.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;
struct pg_result;
typedef struct pg_result PGresult; // as libpq declares it

namespace db {

class Database;

namespace detail {

// A statement whose ":Name" parameters became "?" markers, with the names in order. Quoted
// texts, quoted names, comments and "::" casts are left alone.
struct Placeholders
{
    QString sql;
    QStringList names;
    QVector<qsizetype> markers; // where each "?" stands in sql
    bool several = false; // more than one statement
};
Placeholders parsePlaceholders(const QString &sql);

// The value a parameter binds: a null string binds '' (Qt would bind NULL), an invalid
// QVariant binds NULL, everything else as it is.
QVariant bindable(const QVariant &value);

// The value of a named parameter; throws db::Error when it has none.
using Resolver = std::function<QVariant(const QString &name)>;

// Throws db::Error when a text holds half of a UTF-16 surrogate pair (a broken paste): the
// drivers would store it as "?" and report success. Other values pass.
void refuseBrokenText(const QVariant &value);
// Whether text holds such a half pair.
bool hasBrokenText(QStringView text);

// The named connection a statement runs on; throws db::Error when there is none.
Database &databaseNamed(const QString &name);

// Prepares, binds and executes one statement (never more than one: both drivers refuse a
// prepared text of several). A statement that reads is run once more when the connection was
// lost before it and no transaction is under way. Throws db::Error / db::ConnectionError.
// check, when given, sees the prepared query before it runs (SQLite: whether it only reads).
// precision: how the driver hands out numbers (doubles unless told otherwise).
// whole: PostgreSQL hands over the whole result at once instead of one result per row (which
// costs more than the rows of a narrow list; a wide one is better not held twice).
QSqlQuery run(Database &db, const QString &sql, const Resolver &valueOf, bool reads,
              const std::function<void(QSqlQuery &)> &check = {},
              QSql::NumericalPrecisionPolicy precision = QSql::LowPrecisionDouble,
              bool whole = false);

// All rows of an executed query, by column, with field types inferred from the driver.
struct Rows
{
    QVector<FieldDef> fields;
    std::shared_ptr<std::vector<Column>> columns;
};
Rows readAll(QSqlQuery &query, Engine engine);

// PostgreSQL: runs a statement that only reads (":Name" parameters, checked as run() checks
// them) straight through libpq on the connection's own handle, in single-row mode, and reads
// its rows by column as they come (the client reads while the server still sends, and a wide
// result is never held twice). QPSQL would PREPARE and EXECUTE it, and the server keeps every
// row of an EXECUTE once more before it sends the first. Throws as run() does. Empty when the
// handle is busy (nothing ran) or when a column or value needs the driver's own conversion
// (the statement ran and its rows were dropped): the caller then reads through run() and
// readAll(), which is why only a statement that cannot write may come here.
std::optional<Rows> readDirect(Database &db, const QString &sql, const Resolver &valueOf);

// Text-format PostgreSQL results, one or many (a row each), into columns.
class PgRowsReader
{
public:
    // False when a column or value needs the driver's own conversion.
    bool add(const PGresult *result);
    Rows finish();

private:
    bool start(const PGresult *result);
    Rows m_rows;
    std::vector<quint8> m_reads; // how each column is read
    bool m_started = false;
};

// Converts a value to what a field of that type holds (qlonglong, double, QDate, QString);
// *ok false when it does not fit.
QVariant convertTo(const QVariant &value, FieldType type, bool *ok = nullptr);

// The SQLite statement behind a query; null on other engines.
sqlite3_stmt *sqliteStatement(QSqlQuery &query);
// The PostgreSQL driver's result of the current row (of a forward-only query, the result holds
// just that row); null on other engines.
PGresult *postgresResult(const QSqlQuery &query);

// True when the prepared SQLite statement changes nothing.
bool sqliteReadOnly(QSqlQuery &query);

// "Exec dbo.X :a,:b" (or "Execute", "@p = :a" named arguments); nullopt-like: valid false.
struct ProcCall
{
    bool valid = false;
    QString name;
    struct Arg
    {
        QString param; // without "@"; empty for a positional argument
        QString expr; // ":Name", a quoted text, a number or NULL
    };
    QVector<Arg> args;
};
ProcCall parseExec(const QString &sql);

// Runs a procedure. values maps parameter names (without "@", any case) to values; positional
// arguments map onto the declared parameters. wantRows: the result set is read and returned.
Rows callProcedure(Database &db, const QString &name,
                   const QVector<QPair<QString, QVariant>> &named,
                   const QVector<QVariant> &positional, bool wantRows);

bool isIdentifier(const QString &text, bool dotted);

// Runs fn (which reads rows on db) so that nothing it runs can write: on PostgreSQL inside a
// READ ONLY transaction, or, when the caller has a transaction open, inside a savepoint made
// read-only and rolled back afterwards (so the caller's transaction can go on writing). On
// SQLite the statement's own check (sqliteReadOnly) does that; fn runs as it is.
Rows readOnly(Database &db, const std::function<Rows()> &fn);

// Whether a procedure parameter carries a grid-tools condition or order text (by the suite's
// naming: pWhereSql, pOrderSql); such values are parsed and written anew
// (db::ConditionText::composeParam).
bool isConditionParam(const QString &name);

} // namespace detail
} // namespace db
