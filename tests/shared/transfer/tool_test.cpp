// zydb's import and export commands, run as a user runs them.
#include "src/locations/LocationFixture.h"
#include "support/TestDatabase.h"

#include "io/TableFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

using zytest::TestDatabase;

// Starts the built zydb executable as a child process and checks its exit code, its two output
// streams and what it leaves in the test database or in exported files. A case writes an input
// file beside the database, hands zydb the database's alias and that path, then queries the tables
// through its own connection. The exit codes expected here are 0 for success, 1 when a row or the
// user is refused and 2 for a command line zydb does not accept. Runs within a case share one
// database, so their order matters.
struct ToolRun
{
    // Stays -1 for a run that did not start, timed out or crashed, a value no case expects, so
    // such a run fails the exit code check.
    int code = -1;
    QString out, err;
};

// The arguments go to the process as a list with no shell between, so paths and options need no
// quoting.
ToolRun zydb(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ZY_BUILD_BIN_DIR "/zydb"), args);
    // Closes the child's standard input, so that a read from it ends at once instead of waiting
    // for a person to type.
    p.closeWriteChannel();
    // Two minutes at most; a failed start also ends here. The streams are dropped in both cases,
    // so the caller's message comes out empty.
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class ZydbTransfer : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
        hwtest::fillFixture(*m_db);
    }
    // Stores the bytes exactly as given, so the caller decides the encoding. QFile's destructor
    // flushes and closes the file on return, before zydb opens it.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_db->directory() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // The fixed order lets two snapshots be compared as plain lists to show that a run stored
    // nothing.
    QStringList rows()
    {
        return m_db->rows("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                          " order by HwCode, SerialNo, PluCode");
    }
    std::unique_ptr<TestDatabase> m_db;
};

TEST_F(ZydbTransfer, ARefusedRowStopsTheImportUnlessTheValidOnesAreAccepted)
{
    // A GBK file, unlike the literals of the other cases: the counts below come out right only if
    // zydb recognises the encoding and reads the Chinese headings.
    QStringEncoder gbk("GBK");
    const QString path = file("gbk.csv",
                              gbk.encode(QStringLiteral("货位编码,商品编码,部门编码,序号\r\n"
                                                        "0102,P5,0101,\r\n"
                                                        "0101,P2,0101,9\r\n"
                                                        "0101,PX,0101,1\r\n")));
    const QStringList before = rows();
    const ToolRun refused = zydb({"import-assignments", m_db->alias(), path});
    EXPECT_EQ(refused.code, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.contains("商品PX不存在")) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains("新增 1 行，更新 1 行，不变 0 行，拒绝 1 行"));
    EXPECT_EQ(rows(), before);

    // With both options --dry-run wins: nothing is written, and the refused row still makes the
    // code 1.
    const ToolRun dry
        = zydb({"import-assignments", m_db->alias(), path, "--dry-run", "--accept-valid"});
    EXPECT_EQ(dry.code, 1);
    EXPECT_EQ(rows(), before);

    const ToolRun accepted = zydb({"import-assignments", m_db->alias(), path, "--accept-valid"});
    // Still 1 although two rows were stored: a script can tell that part of the file was left out.
    EXPECT_EQ(accepted.code, 1);
    EXPECT_TRUE(accepted.out.contains("已写入 2 行")) << accepted.out.toStdString();
    // The file left the number blank, so it counts up from the highest at 0102: 5 is stored there,
    // P5 gets 6.
    EXPECT_EQ(m_db->scalar("select SerialNo from tKcHwPlu where HwCode = '0102' and PluCode = 'P5'")
                  .toInt(),
              6);
    EXPECT_EQ(m_db->scalar("select SerialNo from tKcHwPlu where HwCode = '0101' and PluCode = 'P2'")
                  .toInt(),
              9);
    // The whole log is compared: three runs leave one entry, so the refused run and the dry run
    // logged nothing. It gives the file's name without its directory.
    EXPECT_EQ(m_db->rows("select LogPosition, LogContent from tXtSysLog"),
              QStringList(
                  {"zydb|导入货位商品：文件 gbk.csv，新增 1 行，更新 1 行，不变 0 行，拒绝 1 行"}));
}

TEST_F(ZydbTransfer, TheUsersRightsApplyWithUser)
{
    const QString path = file("a.csv", "货位编码,商品编码,部门编码,序号\r\n0101,P4,02,\r\n");
    // Without --user no department right is checked. The dry run leaves the row unstored, so the
    // next run judges the same file against the same data.
    const ToolRun anyone = zydb({"import-assignments", m_db->alias(), path, "--dry-run"});
    EXPECT_EQ(anyone.code, 0) << anyone.out.toStdString();
    const ToolRun user = zydb({"import-assignments", m_db->alias(), path, "--user", "0001"});
    EXPECT_EQ(user.code, 1);
    EXPECT_TRUE(user.out.contains("本用户无部门02的操作权限")) << user.out.toStdString();
    // An unknown user is reported on stderr, whereas a refused row appears in the table on stdout.
    const ToolRun nobody = zydb({"import-assignments", m_db->alias(), path, "--user", "9999"});
    EXPECT_EQ(nobody.code, 1);
    EXPECT_TRUE(nobody.err.contains("9999"));
    const ToolRun usage = zydb({"import-assignments", m_db->alias(), path, "--bogus"});
    EXPECT_EQ(usage.code, 2);
}

TEST_F(ZydbTransfer, ExportWritesTheLocationsAndTheTiesAsked)
{
    const QString out = m_db->directory() + "/out.xlsx";
    const ToolRun r = zydb({"export-assignments", m_db->alias(), out, "--location", "0102"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const io::Table t = io::ReadTableFile(out);
    EXPECT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[0].mid(0, 4), QStringList({"0102", "P2", "0101", "1"}));

    // Both ties share the item P2 and differ in department, so the single row read back shows that
    // --department filtered.
    m_db->exec("insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values ('P1','0101','P2'),"
               "('P3','0102','P2')");
    const QString ties = m_db->directory() + "/ties.csv";
    ASSERT_EQ(zydb({"export-ties", m_db->alias(), ties, "--department", "0102"}).code, 0);
    const io::Table back = io::ReadTableFile(ties);
    ASSERT_EQ(back.rows.size(), 1);
    EXPECT_EQ(back.rows[0], QStringList({"0102", "P3", "P2", "零食", "薯片", "雪碧"}));
}

} // namespace

namespace {

TEST_F(ZydbTransfer, OnlyRefusedAndChangedRowsArePrintedUnlessVerbose)
{
    const QString path = file("a.csv",
                              "货位编码,商品编码,部门编码,序号\r\n"
                              "0101,P1,0101,3\r\n"
                              "0102,P5,0101,\r\n"
                              "102,P2,0101,\r\n");
    const ToolRun r = zydb({"import-assignments", m_db->alias(), path, "--dry-run"});
    EXPECT_EQ(r.code, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Stops the case before lines[4] is indexed in output that is too short.
    ASSERT_GE(lines.size(), 5) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("行  结果  货位编码  货位名称")) << lines[0].toStdString();
    // Columns are padded by display width, a Chinese character counting as two: 货位编码 takes 8, so
    // 0102 is followed by 4 blanks of padding and 2 between columns.
    EXPECT_TRUE(lines[1].startsWith("3   新增  0102      B区")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("4   拒绝  102")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("货位102不存在（是否为 0102？表格程序可能去掉了前导零）"));
    EXPECT_EQ(lines[3], "（另有 1 行不变，未列出；--verbose 列出每一行）");
    EXPECT_EQ(lines[4], "新增 1 行，更新 0 行，不变 1 行，拒绝 1 行");
    const ToolRun verbose
        = zydb({"import-assignments", m_db->alias(), path, "--dry-run", "--verbose"});
    EXPECT_TRUE(verbose.out.contains(QRegularExpression("\n2 +不变 +0101 +A区")))
        << verbose.out.toStdString();
    EXPECT_FALSE(verbose.out.contains("另有"));
}

// A file that changes nothing says so, as the master-data imports do, and logs nothing.
TEST_F(ZydbTransfer, AFileThatChangesNothingSaysThereIsNothingToWrite)
{
    // Exactly the row stored at 0101, number included. There is no --dry-run, so it is the
    // comparison with the database that leaves nothing to write.
    const QString path = file("same.csv", "货位编码,商品编码,部门编码,序号\r\n0101,P1,0101,3\r\n");
    const int logs = m_db->scalar("select count(*) from tXtSysLog").toInt();
    const ToolRun r = zydb({"import-assignments", m_db->alias(), path});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("新增 0 行，更新 0 行，不变 1 行，拒绝 0 行")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("没有需要写入的行\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("已写入")) << r.out.toStdString();
    EXPECT_EQ(m_db->scalar("select count(*) from tXtSysLog").toInt(), logs);
}

TEST_F(ZydbTransfer, MasterDataGoInWholeOrWithAcceptValidTheRest)
{
    // 0301 sits under 03, which is new in the same file, and leaves two cells blank; 0302 is
    // refused for its type 9.
    const QString path = file("dept.csv",
                              "部门编码,部门名称,末级,部门类型\r\n"
                              "03,生鲜部,0,1\r\n"
                              "0301,水果,,\r\n"
                              "0302,蔬菜,,9\r\n");
    const QStringList before = m_db->rows("select DepCode from tBmDept order by 1");
    const ToolRun refused = zydb({"import-departments", m_db->alias(), path});
    EXPECT_EQ(refused.code, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.contains("部门类型“9”应为1、2、3或4")) << refused.out.toStdString();
    EXPECT_TRUE(
        refused.out.contains("有被拒绝的行，未写入任何数据（--accept-valid 写入其余的行）"));
    EXPECT_EQ(zydb({"import-departments", m_db->alias(), path, "--accept-valid", "--dry-run"}).code,
              1);
    EXPECT_EQ(m_db->rows("select DepCode from tBmDept order by 1"), before);

    const ToolRun accepted = zydb({"import-departments", m_db->alias(), path, "--accept-valid"});
    EXPECT_EQ(accepted.code, 1);
    EXPECT_TRUE(accepted.out.contains("已写入 2 行")) << accepted.out.toStdString();
    // The blank 末级 of 0301 was stored as 1, while 03 keeps the 0 given in the file.
    EXPECT_EQ(m_db->rows("select DepCode, DepName, IsLast from tBmDept where DepCode like '03%'"
                         " order by 1"),
              QStringList({"03|生鲜部|0", "0301|水果|1"}));
    EXPECT_EQ(
        m_db->rows("select LogPosition, LogContent from tXtSysLog"),
        QStringList({"zydb|导入部门：文件 dept.csv，新增 2 行，更新 0 行，不变 0 行，拒绝 1 行"}));

    // Called for the path; WriteTableFile then fills the empty file with a real workbook.
    const QString items = file("items.xlsx", {});
    io::WriteTableFile(items,
                       io::ParseCsv("商品编码,商品名称,部门编码,管理数量\nP6,葡萄,0301,0\n"));
    // P6 belongs to 0301, which the accepted import above has just stored, so this step must come
    // after it.
    const ToolRun xlsx = zydb({"import-items", m_db->alias(), items});
    EXPECT_EQ(xlsx.code, 0) << xlsx.out.toStdString() << xlsx.err.toStdString();
    EXPECT_EQ(m_db->scalar("select IsCount from tXtPlu where PluCode = 'P6'").toString(), "0");
    // --user is known to import-assignments but not to this command, which ends with a usage
    // error.
    const ToolRun usage = zydb({"import-stock", m_db->alias(), items, "--user", "0001"});
    EXPECT_EQ(usage.code, 2);
    EXPECT_TRUE(usage.err.contains("未知的选项 --user")) << usage.err.toStdString();
}

// A crafted file's cells reach the terminal only as visible characters: no escape sequence of
// the file colours, clears or moves the IT person's terminal, and a line break inside a cell
// keeps the table one line per row.
TEST_F(ZydbTransfer, ThePreviewShowsControlCharactersOfAFileVisibly)
{
    const QString path = file("hostile.csv",
                              "部门编码,部门名称,末级,部门类型\r\n"
                              "07,\"x\x1b[2J\x1b]0;title\x07\",1,1\r\n"
                              "08,\"a\nb\",1,1\r\n");
    const ToolRun r = zydb({"import-departments", m_db->alias(), path, "--dry-run"});
    EXPECT_FALSE(r.out.contains(QChar(0x1b))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0x07))) << r.out.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("2 ")) << lines[1].toStdString();
    // Control characters are shown as the Unicode symbol at U+2400 plus their code: 0x1b becomes
    // U+241B and the line feed 0x0a becomes U+240A.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("x\u241b[2J"))) << lines[1].toStdString();
    // The row after the escape sequences is still the third line of output, and its own line break
    // has not split it.
    EXPECT_TRUE(lines[2].startsWith("3 ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("a\u240ab"))) << lines[2].toStdString();
}

} // namespace
