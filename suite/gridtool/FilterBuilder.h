#pragma once

#include "ConditionBuilder.h"

#include <QList>

namespace gridtool {

// The filter dialog's rows as a filter text in the data set's own expression language
// (docs/filter.md): field, comparison, value in single quotes with '' for a quote, "*" as
// wildcard, and/or. 包含 becomes '*v*', 开头是 'v*', 介于 a pair of comparisons in parentheses,
// 为空 a comparison with '' (null for numbers). Numeric fields take numbers only. The text is never SQL.
BuiltCondition buildFilter(const QList<ConditionTerm> &terms);

// The operators the filter dialog offers.
QList<Operator> filterOperators();

} // namespace gridtool
