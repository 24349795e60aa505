#pragma once

#include "zyplatform_global.h"

#include <QString>
#include <QStringList>

namespace db {

enum class Engine { Sqlite, Postgres };

// The few statement pieces whose text differs between the engines. Everything else is written
// once in portable SQL.
class ZYPLATFORM_EXPORT Dialect
{
public:
    explicit Dialect(Engine engine)
        : m_engine(engine)
    { }
    Engine engine() const { return m_engine; }
    QString name() const; // "sqlite" or "postgres"

    // String concatenation of two SQL expressions: a || b on both engines.
    QString concat(const QString &a, const QString &b) const;
    // Cast an expression to a small integer.
    QString castSmallInt(const QString &expr) const;
    // Statement that starts a write transaction ("BEGIN IMMEDIATE" on SQLite).
    QString beginWrite() const;
    // A string literal for text, its quotes doubled; the only safe way to put a value into a
    // condition text that another program composes.
    static QString quoteLiteral(const QString &text);

private:
    Engine m_engine;
};

} // namespace db
