// zydb's commands under faults: a full disk for the exported file, the report or the backup, a
// closed stdout, a log entry that cannot be written; and each progress line once.
#include "src/locations/LocationFixture.h"
#include "support/FullDisk.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using zytest::TestDatabase;

// Runs the built zydb as a child process against a throwaway database and makes its writes fail,
// then checks the exit code, the text on both output streams, the rows at location 02 and the
// files left behind. Most runs go through a shell wrapper that sets a file-size limit or redirects
// stdout before handing over to zydb; the lost-connection test starts zydb directly. The fixture
// creates the database and an output folder beside it, and bulk helpers make enough rows to
// outgrow the limits. Import tests fill the items first, since the import file names those same
// items.
struct ToolRun
{
    // Stays -1 when the run times out and is also set after a crash, so neither can pass for the 0
    // or 1 the tests expect.
    int code = -1;
    QString out, err;
};

// What the shell does before zydb runs.
enum class Stdout { Pipe, Closed, ToFile };

// zydb under sh: its files may grow to `blocks` of the shell's ulimit -f (0: no limit; SIGXFSZ
// ignored, so a write past the limit fails as on a full disk); stdout as asked (ToFile: into
// reportFile).
ToolRun zydb(const QStringList &args, int blocks = 0, Stdout out = Stdout::Pipe,
             const QString &reportFile = {})
{
    // An ignored signal stays ignored across exec, so zydb gets a write error it can report
    // instead of being killed at the limit.
    QString script = QStringLiteral("trap '' XFSZ; ");
    // The limit applies to each regular file and not to pipes, so messages read through a pipe
    // still arrive whole.
    if (blocks > 0)
        script += QStringLiteral("ulimit -f %1; ").arg(blocks);
    // The quoted "$@" passes each argument unchanged, spaces included. exec replaces the shell, so
    // the exit status is zydb's own. The redirections below are appended to this same command and
    // must follow it.
    script += QStringLiteral("exec \"$@\"");
    if (out == Stdout::Closed)
        script += QStringLiteral(" >&-");
    else if (out == Stdout::ToFile)
        script += QStringLiteral(" > \"$ZY_REPORT\"");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The path travels in the environment, so it needs no quoting inside the script; the script
    // reads it only for ToFile.
    env.insert("ZY_REPORT", reportFile);
    p.setProcessEnvironment(env);
    // The second "sh" becomes $0 of the script; the zydb path and args become $1 onwards, which is
    // what "$@" expands to.
    p.start("sh",
            QStringList {"-c", script, "sh", QStringLiteral(ZY_BUILD_BIN_DIR "/zydb")} + args);
    // zydb sees end of input at once and cannot hang waiting for an answer on stdin.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    // With Closed or ToFile the captured out is empty, because stdout no longer leads to the pipe.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A missing file and an empty one both give an empty array, so a comparison means something only
// after a run known to have written the file.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ZydbFaults : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
        hwtest::fillFixture(*m_db);
        // A folder of its own keeps the database files and add.csv out of what leftovers() lists.
        QDir(m_db->directory()).mkpath("out");
        m_out = m_db->directory() + "/out";
    }
    // n assignments at 0301 of items Q0000..., with their items and stock records.
    void fillMany(int n)
    {
        // Numbers are padded to five digits: i = 7 gives item Q00007 with serial number 8. n must
        // be at least 1, as an empty list would leave "values" without a row.
        QStringList items, stock, assigned;
        for (int i = 0; i < n; ++i) {
            const QString plu = QString("Q%1").arg(i, 5, 10, QChar('0'));
            items << QString("('%1','商品名称%1','','0101')").arg(plu);
            stock << QString("('%1','0101')").arg(plu);
            assigned << QString("('0301','%1','0101',%2)").arg(plu).arg(i + 1);
        }
        m_db->exec("insert into tXtPlu (PluCode, PluName, BarCode, DepCode) values "
                   + items.join(','));
        m_db->exec("insert into tXtKc (PluCode, DepCode) values " + stock.join(','));
        m_db->exec("insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values "
                   + assigned.join(','));
    }
    // A file adding the n items of fillMany at location 02.
    QString importFile(int n)
    {
        // The serial number is left empty. The items already stand at 0301, so rows at 02 can only
        // come from an import.
        QByteArray text = "货位编码,商品编码,部门编码,序号\r\n";
        for (int i = 0; i < n; ++i)
            text += QString("02,Q%1,0101,\r\n").arg(i, 5, 10, QChar('0')).toUtf8();
        const QString path = m_db->directory() + "/add.csv";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    int rowsAt(const char *hw)
    {
        // Matches the code exactly; locations below hw are not counted.
        return m_db->scalar(QString("select count(*) from tKcHwPlu where HwCode = '%1'").arg(hw))
            .toInt();
    }
    QStringList leftovers(const QStringList &expected)
    {
        // Hidden files are listed too, so a temporary file with a leading dot counts as a
        // leftover. An expected name that is absent is not reported.
        QStringList names = QDir(m_out).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : expected)
            names.removeAll(name);
        return names;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString m_out;
};

TEST_F(ZydbFaults, AnExportToAFullDiskFailsAndKeepsTheEarlierFile)
{
    fillMany(20000);
    for (const char *name : {"all.csv", "all.xlsx"}) {
        SCOPED_TRACE(name);
        const QString target = m_out + "/" + name;
        // Limited to location 0102 the export is two rows, a small earlier file for the failing
        // run to threaten.
        const ToolRun first
            = zydb({"export-assignments", m_db->alias(), target, "--location", "0102"});
        ASSERT_EQ(first.code, 0) << first.err.toStdString();
        EXPECT_TRUE(first.out.contains("已写入 2 行")) << first.out.toStdString();
        const QByteArray earlier = read(target);

        // Same target without the location filter: over 20000 rows, which do not fit into 64
        // blocks.
        const ToolRun full = zydb({"export-assignments", m_db->alias(), target}, 64);
        EXPECT_EQ(full.code, 1) << full.out.toStdString();
        EXPECT_TRUE(full.err.contains("磁盘空间")) << full.err.toStdString();
        EXPECT_TRUE(full.err.contains(target)) << full.err.toStdString();
        EXPECT_FALSE(full.err.contains("[ERROR]")) << full.err.toStdString();
        EXPECT_FALSE(full.out.contains("已写入")) << full.out.toStdString();
        EXPECT_EQ(read(target), earlier);
        // Both names are allowed in each round, because all.csv is still there when all.xlsx has
        // its turn.
        EXPECT_EQ(leftovers({"all.csv", "all.xlsx"}), QStringList());
    }
}

TEST_F(ZydbFaults, AReportThatCannotBeWrittenFailsTheImportBeforeItWrites)
{
    fillMany(500);
    const QString file = importFile(500);
    const QString report = m_out + "/report.txt";
    // The report on 500 rows outgrows 8 blocks. The limit covers every file zydb writes, so the
    // check for the stdout message is what shows that the report was the write that failed.
    const ToolRun full
        = zydb({"import-assignments", m_db->alias(), file}, 8, Stdout::ToFile, report);
    EXPECT_EQ(full.code, 1);
    EXPECT_TRUE(full.err.contains("无法写入标准输出：磁盘空间不足")) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains("未写入任何数据")) << full.err.toStdString();
    EXPECT_EQ(rowsAt("02"), 0);

    const ToolRun closed = zydb({"import-assignments", m_db->alias(), file}, 0, Stdout::Closed);
    EXPECT_EQ(closed.code, 1);
    EXPECT_TRUE(closed.err.contains("无法写入标准输出")) << closed.err.toStdString();
    EXPECT_EQ(rowsAt("02"), 0);

    // An export whose closing line cannot be printed counts as failed as well, even though its
    // data goes to a file and not to stdout.
    const ToolRun exported
        = zydb({"export-assignments", m_db->alias(), m_out + "/a.csv"}, 0, Stdout::Closed);
    EXPECT_EQ(exported.code, 1) << "the report line was lost";
}

TEST_F(ZydbFaults, EachProgressLineComesOnceAndWrittenOnlyAfterTheCommit)
{
    fillMany(10000);
    const ToolRun run = zydb({"import-assignments", m_db->alias(), importFile(10000)});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    // A set drops duplicates, so equal sizes mean that no line came twice.
    EXPECT_EQ(lines.size(), QSet<QString>(lines.cbegin(), lines.cend()).size())
        << run.err.toStdString();
    EXPECT_EQ(lines.count("zydb：已检查 10000/10000 行"), 1) << run.err.toStdString();
    EXPECT_EQ(lines.count("zydb：正在写入 8000/10000 行"), 1) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("已写入")) << run.err.toStdString();
    // The line about checked rows also contains "10000/10000 行", so the second half decides: no
    // progress line may announce the last row as being written.
    EXPECT_FALSE(run.err.contains("10000/10000 行", Qt::CaseSensitive)
                 && run.err.contains("正在写入 10000"))
        << run.err.toStdString();
    // The success line belongs to stdout alone, once and last; stderr was checked above to be free
    // of it.
    const QStringList out = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.last().startsWith("已写入 10000 行")) << run.out.toStdString();
    EXPECT_EQ(run.out.count("已写入"), 1);
    EXPECT_EQ(rowsAt("02"), 10000);
}

TEST_F(ZydbFaults, ALogEntryThatCannotBeWrittenLeavesTheRowsUnwritten)
{
    fillMany(3);
    if (zytest::engine() == db::Engine::Postgres) {
        m_db->exec("create function zy_no_log() returns trigger language plpgsql as"
                   " $$ begin raise exception '日志不可写'; end $$");
        m_db->exec("create trigger zyNoLog before insert on tXtSysLog for each row"
                   " execute function zy_no_log()");
    } else {
        // In SQLite raise(abort) undoes just the failing statement, so rows inserted earlier in
        // the transaction disappear only if zydb rolls back. In PostgreSQL the exception fails the
        // whole transaction.
        m_db->exec("create trigger zyNoLog before insert on tXtSysLog"
                   " begin select raise(abort, '日志不可写'); end");
    }
    const ToolRun run = zydb({"import-assignments", m_db->alias(), importFile(3)});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("日志不可写")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("zydb：未写入任何数据")) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("已写入")) << run.out.toStdString();
    EXPECT_EQ(rowsAt("02"), 0);
}

// zydb waits for a location another user holds; the server then ends its connection.
TEST_F(ZydbFaults, ALostConnectionSaysNothingWasWritten)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "a connection cannot be ended from outside on SQLite";
    fillMany(3);
    auto holder = m_db->openSecond("holder");
    // The row lock lasts as long as this transaction, so it must stay open until zydb has been cut
    // off; released earlier, the import could go through.
    holder->beginTransaction();
    QSqlQuery lock(holder->connection());
    ASSERT_TRUE(lock.exec("select HwCode from tBmHw where HwCode = '02' for update"));
    // Started directly because the zydb() helper returns only after the program ends, and here the
    // test has to act while it waits.
    QProcess p;
    p.start(QStringLiteral(ZY_BUILD_BIN_DIR "/zydb"),
            {"import-assignments", m_db->alias(), importFile(3)});
    p.closeWriteChannel();
    // Watched from a connection outside any transaction (pg_stat_activity stays as it was
    // within one).
    auto watch = m_db->openSecond("watch");
    bool ended = false;
    // Polls for about 30 seconds at 10 ms a round and gives up early if zydb exits by itself.
    for (int i = 0; i < 3000 && !ended && p.state() != QProcess::NotRunning; ++i) {
        QSqlQuery q(watch->connection());
        // Ends sessions of this test's database that wait for a lock. The holder already has its
        // lock and does not match; next() is true only if such a session was found.
        ended = q.exec("select pg_terminate_backend(pid) from pg_stat_activity"
                       " where wait_event_type = 'Lock' and datname = current_database()")
            && q.next();
        // Serves as the pause between polls and also lets QProcess notice an exit, which p.state()
        // in the loop condition relies on.
        if (!ended)
            p.waitForFinished(10);
    }
    ASSERT_TRUE(ended) << "zydb did not wait for the held location";
    ASSERT_TRUE(p.waitForFinished(60000));
    holder->rollback();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    // Said in Chinese first; the driver's own words come last, on one detail line.
    const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "与数据库的连接已断开，未写入任何数据") << err.toStdString();
    EXPECT_TRUE(lines.last().startsWith("驱动程序的说明：")) << err.toStdString();
    EXPECT_EQ(lines.size(), 2) << err.toStdString();
    EXPECT_FALSE(err.contains("Unable to free statement")) << err.toStdString();
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("已写入"));
    EXPECT_EQ(rowsAt("02"), 0);
}

TEST_F(ZydbFaults, ABackupToAFullDiskLeavesNoFile)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "zydb backup copies SQLite databases (PostgreSQL: pg_dump)";
    fillMany(5000);
    const QString target = m_out + "/copy.db";
    const ToolRun full = zydb({"backup", m_db->alias(), target}, 64);
    EXPECT_EQ(full.code, 1) << full.out.toStdString();
    EXPECT_TRUE(full.err.contains("磁盘空间不足")) << full.err.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    // Catches a partial copy under another name, or a journal, which the check on the target alone
    // would miss.
    EXPECT_EQ(leftovers({}), QStringList());

    // The same target without a limit: the failed run left nothing that blocks a second try.
    const ToolRun done = zydb({"backup", m_db->alias(), target});
    EXPECT_EQ(done.code, 0) << done.err.toStdString();
    EXPECT_TRUE(done.out.contains("已复制到")) << done.out.toStdString();
    // The copy holds the whole database, so neither group nor others may read it.
    EXPECT_EQ(QFile(target).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The target now exists, and a backup refuses to replace it.
    const ToolRun again = zydb({"backup", m_db->alias(), target});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("不会覆盖")) << again.err.toStdString();
}

// A real full disk, not a file-size limit: SQLite's journal of the copy is refused as well, and
// neither the copy nor its journal stays behind.
TEST_F(ZydbFaults, ABackupToAFullTmpfsLeavesNoFileAndNoJournal)
{
    if (zytest::engine() != db::Engine::Sqlite)
        GTEST_SKIP() << "zydb backup copies SQLite databases (PostgreSQL: pg_dump)";
    // Only the target lies on this small disk; the source database stays in its usual folder. The
    // test is skipped where such a disk cannot be had.
    zytest::SmallDisk disk(256);
    if (!disk.available())
        GTEST_SKIP() << disk.why();
    fillMany(20000);
    const QString target = disk.path() + "/copy.db";
    // No block limit is passed, so the failure comes from the disk itself.
    const ToolRun full = zydb({"backup", m_db->alias(), target});
    EXPECT_EQ(full.code, 1) << full.out.toStdString();
    EXPECT_TRUE(full.err.contains("磁盘空间不足")) << full.err.toStdString();
    const QStringList left = zytest::otherFiles(disk.path(), {});
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

} // namespace
