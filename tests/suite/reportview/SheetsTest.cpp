// The print library's sectioned sheets and labels: pagination per section, the previews and
// their exports, a bar code zint refuses, and the entry points of the loaded library.
#include "reportview/DocumentPreview.h"
#include "reportview/LabelPainter.h"
#include "reportview/ModuleState.h"
#include "reportview/PageProgress.h"
#include "reportview/ReportViewEntries.h"
#include "reportview/SheetPainter.h"

#include "boundary/LabelDocument.h"
#include "os/Library.h"
#include "boundary/SheetDocument.h"
#include "support/MessageBoxes.h"
#include "support/RunTool.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace reportview;
using zytest::runTool;

namespace {

// Each list entry becomes one section and its value the number of rows in it, with texts that name
// both: {0, 5} gives S0 no rows and S1 the rows S1-R0 to S1-R4. The quantity cell stays empty.
suite::SheetDocument sheetOf(const QList<int> &rowsPerSection)
{
    suite::SheetDocument d;
    d.title = "盘点表";
    d.columns = {{"序号", 40, true}, {"名称", 200}, {"实盘数量", 100, true}};
    d.footLines = {"盘点人：____"};
    for (int s = 0; s < rowsPerSection.size(); ++s) {
        suite::SheetSection section;
        section.headLines = {QString("货位：S%1").arg(s)};
        for (int r = 0; r < rowsPerSection[s]; ++r)
            section.rows << QStringList {QString::number(r + 1), QString("S%1-R%2").arg(s).arg(r),
                                         ""};
        d.sections << section;
    }
    return d;
}

// "section:number/of" per page.
QStringList pagesOf(const suite::SheetDocument &d)
{
    SheetPainter painter(d);
    // The page is 190 by 277 mm at 300 dots per inch, about 2244 by 3272 dots, which is A4 less 10
    // mm on each side. Layout runs first because it is what decides the pages read below.
    painter.layout(QRectF(0, 0, 190 / 25.4 * 300, 277 / 25.4 * 300), 300);
    QStringList out;
    for (const SheetPainter::Page &p : painter.pages())
        out << QString("%1:%2/%3").arg(p.section).arg(p.number).arg(p.pagesOfSection);
    return out;
}

// The test framework builds a new fixture for each test, so the temporary folder and the recorded
// message boxes start empty every time.
class Sheets : public testing::Test
{
protected:
    QWidget m_app;
    QTemporaryDir m_dir;
    zytest::MessageBoxes m_boxes;
};

TEST_F(Sheets, EverySectionStartsAPageAndCountsItsOwnPages)
{
    // A sheet without sections still gives one page, reported as section 0, and an empty section
    // also keeps a page of its own.
    EXPECT_EQ(pagesOf(sheetOf({})), QStringList({"0:1/1"}));
    EXPECT_EQ(pagesOf(sheetOf({0, 5})), QStringList({"0:1/1", "1:1/1"}));
    const QStringList pages = pagesOf(sheetOf({3, 100, 1}));
    ASSERT_GE(pages.size(), 5);
    EXPECT_EQ(pages.first(), "0:1/1");
    EXPECT_EQ(pages.last(), "2:1/1");
    // The sections of 3 and 1 rows take one page each, so the rest belong to the 100 rows. With
    // five pages in all, inSecond is 3 and pages 1 to 3 must read 1:1/3, 1:2/3 and 1:3/3.
    const int inSecond = int(pages.size()) - 2;
    for (int p = 0; p < inSecond; ++p)
        EXPECT_EQ(pages[p + 1], QString("1:%1/%2").arg(p + 1).arg(inSecond));

    // Blank rows for writing count as rows.
    suite::SheetDocument d = sheetOf({0});
    // The only section has no rows of its own, so a second page can come from the blank ones
    // alone.
    d.blankRows = 200;
    EXPECT_GT(pagesOf(d).size(), 1);
}

TEST_F(Sheets, PreviewsOfferTheirExports)
{
    const suite::SheetDocument sheet = sheetOf({2, 2});
    const QString xlsx = m_dir.filePath("sheet.xlsx");
    bool seen = false;
    // The preview call blocks in a modal loop, so the checks are queued beforehand and run inside
    // that loop. The seen flag proves that they ran, since otherwise the test could pass without
    // looking at a dialog.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<DocumentPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->parentWidget(), &m_app);
        EXPECT_NE(dialog->findChild<QAction *>("actExportPdf"), nullptr);
        EXPECT_NE(dialog->findChild<QAction *>("actExportXlsx"), nullptr);
        EXPECT_TRUE(dialog->saveAs(xlsx));
        EXPECT_FALSE(dialog->saveAs(m_dir.filePath("sheet.csv")));
        // Closing the dialog ends the modal loop; without it rvViewSheets would not return.
        dialog->reject();
    });
    rvViewSheets(&m_app, &sheet);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(QFile::exists(xlsx));
    EXPECT_EQ(m_boxes.texts().size(), 1); // the unsupported type

    suite::LabelDocument labels;
    labels.labels = {suite::Label {{"A区"}, "0101", suite::BarcodeKind::Code128, {}}};
    seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<DocumentPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_NE(dialog->findChild<QAction *>("actExportPdf"), nullptr);
        // Labels have no workbook export, so this action must be missing and not merely disabled.
        EXPECT_EQ(dialog->findChild<QAction *>("actExportXlsx"), nullptr);
        dialog->reject();
    });
    rvViewLabels(&m_app, &labels);
    EXPECT_TRUE(seen);
}

// The preview's 另存为PDF: its dialog starts in the user's file-dialog folder (the documents
// folder at first), keeps the folder chosen, and the library tells the file it wrote.
TEST_F(Sheets, ThePreviewsSaveDialogStartsInTheUsersFolderAndTellsTheFile)
{
    const suite::SheetDocument sheet = sheetOf({1});
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString pdf = m_dir.filePath("saved.pdf");
    QString started;
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<DocumentPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        // A second modal loop opens inside the first. This timer is queued before the export
        // action is triggered, because trigger returns only after the file dialog has closed.
        QTimer::singleShot(0, [&] {
            auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(files, nullptr);
            // The folder is read before a file is selected, as selecting a path in another folder
            // moves the dialog there.
            started = files->directory().absolutePath();
            files->selectFile(pdf);
            // QFileDialog::accept is protected, so it is reached by name through the meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        preview->findChild<QAction *>("actExportPdf")->trigger();
        preview->reject();
    });
    // Takes away a file name that an earlier save may have left, so the one checked below comes
    // from this export.
    takeWrittenFile();
    rvViewSheets(&m_app, &sheet);
    EXPECT_EQ(started, QDir(documents).absolutePath());
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(takeWrittenFile(), pdf);
    EXPECT_EQ(saveFolder(), m_dir.path());
}

TEST_F(Sheets, ABarCodeZintRefusesPrintsItsTextInstead)
{
    suite::LabelDocument labels;
    // The last digit of an EAN-13 code is a check digit. For 690123456789 the weighted sum is 26 +
    // 3 * 34 = 128, which needs 2 to reach 130, so the code ending in 1 is refused and the one
    // ending in 2 is accepted.
    labels.labels = {suite::Label {{"坏码"}, "6901234567891", suite::BarcodeKind::Ean13, {}},
                     suite::Label {{"好码"}, "6901234567892", suite::BarcodeKind::Ean13, {}}};
    const QString pdf = m_dir.filePath("labels.pdf");
    // One refused code does not fail the job: the result is still 1, both labels are in the file
    // and no message box appears.
    ASSERT_EQ(rvSaveLabels(&m_app, &labels, pdf.toUtf8().constData()), 1);
    const QString text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("6901234567891")) << text.toStdString();
    EXPECT_TRUE(text.contains("坏码") && text.contains("好码"));
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QString error;
    // Called directly, the painter reports the refusal by its result and an error text, which lets
    // the caller choose what to print instead.
    EXPECT_FALSE(LabelPainter::paintBarcode(painter, QRectF(0, 0, 400, 200), "12345",
                                            suite::BarcodeKind::Ean13, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(LabelPainter::paintBarcode(painter, QRectF(0, 0, 400, 200), "0101",
                                           suite::BarcodeKind::Code128, &error));
}

TEST_F(Sheets, TheLoadedLibraryOffersTheSheetAndLabelEntries)
{
    os::Library library;
    ASSERT_TRUE(library.load(QStringLiteral(ZY_BUILD_LIB_DIR "/libreportview.so")))
        << library.errorString().toStdString();
    for (const char *name : {"rvViewSheets", "rvOutputSheets", "rvSaveSheets", "rvViewLabels",
                             "rvOutputLabels", "rvSaveLabels"})
        EXPECT_NE(library.symbol(name), nullptr) << name;
    // The pointer leads into the loaded library, so it may be called only until unload.
    auto output = reinterpret_cast<suite::SheetsFn>(library.symbol("rvOutputSheets"));
    ASSERT_NE(output, nullptr);
    const QString pdf = m_dir.filePath("loaded.pdf");
    // With this variable set the output entry writes the named PDF. It is removed right after the
    // call so that later tests in the process are not redirected.
    qputenv("ZY_PRINT_TO_PDF", pdf.toUtf8());
    const suite::SheetDocument sheet = sheetOf({1, 1});
    output(&m_app, &sheet);
    qunsetenv("ZY_PRINT_TO_PDF");
    reinterpret_cast<suite::SetOldApplicationFn>(library.symbol("SetOldApplication"))();
    library.unload();
    const QString text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("货位：S0") && text.contains("货位：S1")) << text.toStdString();
    // Two sections of one row give two pages, each numbered 1 of 1 because numbering restarts with
    // the section.
    EXPECT_EQ(text.count("第 1 页 / 共 1 页"), 2);
}

// Roll labels: one page each.
suite::LabelDocument rollOf(int labels)
{
    suite::LabelDocument d;
    d.title = "商品标签";
    d.layout.roll = true;
    for (int i = 0; i < labels; ++i)
        d.labels << suite::Label {{QString("L%1").arg(i)}, {}, suite::BarcodeKind::Code128, {}};
    return d;
}

int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch m
        = QRegularExpression("Pages:\\s+(\\d+)").match(runTool("pdfinfo", {pdf}));
    // Without a page count in the tool's output the result is -1, which matches no expected count.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Over 200 pages a job asks first, counted from the layout before anything is painted, and
// shows its progress with a cancel button; a cancelled PDF is not left behind.
TEST_F(Sheets, LargeJobsAskFirstAndCanBeCancelled)
{
    const QString pdf = m_dir.filePath("job.pdf");
    qputenv("ZY_PRINT_TO_PDF", pdf.toUtf8());
    // The two jobs lie on either side of the limit: 200 labels must print unasked and 201 must
    // ask.
    const suite::LabelDocument small = rollOf(kAskAbovePages), large = rollOf(kAskAbovePages + 1);

    rvOutputLabels(&m_app, &small); // 200 pages: no question
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();
    EXPECT_EQ(pdfPages(pdf), 200);
    // The file of the first job has to go, or the check after the refused job would find it.
    QFile::remove(pdf);

    m_boxes.answer(ui::IdNo);
    rvOutputLabels(&m_app, &large);
    EXPECT_EQ(m_boxes.texts(), QStringList({"将打印 201 页，继续吗？"}));
    EXPECT_EQ(m_boxes.calls().value(0).flags, int(ui::MbYesNo | ui::MbIconQuestion));
    EXPECT_FALSE(QFile::exists(pdf));

    // Yes, then 取消 in the progress dialog as soon as it shows.
    const suite::SheetDocument sheets = sheetOf(QList<int>(kAskAbovePages + 1, 1));
    QString label;
    bool cancel = true;
    QTimer timer;
    // The progress dialog appears only after the question is answered, so a repeating timer looks
    // for it where a single shot would come too early.
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            // A value of at least 1 means the job has already advanced, so the cancel hits work in
            // progress.
            if (!progress || !progress->isVisible() || progress->value() < 1)
                continue;
            label = progress->labelText();
            if (cancel)
                progress->cancel();
            timer.stop();
        }
    });
    // This empties the recorded calls but not the queued answers, so the comparison below sees
    // this run's question only.
    m_boxes.clear();
    m_boxes.answer(ui::IdYes);
    timer.start();
    // The sheet has 201 sections of one row, and since each starts a page the job has 201 pages.
    rvOutputSheets(&m_app, &sheets);
    EXPECT_EQ(m_boxes.texts(), QStringList({"将打印 201 页，继续吗？"})); // no failure told
    EXPECT_TRUE(label.endsWith("共 201 页…")) << label.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));

    // Yes and left to run: every page.
    cancel = false;
    label.clear();
    m_boxes.clear();
    m_boxes.answer(ui::IdYes);
    // The handler stopped the timer in the previous run, so it is started again. It holds cancel
    // by reference and now only reads the label, which shows that the dialog appeared.
    timer.start();
    rvOutputSheets(&m_app, &sheets);
    EXPECT_FALSE(label.isEmpty());
    EXPECT_EQ(pdfPages(pdf), 201);
    qunsetenv("ZY_PRINT_TO_PDF");
}

} // namespace
