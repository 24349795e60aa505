#pragma once

// Internal to the data layer: running one statement with ":Name" parameters, reading its rows,
// and the engine-free part of a procedure call. What only one engine does is in its backend's
// files (SqliteBackend.h, PostgresBackend.h and the files of their names).

#include "db/Column.h"
#include "db/DataSet.h"
#include "db/Dialect.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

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
// Named: ":Name" markers (as every statement of the data layer has them); Positional: "?"
// markers, each with an empty name (a text they were made into).
enum class Markers { Named, Positional };
Placeholders parsePlaceholders(const QString &sql, Markers markers = Markers::Named);
// The statement with its markers numbered as libpq takes them ("$1", "$2" ...).
QString numberedMarkers(const Placeholders &placeholders);

// The value a parameter binds: a null string binds '' (Qt would bind NULL), an invalid
// QVariant binds NULL, everything else as it is.
QVariant bindable(const QVariant &value);

// The value of a named parameter; throws db::Error when it has none.
using Resolver = std::function<QVariant(const QString &name)>;

// The statement's markers and the values they bind, refused as a whole when the text holds
// more than one statement (QPSQL runs a text of several when it formats the values into the
// text itself) or a text or value holds a broken character. Throws db::Error.
Placeholders checkedStatement(const QString &sql, const Resolver &valueOf,
                              QVector<QVariant> &values);
// A statement's text as messages quote it: blanks folded, at most 300 characters.
QString shortSql(const QString &sql);

// Throws db::Error when a text holds half of a UTF-16 surrogate pair (a broken paste): the
// drivers would store it as "?" and report success. Other values pass.
void refuseBrokenText(const QVariant &value);
// Whether text holds such a half pair.
bool hasBrokenText(QStringView text);

// A statement's failure as every statement reports it: the driver's reason (why) and the
// statement's text; a db::ConnectionError when the connection was lost (db.checkLost() said so).
[[noreturn]] void statementFailed(Database &db, const QString &why, const QString &sql, bool lost);

// The named connection a statement runs on; throws db::Error when there is none.
Database &databaseNamed(const QString &name);

// What a statement run does: a read may run once more, a write never.
enum class Effect { Writes, Reads };
// How an engine that can (Backend::serverResults) hands over the rows: one result per row as
// they come, or the whole result at once (which costs more than the rows of a narrow list; a
// wide one is better not held twice).
enum class Result { ByRow, Whole };

// Prepares, binds and executes one statement (never more than one: both drivers refuse a
// prepared text of several). A statement that reads is run once more when the connection was
// lost before it and no transaction is under way. Throws db::Error / db::ConnectionError.
// check, when given, sees the prepared query before it runs (SQLite: whether it only reads).
// precision: how the driver hands out numbers (doubles unless told otherwise).
QSqlQuery run(Database &db, const QString &sql, const Resolver &valueOf, Effect effect,
              const std::function<void(QSqlQuery &)> &check = {},
              QSql::NumericalPrecisionPolicy precision = QSql::LowPrecisionDouble,
              Result result = Result::ByRow);
// The same for a statement with "?" markers and a value for each, in order.
QSqlQuery runPositional(Database &db, const QString &sql, const QVariantList &positional,
                        Effect effect,
                        QSql::NumericalPrecisionPolicy precision = QSql::LowPrecisionDouble);

// All rows of an executed query, by column, with field types inferred from the driver.
struct Rows
{
    QVector<FieldDef> fields;
    std::shared_ptr<std::vector<Column>> columns;
};
Rows readAll(QSqlQuery &query, Engine engine);

// Converts a value to what a field of that type holds (qlonglong, double, QDate, QString);
// *ok false when it does not fit.
QVariant convertTo(const QVariant &value, FieldType type, bool *ok = nullptr);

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

// A procedure parameter's name without its "@".
QString procedureParam(const QString &name);
// A condition or order parameter's value as the statement gets it (db::ConditionText): the
// text parsed and written anew; throws db::Error for a text the grammar refuses.
QString composedParam(const QString &param, const QVariant &value);

// Whether a procedure parameter carries a grid-tools condition or order text (by the suite's
// naming: pWhereSql, pOrderSql); such values are parsed and written anew
// (db::ConditionText::composeParam).
bool isConditionParam(const QString &name);

} // namespace detail
} // namespace db
