/*
 * Small helpers for list screens: a single-value lookup in the main database, display formats for
 * number fields, footer set-up for sum columns and a compact number text. The format helpers take
 * their decimals from the login context, so ApplyNumberFormats needs the data set's fields to be
 * defined and the login settings to be in place.
 */
#include "framework/Lookup.h"

#include "common/TextUtils.h"
#include "db/DataSet.h"
#include "db/Query.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"
#include "ui/DataGrid.h"

QString LookupValue(const QString &table, const QString &keyColumn, const QString &resultColumn,
                    const QString &keyValue)
{
    db::Query query;
    query.setDatabaseName(MainDatabaseName());
    // Table and column names become part of the statement and must be identifiers from the calling
    // code; only the key value is bound as a parameter.
    query.setSql({QStringLiteral(" Select ") + resultColumn + QStringLiteral(" from ") + table,
                  QStringLiteral(" Where ") + keyColumn + QStringLiteral(" = :SFldName ")});
    query.bind(QStringLiteral("SFldName"), keyValue);
    query.open();
    if (query.isEmpty())
        return {};
    // The one column selected; a null value reads as an empty text.
    const QVariant value = query.value(0, 0);
    return value.isNull() ? QString() : value.toString();
}

QString DecimalsFormat(int decimals)
{
    if (decimals <= 0)
        return {};
    // Two decimals give ",0.00"; zero or fewer give an empty format.
    return QStringLiteral(",0.") + QString(decimals, u'0');
}

void ApplyNumberFormats(db::DataSet &dataSet)
{
    const QString quantity = DecimalsFormat(LoginContext::QtyDecimals());
    const QString purchasePrice = DecimalsFormat(LoginContext::JPriceDecimals());
    const QString wholesalePrice = DecimalsFormat(LoginContext::PfPriceDecimals());
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const db::FieldDef &field = dataSet.fieldDef(i);
        if (field.type != db::FieldType::Fixed)
            continue;
        // Upper case makes the suffix test independent of how the database spells the name. Fixed
        // fields matching no suffix get two decimals.
        const QString name = AsciiUpper(field.name);
        if (name.endsWith(QLatin1String("COUNT")))
            dataSet.setDisplayFormat(i, quantity);
        else if (name.endsWith(QLatin1String("JPRICE")))
            dataSet.setDisplayFormat(i, purchasePrice);
        else if (name.endsWith(QLatin1String("PFPRICE")))
            dataSet.setDisplayFormat(i, wholesalePrice);
        else
            dataSet.setDisplayFormat(i, QStringLiteral(",0.00"));
    }
}

void SetupSumFooters(ui::DataGrid &grid)
{
    for (int i = 0; i < grid.columnCount(); ++i) {
        ui::GridColumn column = grid.column(i);
        if (column.footer != ui::FooterKind::Sum)
            continue;
        // The column is a copy and takes effect only through setColumn.
        column.footerField = column.fieldName;
        grid.setColumn(i, column);
    }
}

QString ShortestDecimalText(double value)
{
    QString text = QString::number(db::roundFixed(value), 'f', 4);
    // The point stops the zero stripping, so 100 goes from "100.0000" to "100." and then "100",
    // keeping its own zeros. 2.5 ends as "2.5", and a negative zero loses its sign.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}
