#pragma once

// Internal to the data layer: the state of a data set, shared by its source files.

#include "db/Column.h"
#include "db/DataSet.h"
#include "db/Filter.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>
#include <vector>

namespace db {

namespace detail {

enum RowFlag : quint8 { Deleted = 0x1, Modified = 0x2, DeletePending = 0x4 };

struct Declared
{
    FieldType type;
    int size;
};

// A row's changed fields with their values as loaded (mostly one field).
using KeptValues = QVarLengthArray<std::pair<int, QVariant>, 2>;

struct Lookup
{
    FieldDef def;
    QString keyName;
    int key = -1; // the field whose value is looked up
    DataSet::RowLookupHandler handler;
};

} // namespace detail

// Rows are held by column (detail::Column): fields fetched and calculated fields each have one;
// lookup fields follow them and are resolved when read.
struct DataSet::Private
{
    DataSet *q = nullptr;
    bool open = false;
    State state = State::Inactive;
    QVector<FieldDef> fields;
    QHash<QString, int> index; // lower-case name -> field
    QHash<QString, int> exact; // each field's name as written -> what index gives for it
    std::vector<detail::Column> columns; // one per stored field
    std::vector<quint8> flags; // per raw row
    // Rows with pending changes -> each changed field's value as loaded. A field not there still
    // holds its loaded value in its column; a pending deletion has an empty entry. A row keeps
    // its few fields in a flat list of its own, no table: a renumbering keeps one for each of
    // thousands of rows.
    QHash<int, detail::KeptValues> loaded;
    int rowCount = 0;
    QVector<int> visible; // raw rows in view, ascending
    int cur = -1;
    bool bof = true;
    bool eof = true;
    QHash<int, QVariant> buffer; // the current row's edited fields, while editing

    QHash<QString, detail::Declared> types; // lower-case name
    QVector<FieldDef> calculated; // declared calculated fields
    QVector<detail::Lookup> lookups; // declared lookup fields
    QHash<QString, QString> formats; // lower-case name -> display format
    LoadedHandler loadedHandler;
    CalcHandler calcHandler;

    QString filterText;
    std::shared_ptr<detail::FilterExpr> filter;
    bool filtered = false;

    std::function<bool()> newHook;
    bool cached = false;
    QStringList modifySql;
    QStringList deleteSql;

    bool chunked = false; // setChunkedLoad
    std::shared_ptr<detail::RowStream> stream; // a running chunked load's other rows
    quint64 load = 0; // the running load's number, for its queued continuations
    qint64 sliceMs = 0; // how long the next chunk reads
    int firstChunkTimer = 0; // the zero timer that posts a load's first chunk
    int fetchedCount = 0; // the statement's columns (the calculated ones follow)
    LoadFailedHandler loadFailed;

    int holds = 0; // disableControls() depth
    bool heldChange = false; // something was kept from the controls meanwhile

    // Callers mostly spell a name as the field does: that is found without a lower-case copy.
    int field(const QString &name) const
    {
        auto it = exact.constFind(name);
        return it != exact.constEnd() ? *it : index.value(name.toLower(), -1);
    }
    int stored() const { return int(columns.size()); }
    QVariant valueAt(int raw, int f) const
    {
        if (f < stored())
            return columns[size_t(f)].value(raw);
        const detail::Lookup &l = lookups.at(f - stored());
        return l.handler ? l.handler(raw, valueAt(raw, l.key)) : QVariant();
    }
    // A field's value as loaded (before the row's pending changes).
    QVariant loadedValue(int raw, int f) const
    {
        const auto row = loaded.constFind(raw);
        if (row != loaded.constEnd()) {
            for (const auto &[field, value] : *row) {
                if (field == f)
                    return value;
            }
        }
        if (f < stored())
            return columns[size_t(f)].value(raw);
        const detail::Lookup &l = lookups.at(f - stored());
        return l.handler ? l.handler(raw, loadedValue(raw, l.key)) : QVariant();
    }
    // Keeps the loaded values of the fields an edit is about to change.
    void keepLoaded(int raw, const QHash<int, QVariant> &edits)
    {
        detail::KeptValues &kept = loaded[raw];
        for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
            const int f = it.key();
            if (f < stored()
                && std::none_of(kept.cbegin(), kept.cend(),
                                [f](const auto &k) { return k.first == f; }))
                kept.append({f, columns[size_t(f)].value(raw)});
        }
    }
    QVector<QVariant> rowValues(int raw) const
    {
        QVector<QVariant> out;
        out.reserve(fields.size());
        for (int f = 0; f < fields.size(); ++f)
            out.append(valueAt(raw, f));
        return out;
    }
    // The current row's values with the edits applied.
    QVector<QVariant> editedRow(int raw) const
    {
        QVector<QVariant> out = rowValues(raw);
        for (auto it = buffer.cbegin(); it != buffer.cend(); ++it)
            out[it.key()] = it.value();
        return out;
    }
    bool filtering() const { return filtered && filter; }
    bool passes(int raw) const
    {
        return !(flags[size_t(raw)] & detail::Deleted)
            && (!filtering() || filter->matches(rowValues(raw)));
    }
    void rebuildVisible()
    {
        visible.clear();
        visible.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            if (passes(i))
                visible.append(i);
        }
    }
    int rowOfRaw(int raw) const
    {
        auto it = std::lower_bound(visible.begin(), visible.end(), raw);
        return it != visible.end() && *it == raw ? int(it - visible.begin()) : -1;
    }

    // The signals the controls follow; while they are held each is noted instead, and one reset
    // tells them at the end.
    bool held()
    {
        if (holds == 0)
            return false;
        heldChange = true;
        return true;
    }
    void aboutToReset()
    {
        if (!held())
            Q_EMIT q->rowsAboutToBeReset();
    }
    void reset()
    {
        if (!held())
            Q_EMIT q->rowsReset();
    }
    void changed(int row)
    {
        if (!held())
            Q_EMIT q->rowChanged(row);
    }
    void moved()
    {
        if (!held())
            Q_EMIT q->cursorMoved(cur);
    }
    void stateChanged()
    {
        if (!held())
            Q_EMIT q->stateChanged();
    }
};

} // namespace db
