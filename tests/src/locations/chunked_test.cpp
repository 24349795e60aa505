// The location list loaded in chunks on the shown screen: the first page is painted while the
// rest is read, the list ends as a whole load gives it, and whatever interrupts a load stops it
// cleanly or finishes it first.
#include "LocationFixture.h"

#include "common/OperationLog.h"
#include "entry/MainDatabase.h"

#include "db/Database.h"
#include "db/RowReader.h"
#include "ui/DataGrid.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSqlDriver>
#include <QTableView>
#include <QTimer>

#include <postgresql/libpq-fe.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

using namespace hwtest;

namespace {

// Rows added at 0101 after the fixture's four: many chunks of the load.
constexpr int kRows = 30000;

// Notes whether the grid's viewport was painted with rows while the load still ran, and how
// many rows the set held at the first such paint.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *viewport, db::DataSet *set) : m_set(set)
    {
        viewport->installEventFilter(this);
    }
    bool paintedWhileLoading = false;
    int rowsAtFirstPaint = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_set->isLoading() && m_set->recordCount() > 0) {
            if (!paintedWhileLoading)
                rowsAtFirstPaint = m_set->recordCount();
            paintedWhileLoading = true;
        }
        return false;
    }

private:
    db::DataSet *m_set;
};

// Calls back on each event of one type that reaches a widget.
class EventCounter : public QObject
{
public:
    EventCounter(QWidget *widget, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

class ChunkedTest : public LocationTest
{
protected:
    FakeTools tools;

    void SetUp() override
    {
        LocationTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString numbers = QStringLiteral("with recursive n(i) as (select 1 union all "
                                               "select i + 1 from n where i < %1) ")
                                    .arg(kRows);
        database().exec("insert into tXtPlu (PluCode, PluName, BarCode, DepCode) " + numbers
                        + "select 'P' || (100000 + i), '商品' || i, '69' || (100000 + i), "
                          "'0101' from n");
        database().exec("insert into tXtKc (PluCode, DepCode) " + numbers
                        + "select 'P' || (100000 + i), '0101' from n");
        // Serial numbers run down, items up: the list's order is not the items'.
        database().exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) " + numbers
                        + "select '0101', 'P' || (100000 + i), case when i % 7 = 0 then '0102' "
                          "else '0101' end, 100 + ("
                        + QString::number(kRows) + " - i) / 2 from n");
    }

    static void waitForLoad(db::DataSet *set)
    {
        while (set->isLoading())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Every field of every row, with the fields' names and types: what a whole load of the
    // screen's own call gives.
    static QStringList wholeList(db::StoredProc *list)
    {
        db::StoredProc whole;
        whole.setDatabaseName(list->databaseName());
        whole.setProcName(list->procName());
        for (const char *p : {"@pDepCode", "@pHwCode", "@pWhereSql", "@pOrderSql", "@pUserCode"})
            whole.setParam(p, list->param(p));
        for (int f = 0; f < list->fieldCount(); ++f) // the screen's declared types
            whole.setFieldType(list->fieldDef(f).name, list->fieldDef(f).type,
                               list->fieldDef(f).size);
        whole.open();
        return dump(&whole);
    }
    static QStringList dump(db::DataSet *set)
    {
        QStringList out;
        QStringList fields;
        for (int f = 0; f < set->fieldCount(); ++f) {
            const db::FieldDef &def = set->fieldDef(f);
            fields << QString("%1:%2:%3").arg(def.name).arg(int(def.type)).arg(def.size);
        }
        out << fields.join(',');
        for (int row = 0; row < set->recordCount(); ++row) {
            QStringList values;
            for (int f = 0; f < set->fieldCount(); ++f) {
                const QVariant v = set->value(row, f);
                values << (v.isNull() ? QString("<null>") : v.toString());
            }
            out << values.join('|');
        }
        return out;
    }

    // The first difference of two dumps, or nothing.
    static std::string difference(const QStringList &a, const QStringList &b)
    {
        for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i] != b[i])
                return QString("line %1: %2 <> %3").arg(i).arg(a[i], b[i]).toStdString();
        }
        return a.size() == b.size()
            ? std::string()
            : QString("%1 <> %2 lines").arg(a.size()).arg(b.size()).toStdString();
    }

    // Nothing of a load is left on the main connection: no SQLite statement in progress, no
    // PostgreSQL transaction open.
    static void expectConnectionFree()
    {
        db::Database *database = MainDatabase();
        ASSERT_NE(database, nullptr);
        EXPECT_FALSE(database->inTransaction());
        if (zytest::engine() == db::Engine::Postgres) {
            const QVariant h = database->connection().driver()->handle();
            PGconn *c = *static_cast<PGconn *const *>(h.constData());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(PQtransactionStatus(c), PQTRANS_IDLE);
        } else {
            const QVariant h = database->connection().driver()->handle();
            sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
            ASSERT_NE(handle, nullptr);
            for (sqlite3_stmt *s = sqlite3_next_stmt(handle, nullptr); s;
                 s = sqlite3_next_stmt(handle, s))
                EXPECT_FALSE(sqlite3_stmt_busy(s)) << sqlite3_sql(s);
        }
    }
};

TEST_F(ChunkedTest, TheFirstPageIsPaintedWhileTheRestLoadsAndTheListEndsAsAWholeLoad)
{
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    waitForLoad(screen->spShowXcPlu);
    PaintWatch watch(screen->dgrdHead->view()->viewport(), screen->spShowXcPlu);
    QStringList counts;
    QObject::connect(screen->spShowXcPlu, &db::DataSet::rowsAppended,
                     [&] { counts << screen->pnlRecordcount->text(); });
    int finished = 0;
    QObject::connect(screen->spShowXcPlu, &db::DataSet::loadFinished, [&] { ++finished; });

    select(screen, "0101");
    // The first rows are there at once, and the rest still comes.
    const int firstRows = screen->spShowXcPlu->recordCount();
    EXPECT_TRUE(screen->spShowXcPlu->isLoading());
    EXPECT_GT(screen->spShowXcPlu->recordCount(), 30);
    EXPECT_LT(screen->spShowXcPlu->recordCount(), kRows);
    EXPECT_TRUE(enabled(screen, "actEdit"));
    EXPECT_TRUE(enabled(screen, "actPrint"));
    EXPECT_EQ(screen->pnlRecordcount->text(),
              QString("记录数：%1").arg(screen->spShowXcPlu->recordCount()));
    waitForLoad(screen->spShowXcPlu);

    EXPECT_TRUE(watch.paintedWhileLoading);
    // The first page is painted before any more is read.
    EXPECT_EQ(watch.rowsAtFirstPaint, firstRows);
    EXPECT_EQ(finished, 1);
    // "记录数" caught up chunk by chunk and ends on the exact count.
    ASSERT_GE(counts.size(), 1);
    EXPECT_EQ(counts.last(), QString("记录数：%1").arg(kRows + 4));
    EXPECT_EQ(screen->pnlRecordcount->text(), QString("记录数：%1").arg(kRows + 4));
    EXPECT_EQ(screen->dgrdHead->view()->model()->rowCount(), kRows + 4);
    EXPECT_GT(screen->dgrdHead->view()->verticalScrollBar()->maximum(), kRows / 2);
    const QStringList chunked = dump(screen->spShowXcPlu);
    const QStringList whole = wholeList(screen->spShowXcPlu);
    ASSERT_EQ(chunked.size(), kRows + 5);
    EXPECT_EQ(difference(chunked, whole), std::string());
    // The list's order: by serial number within the location.
    EXPECT_EQ(listRows(screen).first(), "0101/P1/0101/3");
    expectConnectionFree();

    // Under a condition the rows are those of the same call read whole, too.
    screen->WhereSql = " DepCode = '0102' ";
    select(screen, "01");
    waitForLoad(screen->spShowXcPlu);
    EXPECT_EQ(difference(dump(screen->spShowXcPlu), wholeList(screen->spShowXcPlu)), std::string());
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), kRows / 7 + 2);
    screen->close();
}

// From a small list to "<全部>": the first page is painted before any more rows are read, also
// where the repaint waits for a zero timer the open's reset started (a view lays its rows out
// on one before it asks for the repaint).
TEST_F(ChunkedTest, TheFirstPaintComesBeforeTheNextRowsAreRead)
{
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    screen->resize(1280, 800);
    db::DataSet *set = screen->spShowXcPlu;
    waitForLoad(set);
    select(screen, "0102");
    waitForLoad(set);
    PaintWatch watch(screen->dgrdHead->view()->viewport(), set);
    QTimer layout; // as a view's delayed layout
    layout.setSingleShot(true);
    layout.setInterval(0);
    int rowsAtLayout = -1;
    QObject::connect(&layout, &QTimer::timeout, [&] { rowsAtLayout = set->recordCount(); });
    QObject::connect(set, &db::DataSet::rowsReset, &layout, [&] { layout.start(); });
    select(screen, "<全部>");
    ASSERT_TRUE(set->isLoading());
    const int firstRows = set->recordCount();
    waitForLoad(set);
    EXPECT_TRUE(watch.paintedWhileLoading);
    EXPECT_EQ(watch.rowsAtFirstPaint, firstRows);
    EXPECT_EQ(rowsAtLayout, firstRows);
    EXPECT_EQ(set->recordCount(), kRows + 6);
    screen->close();
}

// Where the later rows of a load arrive decides what is repainted: below the shown page they
// reach the scroll bar and the count and leave the painted rows alone; where the grid shows
// them (rows so low that the page holds more than the first chunk) they are painted as they
// come.
TEST_F(ChunkedTest, RowsArrivingBelowTheShownPageRepaintNoRows)
{
    struct Case
    {
        const char *name;
        int rowHeight; // 0: the grid's own
        bool rowsPainted;
    };
    for (const Case &c : {Case {"below the page", 0, false}, Case {"on the page", 2, true}}) {
        SCOPED_TRACE(c.name);
        TfrmHwGl *screen = showScreen([](TfrmHwGl *s) { s->resize(1280, 800); });
        ASSERT_NE(screen, nullptr);
        db::DataSet *set = screen->spShowXcPlu;
        QTableView *view = screen->dgrdHead->view();
        if (c.rowHeight > 0)
            view->verticalHeader()->setDefaultSectionSize(c.rowHeight);
        waitForLoad(set);
        select(screen, "0102");
        waitForLoad(set);
        // The viewport's paints after the first page's, up to the end of the load.
        int firstRows = -1;
        int laterPaints = 0;
        EventCounter paints(view->viewport(), QEvent::Paint, [&] {
            if (firstRows < 0)
                firstRows = set->recordCount();
            else if (set->recordCount() > firstRows)
                ++laterPaints;
        });
        select(screen, "0101");
        ASSERT_TRUE(set->isLoading());
        waitForLoad(set);
        // The view lays the last rows out on a timer of its own, and repaints after that.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 100)
            QCoreApplication::processEvents();
        ASSERT_GT(firstRows, 0);
        EXPECT_EQ(laterPaints > 0, c.rowsPainted) << laterPaints;
        view->viewport()->removeEventFilter(&paints);
        // The scroll bar reaches the last row, and the last row is painted where it is shown.
        EXPECT_EQ(view->model()->rowCount(), kRows + 4);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect last = view->visualRect(view->model()->index(kRows + 3, 0));
        EXPECT_TRUE(view->viewport()->rect().contains(last)) << last.y();
        screen->close();
        delete screen;
    }
}

// Between two chunks the next rows are on their way (PostgreSQL: the FETCH sent ahead still runs
// while the event loop runs, so the server works while the grid paints); a statement run then
// takes them in first and runs as on a free connection, and the load goes on to end as a whole
// load gives it.
TEST_F(ChunkedTest, AStatementBetweenChunksRunsAndTheLoadGoesOn)
{
    // Enough rows that the list comes in several chunks after its first page.
    constexpr int kMore = 120000;
    database().exec(QStringLiteral("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) "
                                   "with recursive n(i) as (select 1 union all select i + 1 "
                                   "from n where i < %1) select '0101', 'Q' || (100000 + i), "
                                   "'0101', 1 from n")
                        .arg(kMore));
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    db::DataSet *set = screen->spShowXcPlu;
    waitForLoad(set);
    db::Database *database = MainDatabase();
    ASSERT_NE(database, nullptr);
    PGconn *c = nullptr;
    if (zytest::engine() == db::Engine::Postgres) {
        const QVariant h = database->connection().driver()->handle();
        c = *static_cast<PGconn *const *>(h.constData());
    }
    select(screen, "0101");
    ASSERT_TRUE(set->isLoading());
    // Up to the end of the first chunk after the first page.
    const int firstRows = set->recordCount();
    while (set->isLoading() && set->recordCount() == firstRows)
        QCoreApplication::processEvents();
    ASSERT_TRUE(set->isLoading()) << "the list comes in more chunks";
    if (c)
        EXPECT_EQ(PQtransactionStatus(c), PQTRANS_ACTIVE) << "the next rows are on their way";
    {
        db::RowReader count(*database, "select count(*) from tBmHw");
        ASSERT_TRUE(count.next());
        EXPECT_GT(count.value(0).toInt(), 0);
        EXPECT_FALSE(count.next());
    }
    if (c)
        EXPECT_EQ(PQtransactionStatus(c), PQTRANS_INTRANS); // in the cursor's transaction
    waitForLoad(set);
    EXPECT_EQ(set->recordCount(), kRows + kMore + 4);
    EXPECT_EQ(difference(dump(set), wholeList(screen->spShowXcPlu)), std::string());
    expectConnectionFree();
    screen->close();
}

// What interrupts a running load, and the list it leaves.
TEST_F(ChunkedTest, InterruptionsStopTheLoadOrFinishItFirst)
{
    struct Case
    {
        const char *name;
        std::function<void(TfrmHwGl *)> interrupt;
        // The rows then expected, and whether the load is over at once.
        int rows;
        bool finishedAtOnce;
    };
    const QList<Case> cases = {
        {"node change", [](TfrmHwGl *s) { select(s, "0102"); }, 2, true},
        {"reload", [](TfrmHwGl *s) { trigger(s, "ActRefresh"); }, kRows + 4, false},
        {"edit", [](TfrmHwGl *s) { trigger(s, "actEdit"); }, kRows + 4, true},
        {"find (grid tools)", [](TfrmHwGl *s) { trigger(s, "actFind"); }, kRows + 4, true},
        {"filter", [](TfrmHwGl *s) {
             s->spShowXcPlu->setFilter("DepCode = '0102'");
             s->spShowXcPlu->setFiltered(true);
         }, kRows / 7 + 1, true},
        {"locate", [](TfrmHwGl *s) {
             EXPECT_TRUE(s->spShowXcPlu->locate("PluCode", QString("P%1").arg(100000 + 1)));
         }, kRows + 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmHwGl *screen = showScreen();
        ASSERT_NE(screen, nullptr);
        waitForLoad(screen->spShowXcPlu);
        QStringList appendedTo; // the node each chunk's rows belonged to
        QObject::connect(screen->spShowXcPlu, &db::DataSet::rowsAppended, [&](int first, int) {
            appendedTo << screen->spShowXcPlu->value(first, 0).toString();
        });
        select(screen, "0101");
        ASSERT_TRUE(screen->spShowXcPlu->isLoading());
        c.interrupt(screen);
        EXPECT_EQ(screen->spShowXcPlu->isLoading(), !c.finishedAtOnce);
        if (c.finishedAtOnce)
            EXPECT_EQ(screen->spShowXcPlu->recordCount(), c.rows);
        waitForLoad(screen->spShowXcPlu);
        EXPECT_EQ(screen->spShowXcPlu->recordCount(), c.rows);
        EXPECT_EQ(screen->pnlRecordcount->text(), QString("记录数：%1").arg(c.rows));
        if (QString(c.name) == "node change") {
            EXPECT_EQ(listRows(screen), QStringList({"0102/P2/0101/1", "0102/P3/0102/5"}));
            EXPECT_FALSE(appendedTo.contains("0101")) << "no rows of the stopped load";
        } else if (QString(c.name) != "filter") {
            EXPECT_EQ(difference(dump(screen->spShowXcPlu), wholeList(screen->spShowXcPlu)),
                      std::string());
        }
        if (QString(c.name) == "edit") {
            EXPECT_EQ(screen->spShowXcPlu->state(), db::DataSet::State::Edit);
            EXPECT_TRUE(enabled(screen, "actSave"));
            zytest::MessageBoxes boxes;
            boxes.answer(ui::IdYes);
            trigger(screen, "actCancel");
            EXPECT_EQ(boxes.texts(), QStringList({"确定要取消吗？"}));
        }
        expectConnectionFree();
        screen->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(ChunkedTest, ClosingTheScreenMidLoadReleasesTheConnection)
{
    {
        TfrmHwGl *screen = showScreen();
        ASSERT_NE(screen, nullptr);
        waitForLoad(screen->spShowXcPlu);
        select(screen, "0101");
        ASSERT_TRUE(screen->spShowXcPlu->isLoading());
        screen->close();
        EXPECT_FALSE(screen->spShowXcPlu->isLoading());
        EXPECT_LT(screen->spShowXcPlu->recordCount(), kRows) << "stopped, not read to its end";
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    expectConnectionFree();
    // The connection serves the next screen at once, also with a write.
    TfrmHwGl *next = showScreen();
    ASSERT_NE(next, nullptr);
    select(next, "0102");
    EXPECT_EQ(listRows(next), QStringList({"0102/P2/0101/1", "0102/P3/0102/5"}));
    trigger(next, "actEdit");
    next->spShowXcPlu->setValue("SerialNo", 9);
    trigger(next, "actSave");
    EXPECT_EQ(storedRows("0102"), QStringList({"P3|0102|5", "P2|0101|9"}));
    next->close();
}

// Opening a second list while the first loads (a write on the connection meanwhile, the
// operation log's) finishes the first before the write.
TEST_F(ChunkedTest, AWriteOnTheConnectionFinishesARunningLoadFirst)
{
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    waitForLoad(screen->spShowXcPlu);
    select(screen, "0101");
    ASSERT_TRUE(screen->spShowXcPlu->isLoading());
    ASSERT_TRUE(MainDatabase()->inTransaction() == (zytest::engine() == db::Engine::Postgres));
    LogOperation(QStringLiteral("KC"), QStringLiteral("货位管理模块"), QStringLiteral("测试"));
    EXPECT_FALSE(screen->spShowXcPlu->isLoading());
    EXPECT_EQ(screen->spShowXcPlu->recordCount(), kRows + 4);
    EXPECT_EQ(logRows().last(), "KC|货位管理模块|测试|P|0001");
    expectConnectionFree();
    screen->close();
}

} // namespace
