#pragma once

// Internal to the data layer: the state of a data set, shared by its source files.

#include "db/DataSet.h"
#include "db/Filter.h"

#include <QHash>

#include <algorithm>

namespace db {

namespace detail {

enum RowFlag : quint8 { Deleted = 0x1, Modified = 0x2, DeletePending = 0x4 };

struct Row
{
    QVector<QVariant> values;
    QVector<QVariant> loaded; // the values as loaded while a change is pending
    quint8 flags = 0;
};

struct Declared
{
    FieldType type;
    int size;
};

} // namespace detail

struct DataSet::Private
{
    bool open = false;
    State state = State::Inactive;
    QVector<FieldDef> fields;
    QHash<QString, int> index; // lower-case name -> field
    QHash<QString, int> exact; // each field's name as written -> what index gives for it
    QVector<detail::Row> rows;
    QVector<int> visible; // raw rows in view, ascending
    int cur = -1;
    bool bof = true;
    bool eof = true;
    QVector<QVariant> buffer;

    QHash<QString, detail::Declared> types; // lower-case name
    QVector<FieldDef> calculated; // declared calculated fields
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

    // Callers mostly spell a name as the field does: that is found without a lower-case copy.
    int field(const QString &name) const
    {
        auto it = exact.constFind(name);
        return it != exact.constEnd() ? *it : index.value(name.toLower(), -1);
    }
    bool filtering() const { return filtered && filter; }
    bool passes(const detail::Row &r) const
    {
        return !(r.flags & detail::Deleted) && (!filtering() || filter->matches(r.values));
    }
    void rebuildVisible()
    {
        visible.clear();
        visible.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            if (passes(rows.at(i)))
                visible.append(i);
        }
    }
    int rowOfRaw(int raw) const
    {
        auto it = std::lower_bound(visible.begin(), visible.end(), raw);
        return it != visible.end() && *it == raw ? int(it - visible.begin()) : -1;
    }
};

} // namespace db
