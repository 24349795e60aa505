#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

namespace db {
class RowReader;
}

namespace gridtool {

// The picker's rows: all values in one flat vector (row-major), a case-folded search text per
// row, and an index of the rows shown (sorted, then narrowed by the search text). No per-row
// objects, so a hundred thousand rows stay cheap to hold, filter and sort.
class PickerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    PickerModel(const QStringList &titles, bool checkable, QObject *parent = nullptr);

    // Reads the rows to their end. A row is held back when a value could not come back whole in
    // the answer text (it holds one of the characters refused). When reading fails the rows read
    // so far stay and the db::Error goes on to the caller.
    void load(db::RowReader &rows, const QString &refusedCharacters);
    // Only the first n columns come back in the answer, so only they are checked for the
    // refused characters; the others are shown and searched only (0: every column comes back).
    void setReturnedColumns(int n) { m_returned = n; }
    // For tests and callers that have rows already.
    void appendRow(const QStringList &values, const QString &refusedCharacters);

    int loadedRows() const { return m_rowCount; }
    int heldBackRows() const { return m_heldBack; }

    // Rows whose values contain the text (without regard to case).
    void setSearchText(const QString &text);
    QString searchText() const { return m_search; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The loaded row behind a shown row; its values.
    int sourceRow(int shownRow) const { return m_shown.value(shownRow, -1); }
    QStringList values(int sourceRow) const;
    void setChecked(int sourceRow, bool on);
    // Checked rows in the order shown by the current sort (also those the search hides).
    QList<int> checkedRows() const;

private:
    void refilter();

    QStringList m_titles;
    bool m_checkable;
    int m_columns;
    int m_rowCount = 0;
    int m_heldBack = 0;
    int m_returned = 0;
    QVector<QString> m_values;
    QVector<QString> m_folded; // per row: values joined by '\n', case-folded
    QVector<bool> m_checked;
    QVector<int> m_order; // all rows, in sort order
    QVector<int> m_shown; // m_order narrowed by the search text
    QString m_search;
};

} // namespace gridtool
