#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ui {
class DataGrid;
}

// The bridge to the suite's grid-tools library (libgridtool.so). Every operation loads the
// library, calls one entry point, copies what it returned, lets the library put its own
// application object back, unloads it, and turns the text into values. The library is looked
// for beside this module, then in ZY_LIBRARY_PATH. Result texts are "|"-separated with a first
// status field; a text of one character means the user cancelled.

// The common sequence: load, look up `entryName`, run `call` with the entry's address (the
// caller casts it to its type and copies any returned text), call the library's
// SetOldApplication when `handsApplication`, unload. Shows "DLL文件打开失败，请查找！" when the
// library cannot be loaded and "函数连接错误！" when the entry point is missing; an entry that
// raises an error fails the call silently. Returns true when the call went through.
bool BridgeCall(const char *entryName, bool handsApplication,
                const std::function<void(void *entry)> &call);

// The file the bridge loads: suite::GridToolLibrary unless set otherwise (a bare name is looked
// for as above, a path with "/" is taken as it is). Returns the previous one.
QString SetGridToolFileName(const QString &fileName);
QString GridToolFileName();

// What the query-condition dialog answered: the condition text and its description when the
// user confirmed; not confirmed and both empty when the user cancelled or the dialog failed
// (which is reported).
struct QueryAnswer
{
    bool confirmed = false;
    QString condition;
    QString description;
};

// The query-condition dialog under `key`; nothing when the call did not go through.
std::optional<QueryAnswer> ShowQueryDialog(const QString &key);

// The locate dialog over the grid's data set; true when a row was found (the cursor is on it).
bool LocateRecord(ui::DataGrid *grid);

// The filter dialog: sets and switches on the filter of the grid's data set.
void FilterGrid(ui::DataGrid *grid);

// The sort dialog. confirmed and order are kept as they are unless the dialog answered; an empty
// answer is a confirmed empty order. The caller reloads its list with the order.
bool SortGrid(ui::DataGrid *grid, bool &confirmed, QString &order);

// The order stored under key; empty when there is none or the call failed.
QString ApplySavedSort(const QString &key);

// The column chooser: the library changes the grid's columns. True when the call went through.
bool ChooseColumns(ui::DataGrid *grid, const QString &key);

// Stored column layouts under key: the design layout (every width as shown), the user's layout,
// and restoring the user's layout onto the grid.
void SaveDefaultLayout(ui::DataGrid *grid, const QString &key);
void SaveCurrentLayout(ui::DataGrid *grid, const QString &key);
void LoadCurrentLayout(ui::DataGrid *grid, const QString &key);

// Pickers over tableText (a table list with an optional condition) showing fields ("|"-separated)
// under titles. PickOne and PickOneMulti return the chosen row's values joined by "+", empty
// when nothing was chosen; PickMany returns one such entry per chosen row.
QString PickOne(const QString &tableText, const QString &fields, const QString &titles);
QString PickOneMulti(const QString &tableText, const QString &fields, const QString &titles,
                     int fieldCount);
QStringList PickMany(const QString &tableText, const QString &fields, const QString &titles,
                     int fieldCount);
