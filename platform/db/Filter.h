#pragma once

// Internal to the data layer: the data set's filter expressions (docs/filter.md).

#include "db/DataSet.h"
#include "db/ValueText.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace db::detail {

class FilterExpr
{
public:
    // Parses a filter text; throws FilterError with the place of the fault.
    static std::shared_ptr<FilterExpr> parse(const QString &text);
    ~FilterExpr();

    // Resolves the field names against a data set's fields and converts each value to its
    // field's type; throws FilterError for an unknown field or a value that does not fit.
    void bind(const QVector<FieldDef> &fields);
    bool matches(const QVector<QVariant> &row) const;

    struct Node;

private:
    FilterExpr() = default;
    QString m_text;
    std::unique_ptr<Node> m_root; // null: every row passes (a blank text)
};

// Whether text matches a pattern in which "*" stands for any run of characters.
bool wildcardMatch(const QString &text, const QString &pattern, Qt::CaseSensitivity cs);


} // namespace db::detail
