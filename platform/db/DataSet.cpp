#include "db/DataSet.h"

#include "db/DataSetPrivate.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Filter.h"
#include "db/Statement.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace db {

using namespace detail;

DataSet::DataSet(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{ }

DataSet::~DataSet() = default;

int DataSet::spareColumns() const
{
    return int(d->calculated.size());
}

void DataSet::writeRow(const QVector<QVariant> &, const QVector<QVariant> &) { }

void DataSet::removeRow(const QVector<QVariant> &) { }

// ---- open / close ----------------------------------------------------------------------------

void DataSet::open()
{
    if (d->open)
        close();
    Fetched f = fetch();
    auto p = std::make_unique<Private>();
    // Declarations survive the reopen; the rows do not.
    std::swap(p->types, d->types);
    std::swap(p->calculated, d->calculated);
    std::swap(p->formats, d->formats);
    std::swap(p->loadedHandler, d->loadedHandler);
    std::swap(p->calcHandler, d->calcHandler);
    std::swap(p->filterText, d->filterText);
    std::swap(p->filter, d->filter);
    p->filtered = d->filtered;
    std::swap(p->newHook, d->newHook);
    p->cached = d->cached;
    std::swap(p->modifySql, d->modifySql);
    std::swap(p->deleteSql, d->deleteSql);
    d = std::move(p);

    const int fetchedCount = f.fields.size();
    d->fields = std::move(f.fields);
    QVector<int> retyped; // fetched columns whose declared type differs from the driver's
    for (int i = 0; i < fetchedCount; ++i) {
        FieldDef &def = d->fields[i];
        auto t = d->types.constFind(def.name.toLower());
        if (t != d->types.constEnd()) {
            if (def.type != t->type)
                retyped << i;
            def.type = t->type;
            if (t->size > 0)
                def.size = t->size;
        }
    }
    for (const FieldDef &c : std::as_const(d->calculated))
        d->fields.append(c);
    d->index.clear();
    d->exact.clear();
    for (int i = 0; i < d->fields.size(); ++i) {
        FieldDef &def = d->fields[i];
        const QString key = def.name.toLower();
        if (d->index.contains(key) && def.calculated)
            throw Error(QStringLiteral("计算字段“%1”与已有字段同名").arg(def.name));
        if (!d->index.contains(key))
            d->index.insert(key, i);
        if (!d->exact.contains(def.name))
            d->exact.insert(def.name, d->index.value(key));
        auto fmt = d->formats.constFind(key);
        if (fmt != d->formats.constEnd())
            def.displayFormat = *fmt;
    }
    const int total = d->fields.size();
    d->rows.resize(f.rows.size());
    for (int r = 0; r < f.rows.size(); ++r) {
        QVector<QVariant> &values = f.rows[r];
        values.resize(total);
        for (int i : std::as_const(retyped))
            values[i] = detail::convertTo(values.at(i), d->fields.at(i).type);
        d->rows[r].values = std::move(values);
    }
    f.rows.clear();

    try {
        if (d->filtering())
            d->filter->bind(d->fields);
        d->open = true;
        d->state = State::Browse;
        if (d->loadedHandler)
            d->loadedHandler(*this);
        if (d->calcHandler) {
            for (int r = 0; r < d->rows.size(); ++r)
                d->calcHandler(*this, r);
        }
    } catch (...) {
        d->open = false;
        d->state = State::Inactive;
        d->rows.clear();
        throw;
    }
    d->rebuildVisible();
    d->cur = d->visible.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->visible.isEmpty();
    Q_EMIT opened();
    Q_EMIT rowsReset();
    Q_EMIT cursorMoved(d->cur);
    Q_EMIT stateChanged();
}

void DataSet::close()
{
    if (!d->open)
        return;
    d->open = false;
    d->state = State::Inactive;
    d->rows.clear();
    d->visible.clear();
    d->buffer.clear();
    d->cur = -1;
    d->bof = d->eof = true;
    Q_EMIT closed();
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
}

bool DataSet::isOpen() const
{
    return d->open;
}

DataSet::State DataSet::state() const
{
    return d->state;
}

// ---- fields ----------------------------------------------------------------------------------

int DataSet::fieldCount() const
{
    return d->fields.size();
}

const FieldDef &DataSet::fieldDef(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw Error(QStringLiteral("字段序号 %1 超出范围").arg(index));
    return d->fields.at(index);
}

int DataSet::fieldIndex(const QString &name) const
{
    return d->field(name);
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (const FieldDef &f : d->fields)
        out << f.name;
    return out;
}

void DataSet::setFieldType(const QString &name, FieldType type, int size)
{
    d->types.insert(name.toLower(), {type, size});
}

void DataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    for (const FieldDef &c : std::as_const(d->calculated)) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return;
    }
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    def.calculated = true;
    d->calculated.append(def);
}

void DataSet::setDisplayFormat(const QString &name, const QString &format)
{
    d->formats.insert(name.toLower(), format);
    const int i = d->field(name);
    if (i >= 0) {
        d->fields[i].displayFormat = format;
        if (d->open)
            Q_EMIT rowsReset();
    }
}

void DataSet::setDisplayFormat(int index, const QString &format)
{
    setDisplayFormat(fieldDef(index).name, format);
}

// ---- calculated fields -----------------------------------------------------------------------

void DataSet::setLoadedHandler(LoadedHandler handler)
{
    d->loadedHandler = std::move(handler);
}

void DataSet::setCalcHandler(CalcHandler handler)
{
    d->calcHandler = std::move(handler);
}

QVariant DataSet::rawValue(int rawRow, const QString &field) const
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    if (rawRow < 0 || rawRow >= d->rows.size())
        throw Error(QStringLiteral("行号 %1 超出范围").arg(rawRow));
    return d->rows.at(rawRow).values.at(i);
}

void DataSet::setCalcValue(int rawRow, const QString &field, const QVariant &value)
{
    const int i = d->field(field);
    if (i < 0 || !d->fields.at(i).calculated)
        throw Error(QStringLiteral("“%1”不是计算字段").arg(field));
    if (rawRow < 0 || rawRow >= d->rows.size())
        throw Error(QStringLiteral("行号 %1 超出范围").arg(rawRow));
    d->rows[rawRow].values[i] = detail::convertTo(value, d->fields.at(i).type);
}

int DataSet::rawRowCount() const
{
    return d->rows.size();
}

// ---- cursor ----------------------------------------------------------------------------------

int DataSet::recordCount() const
{
    return d->visible.size();
}

int DataSet::recNo() const
{
    return d->cur;
}

bool DataSet::isBof() const
{
    return d->bof;
}

bool DataSet::isEof() const
{
    return d->eof;
}

void DataSet::first()
{
    if (!d->open)
        return;
    post();
    const int old = d->cur;
    d->cur = d->visible.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->visible.isEmpty();
    Q_EMIT cursorMoved(d->cur);
    Q_UNUSED(old);
}

void DataSet::last()
{
    if (!d->open)
        return;
    post();
    d->cur = d->visible.size() - 1;
    d->eof = true;
    d->bof = d->visible.isEmpty();
    Q_EMIT cursorMoved(d->cur);
}

void DataSet::next()
{
    if (!d->open || d->eof)
        return;
    post();
    d->bof = false;
    if (d->cur + 1 < d->visible.size())
        ++d->cur;
    else
        d->eof = true;
    Q_EMIT cursorMoved(d->cur);
}

void DataSet::prior()
{
    if (!d->open || d->bof)
        return;
    post();
    d->eof = false;
    if (d->cur > 0)
        --d->cur;
    else
        d->bof = true;
    Q_EMIT cursorMoved(d->cur);
}

void DataSet::moveTo(int row)
{
    if (!d->open)
        return;
    if (row < 0 || row >= d->visible.size())
        throw Error(QStringLiteral("行号 %1 超出范围（共 %2 行）").arg(row).arg(d->visible.size()));
    if (row == d->cur)
        return;
    post();
    d->cur = row;
    d->bof = d->eof = false;
    Q_EMIT cursorMoved(d->cur);
}

// ---- values ----------------------------------------------------------------------------------

QVariant DataSet::value(const QString &field) const
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    if (d->cur < 0)
        return QVariant();
    return value(d->cur, i);
}

QString DataSet::text(const QString &field) const
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    return detail::valueText(value(field), d->fields.at(i).type);
}

QVariant DataSet::value(int row, int field) const
{
    if (row < 0 || row >= d->visible.size() || field < 0 || field >= d->fields.size())
        return QVariant();
    if (row == d->cur && d->state == State::Edit)
        return d->buffer.at(field);
    return d->rows.at(d->visible.at(row)).values.at(field);
}

QString DataSet::displayText(int row, int field) const
{
    const QVariant v = value(row, field);
    if (v.isNull())
        return QString();
    const FieldDef &def = d->fields.at(field);
    if (def.displayFormat.isEmpty())
        return detail::valueText(v, def.type);
    switch (def.type) {
    case FieldType::Integer:
    case FieldType::Fixed:
    case FieldType::Float:
        return detail::formatNumber(v.toDouble(), def.displayFormat);
    case FieldType::Date:
        return v.toDate().toString(def.displayFormat);
    case FieldType::Text:
        break;
    }
    return v.toString();
}

// ---- editing ---------------------------------------------------------------------------------

void DataSet::edit()
{
    if (!d->open)
        throw Error(QStringLiteral("数据集没有打开"));
    if (d->state == State::Edit)
        return;
    if (d->cur < 0)
        throw Error(QStringLiteral("数据集没有数据行，无法修改"));
    d->buffer = d->rows.at(d->visible.at(d->cur)).values;
    d->state = State::Edit;
    Q_EMIT stateChanged();
}

void DataSet::setValue(const QString &field, const QVariant &value)
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    const FieldDef &def = d->fields.at(i);
    if (def.calculated)
        throw Error(QStringLiteral("计算字段“%1”不能修改").arg(def.name));
    bool ok = true;
    QVariant v = detail::convertTo(value, def.type, &ok);
    if (!ok)
        throw Error(QStringLiteral("值“%1”与字段“%2”的类型不符").arg(value.toString(), def.name));
    if (def.type == FieldType::Text && !v.isNull() && def.size > 0
        && v.toString().size() > def.size)
        v = v.toString().left(def.size);
    edit();
    d->buffer[i] = v;
    Q_EMIT rowChanged(d->cur);
}

void DataSet::setValue(int row, int field, const QVariant &value)
{
    moveTo(row);
    setValue(fieldDef(field).name, value);
    post();
}

void DataSet::post()
{
    if (d->state != State::Edit)
        return;
    const int raw = d->visible.at(d->cur);
    Row &r = d->rows[raw];
    bool changed = false;
    for (int i = 0; i < d->fields.size() && !changed; ++i) {
        if (d->fields.at(i).calculated)
            continue;
        const QVariant &a = r.values.at(i);
        const QVariant &b = d->buffer.at(i);
        changed = a.isNull() != b.isNull() || (!a.isNull() && a != b);
    }
    if (changed) {
        if (writesImmediately())
            writeRow(r.values, d->buffer); // throws: the edit goes on
        else if (d->cached) {
            if (r.loaded.isEmpty())
                r.loaded = r.values;
            r.flags |= Modified;
        }
        r.values = std::move(d->buffer);
    }
    d->buffer.clear();
    d->state = State::Browse;
    if (changed && d->calcHandler)
        d->calcHandler(*this, raw);
    Q_EMIT rowChanged(d->cur);
    if (changed && d->filtering() && !d->filter->matches(r.values)) {
        d->rebuildVisible();
        d->cur = d->visible.isEmpty() ? -1 : std::min<int>(d->cur, d->visible.size() - 1);
        d->bof = d->eof = d->visible.isEmpty();
        Q_EMIT rowsReset();
        Q_EMIT cursorMoved(d->cur);
    }
    Q_EMIT stateChanged();
}

void DataSet::cancel()
{
    if (d->state != State::Edit)
        return;
    d->buffer.clear();
    d->state = State::Browse;
    Q_EMIT rowChanged(d->cur);
    Q_EMIT stateChanged();
}

void DataSet::deleteCurrent()
{
    if (!d->open)
        throw Error(QStringLiteral("数据集没有打开"));
    if (d->cur < 0)
        throw Error(QStringLiteral("数据集没有数据行，无法删除"));
    cancel();
    const int row = d->cur;
    const int raw = d->visible.at(row);
    Row &r = d->rows[raw];
    if (writesImmediately()) {
        removeRow(r.values); // throws: nothing changes
    } else if (d->cached) {
        if (r.loaded.isEmpty())
            r.loaded = r.values;
        r.flags |= DeletePending;
    }
    r.flags |= Deleted;
    d->visible.remove(row);
    if (d->visible.isEmpty()) {
        d->cur = -1;
        d->bof = d->eof = true;
    } else {
        d->cur = std::min<int>(row, d->visible.size() - 1);
        d->bof = d->eof = false;
    }
    Q_EMIT rowRemoved(row);
    Q_EMIT cursorMoved(d->cur);
}

void DataSet::setNewRecordHook(std::function<bool()> hook)
{
    d->newHook = std::move(hook);
}

bool DataSet::canInsert() const
{
    return d->newHook && d->newHook();
}

// ---- filter ----------------------------------------------------------------------------------

void DataSet::setFilter(const QString &text)
{
    auto expr = detail::FilterExpr::parse(text); // throws: the old filter stays
    if (d->open)
        expr->bind(d->fields);
    if (d->open)
        post();
    d->filterText = text;
    d->filter = std::move(expr);
    if (d->open && d->filtered) {
        d->rebuildVisible();
        d->cur = d->visible.isEmpty() ? -1 : 0;
        d->bof = true;
        d->eof = d->visible.isEmpty();
        Q_EMIT rowsReset();
        Q_EMIT cursorMoved(d->cur);
    }
}

QString DataSet::filter() const
{
    return d->filterText;
}

void DataSet::setFiltered(bool on)
{
    if (on == d->filtered)
        return;
    if (d->open)
        post();
    d->filtered = on;
    if (d->open) {
        d->rebuildVisible();
        d->cur = d->visible.isEmpty() ? -1 : 0;
        d->bof = true;
        d->eof = d->visible.isEmpty();
        Q_EMIT rowsReset();
        Q_EMIT cursorMoved(d->cur);
    }
}

bool DataSet::isFiltered() const
{
    return d->filtered;
}

// ---- locate ----------------------------------------------------------------------------------

bool DataSet::locate(const QString &field, const QVariant &value, int options)
{
    if (!d->open)
        return false;
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    const FieldDef &def = d->fields.at(i);
    const Qt::CaseSensitivity cs
        = (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options & LocatePartialKey;
    const QString wanted = value.isNull() ? QString() : value.toString();
    QVariant typed;
    if (!wanted.isEmpty() && def.type != FieldType::Text) {
        bool ok = false;
        typed = detail::convertTo(value, def.type, &ok);
        if (!ok)
            throw Error(
                QStringLiteral("数据类型不一致：“%1”不是字段“%2”的类型的值").arg(wanted, def.name));
    }
    post();
    for (int row = 0; row < d->visible.size(); ++row) {
        const QVariant &v = d->rows.at(d->visible.at(row)).values.at(i);
        bool hit;
        if (wanted.isEmpty()) {
            hit = v.isNull() || v.toString().isEmpty();
        } else if (partial || def.type == FieldType::Text) {
            const QString t = detail::valueText(v, def.type);
            hit = partial ? t.startsWith(wanted, cs) : t.compare(wanted, cs) == 0;
        } else if (v.isNull()) {
            hit = false;
        } else if (def.type == FieldType::Integer) {
            hit = v.toLongLong() == typed.toLongLong();
        } else if (def.type == FieldType::Date) {
            hit = v.toDate() == typed.toDate();
        } else {
            const double a = v.toDouble(), b = typed.toDouble();
            hit = std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
        }
        if (hit) {
            d->cur = row;
            d->bof = d->eof = false;
            Q_EMIT cursorMoved(row);
            return true;
        }
    }
    return false;
}

// ---- bookmarks -------------------------------------------------------------------------------

Bookmark DataSet::bookmark() const
{
    return bookmarkAt(d->cur);
}

Bookmark DataSet::bookmarkAt(int row) const
{
    if (row < 0 || row >= d->visible.size())
        return -1;
    return d->visible.at(row);
}

bool DataSet::gotoBookmark(Bookmark bookmark)
{
    const int row = rowOfBookmark(bookmark);
    if (row < 0)
        return false;
    if (row == d->cur) {
        post();
        d->bof = d->eof = false;
        Q_EMIT cursorMoved(row);
        return true;
    }
    moveTo(row);
    return true;
}

int DataSet::rowOfBookmark(Bookmark bookmark) const
{
    if (bookmark < 0 || bookmark >= d->rows.size())
        return -1;
    return d->rowOfRaw(int(bookmark));
}

} // namespace db
