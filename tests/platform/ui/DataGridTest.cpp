// The data grid over a real data set (a db::Query on the test engine), shown off-screen.
#include "support/MessageBoxes.h"
#include "support/TestDatabase.h"

#include "db/DataSource.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/Fonts.h"
#include "ui/GridHeader.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui::GridColumn;

GridColumn col(const QString &field, const QString &title, int width = 80)
{
    GridColumn c;
    c.fieldName = field;
    c.title = title;
    c.width = width;
    return c;
}

// The members are destroyed in reverse order: the grid goes first, then the source, the query and
// last the database the query reads from. Keep this declaration order, since the source is given a
// bare pointer to the query and the grid a bare pointer to the source.
class DataGridTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>(false);
        m_db->exec("create table tGrid (Code varchar(10), Name varchar(20), Qty numeric(14,4),"
                   " Price numeric(14,4), N integer)");
        // The expected footers come from these rows: Qty adds up to 1.5 + 2.25 + 1000 + 0.1 + 0.2
        // = 1004.05, Price to 2 + 3 + 4 + 5 + 6 = 20, and N counts 5. The codes rise with the row
        // number, so "order by Code" makes A row 0 and E row 4.
        m_db->exec("insert into tGrid values ('A','甲',1.5,2,1), ('B','乙',2.25,3,2),"
                   " ('C','丙',1000,4,3), ('D','丁',0.1,5,4), ('E','戊',0.2,6,5)");
        m_query = std::make_unique<db::Query>();
        m_query->setDatabaseName(m_db->alias());
        m_query->setSql({"select Code, Name, Qty, Price, N from tGrid order by Code"});
        m_query->setFieldType("Qty", db::FieldType::Fixed);
        m_query->setFieldType("Price", db::FieldType::Fixed);
        m_query->open();
        // Price has the same field type but gets no format, so the tests can compare a formatted
        // column with a plain one.
        m_query->setDisplayFormat("Qty", ",0.00");
        // The set is already open here and the grid is not yet attached, so a test's own
        // setDataSource() call has to bring the rows in.
        m_source.setDataSet(m_query.get());
    }

    // Code (text footer), Name, Qty (sum), Price (sum of Price, no format), N (count).
    void useStandardColumns(int width = 80)
    {
        // The columns stand in the order of the select list. That is why the tests can use one
        // column number both for the grid's model and for m_query->value(), until a layout moves
        // the columns.
        QList<GridColumn> cols {col("Code", "编码", width), col("Name", "名称", width),
                                col("Qty", "数量", width), col("Price", "价格", width),
                                col("N", "序号", width)};
        cols[2].footer = ui::FooterKind::Sum;
        cols[2].footerField = "Qty";
        cols[3].footer = ui::FooterKind::Sum;
        cols[3].footerField = "Price";
        cols[0].footer = ui::FooterKind::Text;
        cols[0].footerText = QStringLiteral("合计");
        cols[4].footer = ui::FooterKind::Count;
        m_grid.setColumns(cols);
        m_grid.setFooterVisible(true);
        m_grid.setDataSource(&m_source);
    }

    // Handling the pending events lets the show and layout work finish, so positions taken
    // afterwards, such as those from cellCenter(), are those of the laid-out grid.
    void showGrid(int w = 600, int h = 300)
    {
        m_grid.resize(w, h);
        m_grid.show();
        QApplication::processEvents();
    }

    QAbstractItemModel *model() const { return m_grid.view()->model(); }
    // The index is made anew at each call. A kept QModelIndex would become invalid when the model
    // resets, which several tests cause between two looks at the same cell.
    QModelIndex at(int row, int column) const { return model()->index(row, column); }
    // visualRect() answers in viewport coordinates, so simulated clicks at this point must be sent
    // to the view's viewport() and not to the view.
    QPoint cellCenter(int row, int column) const
    {
        return m_grid.view()->visualRect(at(row, column)).center();
    }

    std::unique_ptr<zytest::TestDatabase> m_db;
    std::unique_ptr<db::Query> m_query;
    db::DataSource m_source;
    ui::DataGrid m_grid;
};

TEST_F(DataGridTest, WithoutColumnsShowsEveryFieldWhenTheSetOpens)
{
    // With no columns set, the grid makes one for each field of the set, in the set's field order.
    m_grid.setDataSource(&m_source);
    ASSERT_EQ(m_grid.columnCount(), 5);
    QStringList fields;
    for (const GridColumn &c : m_grid.columns())
        fields << c.fieldName;
    EXPECT_EQ(fields, m_query->fieldNames());
    EXPECT_EQ(model()->rowCount(), 5);
    EXPECT_EQ(at(2, 1).data().toString(), QStringLiteral("丙"));
    // The display text uses the set's format for Qty: 1000 under ",0.00" gets a group separator
    // and two decimals.
    EXPECT_EQ(at(2, 2).data().toString(), QStringLiteral("1,000.00"));
    // The lookup ignores case: "qty" finds the column of the field Qty.
    EXPECT_EQ(m_grid.columnOfField("qty"), 2);
}

TEST_F(DataGridTest, FooterSumsFollowEditsDeletionsAndFilters)
{
    useStandardColumns();
    EXPECT_EQ(m_grid.footerText(0), QStringLiteral("合计"));
    // Name was given no footer kind, so its footer is empty text and not a zero.
    EXPECT_EQ(m_grid.footerText(1), QString());
    EXPECT_EQ(m_grid.footerText(2), QStringLiteral("1,004.05")); // with Qty's format
    EXPECT_EQ(m_grid.footerText(3), QStringLiteral("20")); // no format: plain
    EXPECT_EQ(m_grid.footerText(4), QStringLiteral("5"));

    // Fixed-point: 0.1 + 0.2 + ... adds up exactly.
    ASSERT_TRUE(model()->setData(at(2, 2), QStringLiteral("0.0001")));
    // The edit reached the set itself, in C's row, where it replaced 1000. The sum is now 1.5 +
    // 2.25 + 0.0001 + 0.1 + 0.2 = 4.0501, which two decimals show as 4.05.
    EXPECT_EQ(m_query->value(2, 2).toDouble(), 0.0001);
    EXPECT_EQ(m_grid.footerText(2), QStringLiteral("4.05"));
    // Changing the format alone must refresh the footer. The last digits of 4.0501 were in the sum
    // before and now become visible.
    m_query->setDisplayFormat("Qty", ",0.0000");
    EXPECT_EQ(m_grid.footerText(2), QStringLiteral("4.0501"));

    m_query->moveTo(1); // B, 2.25
    // Removing B takes 2.25 from Qty (4.0501 - 2.25 = 1.8001), 3 from Price (20 - 3 = 17) and one
    // from the count.
    m_query->deleteCurrent();
    EXPECT_EQ(m_grid.footerText(2), QStringLiteral("1.8001"));
    EXPECT_EQ(m_grid.footerText(3), QStringLiteral("17"));
    EXPECT_EQ(m_grid.footerText(4), QStringLiteral("4"));
    EXPECT_EQ(model()->rowCount(), 4);

    m_query->setFilter("Code = 'A' or Code = 'E'");
    // The filter text takes effect once filtering is switched on. A and E remain, so the sum
    // covers the visible rows: 1.5 + 0.2 = 1.7, shown with four decimals.
    m_query->setFiltered(true);
    EXPECT_EQ(m_grid.footerText(2), QStringLiteral("1.7000"));
    EXPECT_EQ(model()->rowCount(), 2);
}

TEST_F(DataGridTest, FooterFollowsColumnResizeAndHorizontalScroll)
{
    // Five columns of 150 make 750 pixels in a grid 400 wide, so there is something to scroll.
    useStandardColumns(150);
    showGrid(400, 250);
    QHeaderView *header = m_grid.header();
    QHeaderView *footer = m_grid.footerView();
    // Both strips are mapped to the grid's coordinates before they are compared, because their own
    // coordinates start at their own corners. The footer must begin at or below the bottom of the
    // cells, and its sections must match the header's in position, size and hidden state. The
    // trace text tells which step failed, as the same checks run after each change.
    auto expectAligned = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(footer->mapTo(&m_grid, QPoint(0, 0)).x(),
                  header->mapTo(&m_grid, QPoint(0, 0)).x());
        EXPECT_EQ(footer->width(), header->width());
        EXPECT_GE(footer->mapTo(&m_grid, QPoint(0, 0)).y(),
                  m_grid.view()->viewport()->mapTo(&m_grid, QPoint(0, 0)).y()
                      + m_grid.view()->viewport()->height());
        for (int i = 0; i < header->count(); ++i) {
            EXPECT_EQ(footer->sectionViewportPosition(i), header->sectionViewportPosition(i)) << i;
            EXPECT_EQ(footer->sectionSize(i), header->sectionSize(i)) << i;
            EXPECT_EQ(footer->isSectionHidden(i), header->isSectionHidden(i)) << i;
        }
    };
    expectAligned("shown");

    header->resizeSection(1, 230);
    QApplication::processEvents();
    EXPECT_EQ(footer->sectionSize(1), 230);
    EXPECT_EQ(m_grid.column(1).width, 230); // the user's width is the column's width
    expectAligned("resized");

    QScrollBar *bar = m_grid.view()->horizontalScrollBar();
    // The columns now take 830 pixels, since one grew from 150 to 230. The range has to exceed 200
    // so that the bar can really reach the 170 set next.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(170);
    QApplication::processEvents();
    // Minus 170 shows that the view scrolls by pixels. Scrolling by whole columns would not stop
    // inside a column of 150.
    EXPECT_EQ(header->sectionViewportPosition(0), -170);
    expectAligned("scrolled");
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    expectAligned("scrolled to the end");

    // The column is changed as a copy and handed back with setColumn(), which is what makes the
    // grid apply it to the header and the footer.
    GridColumn hidden = m_grid.column(1);
    hidden.visible = false;
    m_grid.setColumn(1, hidden);
    QApplication::processEvents();
    expectAligned("column hidden");

    // The strip is painted in the fixed-cell colour, also under the indicator column.
    const QImage image = m_grid.findChild<QWidget *>("footerStrip")->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(1, image.height() / 2)), QColor(242, 249, 253));
}

TEST_F(DataGridTest, MarksAreBookmarksInMarkingOrder)
{
    useStandardColumns();
    m_grid.setMultiSelect(true);
    showGrid();
    QWidget *cells = m_grid.view()->viewport();
    // Marks are compared as bookmarks and not as row numbers. The rows do not move while this test
    // marks them, so a bookmark taken at the time of the check still stands for the row that was
    // clicked.
    auto bm = [&](int row) {
        return m_query->bookmarkAt(row);
    };

    QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, cellCenter(3, 1));
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, cellCenter(1, 1));
    // A Ctrl click moves the set's cursor as well as marking the row.
    EXPECT_EQ(m_query->recNo(), 1);
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, cellCenter(2, 1));
    m_grid.markRow(0);
    // The list keeps the order of marking, 3, 1, 2, 0, and not the order of the rows. Row 1 was
    // marked before the Shift click next to it and still appears once, in its old place.
    EXPECT_EQ(m_grid.markedRows(), (QList<db::Bookmark> {bm(3), bm(1), bm(2), bm(0)}));
    // The cursor stays on row 2, where the Shift click put it: markRow(0) marks a row without
    // moving to it.
    EXPECT_EQ(m_query->recNo(), 2);

    QTest::keyClick(m_grid.view(), Qt::Key_Space); // current row 2: unmarked
    // Ctrl on a marked row takes the mark away. With 2 removed by the space key and 3 removed
    // here, 1 and 0 remain in their earlier order.
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, cellCenter(3, 1));
    EXPECT_EQ(m_grid.markedRows(), (QList<db::Bookmark> {bm(1), bm(0)}));
    EXPECT_TRUE(m_grid.isMarked(1));
    EXPECT_FALSE(m_grid.isMarked(2));
    // The mark is shown through the model's background role, in the grid's own highlight colour,
    // so it does not depend on the view's selection.
    EXPECT_EQ(at(1, 0).data(Qt::BackgroundRole).value<QColor>(),
              m_grid.palette().color(QPalette::Highlight));

    // A plain click moves the cursor and clears the marks.
    QTest::mouseClick(cells, Qt::LeftButton, {}, cellCenter(4, 1));
    EXPECT_TRUE(m_grid.markedRows().isEmpty());
    EXPECT_EQ(m_query->recNo(), 4);

    // Moving the cursor by code keeps them; reopening the set drops them.
    m_grid.markRow(2);
    m_query->moveTo(0);
    EXPECT_EQ(m_grid.markedRows(), QList<db::Bookmark> {bm(2)});
    m_query->close();
    m_query->open();
    EXPECT_TRUE(m_grid.markedRows().isEmpty());

    // Without multi-select nothing can be marked.
    m_grid.setMultiSelect(false);
    // With multi-select off, both ways in have to refuse: the call from code and the Ctrl click.
    m_grid.markRow(1);
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, cellCenter(3, 1));
    EXPECT_TRUE(m_grid.markedRows().isEmpty());
}

TEST_F(DataGridTest, CursorAndCurrentRowFollowEachOther)
{
    useStandardColumns();
    m_grid.setRowSelect(true);
    showGrid();
    EXPECT_EQ(m_grid.view()->currentIndex().row(), 0);
    // This direction goes from the set to the view: moving the record makes its row current, and
    // with row select on the whole row is selected too.
    m_query->moveTo(3);
    EXPECT_EQ(m_grid.view()->currentIndex().row(), 3);
    EXPECT_TRUE(m_grid.view()->selectionModel()->isRowSelected(3, {}));
    // The other direction starts in the view. A click and then the Down key each carry the set's
    // cursor along, from row 1 to row 2.
    QTest::mouseClick(m_grid.view()->viewport(), Qt::LeftButton, {}, cellCenter(1, 2));
    EXPECT_EQ(m_query->recNo(), 1);
    m_grid.view()->setFocus();
    QTest::keyClick(m_grid.view(), Qt::Key_Down);
    EXPECT_EQ(m_query->recNo(), 2);
    m_query->last();
    EXPECT_EQ(m_grid.view()->currentIndex().row(), 4);
}

TEST_F(DataGridTest, EditingWritesTheDataSetInTheFieldsType)
{
    useStandardColumns();
    ASSERT_TRUE(model()->flags(at(1, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(at(1, 2).data(Qt::EditRole).toString(), QStringLiteral("2.25"));

    EXPECT_TRUE(model()->setData(at(1, 1), QStringLiteral("新名")));
    // The text is converted to the field's type: the blanks around 42 are dropped and the stored
    // value is a 64-bit integer, not a string.
    EXPECT_TRUE(model()->setData(at(1, 4), QStringLiteral(" 42 ")));
    // The group separator is accepted on input. Price holds four decimals, so 1234.56785 is
    // rounded to 1234.5679 before it is stored.
    EXPECT_TRUE(model()->setData(at(1, 3), QStringLiteral("1,234.56785")));
    EXPECT_EQ(m_query->value(1, 1).toString(), QStringLiteral("新名"));
    EXPECT_EQ(m_query->value(1, 4), QVariant(qlonglong(42)));
    EXPECT_DOUBLE_EQ(m_query->value(1, 3).toDouble(), 1234.5679);
    EXPECT_EQ(at(1, 1).data().toString(), QStringLiteral("新名"));
    // B's old price of 3 is replaced: 20 - 3 + 1234.5679 = 1251.5679.
    EXPECT_EQ(m_grid.footerText(3), QStringLiteral("1251.5679"));

    // Through the view's own editor, as a user types.
    showGrid();
    m_grid.view()->setFocus();
    m_grid.view()->setCurrentIndex(at(3, 4));
    m_grid.view()->edit(at(3, 4));
    // The view creates its editor when editing starts, so it can be looked up only after edit().
    auto *editor = m_grid.view()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("4"));
    // Selecting the old text first makes the typed digits replace the 4 instead of being added to
    // it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("77"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits queued
    EXPECT_EQ(m_query->value(3, 4).toLongLong(), 77);
}

TEST_F(DataGridTest, BadNumberShowsTheErrorBoxAndStoresNothing)
{
    useStandardColumns();
    // The recorder must be in place before the bad edits, because it collects the boxes they raise
    // for the checks below.
    zytest::MessageBoxes boxes;
    EXPECT_FALSE(model()->setData(at(1, 2), QStringLiteral("12x")));
    // N is an integer field, so a number with a fraction is refused and not rounded.
    EXPECT_FALSE(model()->setData(at(1, 4), QStringLiteral("1.5")));
    ASSERT_EQ(boxes.calls().size(), 2);
    EXPECT_EQ(boxes.calls().at(0).flags, ui::MbIconError);
    EXPECT_TRUE(boxes.calls().at(0).text.contains("12x"));
    EXPECT_TRUE(boxes.calls().at(1).text.contains("1.5"));
    // Both cells keep their old values, and the footer still shows the sum of the unchanged rows.
    EXPECT_EQ(m_query->value(1, 2).toDouble(), 2.25);
    EXPECT_EQ(m_query->value(1, 4).toLongLong(), 2);
    EXPECT_EQ(m_grid.footerText(2), QStringLiteral("1,004.05"));
}

TEST_F(DataGridTest, ReadOnlyColumnsAndGridsRefuseEdits)
{
    useStandardColumns();
    // The column's own flag is tested first, while the grid is still writable: Code refuses the
    // edit and its neighbour Name stays editable.
    GridColumn code = m_grid.column(0);
    code.readOnly = true;
    m_grid.setColumn(0, code);
    zytest::MessageBoxes boxes;
    EXPECT_FALSE(model()->flags(at(0, 0)) & Qt::ItemIsEditable);
    // setData() has to refuse by itself. The flags only keep the view from opening an editor, and
    // code can call the model directly.
    EXPECT_FALSE(model()->setData(at(0, 0), QStringLiteral("Z")));
    EXPECT_EQ(m_query->value(0, 0).toString(), QStringLiteral("A"));
    EXPECT_TRUE(model()->flags(at(0, 1)) & Qt::ItemIsEditable);

    m_grid.setReadOnly(true);
    EXPECT_FALSE(model()->flags(at(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->setData(at(0, 1), QStringLiteral("Z")));
    EXPECT_EQ(m_grid.view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(m_query->value(0, 1).toString(), QStringLiteral("甲"));
    // A refused edit on read-only data is silent, unlike a bad number, which shows an error box.
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST_F(DataGridTest, CellsShowColourHintFontAndFixedRowHeight)
{
    useStandardColumns();
    GridColumn serial = m_grid.column(4);
    serial.color = QColor(208, 231, 249);
    m_grid.setColumn(4, serial);
    m_grid.setHint(QStringLiteral("查询条件:全部"));
    EXPECT_EQ(at(0, 4).data(Qt::BackgroundRole).value<QColor>(), QColor(208, 231, 249));
    // A column without a colour returns no value at all, which leaves the background to the view.
    EXPECT_FALSE(at(0, 3).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(at(0, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("查询条件:全部"));
    EXPECT_EQ(m_grid.view()->font().family(), ui::songFamily());
    EXPECT_EQ(m_grid.view()->font().pixelSize(), 12);
    QHeaderView *rows = m_grid.view()->verticalHeader();
    EXPECT_EQ(rows->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(rows->sectionSize(3), rows->defaultSectionSize());
    // Masking with AlignRight checks the horizontal side alone, so the cell may carry a vertical
    // alignment too.
    EXPECT_EQ(at(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
}

TEST_F(DataGridTest, LayoutRoundTripsAndRestoreKeepsWhatItDoesNotName)
{
    useStandardColumns();
    // The width is changed through the header, as a user would drag it, to show that saveLayout()
    // picks up the live width and not the 80 given at the start.
    m_grid.header()->resizeSection(1, 123);
    const QString saved = m_grid.saveLayout();
    const QJsonArray cols = QJsonDocument::fromJson(saved.toUtf8()).object()["columns"].toArray();
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols[1].toObject()["fieldName"].toString(), "Name");
    EXPECT_EQ(cols[1].toObject()["title"].toString(), QStringLiteral("名称"));
    EXPECT_EQ(cols[1].toObject()["width"].toInt(), 123);
    EXPECT_TRUE(cols[1].toObject()["visible"].toBool());

    // Price and Code swap places, Code gets a title and is hidden, an unknown field is ignored;
    // Name, Qty and N keep their places and settings.
    EXPECT_TRUE(m_grid.restoreLayout(QStringLiteral(
        R"({"columns":[{"fieldName":"Price","width":55},{"fieldName":"Gone","width":9},)"
        R"({"fieldName":"code","title":"编号","visible":false}]})")));
    // The known fields named in the layout share out the places they already held. Code had place
    // 0 and Price place 3; the layout names Price first, so Price takes 0 and Code takes 3. The
    // name "code" matches the field Code despite its case.
    QStringList order;
    for (const GridColumn &c : m_grid.columns())
        order << c.fieldName;
    EXPECT_EQ(order, (QStringList {"Price", "Name", "Qty", "Code", "N"}));
    EXPECT_EQ(m_grid.column(0).width, 55);
    EXPECT_EQ(m_grid.header()->sectionSize(0), 55);
    // Name is not in the restored text, so the width of 123 set by hand survives.
    EXPECT_EQ(m_grid.column(1).width, 123);
    EXPECT_EQ(m_grid.column(3).title, QStringLiteral("编号"));
    EXPECT_TRUE(m_grid.view()->isColumnHidden(3));
    EXPECT_EQ(m_grid.footerText(0), QStringLiteral("20")); // Price's sum went with it
    // Hiding affects the view only: the model still answers for the hidden column, and at its new
    // place it returns Code's value.
    EXPECT_EQ(at(0, 3).data().toString(), QStringLiteral("A"));

    // The saved text names all five columns, so restoring it brings back the full order, titles,
    // widths and visibility. Saving again must give the same text.
    EXPECT_TRUE(m_grid.restoreLayout(saved));
    EXPECT_EQ(m_grid.saveLayout(), saved);

    // Text that is no layout is refused as a whole: the call returns false and the columns stay as
    // they were.
    EXPECT_FALSE(m_grid.restoreLayout(QStringLiteral("not a layout")));
    EXPECT_EQ(m_grid.saveLayout(), saved);
}

TEST_F(DataGridTest, ForgetsADataSetThatGoesAway)
{
    useStandardColumns();
    showGrid();
    // The set is destroyed while the grid is shown and the source is still attached. The grid has
    // to let go of it: no rows, empty footers, and painting must still work.
    m_query.reset();
    EXPECT_EQ(m_grid.dataSet(), nullptr);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(m_grid.footerText(2), QString());
    EXPECT_FALSE(m_grid.grab().isNull());
}

// Collects what the model tester reports.
QStringList g_modelFailures;
// A Qt message handler is a plain function and cannot carry state, which is why the list is
// global. It keeps the warnings and errors of the "qt.modeltest" category; other messages are
// dropped while it is installed.
void collectModelFailures(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && context.category && QByteArray(context.category) == "qt.modeltest")
        g_modelFailures << text;
}

TEST_F(DataGridTest, ModelPassesTheModelTesterThroughEveryChange)
{
    // The list outlives a test run, so it is emptied first; with a repeated run, old failures
    // would otherwise count again.
    g_modelFailures.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectModelFailures);
    {
        // The source is attached before there are columns, so the tester starts on a filled model
        // with the grid's own columns and then watches them being replaced.
        m_grid.setDataSource(&m_source);
        // Warning mode writes failures to the log, where the handler collects them. The tester
        // lives inside the inner block, so it is gone before the old handler returns and the list
        // is checked.
        QAbstractItemModelTester tester(model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        useStandardColumns();
        showGrid();
        model()->setData(at(0, 1), QStringLiteral("x"));
        m_query->moveTo(2);
        m_query->deleteCurrent();
        m_query->setFilter("N > 1");
        m_query->setFiltered(true);
        m_query->close();
        m_query->open();
        m_grid.setColumns({col("N", "序号|号")});
        {
            // A held walk tells the model once, at its end.
            const db::DataSet::HeldControls held(*m_query);
            m_query->first();
            m_query->deleteCurrent();
            m_query->setValue("N", 9);
            m_query->post();
        }
        m_source.setDataSet(nullptr);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_modelFailures.isEmpty()) << g_modelFailures.join('\n').toStdString();
}

TEST_F(DataGridTest, AHeldWalkMovesAndRepaintsTheGridOnceAtItsEnd)
{
    useStandardColumns();
    showGrid();
    // The spies and the counter are set up after the grid is shown, so the signals of the first
    // filling are not counted.
    QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(model(), &QAbstractItemModel::dataChanged);
    QSignalSpy removals(model(), &QAbstractItemModel::rowsRemoved);
    int currentMoves = 0;
    QObject::connect(m_grid.view()->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     [&currentMoves] { ++currentMoves; });
    {
        const db::DataSet::HeldControls held(*m_query);
        m_query->first();
        // The walk gives N the values 10 to 14 from A to E. Posting before next() completes each
        // row before the cursor leaves it.
        for (int n = 10; !m_query->isEof(); ++n) {
            m_query->setValue("N", n);
            m_query->post();
            m_query->next();
        }
        m_query->moveTo(1);
        m_query->deleteCurrent();
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(currentMoves, 0);
        // The set has already lost a row, but the model keeps reporting the 5 rows it last
        // announced. A different count without a signal would break the view.
        EXPECT_EQ(model()->rowCount(), 5); // told nothing yet
    }
    // All edits and the delete come out as one model reset, so no separate row removal is
    // reported.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(model()->rowCount(), 4);
    // B with 11 was deleted at row 1, so C moved up with its 12.
    EXPECT_EQ(at(1, 4).data().toString(), QStringLiteral("12"));
    EXPECT_EQ(m_grid.footerText(4), QStringLiteral("4"));
    EXPECT_EQ(m_grid.view()->currentIndex().row(), 1); // where the cursor ended
    EXPECT_EQ(m_query->recNo(), 1);
}

// Titles with levels; no data needed.
TEST(GridHeader, UpperTitlesSpanAdjacentColumns)
{
    ui::DataGrid grid;
    // The bar in a title separates its levels, the upper one first. Weight has a single level, and
    // 进价 appears on two columns with another one between them.
    grid.setColumns({col("ColorCode", "颜色|编码", 60), col("ColorName", "颜色|名称", 70),
                     col("SizeCode", "尺寸|编码", 50), col("Weight", "重量", 40),
                     col("A1", "进价|含税", 45), col("B1", "税率|进项", 45),
                     col("A2", "进价|无税", 45)});
    grid.resize(600, 200);
    grid.show();
    QApplication::processEvents();
    ui::GridHeader *header = grid.header();
    ASSERT_EQ(header->levelCount(), 2);
    EXPECT_EQ(header->titleLevels(1), (QStringList {"颜色", "名称"}));

    const QRect color = header->levelRect(0, 0);
    // Asking through either column of a span gives the same rectangle. It covers both widths: 60 +
    // 70 = 130.
    EXPECT_EQ(header->levelRect(1, 0), color);
    EXPECT_EQ(color.left(), header->sectionViewportPosition(0));
    EXPECT_EQ(color.width(), 130);
    EXPECT_EQ(color.top(), 0);
    const QRect code = header->levelRect(0, 1);
    EXPECT_EQ(code.width(), 60);
    // QRect::bottom() is the last row inside the rectangle, so the next level starts one further
    // down, with neither gap nor overlap. The same holds for right() below.
    EXPECT_EQ(code.top(), color.bottom() + 1);
    EXPECT_EQ(code.bottom(), header->height() - 1);
    EXPECT_EQ(header->levelRect(2, 0).left(), color.right() + 1);
    EXPECT_EQ(header->levelRect(2, 0).width(), 50);
    // A title with one level fills the full height of the header, and its second level is an empty
    // rectangle.
    const QRect weight = header->levelRect(3, 0);
    EXPECT_EQ(weight.top(), 0);
    EXPECT_EQ(weight.height(), header->height());
    EXPECT_TRUE(header->levelRect(3, 1).isEmpty());
    // The same upper title on columns that are not neighbours makes two cells.
    EXPECT_EQ(header->levelRect(4, 0).width(), 45);
    EXPECT_EQ(header->levelRect(6, 0).width(), 45);

    ui::DataGrid flat;
    flat.setColumns({col("Weight", "重量", 40)});
    // A header with one level gives the height of a single line of titles; two levels take exactly
    // twice that.
    EXPECT_EQ(header->sizeHint().height(), 2 * flat.header()->sizeHint().height());

    // Hiding a column narrows the span; painting the header does not fail.
    GridColumn name = grid.column(1);
    name.visible = false;
    grid.setColumn(1, name);
    // With the 70 of the second column gone, the upper title covers the remaining 60.
    EXPECT_EQ(header->levelRect(0, 0).width(), 60);
    EXPECT_FALSE(header->grab().isNull());
}

} // namespace

namespace {

// Deleting rows under a shown grid, the last one and several in a row, as the location screen's
// delete does, also after a reload that brought fewer rows: no error box, model and set agree.
TEST_F(DataGridTest, DeletingTheLastRowsOfAShownGridShowsNoError)
{
    zytest::MessageBoxes boxes;
    m_query->close();
    // Cached updates are switched on while the set is closed. Deletes then stay in the set, and
    // cancelUpdates() can bring the rows back for the next part of the test.
    m_query->setCachedUpdates(true);
    m_query->open();
    useStandardColumns();
    m_grid.setRowSelect(true);
    showGrid();
    // Five rows go one at a time from the end, through the single last row to an empty set.
    for (int expected = 4; expected >= 0; --expected) {
        m_query->last();
        // Handling events here lets the view settle on the last row before that row is deleted,
        // which is the state a user would be in.
        QApplication::processEvents();
        m_query->deleteCurrent();
        QApplication::processEvents();
        EXPECT_EQ(model()->rowCount(), expected);
        EXPECT_EQ(m_query->recordCount(), expected);
    }
    m_query->cancelUpdates();
    QApplication::processEvents();
    // Each delete leaves the cursor on the row that moves up, so the three calls remove C, D and E
    // without a move between them. A and B remain.
    m_query->moveTo(2);
    m_query->deleteCurrent();
    m_query->deleteCurrent();
    m_query->deleteCurrent();
    QApplication::processEvents();
    EXPECT_EQ(model()->rowCount(), 2);

    // A reload that brings fewer rows (another user deleted some), then a delete at the end.
    m_query->cancelUpdates();
    // The grid stands on row 4 before the reload, and that row no longer exists once the set comes
    // back with three rows.
    m_query->last();
    QApplication::processEvents();
    // This goes straight to the database and past the set, which does not learn of it until it is
    // reopened.
    m_db->exec("delete from tGrid where Code in ('A', 'B')");
    m_query->close();
    m_query->open();
    QApplication::processEvents();
    m_query->last();
    m_query->deleteCurrent();
    QApplication::processEvents();
    // The reload brought C, D and E; deleting the last of them leaves two.
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
}

} // namespace

namespace {

// The row indicator measures one row instead of two hundred: it must come out as wide as the
// table view's own row header would make it, also after a reload and with the first rows
// hidden.
TEST_F(DataGridTest, RowIndicatorIsAsWideAsTheViewsOwnHeader)
{
    useStandardColumns();
    showGrid();
    // The plain view is the yardstick. It shares the grid's model and copies the font, resize
    // mode, alignment and palette, so that a difference in width comes from how the grid measures.
    QTableView plain;
    plain.setFont(m_grid.font());
    plain.setModel(m_grid.view()->model());
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    plain.verticalHeader()->setPalette(m_grid.view()->verticalHeader()->palette());
    const auto width = [](QTableView *view) {
        return view->verticalHeader()->sizeHint().width();
    };
    ASSERT_GT(m_grid.view()->model()->rowCount(), 2);
    EXPECT_EQ(width(m_grid.view()), width(&plain));
    m_query->close();
    m_query->open();
    QApplication::processEvents();
    EXPECT_EQ(width(m_grid.view()), width(&plain));
    // The row is hidden in both views, since each keeps its own hidden rows and the widths are
    // comparable only with the same rows showing.
    m_grid.view()->setRowHidden(0, true);
    plain.setRowHidden(0, true);
    EXPECT_EQ(width(m_grid.view()), width(&plain));
    EXPECT_TRUE(m_grid.view()->verticalHeader()->sectionsClickable());
}

} // namespace
