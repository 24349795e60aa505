#pragma once

#include "zyplatform_global.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace db {

// The names a condition or order text may use: the columns of the rows it narrows or sorts
// (a screen's list fields), compared without regard to case, and the table aliases that may
// qualify them ("A.PluCode"). A text naming anything else is refused.
class ZYPLATFORM_EXPORT ColumnNames
{
public:
    ColumnNames() = default;
    explicit ColumnNames(const QStringList &columns, const QStringList &qualifiers = {});

    // The names of a select list: "PluCode, A.PluName, P.Weight as W" gives PluCode, PluName,
    // W; a dotted name's qualifier becomes a qualifier.
    static ColumnNames fromSelectList(const QString &selectList);

    bool contains(const QString &qualifier, const QString &column) const;
    bool isEmpty() const { return m_columns.isEmpty(); }
    QStringList columns() const { return m_spelt; }
    QStringList qualifiers() const { return m_qualifierSpelt; }
    ColumnNames &operator+=(const ColumnNames &other);

private:
    void addColumn(const QString &column);
    void addQualifier(const QString &qualifier);

    QSet<QString> m_columns; // folded to lower case
    QSet<QString> m_qualifiers;
    QStringList m_spelt;
    QStringList m_qualifierSpelt;
};

} // namespace db
