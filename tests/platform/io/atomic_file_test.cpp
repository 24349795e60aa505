// Files are written whole or not at all: a full disk (a file-size limit in a child process, a
// small tmpfs of the test's own) leaves an earlier file as it was and no temporary file, and the
// error names the file and says why in Chinese.
#include "support/FullDisk.h"

#include "io/AtomicFile.h"
#include "io/TableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, just like an empty one. The comparisons below
// therefore use earlier contents that are not empty, so a lost target fails them.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is flushed and closed when `f` leaves the scope, so the bytes are there for the
// caller's next step. A failed ASSERT leaves only this helper, not the test that called it.
void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file-type bits and keeps the permissions with setuid, setgid and sticky:
    // 0100640 becomes 0640.
    return int(st.st_mode & 07777);
}

io::Table bigTable(int rows)
{
    io::Table t;
    t.header = {"货位编码", "商品编码", "部门编码", "序号", "商品名称"};
    for (int r = 0; r < rows; ++r) {
        // The values depend on `r` alone, so equal row counts give equal tables. Row 100 becomes
        // 0103 (100 % 97 = 3), P000100, 0101, 101 and 商品名称100.
        t.rows << QStringList {QString("01%1").arg(r % 97, 2, 10, QChar('0')),
                               QString("P%1").arg(r, 6, 10, QChar('0')), "0101",
                               QString::number(r + 1), QString("商品名称%1").arg(r)};
        t.lines << r + 2;
    }
    return t;
}

TEST(AtomicFileTest, ReplacesTheTargetKeepingItsModeAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("out.csv");
    put(target, "earlier");
    // 0640 is neither the 0644 nor the 0600 expected of the new files below, so finding it after
    // the commit shows that it was taken over from the target.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    {
        io::AtomicFile file(target);
        file.open();
        file.write(QByteArray("new "));
        file.write(QByteArray("text"));
        EXPECT_EQ(read(target), "earlier") << "nothing at the target before the commit";
        // The one other file in the folder is the temporary one, which holds the new text until
        // the commit.
        EXPECT_EQ(zytest::otherFiles(dir.path(), {"out.csv"}).size(), 1);
        file.commit();
    }
    EXPECT_EQ(read(target), "new text");
    EXPECT_EQ(modeOf(target), 0640);
    EXPECT_TRUE(zytest::otherFiles(dir.path(), {"out.csv"}).isEmpty());

    // A new file gets what the umask leaves; an owner-only one 0600.
    const mode_t mask = ::umask(022);
    {
        // Neither writer here calls open(): the first write does without it. With the umask at 022
        // a new file ends up as 0666 & ~022 = 0644.
        io::AtomicFile file(dir.filePath("new.csv"));
        file.write(QByteArray("x"));
        file.commit();
        io::AtomicFile secret(dir.filePath("copy.db"), io::FileAccess::OwnerOnly);
        secret.write(QByteArray("y"));
        secret.commit();
    }
    ::umask(mask);
    EXPECT_EQ(modeOf(dir.filePath("new.csv")), 0644);
    EXPECT_EQ(modeOf(dir.filePath("copy.db")), 0600);
}

TEST(AtomicFileTest, WithoutCommitOrWithRefusalTheEarlierFileStays)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("out.csv");
    put(target, "earlier");
    {
        // Leaving the scope without commit() drops the half-written text.
        io::AtomicFile file(target);
        file.write(QByteArray("half"));
    }
    EXPECT_EQ(read(target), "earlier");
    io::AtomicFile refusing(target, io::FileAccess::AsTarget, io::ExistingFile::Refuse);
    // The refusal has to come from open() already, before anything is written.
    try {
        refusing.open();
        FAIL() << "an existing file was not refused";
    } catch (const io::FileError &e) {
        EXPECT_TRUE(e.message().contains("文件已存在")) << e.message().toStdString();
    }
    EXPECT_EQ(read(target), "earlier");
    EXPECT_TRUE(zytest::otherFiles(dir.path(), {"out.csv"}).isEmpty());

    // A file that appears while a refusing writer writes is kept as well.
    const QString copy = dir.filePath("copy.db");
    // At the first write copy.db does not exist yet, so nothing is refused there. The commit has
    // to notice the file that put() makes in between.
    io::AtomicFile late(copy, io::FileAccess::OwnerOnly, io::ExistingFile::Refuse);
    late.write(QByteArray("mine"));
    put(copy, "theirs");
    EXPECT_THROW(late.commit(), io::FileError);
    EXPECT_EQ(read(copy), "theirs");
    // `late` is still in scope here, so the failed commit itself must have removed the temporary
    // file, without waiting for the destructor.
    EXPECT_TRUE(zytest::otherFiles(dir.path(), {"out.csv", "copy.db"}).isEmpty());
}

// One case per format the table writer knows; each over an earlier complete file.
TEST(AtomicFileTest, AFullDiskFailsTheTableFileAndKeepsTheEarlierOne)
{
    for (const char *name : {"out.csv", "out.xlsx"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        // The small table is written without the limit and gives a complete file to compare with
        // afterwards.
        io::WriteTableFile(target, bigTable(20));
        const QByteArray earlier = read(target);
        const io::Table big = bigTable(20000); // about 1 MB of CSV, 300 KB of workbook
        // The limit of 102400 bytes lies below both sizes given above, so either format meets it
        // midway. It is set in a child because it would otherwise hold for the later tests too.
        const zytest::LimitedRun run = zytest::runWithFileLimit(100 * 1024, [&] {
            try {
                io::WriteTableFile(target, big, {3});
                return std::string();
            } catch (const io::FileError &e) {
                // An exception cannot cross into the parent process, so the child hands back its
                // text, which is checked as run.text.
                return e.message().toStdString();
            }
        });
        ASSERT_TRUE(run.exited);
        EXPECT_FALSE(run.succeeded) << "a cut file was reported as written";
        // The workbook's scratch files may be what met the limit: then it says the disk may be
        // full.
        const QString text = QString::fromStdString(run.text);
        // Only the workbook may give the second message; a CSV has to name the lack of space
        // outright.
        const bool csv = QString(name).endsWith(".csv");
        EXPECT_TRUE(text.contains("磁盘空间不足")
                    || (!csv && text.contains("文件内容不完整，磁盘空间可能不足")))
            << run.text;
        EXPECT_TRUE(text.contains(target)) << run.text;
        EXPECT_EQ(read(target), earlier);
        EXPECT_TRUE(zytest::otherFiles(dir.path(), {name}).isEmpty());
    }
}

TEST(AtomicFileTest, AFullTmpfsFailsTheWriteAndKeepsTheEarlierFile)
{
    zytest::SmallDisk disk(256);
    if (!disk.available())
        GTEST_SKIP() << disk.why();
    for (const char *name : {"out.csv", "out.xlsx"}) {
        SCOPED_TRACE(name);
        const QString target = disk.path() + "/" + name;
        io::WriteTableFile(target, bigTable(20));
        const QByteArray earlier = read(target);
        try {
            // Twice the rows of the test above, so that the compressed workbook outgrows the small
            // disk as well.
            io::WriteTableFile(target, bigTable(40000));
            // ADD_FAILURE goes on to the checks after the catch, where FAIL would leave the test.
            ADD_FAILURE() << "a cut file was reported as written";
        } catch (const io::FileError &e) {
            EXPECT_TRUE(e.message().contains("磁盘空间不足")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(target)) << e.message().toStdString();
        }
        EXPECT_EQ(read(target), earlier);
        EXPECT_TRUE(zytest::otherFiles(disk.path(), {name}).isEmpty());
        // Both formats share one disk, so the first file has to make room for the second.
        QFile::remove(target);
    }
}

TEST(AtomicFileTest, ReasonsAreChinese)
{
    EXPECT_EQ(io::AtomicFile::reason(ENOSPC), "磁盘空间不足");
    // A file-size limit reports EFBIG where a full disk reports ENOSPC. One text for both lets the
    // two tests above look for the same words.
    EXPECT_EQ(io::AtomicFile::reason(EFBIG), "磁盘空间不足");
    EXPECT_EQ(io::AtomicFile::reason(EACCES), "没有权限");
    EXPECT_EQ(io::AtomicFile::errorText("/x/a.csv", EROFS), "无法写入文件“/x/a.csv”：只读文件系统");
    QTemporaryDir dir;
    try {
        // The writer does not create missing folders; it fails and says so.
        io::WriteTableFile(dir.filePath("no/such/folder/a.csv"), bigTable(1));
        FAIL();
    } catch (const io::FileError &e) {
        EXPECT_TRUE(e.message().contains("文件夹不存在")) << e.message().toStdString();
    }
}

} // namespace
