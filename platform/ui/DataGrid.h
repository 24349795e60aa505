#pragma once

#include "db/DataSet.h"
#include "zyplatform_global.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QHeaderView;
class QTableView;

namespace db {
class DataSource;
}

namespace ui {

class GridHeader;

enum class FooterKind { None, Sum, Count, Text };

struct ZYPLATFORM_EXPORT GridColumn
{
    QString fieldName;
    QString title; // "|" splits it into header levels: "进价|含税"
    int width = 80; // pixels
    bool visible = true;
    QColor color; // cell background; invalid: none
    bool readOnly = false;
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    FooterKind footer = FooterKind::None;
    QString footerField; // the field a Sum footer adds up
    QString footerText; // for FooterKind::Text
};

// A QTableView over a data source: columns with field, title levels,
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

    // Footer row (hidden until switched on): a strip under the rows in the fixed-cell colour
    // whose cells follow the columns' widths and the horizontal scrolling.
    void setFooterVisible(bool on);
    bool isFooterVisible() const;
    // Sum: footerField (else the column's field) over the visible rows, exact to 4 places, in
    // that field's display format; Count: the visible rows; Text: footerText.
    QString footerText(int column) const; // as shown
    QHeaderView *footerView() const;

    // Selection and marking.
    // Marks: while multi-select is on, Ctrl+click toggles a row's mark, Shift+click marks the
    // rows from the last marked one, Space toggles the current row, and a cursor move by the user
    // without a modifier clears the marks. Switching multi-select off clears them; markRow does
    // nothing while it is off. Marks are bookmarks: they survive filtering but not a close or
    // reopen of the data set.
    void setRowSelect(bool on); // whole rows instead of cells
    bool isRowSelect() const;
    void setMultiSelect(bool on); // several rows can be marked
    bool isMultiSelect() const;
    QList<db::Bookmark> markedRows() const; // in the order they were marked
    bool isMarked(int row) const;
    void markRow(int row, bool on = true);
    void clearMarks();

    // Editing: cells of editable columns (not read-only, not calculated) edit in place unless the
    // grid is read-only. A typed text is converted to the field's type and written through
    // DataSet::setValue(row, field, value); one that does not convert shows the standard error
    // box and is not stored. The grid never appends or inserts rows.
    void setReadOnly(bool on);
    bool isReadOnly() const;

    void setHint(const QString &hint); // tool tip over the cells
    QString hint() const;

    // The column layout (order, visibility, widths, titles) as JSON text, and back. A restore
    // ignores columns the grid does not have and keeps the places of the columns the layout does
    // not mention; a text that is not a layout changes nothing and returns false.
    QString saveLayout() const;
    bool restoreLayout(const QString &layout);

    QTableView *view() const;
    GridHeader *header() const;

Q_SIGNALS:
    void columnsChanged();
    void marksChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
