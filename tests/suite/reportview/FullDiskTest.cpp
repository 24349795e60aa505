// Every file the print library writes (a report as CSV, xlsx or PDF, sheets as PDF or xlsx,
// labels as PDF) on a full disk: the save fails with the file's name and the reason, an earlier
// file at that name stays as it was and no temporary file is left.
#include "reportview/Exports.h"
#include "reportview/ReportData.h"
#include "reportview/SheetExports.h"

#include "boundary/LabelDocument.h"
#include "boundary/SheetDocument.h"
#include "support/FullDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace reportview;

namespace {

// The third cell of each row carries its value as a number beside its text, while the first two
// are text only. Row 7 becomes "P000007", "商品名称第7号" and 7.
ReportData reportOf(int rows)
{
    ReportData r;
    r.title = "商品清单";
    r.columns = {
        {"code", {"编码"}, 80, false}, {"name", {"名称"}, 200, false}, {"qty", {"数量"}, 80, true}};
    for (int i = 0; i < rows; ++i)
        r.rows << QVector<ReportCell> {{QString("P%1").arg(i, 6, 10, QChar('0'))},
                                       {QString("商品名称第%1号").arg(i)},
                                       {QString::number(i), double(i), true}};
    return r;
}

// All rows go into one section. The first column counts from 1 and the name from 0, so the first
// row is "1", "商品名称第0号" and an empty last cell.
suite::SheetDocument sheetOf(int rows)
{
    suite::SheetDocument d;
    d.title = "盘点表";
    d.columns = {{"序号", 40, true}, {"名称", 200}, {"实盘数量", 100, true}};
    suite::SheetSection section;
    section.headLines = {"货位：S1"};
    for (int r = 0; r < rows; ++r)
        section.rows << QStringList {QString::number(r + 1), QString("商品名称第%1号").arg(r), ""};
    d.sections << section;
    return d;
}

// Eleven padded digits after "69" give 13 characters, so label 7 has 6900000000007. Code 128 does
// not need the last digit to be an EAN check digit.
suite::LabelDocument labelsOf(int count)
{
    suite::LabelDocument d;
    for (int i = 0; i < count; ++i)
        d.labels << suite::Label {{QString("商品%1").arg(i)},
                                  QString("69%1").arg(i, 11, 10, QChar('0')),
                                  suite::BarcodeKind::Code128,
                                  {"￥1.00"}};
    return d;
}

using Save = std::function<bool(int size, const QString &path, QString *error)>;

struct Output
{
    const char *name;
    Save save;
};

// Brings the exporters to one signature, so both tests can run the same steps on each. The data is
// built inside the call, from the size alone.
QList<Output> outputs()
{
    return {
        {"report.csv",
         [](int n, const QString &p, QString *e) {
             return exportCsv(reportOf(n), p, e);
         }},
        {"report.xlsx",
         [](int n, const QString &p, QString *e) {
             return exportXlsx(reportOf(n), p, e);
         }},
        {"report.pdf",
         [](int n, const QString &p, QString *e) {
             return exportPdf(reportOf(n), p, PrintOptions {}, e);
         }},
        {"sheets.pdf",
         [](int n, const QString &p, QString *e) {
             return exportSheetsPdf(sheetOf(n), p, e);
         }},
        {"sheets.xlsx",
         [](int n, const QString &p, QString *e) {
             return exportSheetsXlsx(sheetOf(n), p, e);
         }},
        {"labels.pdf",
         [](int n, const QString &p, QString *e) {
             // A quarter of the size: 10 gives 2 labels and 6000 gives 1500. A size below 4 would
             // give a document without labels.
             return exportLabelsPdf(labelsOf(n / 4), p, e);
         }},
    };
}

// A file that cannot be opened also reads as empty, so a comparison of two reads means something
// only if the first had content.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must stay small enough for the first save to succeed under both tests' conditions; that save
// makes the earlier file.
constexpr int kSmall = 10;
constexpr int kLarge = 6000; // each output well over the limit below

TEST(FullDisk, EveryOutputFailsUnderAFileSizeLimitAndKeepsTheEarlierFile)
{
    for (const Output &output : outputs()) {
        SCOPED_TRACE(output.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(output.name);
        QString error;
        ASSERT_TRUE(output.save(kSmall, target, &error)) << error.toStdString();
        const QByteArray earlier = read(target);
        ASSERT_FALSE(earlier.isEmpty());
        // Only the large save runs under the limit of 65536. Its outcome travels in the returned
        // string: empty for success, otherwise the error text.
        const zytest::LimitedRun run = zytest::runWithFileLimit(64 * 1024, [&] {
            QString why;
            return output.save(kLarge, target, &why) ? std::string() : why.toStdString();
        });
        ASSERT_TRUE(run.exited);
        EXPECT_FALSE(run.succeeded) << "a cut file was reported as written";
        const QString text = QString::fromStdString(run.text);
        EXPECT_TRUE(text.contains("磁盘空间")) << run.text;
        EXPECT_TRUE(text.contains(target)) << run.text;
        EXPECT_EQ(read(target), earlier);
        // The target is the one name allowed in the folder, so a leftover temporary file shows up
        // here.
        EXPECT_TRUE(zytest::otherFiles(dir.path(), {output.name}).isEmpty());
    }
}

TEST(FullDisk, EveryOutputFailsOnAFullTmpfsAndKeepsTheEarlierFile)
{
    // One disk serves all the outputs in turn, unlike the other test's new folder for each.
    zytest::SmallDisk disk(192);
    if (!disk.available())
        GTEST_SKIP() << disk.why();
    for (const Output &output : outputs()) {
        SCOPED_TRACE(output.name);
        const QString target = disk.path() + "/" + output.name;
        QString error;
        ASSERT_TRUE(output.save(kSmall, target, &error)) << error.toStdString();
        const QByteArray earlier = read(target);
        EXPECT_FALSE(output.save(kLarge, target, &error)) << "a cut file was reported as written";
        EXPECT_TRUE(error.contains("磁盘空间不足")) << error.toStdString();
        EXPECT_TRUE(error.contains(target)) << error.toStdString();
        EXPECT_EQ(read(target), earlier);
        EXPECT_TRUE(zytest::otherFiles(disk.path(), {output.name}).isEmpty());
        // Gives the room back to the next output, whose check for other files would otherwise find
        // this one.
        QFile::remove(target);
    }
}

} // namespace
