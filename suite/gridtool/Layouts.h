#pragma once

#include <QString>

namespace ui {
class DataGrid;
}

namespace gridtool {

class SettingsStore;

// A grid's column layout (ui::DataGrid::saveLayout text) kept under a key: the screen's design
// layout, and the layout the user last had. Restoring takes the user's layout, else the design
// one; columns the grid no longer has are ignored by the grid.
bool storeDesignLayout(SettingsStore &store, const QString &key, const ui::DataGrid &grid);
bool storeLayout(SettingsStore &store, const QString &key, const ui::DataGrid &grid);
bool restoreLayout(const SettingsStore &store, const QString &key, ui::DataGrid &grid);
bool restoreDesignLayout(const SettingsStore &store, const QString &key, ui::DataGrid &grid);

// The sort order stored under a key ("Order").
QString storedOrder(const SettingsStore &store, const QString &key);
bool storeOrder(SettingsStore &store, const QString &key, const QString &order);

} // namespace gridtool
