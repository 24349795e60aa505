/*
 * Saves and restores a grid's layout, its splitter position and its sort order as texts in the
 * settings store, under the grid's key. The design layout and the current one are separate
 * entries: restoring tries the current one first and falls back to the design.
 */
#include "Layouts.h"

#include "OrderText.h"
#include "SettingsStore.h"

#include "ui/DataGrid.h"

#include <QSplitter>

namespace gridtool {

namespace {
// Entry names under a grid's key; after renaming one, values already stored under the old name are
// no longer found.
const QString Design = QStringLiteral("DesignLayout");
const QString Current = QStringLiteral("Layout");
const QString Order = QStringLiteral("Order");
const QString Splitter = QStringLiteral("Splitter");

// The splitter the grid sits in (at any depth), if any: its position goes with the layout.
QSplitter *splitterOf(const ui::DataGrid &grid)
{
    // The nearest splitter wins; the search stops at the grid's own window.
    for (QWidget *w = grid.parentWidget(); w; w = w->parentWidget()) {
        if (auto *splitter = qobject_cast<QSplitter *>(w))
            return splitter;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void restoreSplitter(const SettingsStore &store, const QString &key, const ui::DataGrid &grid)
{
    QSplitter *splitter = splitterOf(grid);
    if (!splitter)
        return;
    QList<int> sizes;
    for (const QString &part : store.text(key, Splitter).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (!ok || size < 0)
            return; // a damaged entry: keep the design's position
        sizes << size;
    }
    // Sizes are applied only if they fit the panes: "200,400" suits two panes but is ignored for
    // three, and a missing entry gives no sizes at all.
    if (sizes.size() == splitter->count())
        splitter->setSizes(sizes);
}
} // namespace

bool storeDesignLayout(SettingsStore &store, const QString &key, const ui::DataGrid &grid)
{
    return store.setText(key, Design, grid.saveLayout());
}

bool storeLayout(SettingsStore &store, const QString &key, const ui::DataGrid &grid)
{
    if (QSplitter *splitter = splitterOf(grid)) {
        QStringList sizes;
        for (int size : splitter->sizes())
            sizes << QString::number(size);
        store.setText(key, Splitter, sizes.join(u','));
    }
    return store.setText(key, Current, grid.saveLayout());
}

// Returns false only if neither layout is stored; the splitter is restored first in either case.
bool restoreLayout(const SettingsStore &store, const QString &key, ui::DataGrid &grid)
{
    restoreSplitter(store, key, grid);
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
    // Only the verdict is used: a text that parses is returned unchanged, otherwise the result is
    // empty.
    parseOrder(order, &ok);
    return ok ? order : QString();
}

// Stores the text as given; storedOrder() does the checking when it is read.
bool storeOrder(SettingsStore &store, const QString &key, const QString &order)
{
    return store.setText(key, Order, order);
}

} // namespace gridtool
