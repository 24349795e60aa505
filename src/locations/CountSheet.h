#pragma once

#include "boundary/SheetDocument.h"

#include <QHash>
#include <QList>
#include <QString>

// Count sheets in walk order: for the selected location (a leaf; every leaf under a branch; all
// under "<全部>") one section per location, its items in serial-number order with an empty
// column for the counted quantity. The rows are the item list's: the same procedure
// (dbo.sKcShowHwPlu) with the chooser's department and the user's department rights, so the
// sheet never shows a row the list would not.
struct CountSheetRequest
{
    QString hwCode; // a location code or "<全部>"
    QString depCode; // the chooser's department code, "<全部>" or empty
    QString depText; // the chooser's text, for the header ("<全部>": the user's departments)
    QString userCode; // whose department rights narrow the rows
    QString storeName; // for the header
    bool bookQty = false; // print the stock records' quantity (a blind count is the norm)
};

// One location of the tree (tBmHw).
struct LocationEntry
{
    QString code;
    QString name;
    bool leaf = false;
};

// Every tBmHw row by code; the parent of a code is the longest other code it begins with.
QList<LocationEntry> ReadLocations();
QString ParentLocationName(const QList<LocationEntry> &locations, const QString &code);
// The leaf locations at or under code ("<全部>": all), in code order.
QList<LocationEntry> LeafLocationsUnder(const QList<LocationEntry> &locations, const QString &code);

// Bar code and stock quantity of the items stored at or under a location, by
// ItemKey(PluCode, DepCode), read in one statement.
struct ItemFacts
{
    QString barcode;
    QString unit; // tXtPlu.Unit, empty when the item master has none
    double price = 0; // tXtPlu.Price, 0 when not set
    double bookQty = 0;
    bool hasStock = false;
};
QString ItemKey(const QString &pluCode, const QString &depCode);
QHash<QString, ItemFacts> ReadItemFacts(const QString &hwCode);

// The store's name for a printout header: the alias's store_name=, else the alias's name.
QString StoreNameOf(const QString &alias);

// The departments a sheet covers, for its header: the chooser's text for a department; for
// "<全部>" the user's department rights ("0101 饮料、03 散货部", a right covered by a shorter
// one left out; "<全部>" when a blank right grants every department).
QString CoveredDepartmentsText(const QString &depText, const QString &userCode);

// The sheet for the request, read from MainDatabase. No sections when nothing is to be counted
// (a branch without rows); a selected leaf always gets its section, empty or not. A 单位 column
// follows 商品名称 when an item of the sheet has a unit in the item master.
suite::SheetDocument BuildCountSheet(const CountSheetRequest &request);
