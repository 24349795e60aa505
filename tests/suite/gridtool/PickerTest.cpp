// The row picker over the real database: search narrows, chosen codes come back, rows whose
// values could not come back whole are held back; once through the loaded shared library.
#include "GridToolFixture.h"

#include "gridtool/GridToolEntries.h"
#include "gridtool/PickerModel.h"

#include "os/Library.h"
#include "support/MessageBoxes.h"

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace gridtooltest;

namespace {

// Runs the row picker against joined tables and checks which rows it shows and which text it
// returns. In the answer, + separates the fields of a row and | separates rows, so rows whose
// returned values contain these characters are held back. A blank holds a row back only when many
// rows may be picked. The fixture creates the database first and then a login block naming its
// alias, because the library reads the alias from there. The last tests call the picker through
// the loaded library and exercise PickerModel alone.
const char *const Table = "tXtKc K,tXtPlu P Where K.PluCode=P.PluCode ";
// Fields and Titles run in parallel, entry by entry. The last argument of gtPickRows says how many
// leading fields are returned.
const char *const Fields = "K.PluCode|P.BarCode|K.DepCode";
const char *const Titles = "商品编码|商品条码|部门编码";

class Picker : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>();
        m_login = std::make_unique<LoginBlock>(m_db->alias(), "u01");
        // The bar codes of 2001, 2002 and 2003 hold a blank, a + and a |, one row for each
        // character that can hold a row back.
        m_db->exec("insert into tXtPlu (PluCode, PluName, BarCode, DepCode) values "
                   "('1001', 'Milk', '6901', '01'), ('1002', 'Tea', '6902', '01'),"
                   "('2001', 'Soap', 'AB CD', '02'), ('2002', 'Rice', '69+1', '02'),"
                   "('2003', 'Salt', '69|2', '02'), ('3001', '牛奶', 'MILK9', '03')");
        m_db->exec("insert into tXtKc (PluCode, DepCode) values ('1001', '01'), ('1002', '01'),"
                   "('2001', '02'), ('2002', '02'), ('2003', '02'), ('3001', '03')");
    }
    // Also runs when SetUp ended early; reset() on an empty pointer does nothing.
    void TearDown() override { m_login.reset(); }

    std::unique_ptr<zytest::TestDatabase> m_db;
    std::unique_ptr<LoginBlock> m_login;
    zytest::MessageBoxes m_boxes;
    QWidget m_app;
};

void typeSearch(QDialog *d, const QString &text)
{
    // setText emits textChanged but not textEdited. The tests count rows right after this call, so
    // the narrowing has to happen at once.
    d->findChild<QLineEdit *>("edtSearch")->setText(text);
}

void pressKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

TEST_F(Picker, SearchNarrowsAndEnterReturnsTheChosenRowsValues)
{
    onNextDialog([](QDialog *d) {
        auto *view = d->findChild<QTableView *>("tblRows");
        ASSERT_NE(view, nullptr);
        // Watches the model for inconsistent signals and indexes while the searches below change
        // its rows.
        QAbstractItemModelTester tester(view->model());
        // Six rows less 2002 and 2003; 2001 stays despite its blank because this is a single-row
        // pick.
        EXPECT_EQ(view->model()->rowCount(), 4);
        typeSearch(d, "milk"); // matches Barcode MILK9 and nothing else, without regard to case
        EXPECT_EQ(view->model()->rowCount(), 1);
        typeSearch(d, "690");
        ASSERT_EQ(view->model()->rowCount(), 2);
        view->selectRow(1);
        // Enter goes to the search box, not the table, and still has to accept the row selected
        // there.
        pressKey(d->findChild<QLineEdit *>("edtSearch"), Qt::Key_Return);
    });
    EXPECT_STREQ(gtPickRows(&m_app, Table, Fields, Titles, 0, 3), "1|1002+6902+01");
}

TEST_F(Picker, ManyRowsComeBackInShownOrderAndUnsafeRowsAreHeldBack)
{
    onNextDialog([](QDialog *d) {
        auto *view = d->findChild<QTableView *>("tblRows");
        auto *status = d->findChild<QLabel *>("lblStatus");
        // 2001 (blank), 2002 (+) and 2003 (|) cannot come back whole.
        EXPECT_EQ(view->model()->rowCount(), 3);
        EXPECT_TRUE(status->text().contains("3 行")) << status->text().toStdString();
        // Descending order shows 3001, 1002, 1001, so ticking rows 0 and 2 returns 3001 before
        // 1001.
        view->sortByColumn(0, Qt::DescendingOrder);
        view->model()->setData(view->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        view->model()->setData(view->model()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
        d->findChild<QPushButton *>("btnOk")->click();
    });
    EXPECT_STREQ(gtPickRows(&m_app, Table, Fields, Titles, 1, 3), "1|3001+MILK9+03|1001+6901+01");
}

// The location screen's picker: a fourth column, the item's name, is shown and searched but not
// returned, so a blank in a name holds no row back and the answer keeps the three fields.
TEST_F(Picker, AColumnPastTheReturnedOnesIsShownAndSearchedOnly)
{
    m_db->exec("update tXtPlu set PluName = 'Green Tea' where PluCode = '1002'");
    onNextDialog([](QDialog *d) {
        auto *view = d->findChild<QTableView *>("tblRows");
        ASSERT_EQ(view->model()->columnCount(), 4);
        EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), "商品名称");
        EXPECT_EQ(view->model()->rowCount(), 3); // 1001, 3001 and 1002 despite its blank
        view->sortByColumn(0, Qt::AscendingOrder);
        typeSearch(d, "green t");
        ASSERT_EQ(view->model()->rowCount(), 1);
        typeSearch(d, "牛奶");
        ASSERT_EQ(view->model()->rowCount(), 1);
        // This tick has to survive the next search, which hides its row. Both ticked rows come
        // back in the sorted order, 1002 before 3001, not in the order of ticking.
        view->model()->setData(view->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        typeSearch(d, "green t");
        view->model()->setData(view->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        d->findChild<QPushButton *>("btnOk")->click();
    });
    EXPECT_STREQ(gtPickRows(&m_app, Table, "K.PluCode|P.BarCode|K.DepCode|P.PluName",
                            "商品编码|商品条码|部门编码|商品名称", 1, 3),
                 "1|1002+6902+01|3001+MILK9+03");
}

TEST_F(Picker, SingleRowPickerKeepsBlanksWhichDoNotSplitItsAnswer)
{
    onNextDialog([](QDialog *d) {
        auto *view = d->findChild<QTableView *>("tblRows");
        typeSearch(d, "soap");
        ASSERT_EQ(view->model()->rowCount(), 1);
        // The action selects no row itself; OK takes the one row the search left.
        d->findChild<QPushButton *>("btnOk")->click();
    });
    EXPECT_STREQ(gtPickOneRow(&m_app, "tXtPlu where DepCode = '02'", "PluName|BarCode",
                              "商品名称|商品条码", 0),
                 "1|Soap+AB CD");
}

TEST_F(Picker, EscapeCancelsAndABadStatementIsReportedNotCrashed)
{
    onNextDialog(
        [](QDialog *d) { pressKey(d->findChild<QLineEdit *>("edtSearch"), Qt::Key_Escape); });
    EXPECT_STREQ(gtPickRows(&m_app, Table, Fields, Titles, 1, 3), "0");

    // No action is queued here: the failure has to end in a message box and "0" without running a
    // dialog.
    EXPECT_STREQ(gtPickRows(&m_app, "NoSuchTable", "X", "x", 0, 1), "0");
    ASSERT_EQ(m_boxes.texts().size(), 1);
    EXPECT_TRUE(m_boxes.texts()[0].startsWith("读取数据失败")) << m_boxes.texts()[0].toStdString();
}

TEST_F(Picker, TheLoadedLibraryAnswersByName)
{
    os::Library library;
    ASSERT_TRUE(library.load(QStringLiteral(ZY_BUILD_LIB_DIR "/libgridtool.so")))
        << library.errorString().toStdString();
    auto pick = reinterpret_cast<suite::PickRowsFn>(library.symbol("gtPickRows"));
    auto restore
        = reinterpret_cast<suite::SetOldApplicationFn>(library.symbol("SetOldApplication"));
    ASSERT_NE(pick, nullptr);
    ASSERT_NE(restore, nullptr);
    // Read inside the action, while the dialog still exists, and compared after the call.
    QWidget *parent = nullptr;
    onNextDialog([&parent](QDialog *d) {
        parent = d->parentWidget();
        typeSearch(d, "牛奶");
        d->findChild<QPushButton *>("btnOk")->click();
    });
    // Copied into a QString before the library is unloaded, so the check does not depend on the
    // library's memory.
    const QString answer
        = QString::fromUtf8(pick(&m_app, "tXtPlu", "PluCode|PluName", "编码|名称", 0, 2));
    EXPECT_EQ(answer, "1|3001+牛奶");
    EXPECT_EQ(parent, &m_app); // the caller's application owns the dialog
    restore();
    library.unload();
}

TEST(PickerModel, HoldsBackAndFiltersWithoutRegardToCase)
{
    gridtool::PickerModel model({"a", "b"}, true);
    QAbstractItemModelTester tester(&model);
    // The last argument lists the characters that hold a row back; of the three rows only "a b"
    // contains one.
    model.appendRow({"X1", "Abc"}, " +|");
    model.appendRow({"X2", "a b"}, " +|");
    model.appendRow({"X3", "ABD"}, " +|");
    EXPECT_EQ(model.heldBackRows(), 1);
    model.setSearchText("ab");
    EXPECT_EQ(model.rowCount(), 2);
    model.setSearchText("abd");
    ASSERT_EQ(model.rowCount(), 1);
    // sourceRow turns the shown row into the model's own row number, which values() expects; with
    // a search active the two can differ.
    EXPECT_EQ(model.values(model.sourceRow(0)), (QStringList {"X3", "ABD"}));
}

} // namespace
