#pragma once

#include "zyplatform_global.h"
#include "db/DataSet.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QTableView;

namespace db {
class DataSource;
}

namespace ui {

enum class FooterKind { None, Sum, Count, Text };

struct ZYPLATFORM_EXPORT GridColumn
{
    QString fieldName;
    QString title;         // "|" splits it into header levels: "进价|含税"
    int width = 80;        // pixels
    bool visible = true;
    QColor color;          // cell background; invalid: none
    bool readOnly = false;
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    FooterKind footer = FooterKind::None;
    QString footerField;   // the field a Sum footer adds up
    QString footerText;    // for FooterKind::Text
};

// A QTableView over a data source (the original's data grid): columns with field, title levels,
// width, visibility, colour, read-only flag and footer; one footer row that follows the column
// widths and horizontal scrolling; whole-row or cell selection; marked rows kept as bookmarks;
// in-place editing of editable columns. Rows have a fixed height and no per-row widgets.
class ZYPLATFORM_EXPORT DataGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const;
    db::DataSet *dataSet() const; // of the data source, or nullptr

    // Columns. With no columns defined, opening the data set shows one column per field.
    QList<GridColumn> columns() const;
    void setColumns(const QList<GridColumn> &columns);
    int columnCount() const;
    GridColumn column(int index) const;
    void setColumn(int index, const GridColumn &column);
    int columnOfField(const QString &field) const; // -1 when absent

    // Footer row.
    void setFooterVisible(bool on);
    bool isFooterVisible() const;
    QString footerText(int column) const; // the sum as shown

    // Selection and marking.
    void setRowSelect(bool on);         // whole rows instead of cells
    void setMultiSelect(bool on);       // several rows can be marked
    bool isMultiSelect() const;
    QList<db::Bookmark> markedRows() const; // in the order they were marked
    void markRow(int row, bool on = true);
    void clearMarks();

    // Editing: cells of editable columns edit in place unless the grid is read-only.
    void setReadOnly(bool on);
    bool isReadOnly() const;

    void setHint(const QString &hint); // tool tip over the cells
    QString hint() const;

    // The column layout (order, visibility, widths, titles) as text, and back. A restore that
    // names columns the grid does not have ignores them.
    QString saveLayout() const;
    void restoreLayout(const QString &layout);

    QTableView *view() const;

Q_SIGNALS:
    void columnsChanged();

private:
    struct Private;
    Private *d;
};

} // namespace ui
