// The grid dialogs driven off-screen through their entry points: query, locate, filter, sort
// and column chooser.
#include "GridToolFixture.h"

#include "gridtool/GridToolEntries.h"
#include "gridtool/SettingsStore.h"

#include "db/DataSource.h"
#include "db/Query.h"
#include "support/MessageBoxes.h"
#include "ui/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace gridtooltest;

namespace {

// Drives the grid dialogs through their entry points and checks the answer text or the state they
// leave behind. Each test first queues an action with onNextDialog and then calls a gt function,
// which blocks in exec() until the action closes the dialog, so the action has to be queued before
// the call. The helpers reach widgets by object name, which makes those names part of what is
// tested. An accepted dialog answers "1|" and its result, a cancelled one just "0". Dialogs
// supplies settings, login and captured message boxes; GridDialogs adds a grid over a real table.
void choose(QComboBox *box, const QString &dataOrText)
{
    int i = box->findData(dataOrText);
    // Item data wins over shown text: findText runs only when findData gives -1, so a caller can
    // pass a field name or a visible operator such as 开头是.
    if (i < 0)
        i = box->findText(dataOrText);
    // ASSERT leaves only this helper, not the calling action. It keeps index -1 from reaching
    // setCurrentIndex, which would clear the selection.
    ASSERT_GE(i, 0) << dataOrText.toStdString();
    box->setCurrentIndex(i);
}

void click(QWidget *dialog, const char *name)
{
    auto *b = dialog->findChild<QPushButton *>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// The row must already exist, so btnAddRow is clicked before row 1 is filled. Row 0 uses edtValue0
// and edtValue2_0; the underscore keeps the second value of row 0 apart from edtValue20, the first
// value of row 20.
void fillRow(QWidget *d, int row, const QString &field, const QString &op, const QString &value,
             const QString &value2 = {})
{
    const QString n = QString::number(row);
    choose(d->findChild<QComboBox *>("cmbField" + n), field);
    choose(d->findChild<QComboBox *>("cmbOp" + n), op);
    d->findChild<QLineEdit *>("edtValue" + n)->setText(value);
    d->findChild<QLineEdit *>("edtValue2_" + n)->setText(value2);
}

class Dialogs : public testing::Test
{
protected:
    SettingsFile m_file;
    LoginBlock m_login {"none", "u01"};
    // Captures the texts of message boxes, so a refusal can be checked while its dialog is still
    // open.
    zytest::MessageBoxes m_boxes;
    QWidget m_app;
};

TEST_F(Dialogs, QueryDialogReturnsConditionAndDescription)
{
    onNextDialog([](QDialog *d) {
        EXPECT_EQ(d->objectName(), "dlgQuery");
        fillRow(d, 0, "PluCode", "开头是", "01");
        click(d, "btnAddRow");
        fillRow(d, 1, "SerialNo", "介于", "1", "5");
        choose(d->findChild<QComboBox *>("cmbJoin1"), "或者");
        click(d, "btnOk");
    });
    // The answer has three parts: the flag, the SQL condition and a readable description. 或者 in
    // row 1 becomes "or" in the first text and stays as chosen in the second.
    const QString answer = QString::fromUtf8(gtAskCondition(&m_app, "KcHwGl"));
    EXPECT_EQ(answer.toStdString(),
              "1|(PluCode like '01%' escape '!' or SerialNo between '1' "
              "and '5')|商品编码 开头是 01 或者 序号 介于 1 和 5");
}

TEST_F(Dialogs, QueryDialogRefusesANonNumberAndCancelGivesOneCharacter)
{
    onNextDialog([this](QDialog *d) {
        fillRow(d, 0, "SerialNo", "等于", "3'; --");
        click(d, "btnOk");
        EXPECT_TRUE(d->isVisible()); // refused, still open
        // If this ASSERT fails, the action ends before btnCancel; onNextDialog then rejects the
        // open dialog, so the test fails instead of hanging.
        ASSERT_EQ(m_boxes.texts().size(), 1);
        EXPECT_TRUE(m_boxes.texts()[0].contains("序号")) << m_boxes.texts()[0].toStdString();
        click(d, "btnCancel");
    });
    EXPECT_STREQ(gtAskCondition(&m_app, "KcHwGl"), "0");
}

TEST_F(Dialogs, StoredQueryIsSavedAndLoadedInTheDialog)
{
    onNextDialog([](QDialog *d) {
        fillRow(d, 0, "PluName", "包含", "O'k");
        d->findChild<QLineEdit *>("edtQueryName")->setText("我的查询");
        click(d, "btnSave");
        click(d, "btnCancel");
    });
    // Saving does not depend on the dialog's answer: the query is kept although this dialog is
    // cancelled.
    EXPECT_STREQ(gtAskCondition(&m_app, "KcHwGl"), "0");

    onNextDialog([](QDialog *d) {
        auto *stored = d->findChild<QComboBox *>("cmbStored");
        ASSERT_EQ(stored->count(), 1);
        EXPECT_EQ(stored->itemText(0), "我的查询");
        click(d, "btnLoad");
        EXPECT_EQ(d->findChild<QLineEdit *>("edtValue0")->text(), "O'k");
        click(d, "btnOk");
    });
    // The quote is doubled only in the SQL part; the edit box and the description keep O'k as
    // typed.
    EXPECT_EQ(QString::fromUtf8(gtAskCondition(&m_app, "KcHwGl")).toStdString(),
              "1|(PluName like '%O''k%' escape '!')|商品名称 包含 O'k");
}

TEST_F(Dialogs, AKeyWithoutDefinitionSaysSoAndOnlyCancels)
{
    onNextDialog([](QDialog *d) {
        auto *none = d->findChild<QLabel *>("lblNoFields");
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(none->text().contains("没有定义查询字段"));
        EXPECT_FALSE(d->findChild<QPushButton *>("btnOk")->isEnabled());
        click(d, "btnCancel");
    });
    EXPECT_STREQ(gtAskCondition(&m_app, "NoSuchKey"), "0");
}

// A grid over a real query, inside a screen named like the batch screen.
class GridDialogs : public Dialogs
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>();
        m_db->exec("insert into tXtPlu (PluCode, PluName, DepCode, BzDays) values "
                   "('01', 'Milk', '01', 7), ('02', 'Tea', '02', 30)");
        // This name and the grid's dgrdHead together give the key frmBatchSetHeadDefCol, under
        // which the order test looks for the stored order.
        m_screen.setObjectName("frmBatchSet");
        m_query.setDatabaseName(m_db->alias());
        m_query.setSql({"select PluCode, PluName, DepCode, BzDays from tXtPlu order by PluCode"});
        m_query.open();
        m_source.setDataSet(&m_query);
        m_grid = new ui::DataGrid(&m_screen);
        m_grid->setObjectName("dgrdHead");
        m_grid->setDataSource(&m_source);
        QList<ui::GridColumn> columns;
        for (auto [f, t] : {std::pair {"PluCode", "商品编码"},
                            {"PluName", "商品名称"},
                            {"DepCode", "部门编码"},
                            {"BzDays", "保质期"}}) {
            ui::GridColumn c;
            c.fieldName = f;
            c.title = QString::fromUtf8(t);
            columns << c;
        }
        // DepCode is hidden but still a column: the find dialog leaves it out, while the order
        // dialog and the field chooser list it.
        columns[2].visible = false;
        m_grid->setColumns(columns);
    }
    // Declared before the query so that it is destroyed after it.
    std::unique_ptr<zytest::TestDatabase> m_db;
    QWidget m_screen;
    db::Query m_query;
    db::DataSource m_source;
    // Owned by m_screen as its Qt child, so it is not deleted here.
    ui::DataGrid *m_grid = nullptr;
};

TEST_F(GridDialogs, FindDialogOffersVisibleColumnsAndReturnsFlags)
{
    onNextDialog([](QDialog *d) {
        auto *field = d->findChild<QComboBox *>("cmbField");
        ASSERT_EQ(field->count(), 3); // DepCode is hidden
        choose(field, "PluName");
        d->findChild<QLineEdit *>("edtValue")->setText("mi");
        d->findChild<QCheckBox *>("chkCase")->setChecked(true);
        d->findChild<QCheckBox *>("chkPartial")->setChecked(false);
        click(d, "btnOk");
    });
    // Field, text, case flag and partial flag in that order; the two flags are set differently so
    // that a swap would show.
    EXPECT_STREQ(gtFindRow(&m_app, m_grid), "1|PluName|mi|1|0");

    onNextDialog([](QDialog *d) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d->findChild<QLineEdit *>("edtValue"), &esc);
    });
    EXPECT_STREQ(gtFindRow(&m_app, m_grid), "0");
}

TEST_F(GridDialogs, FilterDialogBuildsAFilterTheDataSetAccepts)
{
    onNextDialog([](QDialog *d) {
        EXPECT_EQ(d->objectName(), "dlgFilter");
        fillRow(d, 0, "PluName", "开头是", "M'");
        click(d, "btnAddRow");
        fillRow(d, 1, "BzDays", "大于", "5");
        choose(d->findChild<QComboBox *>("cmbJoin1"), "或者");
        click(d, "btnOk");
    });
    const QString answer = QString::fromUtf8(gtNarrowRows(&m_app, m_grid));
    EXPECT_EQ(answer.toStdString(), "1|PluName = 'M''*' or BzDays > '5'");
    m_query.setFilter(answer.mid(2));
    m_query.setFiltered(true);
    // No name begins with M', so both rows come in through BzDays. 7 and 30 exceed 5 as numbers;
    // compared as text, '30' would sort before '5' and only one row would remain.
    EXPECT_EQ(m_query.recordCount(), 2);
    m_query.setFilter("PluName = 'T*'");
    EXPECT_EQ(m_query.recordCount(), 1);
}

TEST_F(GridDialogs, OrderDialogReturnsAndStoresTheOrderUnderTheGridKey)
{
    onNextDialog([](QDialog *d) {
        auto *columns = d->findChild<QListWidget *>("lstColumns");
        columns->setCurrentRow(0); // PluCode
        click(d, "btnAdd");
        d->findChild<QRadioButton *>("rbDesc")->click(); // applies to the added PluCode
        // Row 2 is still DepCode, so adding PluCode did not take it out of lstColumns.
        columns->setCurrentRow(2); // DepCode, added ascending
        click(d, "btnAdd");
        EXPECT_TRUE(d->findChild<QRadioButton *>("rbAsc")->isChecked());
        click(d, "btnOk");
    });
    EXPECT_STREQ(gtOrderDialog(&m_app, m_grid), "1|PluCode desc, DepCode");
    QString stored;
    gtStoredOrder(&stored, "frmBatchSetHeadDefCol");
    EXPECT_EQ(stored, "PluCode desc, DepCode");

    // Offered again next time; emptied, it is an answer too.
    onNextDialog([](QDialog *d) {
        auto *order = d->findChild<QListWidget *>("lstOrder");
        ASSERT_EQ(order->count(), 2);
        order->setCurrentRow(0);
        click(d, "btnRemove");
        // The second entry has moved up to row 0 after the first removal.
        order->setCurrentRow(0);
        click(d, "btnRemove");
        click(d, "btnOk");
    });
    EXPECT_STREQ(gtOrderDialog(&m_app, m_grid), "1|");
    // Cleared first because gtStoredOrder leaves its argument alone when it has no order to give;
    // the old text would otherwise remain.
    stored.clear();
    gtStoredOrder(&stored, "frmBatchSetHeadDefCol");
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(GridDialogs, FieldChooserChangesTheGridAndStoresItsLayout)
{
    onNextDialog([](QDialog *d) {
        auto *table = d->findChild<QTableWidget *>("tblColumns");
        ASSERT_EQ(table->rowCount(), 4);
        table->item(1, 0)->setCheckState(Qt::Unchecked); // hide PluName
        table->item(2, 0)->setCheckState(Qt::Checked); // show DepCode
        table->item(3, 2)->setData(Qt::EditRole, 155);
        // The move comes last, since it changes the row numbers used above. BzDays goes from row 3
        // to row 2 and DepCode to row 3.
        table->setCurrentCell(3, 0);
        click(d, "btnUp"); // BzDays before DepCode
        click(d, "btnOk");
    });
    gtFieldChooser(&m_app, m_grid, "frmBatchSet");
    ASSERT_EQ(m_grid->columnCount(), 4);
    EXPECT_FALSE(m_grid->column(1).visible);
    EXPECT_EQ(m_grid->column(2).fieldName, "BzDays");
    EXPECT_EQ(m_grid->column(2).width, 155);
    EXPECT_TRUE(m_grid->column(3).visible);
    gridtool::SettingsStore store("u01");
    EXPECT_EQ(store.text("frmBatchSet", "Layout"), m_grid->saveLayout());
}

} // namespace
