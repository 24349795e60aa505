// The item names of the tie list, read a block of rows at a time when first shown or read: equal
// to a direct read for every row, dropped with each load, read whole for a filter or a print,
// and a failed read told as a failed load.
#include "StockCountFixture.h"

#include "entry/MainDatabase.h"
#include "transfer/Ties.h"

#include "ui/DataGrid.h"

#include <QTableView>

#include <gtest/gtest.h>

using namespace yptest;

namespace {

// More ties than a few blocks of rows hold, in department 0104 (which has none in the fixture).
constexpr int kTies = 6000;

class LazyNamesTest : public StockCountTest
{
protected:
    // Items N100001.. named "名称<i>ü", ties of 0104 from them; every 7th stock-count item has
    // no item, every 5th sales code is another tie's stock-count item, every 11th is empty.
    void fillTies()
    {
        const QString numbers = QStringLiteral("with recursive n(i) as (select 1 union all "
                                               "select i + 1 from n where i < %1) ")
                                    .arg(kTies);
        database().exec(numbers
                        + "insert into tXtPlu (PluCode, PluName, PluType, IsCount, IsTotal, "
                          "JyMode, DepCode) select 'N' || (100000 + i), '名称' || i || 'ü', "
                          "'0', '1', '1', '1', '0104' from n where i % 7 <> 0");
        database().exec(numbers
                        + "insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) select "
                          "'N' || (100000 + i), '0104', case when i % 11 = 0 then '' "
                          "when i % 5 = 0 then 'N' || (100000 + (i * 3) % "
                        + QString::number(kTies) + " + 1) else 'P0' || (1 + i % 3) end from n");
    }

    // The rows of department 0104 as the list shows them, names read straight from the tables.
    QStringList directRows()
    {
        return database()
            .rows(
                "select Y.PdPluCode, coalesce(P.PluName, ''), Y.XsPluCode, coalesce(X.PluName, '') "
                "from tKcYpDx Y left join tXtPlu P on P.PluCode = Y.PdPluCode "
                "left join tXtPlu X on X.PluCode = Y.XsPluCode where Y.DepCode = '0104' "
                "order by Y.PdPluCode")
            .replaceInStrings("|", "/");
    }
    static QStringList shownRows(const TfrmYpDx *screen)
    {
        return rowsOf(screen->spShowXcPlu, {"PdPluCode", "PdPluName", "XsPluCode", "XsPluName"});
    }

    TfrmYpDx *showTies()
    {
        fillTies();
        TfrmYpDx *screen = showList();
        if (screen) {
            screen->resize(1000, 700);
            select(screen, "0104");
        }
        return screen;
    }
    // Paints the grid with the row on screen.
    static void paintAt(TfrmYpDx *screen, int row)
    {
        screen->spShowXcPlu->moveTo(row);
        screen->dgrdHead->view()->scrollTo(screen->dgrdHead->view()->model()->index(row, 0));
        screen->dgrdHead->grab();
    }
    QStringList errorLog()
    {
        return database().rows(
            "select SysType, LogPosition, LogType, LogContent from tXtSysLog where LogType = 'E'");
    }
};

TEST_F(LazyNamesTest, NamesReadInBlocksEqualADirectReadForEveryRow)
{
    TfrmYpDx *screen = showTies();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->spShowXcPlu->recordCount(), kTies);
    const QStringList expected = directRows();
    ASSERT_EQ(expected.size(), kTies);
    // The fixture holds what matters: codes without an item, empty codes, non-ASCII names.
    EXPECT_TRUE(expected.contains("N100007//P02/雪碧"));
    EXPECT_TRUE(expected.contains("N100011/名称11ü//"));
    EXPECT_TRUE(expected.contains("N100005/名称5ü/N100016/名称16ü"));

    // Shown from the end and the middle first: each miss reads a block around its row.
    paintAt(screen, kTies - 1);
    const int afterEnd = screen->nameReads();
    EXPECT_GE(afterEnd, 1);
    paintAt(screen, kTies / 2);
    EXPECT_EQ(screen->nameReads(), afterEnd + 1);
    paintAt(screen, kTies / 2 + 5); // inside the block already read
    EXPECT_EQ(screen->nameReads(), afterEnd + 1);

    EXPECT_EQ(shownRows(screen), expected);
    // A walk over every row reads a block at a time, not a row at a time, and the blocks grow.
    EXPECT_LE(screen->nameReads(), afterEnd + 1 + 6);
    const int read = screen->nameReads();
    EXPECT_EQ(shownRows(screen), expected);
    EXPECT_EQ(screen->nameReads(), read); // kept for the rest of the load
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST_F(LazyNamesTest, EveryLoadReadsTheNamesAgain)
{
    TfrmYpDx *screen = showTies();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shownRows(screen).first(), "N100001/名称1ü/P02/雪碧");

    // Added, renamed and deleted meanwhile: the next load shows the names of now.
    database().exec("update tXtPlu set PluName = '新名称' where PluCode in ('P02', 'N100001')");
    ASSERT_TRUE(screen->InsertYpDx("P03", "S01", "0104"));
    trigger(screen, "ActRefresh");
    QStringList expected = directRows();
    ASSERT_EQ(expected.size(), kTies + 1);
    EXPECT_EQ(expected.first(), "N100001/新名称/P02/新名称");
    EXPECT_EQ(expected.last(), "P03/薯片/S01/白糖");
    EXPECT_EQ(shownRows(screen), expected);

    screen->spShowXcPlu->first(); // N100001
    database().exec("update tXtPlu set PluName = '又一名称' where PluCode = 'N100002'");
    trigger(screen, "ActDelYpDx");
    expected = directRows();
    ASSERT_EQ(expected.size(), kTies);
    EXPECT_EQ(expected.first(), "N100002/又一名称/P03/薯片");
    EXPECT_EQ(shownRows(screen), expected);
}

TEST_F(LazyNamesTest, AFilterOnANameTestsEveryRowsName)
{
    TfrmYpDx *screen = showTies();
    ASSERT_NE(screen, nullptr);
    tools.script({"gtNarrowRows=1|PdPluName = '名称5998ü' or (XsPluName = '名称16ü' and "
                  "PdPluCode < 'N101000')"});
    const int before = screen->nameReads();
    trigger(screen, "actFilt");
    const QStringList filtered = {"N100005/名称5ü/N100016/名称16ü", "N105998/名称5998ü/P02/雪碧"};
    EXPECT_EQ(shownRows(screen), filtered);
    EXPECT_EQ(screen->nameReads(), before + 1); // every name in one statement

    // The filter stays over a reload, which then reads every name with the list.
    trigger(screen, "ActRefresh");
    EXPECT_EQ(screen->nameReads(), 1);
    EXPECT_EQ(shownRows(screen), filtered);
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST_F(LazyNamesTest, PrintReadsEveryNameAtOnceAndExportMatchesTheList)
{
    TfrmYpDx *screen = showTies();
    ASSERT_NE(screen, nullptr);
    paintAt(screen, 0);
    const int shown = screen->nameReads();
    trigger(screen, "actPrint");
    EXPECT_EQ(screen->nameReads(), shown + 1);
    EXPECT_EQ(tools.reportViewLog().filter("rows=").size(), 1);
    const QStringList rows = shownRows(screen);
    EXPECT_EQ(screen->nameReads(), shown + 1);
    EXPECT_EQ(rows, directRows());

    // The export reads its own rows: the names are those the list shows.
    const io::Table exported = transfer::ExportTies(MainDatabaseName(), "0104");
    QStringList exportedRows;
    for (const QStringList &row : exported.rows)
        exportedRows << QStringList({row[1], row[4], row[2], row[5]}).join('/');
    EXPECT_EQ(exportedRows, rows);
}

TEST_F(LazyNamesTest, AFailedReadWhilePaintingClosesTheListOnceAfterThePaint)
{
    TfrmYpDx *screen = showTies();
    ASSERT_NE(screen, nullptr);
    paintAt(screen, 0);
    EXPECT_EQ(screen->spShowXcPlu->text("PdPluName"), "名称1ü");
    const int shown = screen->nameReads();
    EXPECT_GE(shown, 1);
    database().exec("drop table tXtPlu");

    // The block read for the end fails: the paint goes on with empty names, nothing is shown
    // inside it, and no other read is tried for this load.
    paintAt(screen, kTies - 1);
    const int reads = screen->nameReads();
    EXPECT_EQ(reads, shown + 1);
    EXPECT_EQ(screen->spShowXcPlu->text("PdPluName"), "");
    screen->dgrdHead->grab();
    EXPECT_EQ(screen->nameReads(), reads);
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_TRUE(screen->spShowXcPlu->isOpen());

    // Then, as for a failed load: the list closes, the error is shown once and logged.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts(), QStringList({"显示以盘定销商品出错！请查看日志！"}));
    EXPECT_EQ(boxes.calls()[0].flags, int(ui::MbIconError));
    EXPECT_FALSE(screen->spShowXcPlu->isOpen());
    EXPECT_FALSE(enabled(screen, "ActDelYpDx"));
    const QStringList errors = errorLog();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("KC|以盘定销|E|")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("tXtPlu", Qt::CaseInsensitive)) << errors[0].toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.calls().size(), 1);
}

TEST_F(LazyNamesTest, AFailedReadBeforeAPrintPrintsNothing)
{
    TfrmYpDx *screen = showTies();
    ASSERT_NE(screen, nullptr);
    paintAt(screen, 0);
    database().exec("drop table tXtPlu");
    trigger(screen, "actPreview");
    EXPECT_TRUE(tools.reportViewLog().filter("rows=").isEmpty());
    EXPECT_EQ(boxes.texts(), QStringList({"显示以盘定销商品出错！请查看日志！"}));
    EXPECT_FALSE(screen->spShowXcPlu->isOpen());
    EXPECT_EQ(errorLog().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.calls().size(), 1);
}

} // namespace
