// The print library over a real data set and grid: a three-page PDF read back with pdftotext,
// CSV and Excel exports read back, the preview dialog, and the loaded shared library.
#include "reportview/Exports.h"
#include "reportview/PreviewDialog.h"
#include "reportview/ReportData.h"
#include "reportview/ReportPainter.h"
#include "reportview/ReportViewEntries.h"

#include "db/DataSource.h"
#include "db/Query.h"
#include "os/Library.h"
#include "support/MessageBoxes.h"
#include "support/RunTool.h"
#include "support/TestDatabase.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace reportview;

namespace {

using zytest::runTool;

// Returns -1 when the tool's output has no page count, so a failed run cannot pass for a real
// number of pages.
int pdfPages(const QString &path)
{
    const QString info = runTool("pdfinfo", {path});
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Pads to four digits, as the SQL in fill() does: 7 gives R0007. The two agree up to 9999; for
// 10000 this gives R10000, but the SQL keeps the last four digits and gives R0000.
QString code(int i)
{
    return QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The grid gets its columns in SetUp() but its rows only from fill(), so a test can first measure
// a page with rowsPerPage() and then choose how many rows it needs.
class Report : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<zytest::TestDatabase>();
        m_grid.setObjectName("dgrdHead");
        QList<ui::GridColumn> columns;
        // A bar in a title splits it into two header lines. The two neighbouring columns that
        // start with 进价 share that upper title.
        const char *layout[][3] = {{"PluCode", "商品编码", "90"},  {"PluName", "商品名称", "160"},
                                 {"HJPrice", "进价|含税", "80"}, {"WJPrice", "进价|无税", "80"},
                                 {"Weight", "重量", "70"},       {"DepCode", "部门编码", "70"}};
        for (auto &s : layout) {
            ui::GridColumn c;
            c.fieldName = s[0];
            c.title = QString::fromUtf8(s[1]);
            c.width = QString(s[2]).toInt();
            columns << c;
        }
        // Hides the 部门编码 column, which the query still delivers, so the outputs must show five
        // columns and not six.
        columns.last().visible = false;
        m_grid.setColumns(columns);
    }

    // Fills count items and opens the list the grid shows.
    void fill(int count)
    {
        // The recursive query counts from 1 up to count; its first row does not depend on count,
        // so even 0 would insert one item. Item 7 becomes R0007, 商品7 甲, 10.5, 7, 1.75 and 01. For
        // the code, '0000' || 7 is 00007, and the four characters from position 2 are 0007.
        m_db->exec("insert into tXtPlu (PluCode, PluName, HJPrice, WJPrice, Weight, DepCode) "
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                   + QString::number(count)
                   + ") select 'R' || substr('0000' || i, length('0000' || i) - 3, 4), '商品' || i "
                     "|| ' 甲', i * 1.5, "
                     "i, i * 0.25, '01' from n");
        m_query.setDatabaseName(m_db->alias());
        m_query.setSql({"select PluCode, PluName, HJPrice, WJPrice, Weight, DepCode from tXtPlu "
                        "order by PluCode"});
        m_query.setFieldType("HJPrice", db::FieldType::Fixed);
        m_query.setFieldType("WJPrice", db::FieldType::Fixed);
        m_query.setFieldType("Weight", db::FieldType::Fixed);
        m_query.open();
        m_query.setDisplayFormat("Weight", "0.00");
        m_source.setDataSet(&m_query);
        m_grid.setDataSource(&m_source);
    }

    // Rows that fill one page of the default printout of this grid.
    int rowsPerPage()
    {
        // No data set is passed, since only the space around the rows matters. The extra line and
        // the margins are those of the printing tests; other values here could make their page
        // counts wrong.
        const ReportData empty = collectReport(m_grid, nullptr, "t", {"第一行"});
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        ReportPainter painter(empty);
        // The page layout is read from the printer after this call, so the measured area includes
        // what the options set. The size in pixels and the resolution must come from the same
        // printer.
        painter.setUp(printer, PrintOptions::fromArguments(5, 5, 5, 5, 1));
        painter.layout(QRectF(QPointF(0, 0),
                              printer.pageLayout().paintRectPixels(printer.resolution()).size()),
                       printer.resolution());
        return painter.rowsPerPage();
    }

    // Members are destroyed in reverse order, so the grid goes before its source, the source
    // before the query, and the query before the database, which therefore stays first.
    std::unique_ptr<zytest::TestDatabase> m_db;
    QTemporaryDir m_dir;
    db::Query m_query;
    db::DataSource m_source;
    ui::DataGrid m_grid;
    zytest::MessageBoxes m_boxes;
    QWidget m_app;
};

TEST_F(Report, AThreePagePdfHoldsTitleColumnTitlesAndEveryRow)
{
    // Measured instead of fixed, because fonts change the row height. With 40 rows a page, count
    // is 83: two full pages and three rows on the third.
    const int perPage = rowsPerPage();
    ASSERT_GT(perPage, 10);
    const int count = 2 * perPage + 3;
    fill(count);
    const QString pdf = m_dir.filePath("list.pdf");
    // Sends the printout to this file. It is removed right after the call, before any check can
    // end the test, so later tests do not inherit it.
    qputenv("ZY_PRINT_TO_PDF", pdf.toUtf8());
    ui::DataGrid *grid = &m_grid;
    const QStringList extra {"第一行", ""};
    rvOutputPages(&m_app, &grid, &m_query, "商品清单", &extra, 5, 5, 5, 5, 1);
    qunsetenv("ZY_PRINT_TO_PDF");
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join("\n").toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdfPages(pdf), 3);

    // The "-" makes pdftotext write to standard output, and -layout keeps the text where it stands
    // on the page.
    const QString text = runTool("pdftotext", {"-layout", pdf, "-"});
    for (const char *s : {"商品清单", "第一行", "商品编码", "商品名称", "进价", "含税", "无税",
                          "重量", "第 1 页 / 共 3 页", "第 3 页 / 共 3 页", "打印日期"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    EXPECT_FALSE(text.contains("部门编码")); // a hidden column is not printed
    // Stops at the first missing row, as one lost page would otherwise report every row on it.
    for (int i = 1; i <= count; ++i)
        ASSERT_TRUE(text.contains(code(i))) << code(i).toStdString();
    EXPECT_TRUE(text.contains("商品7 甲"));
    EXPECT_TRUE(text.contains("1.75")); // Weight of row 7 as the grid shows it (0.00)
    // The column header is repeated on every page.
    EXPECT_EQ(text.count("商品名称"), 3);
}

TEST_F(Report, AListOfMoreThan200PagesAsksFirst)
{
    // The smallest list that needs page 201: with 40 rows a page, 8001 rows leave a single row on
    // the last page.
    fill(200 * rowsPerPage() + 1);
    const QString pdf = m_dir.filePath("long.pdf");
    qputenv("ZY_PRINT_TO_PDF", pdf.toUtf8());
    ui::DataGrid *grid = &m_grid;
    const QStringList extra {"第一行", ""};
    // The answer has to be ready before the call, because the question comes up inside it.
    m_boxes.answer(ui::IdNo);
    rvOutputPages(&m_app, &grid, &m_query, "商品清单", &extra, 5, 5, 5, 5, 1);
    qunsetenv("ZY_PRINT_TO_PDF");
    EXPECT_EQ(m_boxes.texts(), QStringList({"将打印 201 页，继续吗？"}));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(Report, CsvAndExcelReadBackWithTheSameRows)
{
    fill(25);
    const ReportData report = collectReport(m_grid, &m_query, "商品清单", {});
    ASSERT_EQ(report.rows.size(), 25);
    QString error;

    const QString csv = m_dir.filePath("list.csv");
    ASSERT_TRUE(exportCsv(report, csv, &error)) << error.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the byte order mark are cut off first. The last line also ends in a line
    // break, and skipping empty parts drops the empty piece after it, leaving the header and 25
    // rows.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 26);
    // CSV has one header line, so the two levels of a title are joined with a slash.
    EXPECT_EQ(lines[0], "商品编码,商品名称,进价/含税,进价/无税,重量");
    EXPECT_EQ(lines[7].section(',', 0, 1), "R0007,商品7 甲");
    // Takes everything from the fifth field to the end of the line, so an extra column after the
    // weight would fail here too. Row 7 weighs 7 * 0.25 = 1.75.
    EXPECT_EQ(lines[7].section(',', 4), "1.75");

    const QString xlsx = m_dir.filePath("list.xlsx");
    ASSERT_TRUE(exportXlsx(report, xlsx, &error)) << error.toStdString();
    // Cells refer to these strings by position, so the list must keep the file's order. Each t
    // element counts as one string; a string split into several runs would shift the positions
    // after it.
    QStringList shared;
    QXmlStreamReader strings(runTool("unzip", {"-p", xlsx, "xl/sharedStrings.xml"}));
    while (!strings.atEnd())
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
            shared << strings.readElementText();
    // Rows of the sheet, each cell as text (shared strings resolved).
    QList<QStringList> sheet;
    QXmlStreamReader xml(runTool("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"}));
    // The type stands on the c element and the value in the v inside it, so the type is remembered
    // until the value is read.
    bool isShared = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row")
            sheet.append(QStringList());
        else if (xml.name() == u"c")
            isShared = xml.attributes().value("t") == u"s";
        else if (xml.name() == u"v") {
            const QString v = xml.readElementText();
            // An index outside the list gives an empty string, which then fails the comparisons
            // below. Cells without a value add nothing, so positions in a row count filled cells
            // only.
            sheet.last() << (isShared ? shared.value(v.toInt()) : v);
        }
    }
    ASSERT_EQ(sheet.size(), 1 + 2 + 25); // title, two header rows, the rows
    EXPECT_EQ(sheet[0], QStringList {"商品清单"});
    // 进价 appears once for its two columns, so this row has four filled cells, and the row below
    // only the two lower titles.
    EXPECT_EQ(sheet[1], (QStringList {"商品编码", "商品名称", "进价", "重量"}));
    EXPECT_EQ(sheet[2], (QStringList {"含税", "无税"}));
    for (int i = 1; i <= 25; ++i) {
        // Three rows come before the data, so item 1 is at index 3 and item 25 at index 27.
        const QStringList &row = sheet[2 + i];
        ASSERT_EQ(row.size(), 5);
        EXPECT_EQ(row[0], code(i));
        EXPECT_EQ(row[1], QStringLiteral("商品%1 甲").arg(i));
        // Compared as numbers, so the way the file writes them does not matter.
        EXPECT_DOUBLE_EQ(row[2].toDouble(), i * 1.5);
        EXPECT_DOUBLE_EQ(row[4].toDouble(), i * 0.25);
    }
}

TEST_F(Report, WideListsTurnToLandscapeUnlessTheFlagForbidsIt)
{
    fill(1);
    QList<ui::GridColumn> columns = m_grid.columns();
    // The five visible columns now add up to 1000. The last argument of fromArguments then
    // decides: 1 allows the turn to landscape, 0 keeps portrait.
    for (ui::GridColumn &c : columns)
        c.width = 200;
    m_grid.setColumns(columns);
    const ReportData report = collectReport(m_grid, &m_query, "宽表", {});
    ReportPainter painter(report);
    const QPageSize a4(QPageSize::A4);
    EXPECT_EQ(painter.bestOrientation(a4, PrintOptions::fromArguments(5, 5, 5, 5, 1)),
              QPageLayout::Landscape);
    EXPECT_EQ(painter.bestOrientation(a4, PrintOptions::fromArguments(5, 5, 5, 5, 0)),
              QPageLayout::Portrait);
    // Two columns of 200 fit upright, so the page stays portrait even though the flag allows the
    // turn.
    QList<ui::GridColumn> few = columns.mid(0, 2);
    m_grid.setColumns(few);
    EXPECT_EQ(ReportPainter(collectReport(m_grid, &m_query, "窄表", {}))
                  .bestOrientation(a4, PrintOptions::fromArguments(5, 5, 5, 5, 1)),
              QPageLayout::Portrait);
}

TEST_F(Report, PreviewIsModalAndOffersTheExports)
{
    fill(3);
    bool seen = false;
    const QString csv = m_dir.filePath("preview.csv");
    // rvViewPages returns only once the modal dialog is closed, so the checks are queued
    // beforehand and run in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        // A failed assertion leaves only this lambda, not the test. In that case seen stays false,
        // and the check after the call fails as well.
        auto *dialog = qobject_cast<PreviewDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->parentWidget(), &m_app);
        for (const char *name : {"actExportPdf", "actExportCsv", "actExportXlsx"})
            EXPECT_NE(dialog->findChild<QAction *>(name), nullptr) << name;
        EXPECT_TRUE(dialog->saveAs(csv));
        // Closes the dialog so that rvViewPages can return.
        dialog->reject();
    });
    ui::DataGrid *grid = &m_grid;
    const QStringList extra {""};
    rvViewPages(&m_app, &grid, &m_query, "预览", &extra, 5, 5, 5, 5, 1);
    EXPECT_TRUE(seen);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One header line and three rows, each ended by a line break.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).count("\r\n"), 4);
}

// The PDF goes where the file dialogs start: the documents folder, made when it is missing.
TEST_F(Report, WithoutAPrinterTheListGoesToAPdfInTheDocumentsFolderAndTheUserIsTold)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a default printer is installed here";
    fill(2);
    const QByteArray home = qgetenv("HOME");
    const QString newHome = m_dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(newHome));
    // Moves the home folder into the test's temporary folder, so the PDF does not land in the real
    // documents folder. The documents path must be asked for after this.
    qputenv("HOME", newHome.toUtf8());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Noted before printing, because the printout itself creates the folder.
    const bool documentsMissing = !QFileInfo::exists(documents);
    ui::DataGrid *grid = &m_grid;
    rvOutputPages(&m_app, &grid, &m_query, "无打印机", nullptr, 5, 5, 5, 5, 1);
    // Put back before the checks, so a failed assertion cannot leave later tests with the
    // temporary home.
    qputenv("HOME", home);
    EXPECT_TRUE(documents.startsWith(newHome)) << documents.toStdString();
    EXPECT_NE(QDir::cleanPath(documents), QDir::cleanPath(newHome));
    EXPECT_TRUE(documentsMissing);
    EXPECT_TRUE(QDir(newHome).entryList({"zy-print-*.pdf"}).isEmpty());
    const QStringList files = QDir(documents).entryList({"zy-print-*.pdf"});
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(m_boxes.texts().size(), 1);
    EXPECT_TRUE(m_boxes.texts()[0].contains(QDir(documents).filePath(files[0])))
        << m_boxes.texts()[0].toStdString();
}

TEST_F(Report, TheLoadedLibraryPrintsByName)
{
    fill(4);
    os::Library library;
    ASSERT_TRUE(library.load(QStringLiteral(ZY_BUILD_LIB_DIR "/libreportview.so")))
        << library.errorString().toStdString();
    // The cast is not checked against the library, so PagesFn must match the exported function's
    // real signature.
    auto print = reinterpret_cast<suite::PagesFn>(library.symbol("rvOutputPages"));
    ASSERT_NE(print, nullptr);
    ASSERT_NE(library.symbol("rvViewPages"), nullptr);
    ASSERT_NE(library.symbol("rvViewPagesOwn"), nullptr);
    auto restore
        = reinterpret_cast<suite::SetOldApplicationFn>(library.symbol("SetOldApplication"));
    ASSERT_NE(restore, nullptr);
    const QString pdf = m_dir.filePath("loaded.pdf");
    qputenv("ZY_PRINT_TO_PDF", pdf.toUtf8());
    ui::DataGrid *grid = &m_grid;
    const QStringList extra {""};
    print(&m_app, &grid, &m_query, "动态加载", &extra, 5, 5, 5, 5, 1);
    qunsetenv("ZY_PRINT_TO_PDF");
    // Has to run before unload(), after which the function pointers taken from the library are no
    // longer valid.
    restore();
    library.unload();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("动态加载"));
    EXPECT_TRUE(text.contains("R0004"));
}

} // namespace
