#pragma once

#include <QString>

namespace db {
class DataSet;
}
namespace ui {
class DataGrid;
}

// The text of resultColumn in the first row of table whose keyColumn equals keyValue (bound as
// text), over the library's connection; empty when there is no such row or the value is null.
// Table and column names are fixed by the calling screen. Database errors reach the caller.
QString LookupValue(const QString &table, const QString &keyColumn, const QString &resultColumn,
                    const QString &keyValue);

// The number picture for n decimals: ",0." and n zeros; empty (the default display) for n <= 0.
QString DecimalsFormat(int decimals);

// Gives every fixed-point field of the data set its display format from the user's decimal
// settings: names ending (any case) in COUNT take the quantity decimals, JPRICE the purchase
// price decimals, PFPRICE the wholesale price decimals, tested in that order; any other
// fixed-point field ",0.00". Other fields are left alone.
void ApplyNumberFormats(db::DataSet &dataSet);

// Makes every sum footer of the grid add up its own column's field; other columns unchanged.
void SetupSumFooters(ui::DataGrid &grid);

// A fixed-point value (four places) in its shortest decimal form: 1, 2.5, 100, -0.125.
QString ShortestDecimalText(double value);
