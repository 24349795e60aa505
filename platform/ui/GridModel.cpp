/*
 * Serves a data set's cells to a Qt view without copying them, and keeps running totals for sum
 * footers. Reads go through m_fields, which maps each column to a field index, and are limited by
 * m_rowCount, a cached count that moves only between Qt's begin and end calls. Each change to the
 * data set must therefore be reported through the matching reaction method, with its begin half
 * called before the rows change. Edits travel the other way: setData() checks flags(), convert()
 * parses the text, and the data set stores the result.
 */
#include "ui/GridModel.h"

#include "db/Error.h"
#include "db/ValueText.h"
#include "ui/Guard.h"

#include <QDate>

#include <cmath>

namespace ui {

namespace {

bool isNumberType(db::FieldType type)
{
    return type == db::FieldType::Integer || type == db::FieldType::Fixed
        || type == db::FieldType::Float;
}

} // namespace

// Null, invalid and non-numeric values count as 0, so a sum passes over them. 12.34 becomes
// 123400; keeping totals as integers means that repeated adding and subtracting leaves no
// floating-point drift.
qint64 toUnits(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? qint64(std::llround(d * 10000.0)) : 0;
}

QString formatUnits(qint64 units, const QString &picture, db::FieldType type)
{
    // Through the data layer's own pictures, so a footer reads exactly like its column's cells.
    const double value = double(units) / 10000.0;
    // Without a picture, an integer total is divided as an integer, so 30000 units read as 3 with
    // no decimals. A sum over a text field is shown as Fixed, since the total is a number whatever
    // the field holds.
    if (picture.isEmpty())
        return db::detail::valueText(
            type == db::FieldType::Integer ? QVariant(qlonglong(units / 10000)) : QVariant(value),
            type == db::FieldType::Text ? db::FieldType::Fixed : type);
    return db::detail::formatNumber(value, picture);
}

GridModel::GridModel(QWidget *grid)
    : QAbstractTableModel(grid)
    , m_grid(grid)
{ }

// Leaves the model with no rows even if the set is already open; they appear with the next
// setColumns(), reload() or endReset().
void GridModel::setDataSet(db::DataSet *dataSet)
{
    beginResetModel();
    m_dataSet = dataSet;
    m_rowCount = 0;
    m_sums.clear();
    endResetModel();
}

void GridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    // The order matters: recomputeSums() sizes its per-row units by m_rowCount, so the count must
    // be read first.
    resolveFields();
    m_rowCount = m_dataSet && m_dataSet->isOpen() ? m_dataSet->recordCount() : 0;
    recomputeSums();
    endResetModel();
}

// Gives -1 both for a column out of range and for one whose field the set lacks, so callers need a
// single test.
int GridModel::fieldOf(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column) : -1;
}

void GridModel::reload()
{
    beginReset();
    endReset();
}

void GridModel::beginReset()
{
    beginResetModel();
}

void GridModel::endReset(const std::optional<QList<GridColumn>> &columns)
{
    // Replaced before the fields are resolved and while the view is still inside the reset, so it
    // never pairs new rows with old columns.
    if (columns)
        m_columns = *columns;
    resolveFields();
    m_rowCount = m_dataSet && m_dataSet->isOpen() ? m_dataSet->recordCount() : 0;
    recomputeSums();
    endResetModel();
}

// Keeps m_fields exactly as long as m_columns, with -1 for each column while the set is closed;
// data() indexes it by column without a further check.
void GridModel::resolveFields()
{
    m_fields.clear();
    const bool open = m_dataSet && m_dataSet->isOpen();
    for (const GridColumn &c : std::as_const(m_columns))
        m_fields << (open ? m_dataSet->fieldIndex(c.fieldName) : -1);
}

void GridModel::recomputeSums()
{
    m_sums.clear();
    if (!m_dataSet || !m_dataSet->isOpen())
        return;
    for (int c = 0; c < m_columns.size(); ++c) {
        const GridColumn &col = m_columns.at(c);
        if (col.footer != FooterKind::Sum)
            continue;
        Sum sum;
        sum.column = c;
        // A footer may total a field other than the one its column shows. When the field isn't
        // found, the entry stays with zeroed units, so footerText() can show 0 and endRemove() can
        // treat all entries alike.
        sum.field
            = m_dataSet->fieldIndex(col.footerField.isEmpty() ? col.fieldName : col.footerField);
        sum.units.resize(m_rowCount);
        if (sum.field >= 0) {
            for (int r = 0; r < m_rowCount; ++r) {
                const qint64 u = toUnits(m_dataSet->value(r, sum.field));
                sum.units[r] = u;
                sum.total += u;
            }
        }
        m_sums << sum;
    }
}

void GridModel::rowChangedAt(int row)
{
    // A differing record count means the stored units no longer line up with the rows, so
    // adjusting one row would spoil the total; everything is read again instead.
    if (!m_dataSet || row < 0 || row >= m_rowCount || m_dataSet->recordCount() != m_rowCount) {
        reload();
        return;
    }
    for (Sum &sum : m_sums) {
        if (sum.field < 0)
            continue;
        const qint64 u = toUnits(m_dataSet->value(row, sum.field));
        // Only the difference is added: with a total of 80000, a row going from 20000 to 35000
        // gives 95000. The old unit must be used before the next line overwrites it.
        sum.total += u - sum.units.at(row);
        sum.units[row] = u;
    }
    refreshRow(row);
}

void GridModel::beginRemove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
}

// Takes the row's share from the stored units, not from the data set, where that index may by now
// mean another row. The row must be the one given to beginRemove().
void GridModel::endRemove(int row)
{
    --m_rowCount;
    for (Sum &sum : m_sums) {
        sum.total -= sum.units.at(row);
        sum.units.remove(row);
    }
    endRemoveRows();
}

void GridModel::beginAppend(int first, int last)
{
    beginInsertRows(QModelIndex(), first, last);
}

// Reads just the new rows: if 500 were known and the set now has 800, rows 500 to 799 are added to
// the totals. The new count must match the range announced in beginAppend().
void GridModel::endAppend()
{
    const int from = m_rowCount;
    m_rowCount = m_dataSet && m_dataSet->isOpen() ? m_dataSet->recordCount() : 0;
    for (Sum &sum : m_sums) {
        sum.units.resize(m_rowCount);
        for (int r = from; sum.field >= 0 && r < m_rowCount; ++r) {
            const qint64 u = toUnits(m_dataSet->value(r, sum.field));
            sum.units[r] = u;
            sum.total += u;
        }
    }
    endInsertRows();
}

void GridModel::refreshRow(int row)
{
    // With no columns the right-hand index would be column -1, so nothing is emitted.
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

// Emits no dataChanged, so cells already on screen keep their colours until they are next painted.
void GridModel::setMarkColors(const QColor &back, const QColor &fore)
{
    m_markBack = back;
    m_markFore = fore;
}

QString GridModel::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    const GridColumn &col = m_columns.at(column);
    switch (col.footer) {
    case FooterKind::None:
        return {};
    case FooterKind::Text:
        return col.footerText;
    case FooterKind::Count:
        return QString::number(m_rowCount);
    case FooterKind::Sum:
        // m_sums holds entries for sum columns only, so its position is not the column number and
        // the entry has to be searched for. While the set is closed there is none, and the footer
        // stays empty.
        for (const Sum &sum : m_sums) {
            if (sum.column != column)
                continue;
            if (sum.field < 0)
                return QStringLiteral("0");
            const db::FieldDef &def = m_dataSet->fieldDef(sum.field);
            return formatUnits(sum.total, def.displayFormat, def.type);
        }
        return {};
    }
    return {};
}

bool GridModel::isNumeric(int column) const
{
    const int field = fieldOf(column);
    return field >= 0 && m_dataSet && isNumberType(m_dataSet->fieldDef(field).type);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_columns.size()
        || !m_dataSet)
        return {};
    const int row = index.row();
    const int field = m_fields.at(index.column());
    const GridColumn &col = m_columns.at(index.column());
    // A lambda, so the bookmark lookup is paid only for the two colour roles. Marks follow the
    // bookmark and not the row number, and a mark's background wins over the column's own colour.
    auto marked = [&] {
        return m_marks && !m_marks->isEmpty() && m_marks->contains(m_dataSet->bookmarkAt(row));
    };
    switch (role) {
    case Qt::DisplayRole:
        return field >= 0 ? QVariant(m_dataSet->displayText(row, field)) : QVariant();
    case Qt::EditRole: {
        if (field < 0)
            return {};
        const QVariant v = m_dataSet->value(row, field);
        // A null opens the editor empty; convert() turns empty text back into a null for all types
        // but Text.
        if (v.isNull())
            return QString();
        return db::detail::valueText(v, m_dataSet->fieldDef(field).type);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (isNumeric(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        if (marked())
            return m_markBack;
        return col.color.isValid() ? QVariant(col.color) : QVariant();
    case Qt::ForegroundRole:
        return marked() ? QVariant(m_markFore) : QVariant();
    case Qt::ToolTipRole:
        return m_hint.isEmpty() ? QVariant() : QVariant(m_hint);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const GridColumn &col = m_columns.at(section);
    switch (role) {
    case Qt::DisplayRole:
        return col.title.isEmpty() ? col.fieldName : col.title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.titleAlignment);
    case Qt::ToolTipRole:
        return m_hint.isEmpty() ? QVariant() : QVariant(m_hint);
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int field = fieldOf(index.column());
    // A cell is editable only if the grid, the column and the field all allow it; calculated
    // fields never are. setData() relies on this same test before it uses the field index.
    if (!m_readOnly && field >= 0 && m_dataSet && m_dataSet->isOpen()
        && !m_columns.at(index.column()).readOnly && !m_dataSet->fieldDef(field).calculated)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant GridModel::convert(const QString &text, db::FieldType type) const
{
    const QString t = text.trimmed();
    // Text is stored as typed, outer spaces included; the other types use the trimmed copy, and
    // blank input becomes an invalid variant.
    if (type == db::FieldType::Text)
        return text;
    if (t.isEmpty())
        return {};
    bool ok = false;
    switch (type) {
    case db::FieldType::Integer: {
        const qlonglong v = t.toLongLong(&ok);
        if (!ok)
            throw db::Error(QStringLiteral("“%1”不是有效的整数").arg(text));
        return v;
    }
    case db::FieldType::Fixed:
    case db::FieldType::Float: {
        QString plain = t;
        plain.remove(QLatin1Char(','));
        const double v = plain.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw db::Error(QStringLiteral("“%1”不是有效的数值").arg(text));
        return type == db::FieldType::Fixed ? db::roundFixed(v) : v;
    }
    case db::FieldType::Date: {
        QDate date = QDate::fromString(t, Qt::ISODate);
        if (!date.isValid())
            date = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
        if (!date.isValid())
            throw db::Error(QStringLiteral("“%1”不是有效的日期").arg(text));
        return date;
    }
    case db::FieldType::Text:
        break;
    }
    return text;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rowCount
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldOf(index.column());
    const db::FieldType type = m_dataSet->fieldDef(field).type;
    const int row = index.row();
    // An error from convert() is thrown before setValue() runs, so the old value stays; guard()
    // shows the message and returns false, which tells the view that the edit failed.
    return guard(m_grid, [&] { m_dataSet->setValue(row, field, convert(value.toString(), type)); });
}

} // namespace ui
