/*
 * Holds the rows for a table view, and sorts and filters them through index lists without moving
 * any values. A row's number at loading is its identity: it finds the row's values, folded text
 * and check mark, and never changes. sort rearranges m_order, refilter copies the matching entries
 * to m_shown, and the view's row numbers are positions in m_shown. Check marks therefore survive
 * sorting and searching. m_shown changes only between beginResetModel and endResetModel.
 */
#include "PickerModel.h"

#include "db/RowReader.h"

#include <QCollator>
#include <QScopeGuard>

#include <algorithm>
#include <numeric>

namespace gridtool {

PickerModel::PickerModel(const QStringList &titles, bool checkable, QObject *parent)
    : QAbstractTableModel(parent)
    , m_titles(titles)
    , m_checkable(checkable)
    , m_columns(int(titles.size()))
{ }

// A refused row is dropped before anything is appended, so the per-row vectors keep equal lengths.
// Missing values are stored as empty text. m_shown is left alone and the view is not told; load
// does both once its rows are in.
void PickerModel::appendRow(const QStringList &values, const QString &refused)
{
    QString folded;
    const int checked = m_returned > 0 ? qMin(m_returned, m_columns) : m_columns;
    for (int c = 0; c < checked; ++c) {
        const QString &v = c < values.size() ? values[c] : QString();
        for (QChar ch : refused) {
            if (v.contains(ch)) {
                ++m_heldBack;
                return;
            }
        }
    }
    for (int c = 0; c < m_columns; ++c) {
        m_values.append(values.value(c));
        // The separator keeps a search from matching across two columns: "AB" and "CD" fold to
        // "ab\ncd", which does not contain "bc".
        if (c)
            folded += u'\n';
        folded += values.value(c);
    }
    m_folded.append(folded.toCaseFolded());
    m_checked.append(false);
    m_order.append(m_rowCount);
    ++m_rowCount;
}

void PickerModel::load(db::RowReader &rows, const QString &refused)
{
    beginResetModel();
    // Also when reading fails: the rows read so far are shown.
    const auto done = qScopeGuard([this] {
        m_shown = m_order;
        if (!m_search.isEmpty())
            refilter();
        endResetModel();
    });
    QStringList row;
    row.reserve(m_columns);
    while (rows.next()) {
        row.clear();
        // Trimmed before the check for refused characters, so blanks at the ends of a value do not
        // hold its row back.
        for (int c = 0; c < m_columns; ++c)
            row.append(rows.value(c).toString().trimmed());
        appendRow(row, refused);
    }
}

void PickerModel::setSearchText(const QString &text)
{
    // Setting the same text again would reset the model and lose the view's selection for nothing.
    if (text == m_search)
        return;
    beginResetModel();
    m_search = text;
    refilter();
    endResetModel();
}

// Must run inside a model reset, as it does in its callers. It walks m_order, so the matches keep
// the sort order.
void PickerModel::refilter()
{
    const QString needle = m_search.trimmed().toCaseFolded();
    if (needle.isEmpty()) {
        m_shown = m_order;
        return;
    }
    m_shown.clear();
    for (int r : std::as_const(m_order))
        if (m_folded[r].contains(needle))
            m_shown.append(r);
}

int PickerModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and in a flat table cells have no rows under them.
    return parent.isValid() ? 0 : int(m_shown.size());
}

int PickerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant PickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const int r = m_shown[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_values[qsizetype(r) * m_columns + index.column()];
    if (role == Qt::CheckStateRole && m_checkable && index.column() == 0)
        return m_checked[r] ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool PickerModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || !m_checkable || index.column() != 0)
        return false;
    // The mark belongs to the loaded row, not to the position where it was clicked.
    m_checked[m_shown[index.row()]] = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags PickerModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkable && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant PickerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_titles.value(section);
    // Numbers the position on the screen from 1, not the loaded row.
    return section + 1;
}

void PickerModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns)
        return;
    beginResetModel();
    // A column of numbers sorts as numbers, any other by the Chinese collation; keys are made
    // once per sort, not per comparison.
    const qsizetype n = m_rowCount;
    QVector<double> numbers(n);
    bool allNumbers = true;
    // The first value that is no number clears allNumbers and ends the loop. An empty value counts
    // as no number, so a single blank cell sends the whole column to the collation.
    for (qsizetype r = 0; r < n && allNumbers; ++r)
        numbers[r] = m_values[r * m_columns + column].toDouble(&allNumbers);
    std::vector<QCollatorSortKey> keys;
    if (!allNumbers) {
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        // Digits inside text compare by value, so "A2" comes before "A10".
        collator.setNumericMode(true);
        keys.reserve(n);
        for (qsizetype r = 0; r < n; ++r)
            keys.push_back(collator.sortKey(m_values[r * m_columns + column]));
    }
    auto less = [&](int a, int b) {
        return allNumbers ? numbers[a] < numbers[b] : keys[a].compare(keys[b]) < 0;
    };
    // Starts again from the loading order, so rows with equal keys stay in that order whatever the
    // column sorted before.
    std::iota(m_order.begin(), m_order.end(), 0);
    // Descending swaps the arguments instead of reversing the result; equal rows thus keep their
    // loading order in both directions.
    if (order == Qt::AscendingOrder)
        std::stable_sort(m_order.begin(), m_order.end(), less);
    else
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return less(b, a); });
    refilter();
    endResetModel();
}

QStringList PickerModel::values(int sourceRow) const
{
    QStringList v;
    if (sourceRow < 0 || sourceRow >= m_rowCount)
        return v;
    for (int c = 0; c < m_columns; ++c)
        v << m_values[qsizetype(sourceRow) * m_columns + c];
    return v;
}

void PickerModel::setChecked(int sourceRow, bool on)
{
    if (sourceRow < 0 || sourceRow >= m_rowCount)
        return;
    m_checked[sourceRow] = on;
    const int shown = int(m_shown.indexOf(sourceRow));
    // A row the search hides has no index to report; its mark is kept and shows when the row comes
    // back.
    if (shown >= 0)
        Q_EMIT dataChanged(index(shown, 0), index(shown, 0), {Qt::CheckStateRole});
}

QList<int> PickerModel::checkedRows() const
{
    QList<int> rows;
    for (int r : m_order)
        if (m_checked[r])
            rows << r;
    return rows;
}

} // namespace gridtool
