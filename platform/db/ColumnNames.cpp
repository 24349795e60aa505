/*
 * Collects column names and qualifiers, from lists or a select list, and answers whether a name is
 * among them. Each kind is kept twice: a lower-case set for lookups and a list with the first
 * spelling, in the order added. The two add functions keep set and list in step.
 */
#include "db/ColumnNames.h"

#include <QRegularExpression>

namespace db {

ColumnNames::ColumnNames(const QStringList &columns, const QStringList &qualifiers)
{
    for (const QString &c : columns)
        addColumn(c);
    for (const QString &q : qualifiers)
        addQualifier(q);
}

ColumnNames ColumnNames::fromSelectList(const QString &selectList)
{
    // Matches a plain name with an optional qualifier and alias: "P.Weight as W" captures P,
    // Weight and W. An item such as "sum(Qty) as Q" does not match and adds no name.
    static const QRegularExpression name(QStringLiteral(
        "^(?:([A-Za-z_][A-Za-z0-9_]*)\\.)?([A-Za-z_][A-Za-z0-9_]*)"
        "(?:\\s+(?:as\\s+)?([A-Za-z_][A-Za-z0-9_]*))?$"),
        QRegularExpression::CaseInsensitiveOption);
    ColumnNames names;
    for (const QString &item : selectList.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = name.match(item.trimmed());
        if (!m.hasMatch())
            continue;
        if (!m.captured(1).isEmpty())
            names.addQualifier(m.captured(1));
        // An alias replaces the column's own name, since the rows carry the alias.
        names.addColumn(m.captured(3).isEmpty() ? m.captured(2) : m.captured(3));
    }
    return names;
}

bool ColumnNames::contains(const QString &qualifier, const QString &column) const
{
    // An empty qualifier passes, leaving the column alone to decide.
    if (!qualifier.isEmpty() && !m_qualifiers.contains(qualifier.toLower()))
        return false;
    return m_columns.contains(column.toLower());
}

ColumnNames &ColumnNames::operator+=(const ColumnNames &other)
{
    for (const QString &c : other.m_spelt)
        addColumn(c);
    for (const QString &q : other.m_qualifierSpelt)
        addQualifier(q);
    return *this;
}

void ColumnNames::addColumn(const QString &column)
{
    if (!column.isEmpty() && !m_columns.contains(column.toLower())) {
        m_columns.insert(column.toLower());
        m_spelt.append(column);
    }
}

void ColumnNames::addQualifier(const QString &qualifier)
{
    if (!qualifier.isEmpty() && !m_qualifiers.contains(qualifier.toLower())) {
        m_qualifiers.insert(qualifier.toLower());
        m_qualifierSpelt.append(qualifier);
    }
}

} // namespace db
