#pragma once

#include "db/DataSet.h"
#include "ui/DataGrid.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

#include <optional>

namespace ui {

// A fixed-point value held as units of 1/10000, shown with a display format (number picture).
QString formatUnits(qint64 units, const QString &picture, db::FieldType type);
qint64 toUnits(const QVariant &value);

// The grid's model: reads the rows of the data set in place (nothing copied), one column per
// GridColumn, row for row. The data set tells a reset or a removal before and after it, and the
// model passes each on to the view as Qt's begin/end pair. Sum footers are kept per row in
// fixed-point units so that a changed or removed row updates the total without a pass over all
// rows.
class GridModel : public QAbstractTableModel
{
public:
    explicit GridModel(QWidget *grid);

    void setDataSet(db::DataSet *dataSet);
    db::DataSet *dataSet() const { return m_dataSet; }

    const QList<GridColumn> &columns() const { return m_columns; }
    void setColumns(const QList<GridColumn> &columns); // resets
    void setColumnWidth(int column, int width) { m_columns[column].width = width; }
    int fieldOf(int column) const;

    // Reactions to the data set.
    void reload(); // rows replaced, told after the fact: one reset of its own
    void beginReset(); // the data set's rows are about to be replaced
    // ... and were; columns, when given, replace the model's within the same reset.
    void endReset(const std::optional<QList<GridColumn>> &columns = std::nullopt);
    void rowChangedAt(int row); // one row's values changed
    void beginRemove(int row);
    void endRemove(int row);
    // A chunked load's rows first..last follow the others.
    void beginAppend(int first, int last);
    void endAppend();

    QString footerText(int column) const;
    bool isNumeric(int column) const;

    void setReadOnly(bool on) { m_readOnly = on; }
    void setHint(const QString &hint) { m_hint = hint; }
    void setMarks(const QSet<db::Bookmark> *marks) { m_marks = marks; }
    void setMarkColors(const QColor &back, const QColor &fore);
    void refreshRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    struct Sum
    {
        int column = -1;
        int field = -1;
        QVector<qint64> units; // per visible row
        qint64 total = 0;
    };
    void resolveFields();
    void recomputeSums();
    QVariant convert(const QString &text, db::FieldType type) const; // throws db::Error

    QWidget *m_grid;
    QPointer<db::DataSet> m_dataSet;
    QList<GridColumn> m_columns;
    QVector<int> m_fields; // field index per column, -1 when the set lacks it
    QVector<Sum> m_sums;
    int m_rowCount = 0;
    bool m_readOnly = false;
    QString m_hint;
    const QSet<db::Bookmark> *m_marks = nullptr;
    QColor m_markBack, m_markFore;
};

} // namespace ui
