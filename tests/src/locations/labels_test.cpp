// Shelf labels of the location screen: which labels a node and the listed or marked rows give,
// EAN-13 or Code 128, the layout kept per user beside the grid tools' settings, the action and
// its dialog, and the printed bar codes read back from a rendered PDF page with zbarimg.
#include "LocationFixture.h"
#include "framework/GridPrinter.h"
#include "support/RunTool.h"

#include "gridtool/SettingsStore.h"
#include "locations/LabelDialog.h"
#include "locations/Labels.h"
#include "reportview/ReportViewEntries.h"

#include "ui/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace hwtest;
using zytest::runTool;

namespace {

// Flattens each label to "TYPE:data above", with the lines above the bar code joined by "/", and
// adds a space and the lines below only if there are some. One list comparison thus checks type,
// data, texts and order together, as in "CODE-128:0101 A区/一号库".
QStringList codes(const QList<suite::Label> &labels)
{
    QStringList out;
    for (const suite::Label &l : labels)
        out << QString(l.kind == suite::BarcodeKind::Ean13 ? "EAN-13:" : "CODE-128:") + l.barcode
                + " " + l.above.join('/') + (l.below.isEmpty() ? "" : " " + l.below.join('/'));
    return out;
}

// The bar codes zbarimg finds on page n of a PDF rendered at 300 dpi, "TYPE:data" each, sorted.
QStringList decodePage(const QString &pdf, int n)
{
    // Without an extension: pdftoppm appends ".png" itself, and -singlefile keeps it from adding a
    // page number, so zbarimg below must be given png + ".png".
    const QString png = pdf + QString("-%1").arg(n);
    runTool("pdftoppm",
            {"-r", "300", "-png", "-singlefile", "-f", QString::number(n), "-l", QString::number(n),
             pdf, png});
    QProcess zbar;
    zbar.start("zbarimg", {"-q", png + ".png"});
    // An ASSERT cannot be used in a function that returns a value, so a timeout is recorded here
    // and the function goes on with whatever output there is.
    EXPECT_TRUE(zbar.waitForFinished(60000));
    QStringList found
        = QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The order in which zbarimg reports the codes is not the label order, so expected lists must
    // be written in sorted order: "CODE-128:..." before "EAN-13:...", and 02 before 0301.
    found.sort();
    return found;
}

// Points the settings file at a temporary directory through the environment, so that saving a
// label layout leaves the real user's settings alone. GoogleTest builds a new fixture object for
// each test, so each one starts with an empty directory and the default layout.
class LabelTest : public LocationTest
{
protected:
    void SetUp() override
    {
        LocationTest::SetUp();
        qputenv("ZY_GRIDTOOL_SETTINGS", m_dir.filePath("gridtool.ini").toUtf8());
    }
    void TearDown() override
    {
        // The environment belongs to the whole process: left set, the variable would lead later
        // tests to a directory that is deleted together with this object.
        qunsetenv("ZY_GRIDTOOL_SETTINGS");
        LocationTest::TearDown();
    }
    QTemporaryDir m_dir;
};

TEST_F(LabelTest, Ean13CheckDigit)
{
    // The weights 1 and 3 alternate over the first twelve digits: for 690123456789 that is 26 + 3
    // * 34 = 128, so the check digit is 2. The codes starting 690000000000 sum to 33 and would
    // need a 7, which is why the fixture's 6900000000001 is refused. Thirteen zeros sum to 0 and
    // pass.
    const std::pair<const char *, bool> cases[] = {
        {"6901234567892", true},   {"4006381333931", true},
        {"6901234567891", false},  {"690123456789", false},
        {"69012345678920", false}, {"690123456789X", false},
        {"6900000000001", false},  {"", false},
        {"0000000000000", true},
    };
    for (const auto &[code, valid] : cases)
        EXPECT_EQ(IsEan13(code), valid) << code;
}

TEST_F(LabelTest, LocationLabelsAreTheLeavesUnderTheNodeWithTheirParentsName)
{
    const QList<LocationEntry> locations = ReadLocations();
    // The node 01 gets no label of its own because it has children; its name appears only as the
    // second line of theirs.
    EXPECT_EQ(codes(LocationLabels(locations, "01")),
              QStringList({"CODE-128:0101 A区/一号库", "CODE-128:0102 B区/一号库"}));
    // From the root the leaves of every depth are taken. 02 is a leaf directly below the root and
    // so has no parent line, while 03 is represented only by its child 0301.
    EXPECT_EQ(codes(LocationLabels(locations, "<全部>")),
              QStringList({"CODE-128:0101 A区/一号库", "CODE-128:0102 B区/一号库",
                           "CODE-128:02 二号库", "CODE-128:0301 C区/三号库"}));
    // A node that is itself a leaf gives its own label.
    EXPECT_EQ(codes(LocationLabels(locations, "0301")), QStringList({"CODE-128:0301 C区/三号库"}));
}

TEST_F(LabelTest, ItemLabelsTakeTheItemsBarCodeAsEan13WhenValid)
{
    // The three items cover the three outcomes: P1 gets a valid EAN-13, P2 keeps the fixture's
    // code with the wrong check digit, and P3 has no bar code at all.
    database().exec("update tXtPlu set BarCode = '6901234567892' where PluCode = 'P1'");
    database().exec("update tXtPlu set BarCode = '' where PluCode = 'P3'");
    const QList<ItemLabelRow> rows = {{"0101", "3", "P1", "可乐", "0101"},
                                      {"0101", "7", "P2", "雪碧", "0101"},
                                      {"0101", "8", "P3", "薯片", "0102"}};
    EXPECT_EQ(codes(ItemLabels(rows, ReadItemFacts("0101"))),
              QStringList({"EAN-13:6901234567892 可乐/编码：P1 货位：0101    序号：3",
                           // 6900000000002 has a wrong check digit: Code 128.
                           "CODE-128:6900000000002 雪碧/编码：P2 货位：0101    序号：7",
                           // No bar code: the item's code.
                           "CODE-128:P3 薯片/编码：P3 货位：0101    序号：8"}));
}

TEST_F(LabelTest, TheLayoutIsKeptPerUserBesideTheGridToolsSettings)
{
    EXPECT_EQ(LabelSettingsPath("0001"), m_dir.filePath("gridtool.ini"));
    // With the override gone the path must be the grid tools' default one, also for a user code
    // containing a slash. XDG_CONFIG_HOME keeps that default inside the temporary directory.
    qunsetenv("ZY_GRIDTOOL_SETTINGS");
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    EXPECT_EQ(LabelSettingsPath("0001"), gridtool::SettingsStore::defaultFilePath("0001"));
    EXPECT_EQ(LabelSettingsPath("a/b"), gridtool::SettingsStore::defaultFilePath("a/b"));
    qunsetenv("XDG_CONFIG_HOME");
    // Needs to be back before the loads and saves below, which would otherwise go to the default
    // path instead of this test's file.
    qputenv("ZY_GRIDTOOL_SETTINGS", m_dir.filePath("gridtool.ini").toUtf8());

    const LabelSettings fresh = LoadLabelSettings("0001");
    EXPECT_FALSE(fresh.itemLabels);
    EXPECT_FALSE(fresh.layout.roll);
    EXPECT_EQ(fresh.layout.columns, 3);
    EXPECT_EQ(fresh.layout.rows, 8);

    {
        // An entry in the same file and for the same user, written first, so that the check at the
        // end shows that saving the labels does not replace the file's other content. The block
        // ends the store's life before the save.
        gridtool::SettingsStore store(m_dir.filePath("gridtool.ini"), "0001");
        ASSERT_TRUE(store.setText("KcHwGl", "layout", "kept"));
    }
    // The flags, columns and rows all differ from the defaults checked above, so a value that was
    // not stored would show up on loading.
    LabelSettings s;
    s.itemLabels = true;
    s.markedOnly = true;
    s.layout.roll = true;
    s.layout.columns = 4;
    s.layout.rows = 10;
    s.layout.marginXMm = 3.5;
    s.layout.labelWidthMm = 50;
    s.layout.labelHeightMm = 30;
    ASSERT_TRUE(SaveLabelSettings("0001", s));
    const LabelSettings back = LoadLabelSettings("0001");
    EXPECT_TRUE(back.itemLabels && back.markedOnly && back.layout.roll);
    EXPECT_EQ(back.layout.columns, 4);
    EXPECT_EQ(back.layout.rows, 10);
    EXPECT_DOUBLE_EQ(back.layout.marginXMm, 3.5);
    EXPECT_DOUBLE_EQ(back.layout.labelWidthMm, 50);
    EXPECT_DOUBLE_EQ(back.layout.labelHeightMm, 30);
    // Another user keeps the defaults; the grid tools' own entries stay.
    EXPECT_FALSE(LoadLabelSettings("0002").itemLabels);
    EXPECT_EQ(
        gridtool::SettingsStore(m_dir.filePath("gridtool.ini"), "0001").text("KcHwGl", "layout"),
        "kept");
}

TEST_F(LabelTest, PrintedBarCodesReadBackFromTheRenderedPage)
{
    // P1 has a price: one more line under its bar code, which still reads back.
    database().exec(
        "update tXtPlu set BarCode = '6901234567892', Price = 3.5 where PluCode = 'P1'");
    suite::LabelDocument document;
    document.title = "标签";
    // The order matters for the roll further down: four location labels come first, then P1 as the
    // fifth and P2 as the sixth.
    document.labels = LocationLabels(ReadLocations(), "<全部>");
    document.labels
        += ItemLabels({{"0101", "3", "P1", "可乐", "0101"}, {"0101", "7", "P2", "雪碧", "0101"}},
                      ReadItemFacts("0101"));
    QTemporaryDir dir;
    // Columns x rows. The smallest sheet has 14 cells, so the six labels fit on one page each
    // time; 4x10 has the most columns and so leaves the least width for the bars.
    for (const char *grid : {"3x8", "2x7", "4x10"}) {
        document.layout.columns = QString(grid).section('x', 0, 0).toInt();
        document.layout.rows = QString(grid).section('x', 1, 1).toInt();
        const QString pdf = dir.filePath(QString("sheet-%1.pdf").arg(grid));
        ASSERT_EQ(rvSaveLabels(application(), &document, pdf.toUtf8().constData()), 1);
        // The line end in the pattern keeps a count such as 10 from passing as 1.
        EXPECT_TRUE(runTool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
        EXPECT_EQ(decodePage(pdf, 1),
                  QStringList({"CODE-128:0101", "CODE-128:0102", "CODE-128:02", "CODE-128:0301",
                               "CODE-128:6900000000002", "EAN-13:6901234567892"}))
            << grid;
    }

    // A roll: one label a page, the page the label's size.
    document.layout.roll = true;
    // 60 mm / 25.4 * 72 is 170.08 points and 40 mm is 113.39, hence the 170 x 113 with optional
    // decimals below. Columns and rows still hold 4 and 10 from the last sheet and must not affect
    // the roll.
    document.layout.labelWidthMm = 60;
    document.layout.labelHeightMm = 40;
    document.layout.marginXMm = 3;
    const QString roll = dir.filePath("roll.pdf");
    ASSERT_EQ(rvSaveLabels(application(), &document, roll.toUtf8().constData()), 1);
    const QString info = runTool("pdfinfo", {roll});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+6\\n"))) << info.toStdString();
    EXPECT_TRUE(
        info.contains(QRegularExpression("Page size:\\s+170(\\.\\d+)? x 113(\\.\\d+)? pts")))
        << info.toStdString();
    // Roll pages follow the order of the label list, so each page can be checked for its one code.
    EXPECT_EQ(decodePage(roll, 1), QStringList({"CODE-128:0101"}));
    EXPECT_EQ(decodePage(roll, 5), QStringList({"EAN-13:6901234567892"}));
    EXPECT_EQ(decodePage(roll, 6), QStringList({"CODE-128:6900000000002"}));
    // Page 5 is P1, the only item given a price here; 3.5 is printed with two decimals.
    const QString text = runTool("pdftotext", {"-f", "5", "-l", "5", roll, "-"});
    EXPECT_TRUE(text.contains("可乐") && text.contains("序号：3")) << text.toStdString();
    EXPECT_TRUE(text.contains("售价：3.50")) << text.toStdString();
}

TEST_F(LabelTest, TheActionAsksKeepsTheChoiceAndHandsTheLabelsToThePrintLibrary)
{
    FakeTools tools;
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(enabled(screen, "ActPrnLabels"));
    EXPECT_EQ(action(screen, "ActPrnLabels")->text(), "打印标签");
    EXPECT_TRUE(screen->pMnu2->actions().contains(action(screen, "ActPrnLabels")));

    // Location labels of a branch on the default sheet.
    select(screen, "01");
    // The handler has to be registered before the action is triggered, because the dialog opens
    // and is answered inside trigger().
    onNextWindow<TfrmPrnLabels>([](TfrmPrnLabels *d) {
        EXPECT_TRUE(d->rbLocation->isChecked());
        EXPECT_EQ(d->cmbGrid->currentText(), "3x8");
        d->btnPreview->click();
    });
    // Drops what earlier steps logged, so that the line count and log[1] below refer to this run
    // alone.
    tools.clearLogs();
    trigger(screen, "ActPrnLabels");
    QStringList log = tools.reportViewLog();
    ASSERT_EQ(log.size(), 4) << log.join('\n').toStdString();
    EXPECT_EQ(log[1].section('\t', 0, 0), "rvViewLabels");
    // Tab-separated fields from the third on: title, label count, layout, then the bar codes.
    // Field 1 is left out of the comparison.
    EXPECT_EQ(log[1].section('\t', 2), "货位标签\tlabels=2\tsheet 3x8\t0:0101,0:0102");

    // Item labels of the marked rows, 2x7.
    select(screen, "0101");
    // Rows count from 0. 0101 lists the serial numbers 3, 7, 8, 12, so rows 1 and 3 are P2 and the
    // second position of P1, which gives the codes ending in 2 and 1 in that order.
    screen->dgrdHead->markRow(1);
    screen->dgrdHead->markRow(3);
    onNextWindow<TfrmPrnLabels>([](TfrmPrnLabels *d) {
        d->rbItem->setChecked(true);
        d->chkMarked->setChecked(true);
        d->cmbGrid->setCurrentText("2x7");
        d->btnPrint->click();
    });
    tools.clearLogs();
    trigger(screen, "ActPrnLabels");
    log = tools.reportViewLog();
    ASSERT_EQ(log.size(), 4) << log.join('\n').toStdString();
    // The print button reaches rvOutputLabels, where the preview button above reached
    // rvViewLabels.
    EXPECT_EQ(log[1].section('\t', 0, 0), "rvOutputLabels");
    EXPECT_EQ(log[1].section('\t', 2),
              "商品标签\tlabels=2\tsheet 2x7\t0:6900000000002,0:6900000000001");

    // The choice was kept: the dialog opens with it; every listed row without marks.
    bool seen = false;
    onNextWindow<TfrmPrnLabels>([&seen](TfrmPrnLabels *d) {
        seen = d->rbItem->isChecked() && d->chkMarked->isChecked()
            && d->cmbGrid->currentText() == "2x7";
        // Nothing has removed the two marks, so the four labels expected below show that the
        // unticked box, not the marks, decides.
        d->chkMarked->setChecked(false);
        d->rbRoll->setChecked(true);
        d->spnWidth->setValue(50);
        d->spnHeight->setValue(30);
        d->btnPreview->click();
    });
    tools.clearLogs();
    trigger(screen, "ActPrnLabels");
    EXPECT_TRUE(seen);
    log = tools.reportViewLog();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[1].section('\t', 3, 4), "labels=4\troll 50x30");
    EXPECT_TRUE(LoadLabelSettings("0001").layout.roll);

    // Nothing to print: said; cancelled: nothing.
    zytest::MessageBoxes boxes;
    // 02 holds no items, and item labels are still the kept choice, so the list is empty. As a
    // location 02 would have given one label.
    select(screen, "02");
    onNextWindow<TfrmPrnLabels>([](TfrmPrnLabels *d) { d->btnPreview->click(); });
    tools.clearLogs();
    trigger(screen, "ActPrnLabels");
    EXPECT_TRUE(tools.reportViewLog().isEmpty());
    EXPECT_EQ(boxes.texts(), QStringList({"没有可打印的标签"}));
    onNextWindow<TfrmPrnLabels>([](TfrmPrnLabels *d) { d->btnCancel->click(); });
    trigger(screen, "ActPrnLabels");
    EXPECT_TRUE(tools.reportViewLog().isEmpty());
    screen->close();
}

TEST_F(LabelTest, LocationLabelsPrintToAPdfThroughTheRealPrintLibrary)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("labels.pdf");
    // The fake grid tools (the screen stores its layout), the real print library by its path.
    FakeTools tools;
    zytest::MessageBoxes boxes;
    // Declared after the fake tools and so destroyed before them, as locals go in reverse order.
    hwtest::RealPrintToPdf printToPdf(pdf);
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    select(screen, "0102");
    onNextWindow<TfrmPrnLabels>([](TfrmPrnLabels *d) {
        // 0102 is a leaf, so exactly one label is expected on the page.
        d->rbLocation->setChecked(true);
        d->btnPrint->click();
    });
    trigger(screen, "ActPrnLabels");
    screen->close();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    // Stops here if nothing was printed, since the tools below need the file.
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(decodePage(pdf, 1), QStringList({"CODE-128:0102"}));
    const QString text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("B区") && text.contains("一号库")) << text.toStdString();
}

} // namespace
