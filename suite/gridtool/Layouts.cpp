#include "Layouts.h"

#include "OrderText.h"
#include "SettingsStore.h"

#include "ui/DataGrid.h"

namespace gridtool {

namespace {
const QString Design = QStringLiteral("DesignLayout");
const QString Current = QStringLiteral("Layout");
const QString Order = QStringLiteral("Order");
} // namespace

bool storeDesignLayout(SettingsStore &store, const QString &key, const ui::DataGrid &grid)
{
    return store.setText(key, Design, grid.saveLayout());
}

bool storeLayout(SettingsStore &store, const QString &key, const ui::DataGrid &grid)
{
    return store.setText(key, Current, grid.saveLayout());
}

bool restoreLayout(const SettingsStore &store, const QString &key, ui::DataGrid &grid)
{
    const QString layout = store.text(key, Current);
    if (layout.isEmpty())
        return restoreDesignLayout(store, key, grid);
    grid.restoreLayout(layout);
    return true;
}

bool restoreDesignLayout(const SettingsStore &store, const QString &key, ui::DataGrid &grid)
{
    const QString layout = store.text(key, Design);
    if (layout.isEmpty())
        return false;
    grid.restoreLayout(layout);
    return true;
}

QString storedOrder(const SettingsStore &store, const QString &key)
{
    const QString order = store.text(key, Order);
    // The text goes into statements: only what the sort dialog could have written passes.
    bool ok = false;
    parseOrder(order, &ok);
    return ok ? order : QString();
}

bool storeOrder(SettingsStore &store, const QString &key, const QString &order)
{
    return store.setText(key, Order, order);
}

} // namespace gridtool
