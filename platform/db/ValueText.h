#pragma once

// How the data layer writes values as text: the plain form of a stored value (filters, keys in
// messages, a grid's editor) and the number pictures of display formats (cells and footers).

#include "db/DataSet.h"

#include <QString>
#include <QVariant>

namespace db::detail {

// The plain text of a stored value: numbers without grouping, dates as yyyy-MM-dd, null empty.
QString valueText(const QVariant &value, FieldType type);

// A number formatted by a picture: "," groups thousands, "0" is a digit always shown, "#" a
// digit shown when needed, "." the decimal point; "pos;neg;zero" sections; other text kept.
QString formatNumber(double value, const QString &picture);

} // namespace db::detail
