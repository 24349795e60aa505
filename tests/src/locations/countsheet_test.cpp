// Count sheets of the location screen: sections per location in code order, rows in serial
// order, narrowed by the department chooser and the user's department rights exactly as the
// list is; the action and its dialog; the printed PDF's pages and the xlsx file.
#include "LocationFixture.h"
#include "framework/GridPrinter.h"
#include "support/RunTool.h"

#include "locations/CountSheet.h"
#include "locations/CountSheetDialog.h"
#include "locations/Labels.h"
#include "reportview/ReportViewEntries.h"

#include "boundary/SheetDocument.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hwtest;

namespace {

using zytest::runTool;

// "code:serial/plu,serial/plu" per section, from the section's location line.
QStringList flatten(const suite::SheetDocument &sheet)
{
    QStringList out;
    for (const suite::SheetSection &section : sheet.sections) {
        // The second head line reads like "货位：0101 A区        盘点日期：…". The part before the first
        // space is "货位：0101", and mid(3) drops the three characters of the label, leaving "0101".
        const QString location = section.headLines.value(1).section(u' ', 0, 0).mid(3);
        QStringList rows;
        for (const QStringList &row : section.rows)
            rows << row.value(0) + "/" + row.value(1);
        // A section without rows gives just its code and a colon, such as "02:", which keeps it
        // distinct from a missing section.
        out << location + ":" + rows.join(',');
    }
    return out;
}

// Builds a request as user 0001, whose department rights therefore apply. The chooser's code and
// its display text are set to the same string, and bookQty keeps its default.
CountSheetRequest request(const QString &hwCode, const QString &depCode = "<全部>")
{
    CountSheetRequest r;
    r.hwCode = hwCode;
    r.depCode = depCode;
    r.depText = depCode;
    r.userCode = "0001";
    r.storeName = "一店";
    return r;
}

class CountSheetTest : public LocationTest
{
};

TEST_F(CountSheetTest, SectionsPerLocationInCodeOrderRowsBySerialNumber)
{
    const struct
    {
        // The selected location. A branch covers the codes below it: 01 takes in 0101 and 0102. 03
        // is a branch whose one leaf, 0301, is empty, so it yields no section, unlike the empty
        // leaf 02.
        const char *node;
        // The department in the chooser, matched from the left: 0102 keeps P3 alone, while 0101
        // keeps P1 and P2.
        const char *department;
        QStringList sheet;
    } cases[] = {
        {"0101", "<全部>", {"0101:3/P1,7/P2,8/P3,12/P1"}},
        {"01", "<全部>", {"0101:3/P1,7/P2,8/P3,12/P1", "0102:1/P2,5/P3"}},
        // The root: every location with rows; the empty leaves 02 and 0301 are left out.
        {"<全部>", "<全部>", {"0101:3/P1,7/P2,8/P3,12/P1", "0102:1/P2,5/P3"}},
        // A selected leaf gets its section even when empty.
        {"02", "<全部>", {"02:"}},
        {"03", "<全部>", {}},
        // The chooser narrows as the list does: by department prefix.
        {"<全部>", "0102", {"0101:8/P3", "0102:5/P3"}},
        {"01", "0101", {"0101:3/P1,7/P2,12/P1", "0102:1/P2"}},
        {"<全部>", "02", {}},
    };
    for (const auto &c : cases) {
        const suite::SheetDocument sheet = BuildCountSheet(request(c.node, c.department));
        EXPECT_EQ(flatten(sheet), c.sheet) << c.node << " " << c.department;
    }
}

TEST_F(CountSheetTest, ColumnsHeaderAndTheBookQuantityOption)
{
    // A quantity with one decimal, to show below that the sheet prints two.
    database().exec("update tXtKc set KcQty = 12.5 where PluCode = 'P1'");
    CountSheetRequest r = request("0101");
    suite::SheetDocument sheet = BuildCountSheet(r);
    QStringList titles;
    for (const suite::SheetColumn &c : sheet.columns)
        titles << c.title;
    EXPECT_EQ(titles,
              QStringList({"序号", "商品编码", "商品条码", "商品名称", "部门", "实盘数量"}));
    EXPECT_EQ(sheet.title, "盘点表");
    ASSERT_EQ(sheet.sections.size(), 1);
    const suite::SheetSection &section = sheet.sections[0];
    // "<全部>" names the departments of the user's rights (01 and below).
    EXPECT_EQ(section.headLines.value(0), "门店：一店        部门：01 食品部");
    EXPECT_TRUE(section.headLines.value(1).startsWith("货位：0101 A区        盘点日期："));
    // The last cell is empty because the counted quantity is written in by hand.
    EXPECT_EQ(section.rows[0], QStringList({"3", "P1", "6900000000001", "可乐", "0101 饮料", ""}));
    // The foot lines are joined first, so the count proves that the signature label occurs once in
    // all of them together.
    EXPECT_EQ(sheet.footLines.join('|').count("盘点人："), 1);
    EXPECT_EQ(sheet.footLines.join('|').count("复核人："), 1);

    // The book quantity goes in just before 实盘数量; the titles before it keep their places.
    r.bookQty = true;
    sheet = BuildCountSheet(r);
    titles.clear();
    for (const suite::SheetColumn &c : sheet.columns)
        titles << c.title;
    EXPECT_EQ(
        titles,
        QStringList({"序号", "商品编码", "商品条码", "商品名称", "部门", "账面数量", "实盘数量"}));
    // mid(5) skips the five unchanged columns and leaves the book quantity and the blank for the
    // count. P2, whose stock was not set here, prints 0.00 rather than an empty cell.
    EXPECT_EQ(sheet.sections[0].rows[0].mid(5), QStringList({"12.50", ""}));
    EXPECT_EQ(sheet.sections[0].rows[1].mid(5), QStringList({"0.00", ""}));
}

TEST_F(CountSheetTest, TheHeaderNamesTheDepartmentsCoveredAndTheStore)
{
    const struct
    {
        // Stored as written, including trailing blanks, which the result must not show. In the
        // second case 0101 is dropped because 01 covers it, and the rest come out in code order:
        // 01, then 02.
        QStringList rights;
        // An empty chooser counts as no choice, just like "<全部>"; other text is returned
        // unchanged.
        const char *chooser;
        const char *line;
    } cases[] = {
        {{"01  "}, "<全部>", "01 食品部"},
        {{"02", "0101 ", "01"}, "<全部>", "01 食品部、02 日化部"}, // 0101 lies within 01
        {{"0102", "9"}, "", "0102 零食、9"}, // no department 9: its code alone
        {{" "}, "<全部>", "<全部>"}, // a blank right grants every department
        {{}, "<全部>", "无"},
        {{"01"}, "0101-饮料", "0101-饮料"}, // a department chosen: that one
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that rights from the case before cannot widen the result.
        database().exec("delete from tXtRightDept");
        for (const QString &right : c.rights)
            database().exec("insert into tXtRightDept (UserCode, DepCode) values ('0001', '" + right
                            + "')");
        EXPECT_EQ(CoveredDepartmentsText(c.chooser, "0001"), c.line)
            << c.rights.join(',').toStdString();
    }

    // The store: the alias's store_name=, else the alias's own name.
    QTemporaryDir dir;
    const QString file = dir.filePath("aliases.ini");
    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The blanks around the store name are deliberate: the expected name has none.
    ini.write("[named]\ndriver=sqlite\ndatabase=a.db\nstore_name= 人民路店 \n"
              "[plain]\ndriver=sqlite\ndatabase=b.db\n");
    // Closing writes out the buffered text; until then a reader might find the file empty.
    ini.close();
    const QByteArray previous = qgetenv("ZY_ALIASES");
    qputenv("ZY_ALIASES", file.toUtf8());
    // ZY_ALIASES applies to the whole process, so it is put back however the test ends. The guard
    // is declared after the temporary directory and so runs before that directory is removed.
    const auto restore = qScopeGuard([&previous] { qputenv("ZY_ALIASES", previous); });
    EXPECT_EQ(StoreNameOf("named"), "人民路店");
    EXPECT_EQ(StoreNameOf("plain"), "plain");
    EXPECT_EQ(StoreNameOf("absent"), "absent");
}

TEST_F(CountSheetTest, UnitColumnAndLabelPriceWhenTheItemMasterHasThem)
{
    // Only P1 gets a unit and a price. That is enough to bring in the 单位 column, which is absent
    // from the sheet in the test above, while P2 shows how an item without them looks.
    database().exec("update tXtPlu set Unit = '瓶', Price = 3.5 where PluCode = 'P1'");
    const suite::SheetDocument sheet = BuildCountSheet(request("0101"));
    QStringList titles;
    for (const suite::SheetColumn &c : sheet.columns)
        titles << c.title;
    EXPECT_EQ(
        titles,
        QStringList({"序号", "商品编码", "商品条码", "商品名称", "单位", "部门", "实盘数量"}));
    ASSERT_EQ(sheet.sections.size(), 1);
    EXPECT_EQ(sheet.sections[0].rows[0],
              QStringList({"3", "P1", "6900000000001", "可乐", "瓶", "0101 饮料", ""}));
    // Cell 4 is the unit column, between the name and the department.
    EXPECT_EQ(sheet.sections[0].rows[1].value(4), ""); // P2 has no unit

    // Each row holds location, serial number, item code, name and department. The price is not
    // among them; it comes from the facts read for the location.
    const QList<suite::Label> labels
        = ItemLabels({{"0101", "3", "P1", "可乐", "0101"}, {"0101", "7", "P2", "雪碧", "0101"}},
                     ReadItemFacts("0101"));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0].below, QStringList({"售价：3.50", "货位：0101    序号：3"}));
    EXPECT_EQ(labels[1].below, QStringList({"货位：0101    序号：7"})); // no price: no line
}

TEST_F(CountSheetTest, RightsNarrowTheSheetExactlyAsTheList)
{
    FakeTools tools;
    // Replaces the user's rights by department 0101 alone, with a trailing blank that must not
    // stop it from matching.
    database().exec("delete from tXtRightDept");
    database().exec("insert into tXtRightDept (UserCode, DepCode) values ('0001', '0101 ')");
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    for (const char *node : {"<全部>", "01", "0101", "0102"}) {
        select(screen, node);
        // Sets, because this test compares which rows appear and not their order.
        QSet<QString> listed;
        for (const QString &row : listRows(screen))
            listed << row;
        QSet<QString> printed;
        const suite::SheetDocument sheet = BuildCountSheet(request(node));
        for (const suite::SheetSection &section : sheet.sections) {
            const QString code = section.headLines.value(1).section(u' ', 0, 0).mid(3);
            for (const QStringList &row : section.rows)
                printed << code + "/" + row[1] + "/" + row[4].section(u' ', 0, 0) + "/" + row[0];
        }
        EXPECT_EQ(printed, listed) << node;
        // Two empty sets would be equal as well, so each node must also print something.
        EXPECT_FALSE(printed.isEmpty()) << node;
    }
    // Nothing of department 0102 reaches the sheet.
    EXPECT_EQ(flatten(BuildCountSheet(request("<全部>"))),
              QStringList({"0101:3/P1,7/P2,12/P1", "0102:1/P2"}));
    screen->close();
}

TEST_F(CountSheetTest, ActionFollowsThePrintRightAndHandsTheSheetToThePrintLibrary)
{
    FakeTools tools;
    // The last digit is the print right; both print actions go with it.
    setRights(database(), "111110");
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(enabled(screen, "ActPrnCountSheet"));
    EXPECT_FALSE(enabled(screen, "ActPrnLabels"));
    // The screen is closed and shown again so that the changed rights take effect.
    screen->close();

    setRights(database(), "111111");
    screen = showScreen();
    EXPECT_TRUE(enabled(screen, "ActPrnCountSheet"));
    EXPECT_EQ(action(screen, "ActPrnCountSheet")->text(), "打印盘点表");
    EXPECT_TRUE(screen->pMnu2->actions().contains(action(screen, "ActPrnCountSheet")));
    // The tool-bar button stands right after 预览.
    QStringList buttons;
    for (QToolButton *b : screen->ToolBar1->findChildren<QToolButton *>())
        buttons << b->objectName();
    const qsizetype preview = buttons.indexOf("tbtnPreview");
    EXPECT_EQ(buttons.value(preview + 1), "tbtnPrnCountSheet");

    select(screen, "01");
    screen->cmbDeptTree->setText("0101-饮料");
    // Set up before the trigger, because the dialog opens and is answered while the action is
    // still running.
    onNextWindow<TfrmPrnCountSheet>([](TfrmPrnCountSheet *d) {
        EXPECT_FALSE(d->chkBookQty->isChecked()); // a blind count unless asked
        d->btnPreview->click();
    });
    // Drops what the screen logged while opening, so that the four entries below belong to this
    // one action.
    tools.clearLogs();
    trigger(screen, "ActPrnCountSheet");
    const QStringList log = tools.reportViewLog();
    // One print makes four entries: the library is loaded, given the sheet, has its application
    // reset and is unloaded again.
    ASSERT_EQ(log.size(), 4) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "load");
    // The second field is copied from the log itself and so is not checked. The rest shows node
    // and chooser working together: 0101 lacks 8/P3 and 0102 lacks 5/P3, both of department 0102.
    EXPECT_EQ(log[1],
              "rvViewSheets\t" + log[1].section('\t', 1, 1)
                  + "\t盘点表\t序号,商品编码,商品条码,商品名称,部门,实盘数量\tsections=2"
                    "\t货位：0101 A区:3/P1,7/P2,12/P1;货位：0102 B区:1/P2");
    EXPECT_EQ(log[2], "SetOldApplication");
    EXPECT_EQ(log[3], "unload");

    onNextWindow<TfrmPrnCountSheet>([](TfrmPrnCountSheet *d) {
        d->chkBookQty->setChecked(true);
        d->btnPrint->click();
    });
    tools.clearLogs();
    trigger(screen, "ActPrnCountSheet");
    ASSERT_EQ(tools.reportViewLog().size(), 4);
    // Printing calls rvOutputSheets where the preview called rvViewSheets.
    EXPECT_TRUE(tools.reportViewLog()[1].startsWith("rvOutputSheets\t"));
    EXPECT_TRUE(tools.reportViewLog()[1].contains(",账面数量,实盘数量\t"));

    // Cancelled: nothing is loaded. A branch without rows: said, nothing loaded.
    onNextWindow<TfrmPrnCountSheet>([](TfrmPrnCountSheet *d) { d->btnCancel->click(); });
    tools.clearLogs();
    trigger(screen, "ActPrnCountSheet");
    EXPECT_TRUE(tools.reportViewLog().isEmpty());
    zytest::MessageBoxes boxes;
    // 03 gives a sheet without sections, so the action stops with a message after the dialog is
    // confirmed.
    select(screen, "03");
    onNextWindow<TfrmPrnCountSheet>([](TfrmPrnCountSheet *d) { d->btnPreview->click(); });
    trigger(screen, "ActPrnCountSheet");
    EXPECT_TRUE(tools.reportViewLog().isEmpty());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0], "所选货位下没有可盘点的商品");
    screen->close();
}

TEST_F(CountSheetTest, PdfStartsEveryLocationOnANewPageAndCountsItsPages)
{
    // 0101 gets 30 more items: two pages; 0102 follows on a page of its own.
    QStringList values;
    // Serial numbers 100 to 129 follow the existing 3 to 12, which puts the added items at the end
    // and makes 34 rows in location 0101.
    for (int i = 0; i < 30; ++i) {
        database().exec(QString("insert into tXtPlu (PluCode, PluName, BarCode, DepCode) values "
                                "('Q%1', '商品%1', '', '0101')")
                            .arg(i));
        values << QString("('0101','Q%1','0101',%2)").arg(i).arg(100 + i);
    }
    database().exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values "
                    + values.join(','));
    const suite::SheetDocument sheet = BuildCountSheet(request("<全部>"));
    ASSERT_EQ(sheet.sections.size(), 2);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("count.pdf");
    // The file name's extension selects the format: pdf here, xlsx further down. A result of 1
    // means success.
    ASSERT_EQ(rvSaveSheets(application(), &sheet, pdf.toUtf8().constData()), 1);
    const QString info = runTool("pdfinfo", {pdf});
    // Two pages for 0101 and one for 0102.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    // Returns the text of page n alone; the final "-" sends it to standard output.
    const auto page = [&](int n) {
        return runTool("pdftotext",
                       {"-layout", "-f", QString::number(n), "-l", QString::number(n), pdf, "-"});
    };
    const QString first = page(1), second = page(2), third = page(3);
    EXPECT_TRUE(first.contains("货位：0101 A区")) << first.toStdString();
    // Pages are counted within a location: 2 in total here although the file has 3, and the count
    // starts again at 1 for 0102.
    EXPECT_TRUE(first.contains("第 1 页 / 共 2 页"));
    EXPECT_TRUE(first.contains("盘点人：") && first.contains("复核人："));
    EXPECT_TRUE(first.contains("实盘数量"));
    EXPECT_TRUE(first.contains("可乐"));
    EXPECT_TRUE(second.contains("货位：0101 A区"));
    EXPECT_TRUE(second.contains("第 2 页 / 共 2 页")) << second.toStdString();
    // The last item added, with serial number 129; finding it shows that the long section was
    // carried over to its end.
    EXPECT_TRUE(second.contains("商品29"));
    EXPECT_FALSE(second.contains("B区"));
    EXPECT_TRUE(third.contains("货位：0102 B区")) << third.toStdString();
    EXPECT_TRUE(third.contains("第 1 页 / 共 1 页"));
    EXPECT_FALSE(third.contains("A区"));
    // The digit matters: the column titles 商品编码, 商品条码 and 商品名称 also begin with 商品 and stand on
    // every page.
    EXPECT_FALSE(third.contains(QRegularExpression("商品\\d")));
    // The rows keep their walk order down the pages.
    EXPECT_LT(first.indexOf("可乐"), first.indexOf("雪碧"));
    EXPECT_LT(first.indexOf("雪碧"), first.indexOf("薯片"));

    // The same as a workbook: every section after the first begins at a page break.
    const QString xlsx = dir.filePath("count.xlsx");
    ASSERT_EQ(rvSaveSheets(application(), &sheet, xlsx.toUtf8().constData()), 1);
    const QString xml = runTool("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
    // Two sections need one break, since the first starts the sheet anyway.
    EXPECT_TRUE(xml.contains("<rowBreaks count=\"1\"")) << xml.left(400).toStdString();
    // A workbook can keep its cell texts in this shared table instead of in the sheet, so the
    // texts are looked up here.
    const QString strings = runTool("unzip", {"-p", xlsx, "xl/sharedStrings.xml"});
    EXPECT_TRUE(strings.contains("货位：0102 B区"));
    EXPECT_TRUE(strings.contains("实盘数量"));
}

TEST_F(CountSheetTest, ABranchPrintsToAPdfThroughTheRealPrintLibrary)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("branch.pdf");
    // The fake grid tools (the screen stores its layout), the real print library by its path.
    FakeTools tools;
    zytest::MessageBoxes boxes;
    // Set up before the screen is shown; it directs the printout to this file.
    hwtest::RealPrintToPdf printToPdf(pdf);
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    select(screen, "01");
    onNextWindow<TfrmPrnCountSheet>([](TfrmPrnCountSheet *d) { d->btnPrint->click(); });
    trigger(screen, "ActPrnCountSheet");
    // The strip names the file, as "已保存 N 行" tells a save.
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(),
              "已保存：" + QDir::toNativeSeparators(pdf));
    screen->close();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    // Stops here if nothing was written, as the tools below need the file.
    ASSERT_TRUE(QFile::exists(pdf));
    // Branch 01 has two locations with rows, each on a page of its own.
    EXPECT_TRUE(runTool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+2\\n")));
    const QString first = runTool("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
    const QString second = runTool("pdftotext", {"-f", "2", "-l", "2", pdf, "-"});
    EXPECT_TRUE(first.contains("0101 A区") && !first.contains("B区")) << first.toStdString();
    EXPECT_TRUE(second.contains("0102 B区") && !second.contains("A区")) << second.toStdString();
}

} // namespace
