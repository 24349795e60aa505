// Crafted files against the readers: every limit refuses at once with a message naming it,
// the streaming reader reads what the whole-file parse read (block boundaries anywhere), and
// the attacks that were already stopped stay stopped.
#include "ZipParts.h"

#include "io/ReadCancelled.h"
#include "io/ReadLimits.h"
#include "io/TableFile.h"
#include "io/TableReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using zytest::workbookParts;
using zytest::writeZip;

class HostileFileTest : public ::testing::Test
{
protected:
    // The bytes go to disk unchanged, so a case picks its own encoding and line ends. The QFile
    // closes as the function returns, which flushes it before a reader opens the path.
    QString csv(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.csv").arg(++m_files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString xlsx(const QList<zytest::ZipPart> &parts)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.xlsx").arg(++m_files));
        writeZip(path, parts);
        return path;
    }
    // The message of the FileError reading path throws, empty when it reads.
    static QString refusal(const QString &path)
    {
        // Only io::FileError counts as a refusal; an exception of another type leaves the helper
        // and fails the test. A file that reads gives an empty text, which contains none of the
        // expected messages.
        try {
            io::ReadTableFile(path);
        } catch (const io::FileError &e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

QByteArray repeated(const QByteArray &piece, qint64 times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (qint64 i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A cell of n inline characters in an xlsx row.
QByteArray inlineCell(const QByteArray &ref, const QByteArray &text)
{
    // The text goes in unescaped, so a caller can pass an entity reference such as &e; as the
    // cell's content.
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Each case goes just past one limit and stays under those that would answer first, so the message
// shows which check refused. The reference ZZZZZZZ1 counts as column 8353082582 in base 26, more
// than 32 bits hold, and still has to end in the column message.
TEST_F(HostileFileTest, EveryLimitRefusesTheFileNamingIt)
{
    const QByteArray head = "货位编码,商品编码\r\n";
    // A run of one repeated character would pack so well that the ratio limit answered first.
    // Random digits keep the ratio low, so the cell and token limits are reached.
    const QByteArray digits = [] {
        QByteArray d(3 * 1024 * 1024, '0'); // random digits pack about 2.3 times
        for (char &c : d)
            c = char('0' + QRandomGenerator::global()->bounded(10));
        return d;
    }();
    const struct
    {
        const char *what;
        // A function rather than a path, so that each large file is built when its case runs and
        // not while the table is set up.
        std::function<QString()> file;
        QString message;
    } cases[] = {
        {"csv file over the size limit",
         [&] {
             const QString path = csv(head);
             QFile f(path);
             EXPECT_TRUE(f.resize(io::limits::kFileBytes + 1)); // sparse: nothing written
             return path;
         },
         "大于 512 MB 的上限"},
        {"csv cell over the cell limit",
         [&] { return csv(head + "0101," + QByteArray(io::limits::kCellChars + 1, 'P')); },
         "第2行有超过 32767 个字符的单元格"},
        {"csv line over the line limit",
         [&] { return csv(head + repeated(QByteArray(30000, 'x') + ",", 40)); },
         "第2行超过 1048576 个字符的上限"},
        {"csv row over the column limit",
         [&] { return csv(head + QByteArray(io::limits::kColumns, ',')); },
         "第2行超过 16384 列的上限"},
        {"csv over the row limit",
         [&] { return csv(head + repeated("1\r\n", io::limits::kRows + 1)); },
         "文件超过 1048575 行数据的上限（第1048577行）"},
        {"xlsx part whose directory states more than the part limit",
         [&] {
             // Part 2 is the sheet. Its real bytes are few and only the stated size is too large,
             // so the refusal must come from the directory entry and not from unzipping.
             auto parts = workbookParts(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
             parts[2].declaredSize = io::limits::kPartBytes + 1;
             return xlsx(parts);
         },
         "xl/worksheets/sheet1.xml 解压后大于 1024 MB 的上限"},
        {"xlsx bomb: one cell of 20 MB packed a thousand times",
         [&] {
             // 20 << 20 is 20971520 equal bytes. The cell also breaks the cell and token limits,
             // but the ratio has to answer first, before that much text is built up.
             return xlsx(workbookParts(R"(<row r="1">)"
                                       + inlineCell("A1", QByteArray(20 << 20, 'A')) + "</row>"));
         },
         "xl/worksheets/sheet1.xml 的压缩比超过 100 倍的上限"},
        {"xlsx cell over the cell limit",
         [&] {
             // 32768 characters, one over the limit. The row states r="2" though it is the first
             // in the sheet, so the 2 in the message comes from the reference.
             return xlsx(workbookParts(R"(<row r="2">)"
                                       + inlineCell("A2", digits.left(io::limits::kCellChars + 1))
                                       + "</row>"));
         },
         "第2行有超过 32767 个字符的单元格"},
        {"xlsx token over the token limit (held whole by the XML reader)",
         [&] {
             return xlsx(workbookParts(R"(<row r="1">)" + inlineCell("A1", digits) + "</row>"));
         },
         "中有超过 1 MB 的单元格或标记"},
        {"xlsx cell reference past the last column",
         [&] { return xlsx(workbookParts(R"(<row r="1"><c r="ZZZZZZZ1"><v>1</v></c></row>)")); },
         "第1行超过 16384 列的上限"},
        {"xlsx shared strings bomb",
         [&] {
             auto parts = workbookParts(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
             parts << zytest::ZipPart {"xl/sharedStrings.xml",
                                       "<sst><si><t>" + QByteArray(20 << 20, 'A')
                                           + "</t></si></sst>"};
             return xlsx(parts);
         },
         "xl/sharedStrings.xml 的压缩比超过 100 倍的上限"},
        {"xlsx shared strings over their limit (they are kept)",
         [&] {
             // The stated 256 MB and one byte is well under the 1024 MB allowed for a part, so
             // this passes only while shared strings have their own lower limit.
             auto parts = workbookParts(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
             parts << zytest::ZipPart {"xl/sharedStrings.xml", "<sst><si/></sst>",
                                       io::limits::kSharedStringsBytes + 1};
             return xlsx(parts);
         },
         "xl/sharedStrings.xml 解压后大于 256 MB 的上限"},
        {"xlsx whose directory understates a part: unzipping stops at the stated size",
         [&] {
             auto parts = workbookParts(R"(<row r="1">)" + inlineCell("A1", digits) + "</row>");
             // About 3 MB of real content behind a stated 1000 bytes. The same sheet gives the
             // token message when its size is stated truly, so here the unzipping has to stop
             // before the XML reader gets that far.
             parts[2].declaredSize = 1000;
             return xlsx(parts);
         },
         "无法解压 xl/worksheets/sheet1.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = refusal(c.file());
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    }
}

TEST_F(HostileFileTest, WhatWasAlreadyStoppedStaysStopped)
{
    // Each entity repeats the one before ten times: a is 10 characters, b 100, c 1000, d 10000, so
    // the three characters &e; would grow to 100000.
    const QByteArray laughs = "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                              "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>";
    EXPECT_TRUE(
        refusal(xlsx(workbookParts(R"(<row r="1">)" + inlineCell("A1", "&e;") + "</row>", laughs)))
            .contains("不是有效的 XML"));

    // An external entity is never fetched: the cell reads without it.
    const QString secret = m_dir.filePath("secret.txt");
    QFile s(secret);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("SECRET");
    // Closing writes the text out. If it were still in the buffer, a reader that did fetch the
    // entity would find an empty file and the checks below would pass wrongly.
    s.close();
    const QByteArray external
        = "<!DOCTYPE w [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() + "\">]>";
    // Both outcomes are accepted, a table or a refusal, as long as the file's text shows up in
    // neither. The sheet's single row is the header, so that is where it would appear.
    try {
        const io::Table t = io::ReadTableFile(
            xlsx(workbookParts(R"(<row r="1">)" + inlineCell("A1", "a&x;b") + "</row>", external)));
        EXPECT_FALSE(t.header.join(u',').contains("SECRET"));
    } catch (const io::FileError &e) {
        EXPECT_FALSE(e.message().contains("SECRET"));
    }

    // A sheet named by a path out of the package is looked for inside it only.
    auto parts = workbookParts({});
    // Part 1 holds the path to the sheet. The file it now points to exists on disk, so the answer
    // that a part is missing shows that the disk was not searched.
    parts[1].bytes.replace("worksheets/sheet1.xml", "../../../../" + secret.toUtf8());
    EXPECT_TRUE(refusal(xlsx(parts)).contains("缺少"));

    // Bytes that are neither UTF-8 nor GBK; a byte-order mark inside a cell stays a character.
    EXPECT_TRUE(refusal(csv("a,b\r\n\x81\x20,1\r\n")).contains("既不是 UTF-8 也不是 GBK"));
    // U+FEFF is kept here because it stands in the middle of the text, at the start of a cell and
    // not of the file.
    const io::Table bom = io::ParseCsv("a,b\r\n1,\xEF\xBB\xBFx\r\n");
    EXPECT_EQ(bom.rows, QList<QStringList>({{"1", QString(QChar(0xFEFF)) + "x"}}));
    // The open quote takes in the line break and runs to the end of the text; the message names
    // the line where it started, not the one where the text ends.
    EXPECT_TRUE(refusal(csv("a,\"b\r\n")).contains("第1行的引号没有结束"));
}

// The stream reads a block at a time: records, quotes, CR LF pairs and multi-byte characters
// cut by a block's end read as the whole text does.
TEST_F(HostileFileTest, BlockBoundariesAnywhereReadAsTheWholeText)
{
    const QString tail = QStringLiteral("\"可\"\"乐\r\n\",货位\r\n0101,P2\r\n");
    const QStringList row0 = {QStringLiteral("可\"乐\r\n"), QStringLiteral("货位")};
    for (const char *encoding : {"UTF-8", "GBK"}) {
        QStringEncoder encoder(encoding);
        // The tail starts 2 + shift bytes before the 256 KB mark, so the cut falls after its bytes
        // 2 to 13. In UTF-8, 2 splits 可, 5 the doubled quote and 10 the CR LF; in GBK these are 2,
        // 4 and 8. The size here has to match the reader's block, or the cuts miss the tail.
        for (int shift = 0; shift < 12; ++shift) {
            SCOPED_TRACE(std::string(encoding) + " shift " + std::to_string(shift));
            // The header fills the first block up to a few bytes before its end.
            QByteArray header = "a,";
            // Pieces of 1000 bytes overshoot the target and the truncate below sets the exact
            // length. That gives 264 cells of at most 999 characters, far inside the column and
            // cell limits.
            while (header.size() < 256 * 1024 - 4 - shift)
                header += QByteArray(999, 'h') + ',';
            header.truncate(256 * 1024 - 4 - shift);
            header += "\r\n";
            const QByteArray bytes = header + encoder.encode(tail);
            const io::Table t = io::ReadTableFile(csv(bytes));
            ASSERT_EQ(t.rows.size(), 2);
            EXPECT_EQ(t.rows[0], row0);
            EXPECT_EQ(t.rows[1], QStringList({"0101", "P2"}));
            EXPECT_EQ(t.lines, QList<int>({2, 4}));
        }
    }
}

TEST_F(HostileFileTest, OnlyTheAskedColumnsAreKeptAndTheProgressMayCancel)
{
    // The rows come to about 2.3 MB, some nine blocks of 256 KB, so a read by blocks reports its
    // progress several times.
    QByteArray bytes = "货位编码,商品名称,商品编码\r\n";
    for (int i = 0; i < 40000; ++i)
        bytes += "0101,很长的名称很长的名称很长的名称,P" + QByteArray::number(i) + "\r\n";
    const QString path = csv(bytes);
    io::ReadOptions options;
    options.columns = {"货位编码", "商品编码"};
    qint64 last = 0;
    int calls = 0;
    // Each call must be further on than the last, against a total equal to the file's size;
    // returning true lets the read go on.
    options.progress = [&](qint64 done, qint64 total) {
        EXPECT_GT(done, last);
        EXPECT_EQ(total, bytes.size());
        last = done;
        ++calls;
        return true;
    };
    const io::Table t = io::ReadTableFile(path, options);
    ASSERT_EQ(t.rows.size(), 40000);
    // A column not asked for keeps its place as an empty cell, so the indexes still match the
    // header.
    EXPECT_EQ(t.rows[7], QStringList({"0101", "", "P7"}));
    EXPECT_GE(calls, 4);
    EXPECT_EQ(last, bytes.size());

    calls = 0;
    // The first call returns true and the second false. The count staying at 2 shows that progress
    // is not called again after it asked to stop.
    options.progress = [&](qint64, qint64) {
        return ++calls < 2;
    };
    EXPECT_THROW(io::ReadTableFile(path, options), io::ReadCancelled);
    EXPECT_EQ(calls, 2);
}

// Shared strings by their index, rich text runs joined and phonetic guides left out; an
// index past the end reads as empty.
TEST_F(HostileFileTest, SharedStringsAreFoundByTheirIndex)
{
    // The header uses index 2 then 0, so texts taken in order of appearance would come out
    // swapped. The empty entry at 1 must still be counted, or 2 and 3 would each find the wrong
    // text; 9 is past the four entries.
    auto parts = workbookParts(
        R"(<row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1" t="s"><v>0</v></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="s"><v>9</v></c>)"
        R"(<c r="C2" t="s"><v>3</v></c></row>)");
    parts << zytest::ZipPart {"xl/sharedStrings.xml",
                              "<sst><si><t>商品编码</t></si><si/>"
                              "<si><r><t>货位</t></r><r><t>编码</t></r><rPh><t>ふり</t></rPh></si>"
                              "<si><t>0101</t></si></sst>"};
    const io::Table t = io::ReadTableFile(xlsx(parts));
    EXPECT_EQ(t.header, QStringList({"货位编码", "商品编码"}));
    EXPECT_EQ(t.rows, QList<QStringList>({{"", "", "0101"}}));
}

// A workbook of inline strings without a shared-strings part (as openpyxl may write it).
TEST_F(HostileFileTest, AnXlsxOfInlineStringsWithoutSharedStringsReads)
{
    const QString path = xlsx(workbookParts(
        R"(<row r="1">)" + inlineCell("A1", "货位编码") + inlineCell("B1", "商品编码")
        + R"(<c r="C1" t="inlineStr"><is><r><t>序</t></r><r><t>号</t></r></is></c></row>)"
        + R"(<row r="3">)" + inlineCell("A3", "0101") + inlineCell("B3", "000123")
        + R"(<c r="C3"><v>7</v></c></row>)"));
    const io::Table t = io::ReadTableFile(path);
    EXPECT_EQ(t.header, QStringList({"货位编码", "商品编码", "序号"}));
    EXPECT_EQ(t.rows, QList<QStringList>({{"0101", "000123", "7"}}));
    // The sheet has no row 2. The line comes from the row's own number, and the gap does not
    // become an empty row.
    EXPECT_EQ(t.lines, QList<int>({3}));
}

} // namespace
