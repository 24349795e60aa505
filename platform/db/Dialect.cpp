/*
 * Passes the statement pieces that differ between engines on to the backend chosen at
 * construction, and writes concatenation and string literals itself, as they are the same for
 * both.
 */
#include "db/Dialect.h"

#include "db/Backend.h"

namespace db {

// Only the backend's address is kept, so the backend must outlive this object and its copies.
Dialect::Dialect(Engine engine)
    : m_backend(&Backend::of(engine))
{ }

Engine Dialect::engine() const
{
    return m_backend->engine();
}

QString Dialect::name() const
{
    return m_backend->name();
}

QString Dialect::concat(const QString &a, const QString &b) const
{
    // Both texts go in with one arg() call, so a "%2" inside a is not taken for the place of b.
    return QStringLiteral("(%1 || %2)").arg(a, b);
}

QString Dialect::castSmallInt(const QString &expr) const
{
    return m_backend->castSmallInt(expr);
}

QString Dialect::beginWrite() const
{
    return m_backend->beginWrite();
}

QString Dialect::autoIdColumn() const
{
    return m_backend->autoIdColumn();
}

QString Dialect::codeListTable(const QString &marker) const
{
    return m_backend->codeListTable(marker);
}

QString Dialect::codeListValue(const QStringList &codes) const
{
    return m_backend->codeListValue(codes);
}

QString Dialect::columnRowsTable(const QStringList &markers, const QStringList &types,
                                 const QString &alias, const QStringList &names) const
{
    return m_backend->columnRowsTable(markers, types, alias, names);
}

QString Dialect::likeIgnoringCase(const QString &text, const QString &pattern) const
{
    return m_backend->likeIgnoringCase(text, pattern);
}

QString Dialect::rowLock() const
{
    return m_backend->rowLock();
}

QString Dialect::quoteLiteral(const QString &text)
{
    QString out = text;
    // The text it's comes out as 'it''s', and an empty text as two quotes.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace db
