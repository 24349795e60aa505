// A small tree-and-grid screen built on the base, the way the system's screens are: it loads the
// location tree of the demo database and lists the items assigned under the selected location.
#include "framework/CodeTree.h"
#include "framework/TreeGridScreen.h"

#include "support/TestDatabase.h"

#include "database/lib/Schema.h"
#include "db/DataSource.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/Guard.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Selecting a node drives everything here: nodeChanged leads to ftvItemChange, which reopens
// qryList, and the dataChanged of dsList then refreshes the navigation actions. The test therefore
// just selects and reads the results.
class TfrmLocationItems : public TfrmBaseARpt
{
public:
    TfrmLocationItems(QWidget *owner, const QString &databaseName)
        : TfrmBaseARpt(owner, QStringLiteral("frmLocationItems"))
        , m_databaseName(databaseName)
    {
        setWindowTitle(QStringLiteral("货位商品清单"));
        // The query and the source have the screen as parent and are freed with it.
        qryList = new db::Query(this);
        qryList->setObjectName(QStringLiteral("qryList"));
        qryList->setDatabaseName(databaseName);
        dsList = new db::DataSource(this);
        dsList->setObjectName(QStringLiteral("dsList"));
        dsList->setDataSet(qryList);
        dgrdHead->setDataSource(dsList);
        setNavigationSource(dsList);
        // setNavigationSource lets the actions move the cursor; this connection keeps their
        // enabled state in step with it after opening and after each move.
        connect(dsList, &db::DataSource::dataChanged, this, [this] { UpdateNavActions(dsList); });
        connect(ftvItem, &ui::TreeView::nodeChanged, this, [this](ui::TreeNode *node) {
            // The query can throw, and Qt doesn't support exceptions that leave a slot, so the
            // work runs inside the guard.
            ui::guard(this, [this, node] { ftvItemChange(node); });
        });
    }

    void FormShow() override
    {
        // The base part has to come first because it disables the untagged actions. After the load
        // it would switch off the navigation actions that the freshly opened list had just
        // enabled.
        TfrmBaseARpt::FormShow();
        // Loading ends with the root selected, and that selection fills the list for the first
        // time; no separate call is needed.
        LoadCodeTree(ftvItem, m_databaseName, QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                     QStringLiteral("HwName"), QStringLiteral("IsLast"), QStringLiteral("IsLast"));
    }

    void ftvItemChange(ui::TreeNode *node)
    {
        // No node gives an empty code and with it the pattern "%", which matches every location. A
        // code such as "01" becomes "01%" and takes in the locations below it, "0102" for example.
        const QString code = node ? NodeCode(node) : QString();
        // Closed before its text is replaced, as the query is still open from the previous
        // selection.
        qryList->close();
        qryList->setSql({QStringLiteral("select HwCode, PluCode, DepCode, SerialNo"),
                         QStringLiteral("from tKcHwPlu where HwCode like :HwCode"),
                         QStringLiteral("order by HwCode, SerialNo, PluCode")});
        // The wildcard is part of the bound value, so the SQL text stays the same for each node.
        qryList->bind(QStringLiteral("HwCode"), code + QLatin1Char('%'));
        qryList->open();
        pnlRecordcount->setText(QStringLiteral("记录数：")
                                + QString::number(qryList->recordCount()));
    }

    db::Query *qryList = nullptr;
    db::DataSource *dsList = nullptr;

private:
    QString m_databaseName;
};

class ExampleScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_database = std::make_unique<zytest::TestDatabase>();
        zydb::DemoOptions options;
        options.items = 120;
        options.password = QStringLiteral("demo-password");
        // No check here depends on the password, so the least number of rounds will do and keeps
        // the set-up short.
        options.passwordIterations = zydb::kMinimumPasswordIterations;
        zydb::demo(m_database->db(), options);
    }

    // Counts straight from the table, independently of the screen's query. The condition is
    // appended as it stands, so it must begin with a space; an empty one counts all assignments.
    int count(const QString &where)
    {
        return m_database->scalar(QStringLiteral("select count(*) from tKcHwPlu") + where).toInt();
    }

    std::unique_ptr<zytest::TestDatabase> m_database;
};

// Searches depth first and tests the node before its children, so the result is the first leaf in
// tree order, or null if the branch has none. The node itself must not be null.
ui::TreeNode *firstLeaf(ui::TreeNode *node)
{
    if (ui::TreeView::leafFlag(node) == QLatin1String("1"))
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (ui::TreeNode *leaf = firstLeaf(node->child(i)))
            return leaf;
    }
    return nullptr;
}

} // namespace

TEST_F(ExampleScreenTest, ShowsTheTreeAndTheItemsOfTheSelectedLocation)
{
    // On the heap because closing it at the end deletes it; the QPointer beside it shows that this
    // happened.
    auto *screen = new TfrmLocationItems(nullptr, m_database->alias());
    QPointer<TfrmLocationItems> alive(screen);
    screen->resize(1024, 700);
    screen->show();
    QApplication::processEvents();

    // Given the demo's locations, the tree holds the root with the top locations under it.
    ui::TreeNode *root = screen->ftvItem->firstNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ui::TreeView::nodeText(root), QStringLiteral("<全部>"));
    ASSERT_GT(root->childCount(), 0);
    EXPECT_EQ(screen->ftvItem->selectedNode(), root);

    // The root lists every assignment; the cursor starts at the beginning.
    const int all = count({});
    // With a single row the cursor would be at both ends at once, and the checks of actNext and
    // actPrior would fail.
    ASSERT_GT(all, 1);
    EXPECT_EQ(screen->qryList->recordCount(), all);
    EXPECT_EQ(screen->pnlRecordcount->text(), QStringLiteral("记录数：%1").arg(all));
    EXPECT_FALSE(screen->actFirst->isEnabled());
    EXPECT_TRUE(screen->actNext->isEnabled());
    screen->actLast->trigger();
    EXPECT_FALSE(screen->actLast->isEnabled());
    EXPECT_TRUE(screen->actPrior->isEnabled());

    // When a leaf location is chosen, only its items are listed.
    ui::TreeNode *leaf = firstLeaf(root);
    ASSERT_NE(leaf, nullptr);
    const QString code = NodeCode(leaf);
    screen->ftvItem->selectNode(leaf);
    // Compares for equality while the screen uses a prefix pattern. The two counts agree because a
    // leaf has no longer codes below it; for an inner node they could differ.
    const int own = count(QStringLiteral(" where HwCode = '%1'").arg(code));
    EXPECT_EQ(screen->qryList->recordCount(), own);
    EXPECT_EQ(screen->pnlRecordcount->text(), QStringLiteral("记录数：%1").arg(own));
    // Column 0 is HwCode, the first in the select list. It is trimmed because the database may pad
    // the code with spaces.
    for (int row = 0; row < screen->qryList->recordCount(); ++row)
        EXPECT_EQ(screen->qryList->value(row, 0).toString().trimmed(), code);

    // Only the tagged actions and what the data allows are enabled; closing frees the screen.
    EXPECT_TRUE(screen->actClose->isEnabled());
    EXPECT_FALSE(screen->actAdd->isEnabled());
    screen->actClose->trigger();
    // The screen goes by a deferred delete, which has to be sent by hand outside an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
