#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ui {
class DataGrid;
}

namespace gridtool {

struct OrderItem
{
    QString field;
    bool descending = false;
};

// "PluCode desc, DepCode".
QString formatOrder(const QList<OrderItem> &items);
// Reads an order text back. Refuses (ok false) anything but field names with asc/desc;
// with allowedFields given, a field outside them (compared without case) is refused as well.
QList<OrderItem> parseOrder(const QString &text, bool *ok, const QStringList &allowedFields = {});

// The key a grid's sort is stored under: the owning screen's objectName, the grid's objectName
// without its "dgrd" prefix, then "DefCol" (screen frmBatchSet, grid dgrdHead:
// "frmBatchSetHeadDefCol").
QString orderKey(const QString &screenName, const QString &gridName);
QString orderKey(const ui::DataGrid *grid);

} // namespace gridtool
