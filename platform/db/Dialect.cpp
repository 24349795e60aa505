/*
 * Builds the SQL fragments that depend on the engine given at construction, plus quoted text
 * literals.
 */
#include "db/Dialect.h"

namespace db {

QString Dialect::name() const
{
    return m_engine == Engine::Postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite");
}

QString Dialect::concat(const QString &a, const QString &b) const
{
    // The parentheses let the result stand inside a larger expression.
    return QStringLiteral("(%1 || %2)").arg(a, b);
}

QString Dialect::castSmallInt(const QString &expr) const
{
    return m_engine == Engine::Postgres ? QStringLiteral("CAST(%1 AS smallint)").arg(expr)
                                        : QStringLiteral("CAST(%1 AS integer)").arg(expr);
}

QString Dialect::beginWrite() const
{
    return m_engine == Engine::Postgres ? QStringLiteral("BEGIN")
                                        : QStringLiteral("BEGIN IMMEDIATE");
}

QString Dialect::quoteLiteral(const QString &text)
{
    QString out = text;
    // The text it's becomes 'it''s', and an empty text becomes two quotes.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace db
