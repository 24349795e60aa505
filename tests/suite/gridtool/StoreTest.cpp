// Stored settings: named queries, sorts and their key rule, column layouts, a damaged file.
#include "GridToolFixture.h"

#include "gridtool/GridToolEntries.h"
#include "gridtool/Layouts.h"
#include "gridtool/OrderText.h"
#include "gridtool/QueryDefinitions.h"
#include "gridtool/SettingsStore.h"
#include "gridtool/StoredQueries.h"

#include "boundary/SuiteEntries.h"
#include "ui/DataGrid.h"

#include <QFile>

#include <QSplitter>

#include <gtest/gtest.h>

using namespace gridtool;
using namespace gridtooltest;

namespace {

// The name holds spaces, a slash and Chinese text and one value holds an apostrophe, so the round
// trip also covers characters that a settings key or a SQL literal could trip over.
TEST(StoredQueries, SavedQueryComesBackAndUnknownFieldsAreDropped)
{
    SettingsFile file;
    const QList<QueryField> fields = queryFields("KcHwGl", nullptr);
    ASSERT_EQ(fields.size(), 7);
    // The field is taken by position and its name is asserted at once, so a reordered built-in
    // list stops the test here instead of giving puzzling failures further down.
    const QueryField code = fields[3];
    ASSERT_EQ(code.name, "PluCode");
    {
        // This scope ends the first store before the second one is made, so the query read back
        // cannot come from the object that saved it.
        SettingsStore store("u01");
        StoredQueries queries(store, "KcHwGl");
        ASSERT_TRUE(queries.save("奶制品 / 01",
                                 {{code, Operator::BeginsWith, "01", {}, false},
                                  {fields[1], Operator::Contains, "O'k", {}, true}}));
    }
    SettingsStore store("u01");
    StoredQueries queries(store, "KcHwGl");
    EXPECT_EQ(queries.names(), QStringList {"奶制品 / 01"});
    const QList<ConditionTerm> back = queries.load("奶制品 / 01", fields);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].field.name, "PluCode");
    EXPECT_EQ(back[0].op, Operator::BeginsWith);
    EXPECT_EQ(back[1].value, "O'k");
    EXPECT_TRUE(back[1].orWithPrevious);

    // Another user, or a key whose fields lack PluCode, sees nothing of it.
    SettingsStore other("u02");
    EXPECT_TRUE(StoredQueries(other, "KcHwGl").names().isEmpty());
    // load() matches the stored terms against the fields the caller passes. Two terms were saved,
    // but only fields[1] is offered here, so the PluCode term drops out and one is left.
    EXPECT_EQ(queries.load("奶制品 / 01", {fields[1]}).size(), 1);

    EXPECT_TRUE(queries.remove("奶制品 / 01"));
    EXPECT_TRUE(queries.names().isEmpty());
}

TEST(QueryDefinitions, BuiltInKeysAndStoredDefinitions)
{
    SettingsFile file;
    const QList<QueryField> items = queryFields("JhPlu", nullptr);
    ASSERT_EQ(items.size(), 54);
    EXPECT_EQ(items.first().title, "商品编码");
    EXPECT_EQ(items[17].name, "BzDays");
    EXPECT_EQ(items[17].type, ValueType::Integer);
    EXPECT_EQ(items[24].name, "HJPrice");
    EXPECT_EQ(items[24].type, ValueType::Number);

    SettingsStore store("u01");
    EXPECT_TRUE(queryFields("frmYpDx", &store).isEmpty());
    // Split at the bars this gives four entries, of which two survive: "bad name:x" has a space in
    // its name and no type, and "X" is a name alone.
    store.setText("frmYpDx", "Fields", "DepCode:部门编码:text|Qty:数量:number|bad name:x|X");
    const QList<QueryField> stored = queryFields("frmYpDx", &store);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].name, "Qty");
    EXPECT_EQ(stored[1].type, ValueType::Number);
}

TEST(OrderText, KeyRuleAndOnlyFieldNamesPass)
{
    // The key is the screen's name, the grid's name without a leading "dgrd", and "DefCol". So
    // dgrdHead contributes "Head", while "grid" lacks that prefix and stays whole.
    EXPECT_EQ(orderKey("frmBatchSet", "dgrdHead"), "frmBatchSetHeadDefCol");
    EXPECT_EQ(orderKey("frmYpDx", "grid"), "frmYpDxgridDefCol");

    QWidget screen;
    screen.setObjectName("frmBatchSet");
    auto *grid = new ui::DataGrid(&screen);
    grid->setObjectName("dgrdHead");
    EXPECT_EQ(orderKey(grid), "frmBatchSetHeadDefCol");

    bool ok = false;
    // The allowed names are compared without regard to case: "plucode" admits "PluCode", and
    // formatOrder() gives back the spelling of the parsed text, not that of the list.
    const auto items = parseOrder("PluCode desc, DepCode", &ok, {"plucode", "DepCode"});
    ASSERT_TRUE(ok);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].descending);
    EXPECT_EQ(formatOrder(items), "PluCode desc, DepCode");
    // Each text breaks another rule: a second statement, a comment, an expression, a column
    // number, a doubled direction, a trailing comma, and lastly a well-formed name that is not in
    // the allowed list.
    for (const char *bad : {"PluCode; delete from tXtPlu", "PluCode desc --", "(select 1)", "1",
                            "PluCode desc desc", "PluCode,", "Other"}) {
        parseOrder(bad, &ok, {"PluCode", "DepCode"});
        EXPECT_FALSE(ok) << bad;
    }
}

TEST(StoredOrder, WritesTheStoredOrderOnlyWhenThereIsASafeOne)
{
    SettingsFile file;
    LoginBlock login("none", "u01");
    QString order = "untouched";
    // With nothing stored the string must keep its old value, so a caller can put its default
    // order there before the call.
    gtStoredOrder(&order, "frmBatchSetHeadDefCol");
    EXPECT_EQ(order, "untouched");

    SettingsStore store("u01");
    storeOrder(store, "frmBatchSetHeadDefCol", "PluCode desc, DepCode");
    gtStoredOrder(&order, "frmBatchSetHeadDefCol");
    EXPECT_EQ(order, "PluCode desc, DepCode");

    // A file edited by hand cannot smuggle SQL into the list statement.
    storeOrder(store, "frmBatchSetHeadDefCol", "PluCode; drop table tXtPlu");
    // A fresh string is needed, since order still holds the text accepted above.
    QString other;
    gtStoredOrder(&other, "frmBatchSetHeadDefCol");
    EXPECT_TRUE(other.isEmpty());
}

TEST(Settings, ADamagedFileIsSetAsideAndTheDefaultsUsed)
{
    SettingsFile file;
    {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three kinds of damage at once: a section header that is never closed, a line without an
        // equals sign, and control bytes followed by one that is not valid UTF-8.
        f.write("[u01\nno equals sign here\n\x01\x02\xff[[[\n");
    }
    SettingsStore store("u01");
    EXPECT_TRUE(store.wasDamaged());
    EXPECT_TRUE(QFile::exists(file.path() + ".damaged"));
    EXPECT_TRUE(store.text("KcHwGl", "Layout").isEmpty());
    // After the damaged file is set aside the same store must still be able to save, and a second
    // store on that path must find an intact file.
    EXPECT_TRUE(store.setText("KcHwGl", "Order", "PluCode"));
    SettingsStore again("u01");
    EXPECT_FALSE(again.wasDamaged());
    EXPECT_EQ(again.text("KcHwGl", "Order"), "PluCode");
}

class LayoutTest : public testing::Test
{
protected:
    std::unique_ptr<ui::DataGrid> makeGrid(const QStringList &fields)
    {
        auto grid = std::make_unique<ui::DataGrid>();
        QList<ui::GridColumn> columns;
        for (const QString &f : fields) {
            ui::GridColumn c;
            c.fieldName = f;
            c.title = f + "标题";
            columns << c;
        }
        grid->setColumns(columns);
        return grid;
    }
    SettingsFile m_file;
    LoginBlock m_login {"none", "u01"};
};

TEST_F(LayoutTest, StoredLayoutComesBackAndIgnoresAColumnTheGridNoLongerHas)
{
    auto before = makeGrid({"PluCode", "PluName", "DepCode"});
    // A column is changed by copying it, editing the copy and writing it back with setColumn();
    // editing the copy alone would leave the grid as it was.
    ui::GridColumn name = before->column(1);
    name.visible = false;
    before->setColumn(1, name);
    ui::GridColumn dep = before->column(2);
    dep.width = 211;
    before->setColumn(2, dep);
    auto cols = before->columns();
    std::swap(cols[0], cols[2]); // DepCode first
    before->setColumns(cols);
    gtStoreLayout(before.get(), "KcHwGl");

    // The grid of a later version has no PluName column but a new one.
    auto after = makeGrid({"PluCode", "DepCode", "BarCode"});
    gtRestoreLayout(after.get(), "KcHwGl");
    // The stored order is DepCode, PluName, PluCode. Restoring must skip PluName and keep BarCode,
    // so the grid still has its own three columns.
    ASSERT_EQ(after->columnCount(), 3);
    EXPECT_EQ(after->column(0).fieldName, "DepCode");
    EXPECT_EQ(after->column(0).width, 211);
    EXPECT_EQ(after->columnOfField("PluName"), -1);
    EXPECT_GE(after->columnOfField("BarCode"), 0);
    EXPECT_TRUE(after->column(after->columnOfField("PluCode")).visible);
}

// A grid beside a tree in a splitter: the splitter's position is stored and restored with the
// layout; a damaged entry leaves the position alone.
TEST_F(LayoutTest, TheSplitterPositionGoesWithTheLayout)
{
    auto makeScreen = [this] {
        auto splitter = std::make_unique<QSplitter>();
        splitter->addWidget(new QWidget);
        auto *pane = new QWidget;
        // release() gives up the unique_ptr's ownership because the pane, as the QObject parent,
        // deletes the grid from now on.
        makeGrid({"PluCode"}).release()->setParent(pane);
        splitter->addWidget(pane);
        splitter->resize(800, 400);
        splitter->setSizes({217, 583});
        return splitter;
    };
    auto before = makeScreen();
    before->setSizes({320, 480});
    gtStoreLayout(before->findChild<ui::DataGrid *>(), "KcHwGl");
    auto after = makeScreen();
    gtRestoreLayout(after->findChild<ui::DataGrid *>(), "KcHwGl");
    EXPECT_EQ(after->sizes(), before->sizes());
    // Shows that the restore really moved the handle: an untouched screen starts at about 217 to
    // 583, the stored one at 320 to 480.
    EXPECT_NE(after->sizes(), makeScreen()->sizes());

    SettingsStore store("u01");
    store.setText("KcHwGl", "Splitter", "12,x");
    auto damaged = makeScreen();
    gtRestoreLayout(damaged->findChild<ui::DataGrid *>(), "KcHwGl");
    EXPECT_EQ(damaged->sizes(), makeScreen()->sizes());
}

TEST_F(LayoutTest, WithoutAUserLayoutTheDesignLayoutIsRestored)
{
    auto design = makeGrid({"PluCode", "PluName"});
    SettingsStore store("u01");
    ui::GridColumn c = design->column(0);
    c.width = 123;
    design->setColumn(0, c);
    // Only a design layout is stored for this key and gtStoreLayout() is not called, so the width
    // 123 can come from nowhere else.
    storeDesignLayout(store, "frmYpDx", *design);
    auto grid = makeGrid({"PluCode", "PluName"});
    gtRestoreLayout(grid.get(), "frmYpDx");
    EXPECT_EQ(grid->column(0).width, 123);
}

} // namespace
