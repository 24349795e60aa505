#pragma once

#include "zyplatform_global.h"

#include <QString>
#include <QStringList>

namespace db {

// The engines the data layer speaks to; each has its backend (db/Backend.h), which is the only
// place that tells them apart.
enum class Engine { Sqlite, Postgres };

class Backend;

// The few statement pieces whose text differs between the engines, as their backends write
// them. Everything else is written once in portable SQL.
class ZYPLATFORM_EXPORT Dialect
{
public:
    explicit Dialect(Engine engine);
    Engine engine() const;
    QString name() const; // "sqlite" or "postgres"

    // String concatenation of two SQL expressions: a || b on both engines.
    QString concat(const QString &a, const QString &b) const;
    // Cast an expression to a small integer.
    QString castSmallInt(const QString &expr) const;
    // Statement that starts a write transaction ("BEGIN IMMEDIATE" on SQLite).
    QString beginWrite() const;
    // The column type of a table's own numbering key ("{AUTOID}" in the migrations).
    QString autoIdColumn() const;
    // Any number of codes bound to the one parameter marker (":Codes") and read back as the
    // table C(Code): the table expression and the value to bind.
    QString codeListTable(const QString &marker) const;
    QString codeListValue(const QStringList &codes) const;
    // Rows given column by column: each column's values bound to one marker (as codeListValue
    // writes them), read back as the table alias(names..., n), n a row's place counted from 1.
    // types are the columns' SQL types ("varchar", "integer"). Empty where the engine offers no
    // such table; a caller then writes row by row.
    QString columnRowsTable(const QStringList &markers, const QStringList &types,
                            const QString &alias, const QStringList &names) const;
    // "text like pattern" ignoring the case of ASCII letters, with no escape character.
    QString likeIgnoringCase(const QString &text, const QString &pattern) const;
    // Appended to a select in a write transaction to lock the rows it reads; empty where the
    // write transaction holds the whole database already.
    QString rowLock() const;
    // A string literal for text, its quotes doubled; the only safe way to put a value into a
    // condition text that another program composes.
    static QString quoteLiteral(const QString &text);

private:
    const Backend *m_backend;
};

} // namespace db
