#pragma once

#include <QString>

#include <stdexcept>

namespace db {
class Query;
}

// A storage location (tBmHw) as the location dialog edits it.
struct LocationRecord
{
    QString hwCode;
    QString hwName;
    QString isLast = QStringLiteral("0"); // "1": leaf location that can hold items
    QString remark;
    double hwArea = 0; // square metres, 4 decimals
    double hwWeight = 0; // kilograms, 4 decimals
};

// A text that is not a decimal number where one is needed.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &text);
};

// The trimmed text as a fixed-point number with 4 decimals; throws ConversionError (an empty
// text is not a number).
double ParseFixed(const QString &text);
// A number in its shortest decimal form: 12.5, 100.
QString ShortDecimal(double value);

// Stores the location through dbo.sKcInsertHw with Flag "1" (new code) or "0" (stored code) on
// MainDatabase. Database errors are swallowed; false then.
bool SaveLocation(const LocationRecord &location, bool isNew);

// Reads the location with the given code through query (on MainDatabase). False when no row
// comes back. Database errors reach the caller.
bool ReadLocation(db::Query &query, const QString &hwCode, LocationRecord &location);
