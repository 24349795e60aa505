// Reading and writing the exchange files: CSV in UTF-8 with and without BOM and in GBK, xlsx.
#include "io/TableFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One text holds the awkward cases together: a comma, a line break and doubled quotes inside
// quoted fields, an empty cell, a blank line, both CRLF and bare LF row ends, and a last row with
// no line end.
const QString kCsv = QStringLiteral("货位编码,商品编码,部门编码,序号,商品名称\r\n"
                                    "0101,P1,0101,3,\"可乐, 大瓶\"\r\n"
                                    "\r\n"
                                    "0102,P2,0101,,\"雪碧\n\"\"柠檬\"\"\"\n"
                                    "0102,P3,0102,5,薯片");

// A failed ASSERT here returns from this helper only, not from the calling test; it keeps the row
// lookups below from running on a table of another size.
void expectTable(const io::Table &t)
{
    EXPECT_EQ(t.header, QStringList({"货位编码", "商品编码", "部门编码", "序号", "商品名称"}));
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[0], QStringList({"0101", "P1", "0101", "3", "可乐, 大瓶"}));
    EXPECT_EQ(t.rows[1], QStringList({"0102", "P2", "0101", "", "雪碧\n\"柠檬\""}));
    EXPECT_EQ(t.rows[2], QStringList({"0102", "P3", "0102", "5", "薯片"}));
    // The blank line is skipped; the quoted line break counts as a line.
    EXPECT_EQ(t.lines, QList<int>({2, 4, 6}));
    EXPECT_EQ(t.column("序号"), 3);
    EXPECT_EQ(t.column("部门名称"), -1);
    // An empty cell and a column past the row's five cells both read as empty text, so a caller
    // cannot tell them apart by the value.
    EXPECT_EQ(t.cell(1, 3), "");
    EXPECT_EQ(t.cell(0, 9), "");
}

TEST(TableFile, CsvInEveryEncodingASpreadsheetWrites)
{
    QStringEncoder gbk("GBK");
    ASSERT_TRUE(gbk.isValid());
    const QByteArray gbkBytes = gbk.encode(kCsv);
    ASSERT_NE(gbkBytes, kCsv.toUtf8()); // the GBK bytes are no valid UTF-8 here
    // ParseCsv is given no encoding, so it has to work it out from the bytes alone.
    for (const QByteArray &bytes :
         {QByteArray("\xEF\xBB\xBF") + kCsv.toUtf8(), kCsv.toUtf8(), gbkBytes}) {
        SCOPED_TRACE(bytes.left(12).toHex().toStdString());
        expectTable(io::ParseCsv(bytes));
    }
}

TEST(TableFile, CsvWrittenWithBomReadsBack)
{
    QTemporaryDir dir;
    io::Table t = io::ParseCsv(kCsv.toUtf8());
    const QString path = dir.filePath("out.csv");
    io::WriteTableFile(path, t);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\xE8\xB4\xA7")); // BOM, then 货
    EXPECT_TRUE(bytes.contains("\"可乐, 大瓶\"\r\n"));
    const io::Table back = io::ReadTableFile(path);
    EXPECT_EQ(back.header, t.header);
    EXPECT_EQ(back.rows, t.rows);
}

TEST(TableFile, XlsxKeepsCodesAsTextAndNumbersAsNumbers)
{
    QTemporaryDir dir;
    io::Table t;
    t.header = {"货位编码", "商品编码", "序号", "商品名称"};
    // As numbers the codes would lose their leading zeros: 0101 would come back as 101.
    t.rows = {{"0101", "000123", "3", "可乐"}, {"0102", "6900000000001", "12", ""}};
    const QString path = dir.filePath("out.XLSX");
    // The 2 is the zero-based index of 序号, the one column written as numbers; its cells must still
    // read back as "3" and "12".
    io::WriteTableFile(path, t, {2});
    const io::Table back = io::ReadTableFile(path);
    EXPECT_EQ(back.header, t.header);
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_EQ(back.rows[0], t.rows[0]);
    EXPECT_EQ(back.cell(1, 0), "0102");
    EXPECT_EQ(back.cell(1, 1), "6900000000001");
    EXPECT_EQ(back.cell(1, 2), "12");
    EXPECT_EQ(back.cell(1, 3), "");
    EXPECT_EQ(back.lines, QList<int>({2, 3}));
}

TEST(TableFile, FilesWithoutATableAreRefused)
{
    QTemporaryDir dir;
    const QString notZip = dir.filePath("bad.xlsx");
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("货位编码,商品编码\r\n");
    // Closing flushes the buffered text, so the read below meets the full content.
    f.close();
    EXPECT_THROW(io::ReadTableFile(notZip), io::FileError);
    EXPECT_THROW(io::ReadTableFile(dir.filePath("missing.csv")), io::FileError);
    // Blank lines are skipped, which leaves no header line.
    EXPECT_THROW(io::ParseCsv("\r\n\r\n"), io::FileError);
    // The quote opened before b is still open when the input ends.
    EXPECT_THROW(io::ParseCsv("a,\"b\r\n"), io::FileError);
}

} // namespace
