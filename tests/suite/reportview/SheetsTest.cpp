// The print library's sectioned sheets and labels: pagination per section, the previews and
// their exports, a bar code zint refuses, and the entry points of the loaded library.
#include "reportview/DocumentPreview.h"
#include "reportview/LabelPainter.h"
#include "reportview/ReportViewEntries.h"
#include "reportview/SheetPainter.h"

#include "boundary/LabelDocument.h"
#include "os/Library.h"
#include "boundary/SheetDocument.h"
#include "support/MessageBoxes.h"
#include "support/RunTool.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace reportview;
using zytest::runTool;

namespace {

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
    painter.layout(QRectF(0, 0, 190 / 25.4 * 300, 277 / 25.4 * 300), 300);
    QStringList out;
    for (const SheetPainter::Page &p : painter.pages())
        out << QString("%1:%2/%3").arg(p.section).arg(p.number).arg(p.pagesOfSection);
    return out;
}

class Sheets : public testing::Test
{
protected:
    QWidget m_app;
    QTemporaryDir m_dir;
    zytest::MessageBoxes m_boxes;
};

TEST_F(Sheets, EverySectionStartsAPageAndCountsItsOwnPages)
{
    EXPECT_EQ(pagesOf(sheetOf({})), QStringList({"0:1/1"}));
    EXPECT_EQ(pagesOf(sheetOf({0, 5})), QStringList({"0:1/1", "1:1/1"}));
    const QStringList pages = pagesOf(sheetOf({3, 100, 1}));
    ASSERT_GE(pages.size(), 5);
    EXPECT_EQ(pages.first(), "0:1/1");
    EXPECT_EQ(pages.last(), "2:1/1");
    const int inSecond = int(pages.size()) - 2;
    for (int p = 0; p < inSecond; ++p)
        EXPECT_EQ(pages[p + 1], QString("1:%1/%2").arg(p + 1).arg(inSecond));

    // Blank rows for writing count as rows.
    suite::SheetDocument d = sheetOf({0});
    d.blankRows = 200;
    EXPECT_GT(pagesOf(d).size(), 1);
}

TEST_F(Sheets, PreviewsOfferTheirExports)
{
    const suite::SheetDocument sheet = sheetOf({2, 2});
    const QString xlsx = m_dir.filePath("sheet.xlsx");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<DocumentPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->parentWidget(), &m_app);
        EXPECT_NE(dialog->findChild<QAction *>("actExportPdf"), nullptr);
        EXPECT_NE(dialog->findChild<QAction *>("actExportXlsx"), nullptr);
        EXPECT_TRUE(dialog->saveAs(xlsx));
        EXPECT_FALSE(dialog->saveAs(m_dir.filePath("sheet.csv")));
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
        EXPECT_EQ(dialog->findChild<QAction *>("actExportXlsx"), nullptr);
        dialog->reject();
    });
    rvViewLabels(&m_app, &labels);
    EXPECT_TRUE(seen);
}

TEST_F(Sheets, ABarCodeZintRefusesPrintsItsTextInstead)
{
    suite::LabelDocument labels;
    labels.labels = {suite::Label {{"坏码"}, "6901234567891", suite::BarcodeKind::Ean13, {}},
                     suite::Label {{"好码"}, "6901234567892", suite::BarcodeKind::Ean13, {}}};
    const QString pdf = m_dir.filePath("labels.pdf");
    ASSERT_EQ(rvSaveLabels(&m_app, &labels, pdf.toUtf8().constData()), 1);
    const QString text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("6901234567891")) << text.toStdString();
    EXPECT_TRUE(text.contains("坏码") && text.contains("好码"));
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QString error;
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
    auto output = reinterpret_cast<suite::SheetsFn>(library.symbol("rvOutputSheets"));
    ASSERT_NE(output, nullptr);
    const QString pdf = m_dir.filePath("loaded.pdf");
    qputenv("ZY_PRINT_TO_PDF", pdf.toUtf8());
    const suite::SheetDocument sheet = sheetOf({1, 1});
    output(&m_app, &sheet);
    qunsetenv("ZY_PRINT_TO_PDF");
    reinterpret_cast<suite::SetOldApplicationFn>(library.symbol("SetOldApplication"))();
    library.unload();
    const QString text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("货位：S0") && text.contains("货位：S1")) << text.toStdString();
    EXPECT_EQ(text.count("第 1 页 / 共 1 页"), 2);
}

} // namespace
