/*
 * Shows a data set in a table view with a column header and an optional footer, and keeps the
 * set's cursor and the view's current cell on one row. The set's signals drive the model in pairs,
 * a begin before the change and an end after it; a reset ends in finishReset(), which settles the
 * columns, applies them and places the cursor. Moves made in the view travel back through
 * viewCurrentChanged(), and the syncing flag keeps the two directions from answering each other.
 * Column widths and visibility live in the model's column list, go from there to the header and
 * are copied on to the footer. Marked rows are separate from the view's selection and are held as
 * bookmarks.
 */
#include "ui/DataGrid.h"

#include "db/DataSource.h"
#include "ui/Fonts.h"
#include "ui/GridFooter.h"
#include "ui/GridHeader.h"
#include "ui/GridModel.h"
#include "ui/Guard.h"
#include "ui/ScrollBars.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace ui {

namespace {

// Fixed cells (titles, indicator, footer) of every grid: RGB(242,249,253), COLORREF 16644594.
const QColor FixedCellColor(242, 249, 253);

// The table view with the grid's marking keys and clicks; everything else is QTableView's.
class GridView : public QTableView
{
public:
    using QTableView::QTableView;
    std::function<bool(QMouseEvent *)> onMousePress; // true: handled
    std::function<bool(QKeyEvent *)> onKeyPress; // true: handled
    // Runs after QTableView has dealt with the key, so the current index is already the new one.
    std::function<void(QKeyEvent *)> afterKeyPress;
    // The header and scroll bars take the new column widths at once, not at the next layout.
    void placeHeaderAndScrollBars() { updateGeometries(); }

    void setModel(QAbstractItemModel *model) override
    {
        // Connections to the former model go first, or its signals would go on changing m_pending
        // for a model no longer shown.
        for (const QMetaObject::Connection &c : std::exchange(m_modelConnections, {}))
            disconnect(c);
        QTableView::setModel(model);
        m_pending = Pending::Full;
        if (!model)
            return;
        const auto full = [this] { m_pending = Pending::Full; };
        m_modelConnections
            << connect(model, &QAbstractItemModel::rowsInserted, this,
                       [this](const QModelIndex &, int first, int) { noteRowsInserted(first); })
            << connect(model, &QAbstractItemModel::modelReset, this, full)
            << connect(model, &QAbstractItemModel::rowsRemoved, this, full)
            << connect(model, &QAbstractItemModel::rowsMoved, this, full)
            << connect(model, &QAbstractItemModel::columnsInserted, this, full)
            << connect(model, &QAbstractItemModel::columnsRemoved, this, full)
            << connect(model, &QAbstractItemModel::columnsMoved, this, full)
            << connect(model, &QAbstractItemModel::layoutChanged, this, full);
    }

    // Rows that arrive below the last one shown (a list loading in chunks) change what the
    // scroll bars offer and nothing on the viewport: their layout places the scroll bars and
    // leaves the painted rows alone. Any other change lays out and repaints as usual.
    void doItemsLayout() override
    {
        // Taking the note also resets it, so one append spares one layout; a later layout with
        // nothing noted is done in full.
        if (std::exchange(m_pending, Pending::None) == Pending::AppendedBelow) {
            updateGeometries();
            return;
        }
        QTableView::doItemsLayout();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (onMousePress && onMousePress(event))
            return;
        QTableView::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // While a cell is being edited the hook is passed over, so a Space there does not mark a
        // row.
        if (state() != EditingState && onKeyPress && onKeyPress(event))
            return;
        QTableView::keyPressEvent(event);
        if (afterKeyPress)
            afterKeyPress(event);
    }

private:
    enum class Pending { None, AppendedBelow, Full };

    // Decides whether new rows can be left to the short layout. With a viewport 200 high and rows
    // of 20, a previous row starting at 180 ends at 200 and the new ones are out of sight; one
    // starting at 160 leaves room for a new row, so the layout must be full. Rows inserted at 0
    // have no row before them and need the full layout too.
    void noteRowsInserted(int first)
    {
        // The row before them ends at or below the viewport's bottom edge (the new rows may
        // not have their header sections yet).
        const bool below = first > 0 && isVisible()
            && rowViewportPosition(first - 1) + rowHeight(first - 1) >= viewport()->height();
        // A full layout already due is not lowered to the short one: the earlier change still has
        // to be painted.
        if (m_pending == Pending::None && below)
            m_pending = Pending::AppendedBelow;
        else if (!below)
            m_pending = Pending::Full;
    }

    Pending m_pending = Pending::Full;
    QList<QMetaObject::Connection> m_modelConnections;
};

// The row indicator: rows carry no header text, so every section measures alike. Qt measures
// the first and the last hundred again after every load, which costs more than painting the
// header; one visible section tells the same.
class RowHeader : public QHeaderView
{
public:
    explicit RowHeader(QWidget *parent)
        : QHeaderView(Qt::Vertical, parent)
    {
        // As the table view's own row header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    QSize sizeHint() const override
    {
        // With no rows, or with all of them hidden, there is no section to measure and Qt's own
        // hint is used.
        for (int i = 0; i < count(); ++i) {
            if (!isSectionHidden(i))
                return sectionSizeFromContents(i);
        }
        return QHeaderView::sizeHint();
    }
};

bool isNavigationKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp
        || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

// Width in pixels for a column made from a field. A text of size 10 gets 10 * 7 + 8 = 78; size 4
// gives 36 and is raised to 40, size 50 gives 358 and is cut to 240. Other types, and text without
// a size, get 80.
int defaultWidth(const db::FieldDef &def)
{
    if (def.type != db::FieldType::Text || def.size <= 0)
        return 80;
    return qBound(40, def.size * 7 + 8, 240);
}

} // namespace

// The grid's state and the logic between data set, model and view. q is the widget itself, the
// context of the connections made here and the sender of its signals.
struct DataGrid::Private
{
    DataGrid *q = nullptr;
    GridView *view = nullptr;
    GridModel *model = nullptr;
    GridHeader *header = nullptr;
    QWidget *footerStrip = nullptr;
    GridFooter *footer = nullptr;
    // Both pointers turn null by themselves when their object is destroyed elsewhere, so they are
    // tested before use and not owned.
    QPointer<db::DataSource> source;
    QPointer<db::DataSet> dataSet;
    QList<QMetaObject::Connection> setConnections;
    QMetaObject::Connection sourceConnection;
    bool autoColumns = true;
    bool rowSelect = false;
    bool multiSelect = false;
    bool readOnly = false;
    bool applying = false; // widths being applied, not changed by the user
    bool syncing = false; // cursor and current index being brought together
    // The same bookmarks twice: marks keeps the order in which rows were marked, markSet answers
    // quickly whether a row is marked. Both must change together.
    QList<db::Bookmark> marks;
    QSet<db::Bookmark> markSet;
    // The row from which a Shift range is marked, -1 when there is none. It is a row number and
    // not a bookmark, so clearMarks() and bind() drop it.
    int anchorRow = -1;
    QString hint;
    bool openBeforeReset = false; // an automatic grid takes its columns when its set opens

    void bind(db::DataSet *set);
    void beginReset();
    void finishReset();
    QList<GridColumn> autoColumnsOf() const;
    void applyColumns();
    void syncFooter();
    void placeFooter();
    void syncCurrent();
    void viewCurrentChanged(const QModelIndex &current);
    int firstVisibleColumn() const;
    bool setMark(int row, bool on, bool tell = true); // true when the mark changed
    void markRange(int from, int to);
    bool mousePress(QMouseEvent *event);
    bool keyPress(QKeyEvent *event);
    void afterKey(QKeyEvent *event);
    void updateEditTriggers();
};

DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    const QFont font = songFont(12);
    setFont(font);

    d->view = new GridView(this);
    d->view->setObjectName(QStringLiteral("view"));
    d->model = new GridModel(this);
    // The address is handed over once, so markSet has to remain the same object: it is cleared and
    // altered in place.
    d->model->setMarks(&d->markSet);
    d->header = new GridHeader(d->view);
    d->view->setHorizontalHeader(d->header);
    d->view->setModel(d->model);
    d->view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->setSelectionBehavior(QAbstractItemView::SelectItems);
    d->view->setWordWrap(false);
    d->view->setCornerButtonEnabled(false);
    d->view->setVerticalHeader(new RowHeader(d->view));
    paintScrollBarsInBands(d->view);
    // Fixed row height: never measure rows (quadratic on large sets).
    QHeaderView *rows = d->view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    rows->setDefaultAlignment(Qt::AlignCenter);
    d->header->setSectionResizeMode(QHeaderView::Interactive);
    d->header->setMinimumSectionSize(4);

    QPalette fixed = d->header->palette();
    fixed.setColor(QPalette::Button, FixedCellColor);
    fixed.setColor(QPalette::Window, FixedCellColor);
    d->header->setPalette(fixed);
    rows->setPalette(fixed);
    d->model->setMarkColors(palette().color(QPalette::Highlight),
                            palette().color(QPalette::HighlightedText));

    // The strip takes the footer's place in the layout; the footer inside it is positioned by
    // hand, because it must start under the column header and not at the grid's left edge.
    d->footerStrip = new QWidget(this);
    d->footerStrip->setObjectName(QStringLiteral("footerStrip"));
    d->footerStrip->setAutoFillBackground(true);
    d->footerStrip->setPalette(fixed);
    d->footer = new GridFooter(d->model, d->footerStrip);
    d->footer->setPalette(fixed);
    d->footerStrip->setFixedHeight(d->footer->sizeHint().height());
    d->footerStrip->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->view);
    layout->addWidget(d->footerStrip);

    d->view->onMousePress = [this](QMouseEvent *e) {
        return d->mousePress(e);
    };
    d->view->onKeyPress = [this](QKeyEvent *e) {
        return d->keyPress(e);
    };
    d->view->afterKeyPress = [this](QKeyEvent *e) {
        d->afterKey(e);
    };
    d->updateEditTriggers();

    // A width dragged by the user is stored in the model, where saveLayout() and the next
    // applyColumns() find it. While applying is set the sizes come from the model itself, and
    // hiding a section reports size 0, which must not replace the column's width.
    connect(d->header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!d->applying && logical < d->model->columns().size())
            d->model->setColumnWidth(logical, size);
        d->footer->resizeSection(logical, size);
        d->syncFooter();
    });
    connect(d->view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { d->footer->setOffset(d->header->offset()); });
    connect(d->header, &QHeaderView::geometriesChanged, this, [this] { d->placeFooter(); });
    // The selection model was made by setModel() above. Another setModel() on the view would make
    // a new one and leave this connection on the old.
    connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { d->viewCurrentChanged(current); });
    d->header->installEventFilter(this);
    d->footerStrip->installEventFilter(this);
}

DataGrid::~DataGrid()
{
    // The children go first, while nothing of theirs can reach the private part any more.
    for (const auto &c : std::as_const(d->setConnections))
        disconnect(c);
    disconnect(d->sourceConnection);
    d->header->removeEventFilter(this);
    d->footerStrip->removeEventFilter(this);
    // Naming this as the receiver also drops the lambdas, as they were connected with it as their
    // context. Deleting the view below can then no longer call into d.
    disconnect(d->header, nullptr, this, nullptr);
    disconnect(d->view->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(d->view->selectionModel(), nullptr, this, nullptr);
    d->view->onMousePress = nullptr;
    d->view->onKeyPress = nullptr;
    d->view->afterKeyPress = nullptr;
    delete d->view;
    delete d->footerStrip;
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The footer's place depends on both widgets, so a change of either moves it. The event is
    // only observed and goes on to its receiver.
    if ((watched == d->header || watched == d->footerStrip)
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move
            || event->type() == QEvent::Show))
        d->placeFooter();
    return QWidget::eventFilter(watched, event);
}

void DataGrid::setDataSource(db::DataSource *source)
{
    // Setting the same source again still binds anew, which takes up the data set it has now.
    if (d->source == source) {
        d->bind(source ? source->dataSet() : nullptr);
        return;
    }
    // Otherwise a change in the former source would still rebind this grid.
    disconnect(d->sourceConnection);
    d->source = source;
    if (source) {
        d->sourceConnection = connect(source, &db::DataSource::dataSetChanged, this, [this] {
            d->bind(d->source ? d->source->dataSet() : nullptr);
        });
    }
    d->bind(source ? source->dataSet() : nullptr);
}

db::DataSource *DataGrid::dataSource() const
{
    return d->source;
}

db::DataSet *DataGrid::dataSet() const
{
    return d->dataSet;
}

// Moves the grid to another data set, or to none for null, as when the bound set is destroyed. The
// old connections and marks go first, since bookmarks and row numbers mean nothing in another set;
// the closing reset then brings columns, widths and cursor in line with the new one.
void DataGrid::Private::bind(db::DataSet *set)
{
    for (const auto &c : std::as_const(setConnections))
        QObject::disconnect(c);
    setConnections.clear();
    dataSet = set;
    marks.clear();
    markSet.clear();
    anchorRow = -1;
    model->setDataSet(set);
    if (set) {
        // Opening and closing drop the marks; a reset by itself keeps them, since they are
        // bookmarks and not row numbers.
        setConnections << connect(set, &db::DataSet::opened, q, [this] { q->clearMarks(); })
                       << connect(set, &db::DataSet::closed, q, [this] { q->clearMarks(); })
                       << connect(set, &db::DataSet::rowsAboutToBeReset, q,
                                  [this] { beginReset(); })
                       << connect(set, &db::DataSet::rowsReset, q, [this] { finishReset(); })
                       << connect(set, &db::DataSet::rowChanged, q,
                                  [this](int row) {
                                      model->rowChangedAt(row);
                                      footer->viewport()->update();
                                  })
                       << connect(set, &db::DataSet::rowAboutToBeRemoved, q,
                                  [this](int row) { model->beginRemove(row); })
                       << connect(set, &db::DataSet::rowRemoved, q,
                                  [this](int row) {
                                      // The model must have finished the removal before
                                      // syncCurrent() runs, which checks the cursor against the
                                      // model's row count.
                                      model->endRemove(row);
                                      footer->viewport()->update();
                                      syncCurrent();
                                  })
                       << connect(set, &db::DataSet::rowsAboutToBeAppended, q,
                                  [this](int first, int last) { model->beginAppend(first, last); })
                       << connect(set, &db::DataSet::rowsAppended, q,
                                  [this] {
                                      model->endAppend();
                                      footer->viewport()->update();
                                  })
                       << connect(set, &db::DataSet::cursorMoved, q, [this] { syncCurrent(); })
                       << connect(set, &QObject::destroyed, q, [this] { bind(nullptr); });
    }
    // Counting the set as newly opened makes finishReset() build automatic columns without
    // comparing them with those of the set shown before.
    openBeforeReset = false;
    model->beginReset();
    finishReset();
}

void DataGrid::Private::beginReset()
{
    // Has to be read before the reset: by finishReset() a set that has just opened looks like one
    // that was open all along.
    openBeforeReset = dataSet && dataSet->isOpen();
    model->beginReset();
}

// An open set's grid without columns of its own shows every field.
QList<GridColumn> DataGrid::Private::autoColumnsOf() const
{
    QList<GridColumn> columns;
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        const db::FieldDef &def = dataSet->fieldDef(i);
        GridColumn c;
        c.fieldName = def.name;
        c.title = def.name;
        c.width = defaultWidth(def);
        columns << c;
    }
    return columns;
}

// Ends a reset begun by beginReset() or bind(). Automatic columns are rebuilt when the set has
// just opened or when its fields differ in number, name or order; with columns A, B and fields A,
// C the whole list is made anew and the user's widths are gone. When the set is closed the columns
// stay as they were.
void DataGrid::Private::finishReset()
{
    bool automatic = autoColumns && dataSet && dataSet->isOpen();
    if (automatic && openBeforeReset) {
        // The same set of fields keeps the columns (and the widths the user gave them).
        const QList<GridColumn> &now = model->columns();
        automatic = now.size() != dataSet->fieldCount();
        for (int i = 0; !automatic && i < now.size(); ++i)
            automatic = now.at(i).fieldName != dataSet->fieldDef(i).name;
    }
    // No list means that the model's present columns are kept.
    model->endReset(automatic ? std::optional(autoColumnsOf()) : std::nullopt);
    applyColumns();
    syncCurrent();
    // Told last, when the widths are applied and the cursor is placed, and only if the columns
    // were rebuilt.
    if (automatic)
        Q_EMIT q->columnsChanged();
}

void DataGrid::Private::applyColumns()
{
    // Keeps the sectionResized handler from storing these sizes as if the user had dragged them.
    applying = true;
    const QList<GridColumn> &columns = model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        header->resizeSection(i, columns.at(i).width);
        view->setColumnHidden(i, !columns.at(i).visible);
    }
    applying = false;
    syncFooter();
    footer->viewport()->update();
    view->placeHeaderAndScrollBars();
}

void DataGrid::Private::syncFooter()
{
    const int n = header->count();
    // Header and footer may differ in their number of sections, so the loop stops at the shorter
    // one.
    for (int i = 0; i < n && i < footer->count(); ++i) {
        // The width goes before the hidden state, so that a column shown again comes back in the
        // footer at the header's width.
        if (footer->sectionSize(i) != header->sectionSize(i))
            footer->resizeSection(i, header->sectionSize(i));
        if (footer->isSectionHidden(i) != header->isSectionHidden(i))
            footer->setSectionHidden(i, header->isSectionHidden(i));
    }
    footer->setOffset(header->offset());
}

// The footer sits exactly under the column header's horizontal extent, so its sections line
// up with the columns whatever the indicator and scroll bar take.
void DataGrid::Private::placeFooter()
{
    // With an indicator 30 wide and a scroll bar of 16 in a grid of 400, the header starts at 30
    // and is 354 wide, and the footer gets the same place inside the strip.
    const int left = header->mapTo(q, QPoint(0, 0)).x() - footerStrip->x();
    footer->setGeometry(left, 0, header->width(), footerStrip->height());
    syncFooter();
}

int DataGrid::Private::firstVisibleColumn() const
{
    // Goes by the order on screen but returns the logical index, which is what the model and the
    // view take. -1 means that no column is visible.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

// Brings the view to the set's cursor; viewCurrentChanged() is the opposite way. Calls made while
// either is at work return at once, since moving one side makes it report back to the other.
void DataGrid::Private::syncCurrent()
{
    if (syncing)
        return;
    QItemSelectionModel *selection = view->selectionModel();
    const int row = dataSet && dataSet->isOpen() ? dataSet->recNo() : -1;
    syncing = true;
    // Without an open set or a current row, clear() drops the current index along with the
    // selection.
    if (row < 0 || row >= model->rowCount()) {
        selection->clear();
    } else {
        // The user's column is kept while the row changes, unless that column is now hidden.
        int column
            = view->currentIndex().isValid() ? view->currentIndex().column() : firstVisibleColumn();
        if (column >= 0 && header->isSectionHidden(column))
            column = firstVisibleColumn();
        if (column >= 0) {
            const QModelIndex index = model->index(row, column);
            // The current index may be right and yet not selected, as after clearSelection() in
            // setRowSelect(), so both are tested.
            if (index != view->currentIndex() || !selection->isSelected(index)) {
                QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
                if (rowSelect)
                    flags |= QItemSelectionModel::Rows;
                selection->setCurrentIndex(index, flags);
            }
        }
    }
    syncing = false;
}

void DataGrid::Private::viewCurrentChanged(const QModelIndex &current)
{
    if (syncing || !current.isValid() || !dataSet || !dataSet->isOpen()
        || current.row() == dataSet->recNo())
        return;
    const int row = current.row();
    // While a removal is reported the view may point past the rows the set still has; the
    // cursor stays where the data set put it and syncCurrent() follows it.
    if (row >= dataSet->recordCount())
        return;
    // moveTo() makes the set report cursorMoved; the flag stops syncCurrent() from answering while
    // the view is still changing its current cell.
    syncing = true;
    guard(q, [&] { dataSet->moveTo(row); });
    syncing = false;
    // The correction waits for the event loop because the view is still inside its own change. If
    // row 5 was clicked and the cursor stayed on 2, the grid goes back to 2. The set is tested
    // again as the move may have cost the grid its set.
    if (dataSet && dataSet->recNo() != row) // the move was refused: show where the cursor is
        QTimer::singleShot(0, q, [this] { syncCurrent(); });
}

QList<GridColumn> DataGrid::columns() const
{
    return d->model->columns();
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    // From here on a reset no longer derives columns from the fields. setColumn() and
    // restoreLayout() come through here and have the same effect.
    d->autoColumns = false;
    d->model->setColumns(columns);
    d->applyColumns();
    d->syncCurrent();
    Q_EMIT columnsChanged();
}

int DataGrid::columnCount() const
{
    return int(d->model->columns().size());
}

GridColumn DataGrid::column(int index) const
{
    const QList<GridColumn> &columns = d->model->columns();
    return index >= 0 && index < columns.size() ? columns.at(index) : GridColumn();
}

void DataGrid::setColumn(int index, const GridColumn &column)
{
    QList<GridColumn> columns = d->model->columns();
    if (index < 0 || index >= columns.size())
        return;
    columns[index] = column;
    setColumns(columns);
}

int DataGrid::columnOfField(const QString &field) const
{
    const QList<GridColumn> &columns = d->model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        // Field names are compared without regard to case; of several columns on one field the
        // first is returned, and -1 when there is none.
        if (columns.at(i).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void DataGrid::setFooterVisible(bool on)
{
    d->footerStrip->setVisible(on);
    if (on)
        d->placeFooter();
}

bool DataGrid::isFooterVisible() const
{
    // isVisible() would be false as long as the window itself is not shown; this asks only whether
    // the strip was hidden.
    return !d->footerStrip->isHidden();
}

QString DataGrid::footerText(int column) const
{
    return d->model->footerText(column);
}

QHeaderView *DataGrid::footerView() const
{
    return d->footer;
}

void DataGrid::setRowSelect(bool on)
{
    d->rowSelect = on;
    d->view->setSelectionBehavior(on ? QAbstractItemView::SelectRows
                                     : QAbstractItemView::SelectItems);
    // The old selection has the shape of the former mode. With it gone, syncCurrent() selects the
    // current cell or row again in the new one.
    d->view->selectionModel()->clearSelection();
    d->syncCurrent();
}

bool DataGrid::isRowSelect() const
{
    return d->rowSelect;
}

void DataGrid::setMultiSelect(bool on)
{
    d->multiSelect = on;
    if (!on)
        clearMarks();
}

bool DataGrid::isMultiSelect() const
{
    return d->multiSelect;
}

QList<db::Bookmark> DataGrid::markedRows() const
{
    return d->marks;
}

bool DataGrid::isMarked(int row) const
{
    return d->dataSet && d->dataSet->isOpen() && row >= 0 && row < d->model->rowCount()
        && d->markSet.contains(d->dataSet->bookmarkAt(row));
}

// The single place where a mark is added or removed. It does nothing outside multi-select mode or
// for a row the model does not have. With tell false the caller has to repaint and emit
// marksChanged itself, as markRange() does.
bool DataGrid::Private::setMark(int row, bool on, bool tell)
{
    if (!multiSelect || !dataSet || !dataSet->isOpen() || row < 0 || row >= model->rowCount())
        return false;
    const db::Bookmark bookmark = dataSet->bookmarkAt(row);
    // A mark that is already as asked changes nothing, which keeps marks free of duplicates, so
    // that removeOne() below is enough.
    if (on == markSet.contains(bookmark))
        return false;
    if (on) {
        marks << bookmark;
        markSet.insert(bookmark);
    } else {
        marks.removeOne(bookmark);
        markSet.remove(bookmark);
    }
    if (tell) {
        model->refreshRow(row);
        Q_EMIT q->marksChanged();
    }
    return true;
}

// Marks every row from one to the other, both included, and tells once.
void DataGrid::Private::markRange(int from, int to)
{
    // Works in both directions: from 5 to 2 the step is -1, rows 5, 4, 3 and 2 are marked and the
    // loop ends at 1.
    const int step = to >= from ? 1 : -1;
    bool any = false;
    for (int r = from; r != to + step; r += step)
        any = setMark(r, true, false) || any;
    if (!any)
        return;
    view->viewport()->update();
    Q_EMIT q->marksChanged();
}

void DataGrid::markRow(int row, bool on)
{
    d->setMark(row, on);
    // A later Shift click or Shift move extends from this row. Taking a mark away here leaves the
    // anchor alone.
    if (on && d->multiSelect)
        d->anchorRow = row;
}

void DataGrid::clearMarks()
{
    // The anchor goes even when nothing is marked; the repaint and the signal come only when there
    // were marks.
    d->anchorRow = -1;
    if (d->marks.isEmpty())
        return;
    d->marks.clear();
    d->markSet.clear();
    d->view->viewport()->update();
    Q_EMIT marksChanged();
}

// Shift marks a range, Ctrl toggles one row and makes it the anchor, a plain click clears the
// marks. Returning true keeps the press from QTableView.
bool DataGrid::Private::mousePress(QMouseEvent *event)
{
    if (!multiSelect || event->button() != Qt::LeftButton)
        return false;
    const QModelIndex index = view->indexAt(event->position().toPoint());
    if (!index.isValid())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int row = index.row();
    if (mods & Qt::ShiftModifier) {
        // With an anchor at 3, a Shift click on row 6 marks 3 to 6. Without one the range starts
        // at the set's cursor. The anchor itself does not move, so a second Shift click measures
        // from the same row.
        markRange(anchorRow >= 0 ? anchorRow : (dataSet ? dataSet->recNo() : row), row);
    } else if (mods & Qt::ControlModifier) {
        setMark(row, !markSet.contains(dataSet->bookmarkAt(row)));
        anchorRow = row;
    } else {
        q->clearMarks();
        return false; // a plain click moves the cursor as usual
    }
    // QTableView does not see a handled press, so the current cell, and through it the set's
    // cursor, is moved here.
    view->setCurrentIndex(index);
    return true;
}

// Runs before the view acts on the key. Space toggles the current row; navigation keys only
// prepare the marks and are passed on, and afterKey() finishes those with Shift.
bool DataGrid::Private::keyPress(QKeyEvent *event)
{
    if (!multiSelect)
        return false;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        const int row = view->currentIndex().row();
        // Space counts as handled even without a row, otherwise it would go on to the view, where
        // any key may start editing.
        if (row < 0 || !dataSet)
            return true;
        setMark(row, !markSet.contains(dataSet->bookmarkAt(row)));
        anchorRow = row;
        return true;
    }
    // Moving without Shift gives up the marks. With Shift the row left behind becomes the anchor,
    // unless there is one already.
    if (isNavigationKey(event->key()) && !(event->modifiers() & Qt::ShiftModifier))
        q->clearMarks();
    else if (isNavigationKey(event->key()) && anchorRow < 0)
        anchorRow = view->currentIndex().row();
    return false;
}

void DataGrid::Private::afterKey(QKeyEvent *event)
{
    // Shift with a move marks the rows between the anchor and the new current row.
    if (!multiSelect || !isNavigationKey(event->key()) || !(event->modifiers() & Qt::ShiftModifier)
        || anchorRow < 0)
        return;
    const int row = view->currentIndex().row();
    if (row < 0)
        return;
    // From row 4, Shift+Down sets the anchor to 4 in keyPress(), the view moves to 5, and rows 4
    // and 5 are marked here; the next one marks 4 to 6. Marks are only added, so moving back
    // towards the anchor takes none away.
    markRange(anchorRow, row);
}

void DataGrid::Private::updateEditTriggers()
{
    view->setEditTriggers(
        readOnly ? QAbstractItemView::NoEditTriggers
                 : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

void DataGrid::setReadOnly(bool on)
{
    d->readOnly = on;
    // The edit triggers cover keys and clicks only; a direct call of the view's edit() goes by the
    // model, so the model is told too.
    d->model->setReadOnly(on);
    d->updateEditTriggers();
}

bool DataGrid::isReadOnly() const
{
    return d->readOnly;
}

void DataGrid::setHint(const QString &hint)
{
    d->hint = hint;
    d->model->setHint(hint);
    d->view->viewport()->setToolTip(hint);
}

QString DataGrid::hint() const
{
    return d->hint;
}

// Writes the columns in their order as compact JSON. A hidden column is saved with the width it
// will have when shown, since the model's list and not the header is read.
QString DataGrid::saveLayout() const
{
    QJsonArray columns;
    for (const GridColumn &c : d->model->columns()) {
        columns.append(QJsonObject {{QStringLiteral("fieldName"), c.fieldName},
                                    {QStringLiteral("title"), c.title},
                                    {QStringLiteral("width"), c.width},
                                    {QStringLiteral("visible"), c.visible}});
    }
    const QJsonObject root {{QStringLiteral("columns"), columns}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// Applies a text made by saveLayout(). Text that is not JSON, or has no "columns" array, returns
// false and leaves the grid as it was; fields the grid does not have are passed over.
bool DataGrid::restoreLayout(const QString &layout)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(layout.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()
        || !doc.object().value(QStringLiteral("columns")).isArray())
        return false;
    const QList<GridColumn> current = d->model->columns();
    // The layout's columns, in its order, each taken once from the grid's own.
    QList<GridColumn> mentioned;
    // A field named twice in the layout takes a second column on that field if there is one, and
    // is otherwise ignored the second time.
    QList<bool> taken(current.size(), false);
    for (const QJsonValue &v : doc.object().value(QStringLiteral("columns")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString field = o.value(QStringLiteral("fieldName")).toString();
        for (int i = 0; i < current.size(); ++i) {
            if (taken.at(i) || current.at(i).fieldName.compare(field, Qt::CaseInsensitive) != 0)
                continue;
            GridColumn c = current.at(i);
            if (o.contains(QStringLiteral("title")))
                c.title = o.value(QStringLiteral("title")).toString();
            // A missing width or one that is not a number keeps the column's own. The lower bound
            // is the header's minimum section size, so 0 becomes 4.
            if (o.value(QStringLiteral("width")).isDouble())
                c.width = qMax(4, o.value(QStringLiteral("width")).toInt());
            if (o.value(QStringLiteral("visible")).isBool())
                c.visible = o.value(QStringLiteral("visible")).toBool();
            mentioned << c;
            taken[i] = true;
            break;
        }
    }
    // Mentioned columns fill the places the mentioned columns had; the others keep theirs.
    QList<GridColumn> result;
    // With columns A, B, C, D and a layout of D, B, the places of B and D are filled in the
    // layout's order: A, D, C, B. There are as many taken places as mentioned columns, so next
    // stays in range.
    int next = 0;
    for (int i = 0; i < current.size(); ++i)
        result << (taken.at(i) ? mentioned.at(next++) : current.at(i));
    setColumns(result);
    return true;
}

QTableView *DataGrid::view() const
{
    return d->view;
}

GridHeader *DataGrid::header() const
{
    return d->header;
}

} // namespace ui
