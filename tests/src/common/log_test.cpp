/*
 * Checks that log entries reach tXtSysLog unchanged, and what happens when the insert fails: a
 * message box appears, and an entry of type E is then appended to zyError.Log in the current
 * folder. LogTest gives each case a temporary folder and an emptied log table; cases that need a
 * failure cut the system's connection, and TearDown restores it because the suite shares one
 * database. File contents are compared byte for byte in GBK. The last tests need no database and
 * check the module table, which supplies the system name in the file's entries.
 */
#include "LoginFixture.h"

#include "common/OperationLog.h"
#include "common/SuiteModules.h"
#include "common/TextUtils.h"
#include "support/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// Gives an empty array when the file cannot be opened, so a missing log shows up as a failed
// comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The six lines of one error-log entry as they must be on disk; the time line is taken from
// the file after its form was checked, since the clock moves.
QByteArray expectedEntry(const QString &system, const QByteArray &timeLine, const QString &position,
                         const QString &content)
{
    // The reason label ends in a lone CR, unlike the other lines. The content is encoded as it is,
    // with any LF of its own, and the two CRLF at the end close it and leave a blank line. The
    // user appears without the blanks that the login block has around code and name.
    return gbk(QStringLiteral("系统：") + system) + "\r\n" + timeLine + "\r\n"
        + gbk(QStringLiteral("操作：0001-张三")) + "\r\n" + gbk(QStringLiteral("位置：") + position)
        + "\r\n" + gbk(QStringLiteral("原因：")) + "\r" + gbk(content) + "\r\n" + "\r\n";
}

class LogTest : public zyt::DatabaseSuite
{
protected:
    void SetUp() override
    {
        DatabaseSuite::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be asked for here
        // before the database is used.
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
        // Kept for TearDown, which takes an empty value to mean that the folder was not changed.
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        // The database is shared by the whole suite, so entries of earlier tests would otherwise
        // be counted.
        db().exec("delete from tXtSysLog");
    }
    void TearDown() override
    {
        // Done before m_dir is destroyed, so the process does not stand in a folder that is being
        // removed.
        if (!m_previousDir.isEmpty())
            QDir::setCurrent(m_previousDir);
        // Does nothing while the connection is there, so it can run after every test.
        reconnectSystem();
    }
    void makeDatabaseUnreachable() { disconnectSystem(); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("zyError.Log")); }

    // Checks the form of line 2 of the entry starting at offset and returns it.
    static QByteArray timeLineAt(const QByteArray &file, qsizetype offset)
    {
        // Skips the entry's first line and the two bytes of its CRLF.
        const qsizetype begin = file.indexOf("\r\n", offset) + 2;
        const qsizetype end = file.indexOf("\r\n", begin);
        const QByteArray line = file.mid(begin, end - begin);
        // Behind the GBK label a valid time is plain ASCII, so this part can be read as UTF-8. The
        // checks are EXPECT because a fatal assertion cannot be used in a function that returns a
        // value.
        const QString text = QString::fromUtf8(line.mid(gbk(QStringLiteral("时间：")).size()));
        EXPECT_TRUE(line.startsWith(gbk(QStringLiteral("时间："))));
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(text)
                .hasMatch())
            << text.toStdString();
        return line;
    }

    QTemporaryDir m_dir;
    QString m_previousDir;
};

TEST_F(LogTest, StoresTheNineColumnsUnchanged)
{
    // Quotes, a percent sign, underscores and a traditional character here, and a statement that
    // would empty the log below: all of it must come back as plain text.
    const QString position = QStringLiteral("货位管理 'a' \"b\" 100% _x_ 億東");
    const QString content = QStringLiteral("进入 '); delete from tXtSysLog; --");
    // Taken before the entry is written, so the comparison below also holds when midnight passes
    // in between. Dates in year-month-day form sort as text.
    const QString before = FormatLogDate(QDateTime::currentDateTime());
    zytest::MessageBoxes boxes;
    LogOperation(QStringLiteral("KC"), position, content);
    LogError(QStringLiteral("KC"), QStringLiteral("p"), QStringLiteral("c"));
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_FALSE(QFile::exists(logFile()));

    const QStringList rows = db().rows(
        "select LogDate, LogTime, UserCode, UserName, Computer, SysType, LogPosition, LogContent,"
        " LogType from tXtSysLog order by LogId");
    ASSERT_EQ(rows.size(), 2);
    const QStringList first = rows.at(0).split(u'|');
    ASSERT_EQ(first.size(), 9); // neither the position nor the content holds a "|"
    EXPECT_GE(first.at(0), before);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(first.at(0)).hasMatch());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(first.at(1)).hasMatch());
    // The login block has blanks around both values; the log must hold them trimmed.
    EXPECT_EQ(first.mid(2, 2), (QStringList {"0001", QStringLiteral("张三")}));
    EXPECT_EQ(first.at(4), GetComputerNameText());
    EXPECT_EQ(first.at(5), QStringLiteral("KC"));
    EXPECT_EQ(first.at(6), position);
    EXPECT_EQ(first.at(7), content);
    EXPECT_EQ(first.at(8), QStringLiteral("P"));
    // LogError differs from LogOperation in the stored type, E instead of P.
    EXPECT_TRUE(rows.at(1).endsWith(QStringLiteral("|KC|p|c|E")));
}

TEST_F(LogTest, OperationEntryOfAnUnreachableDatabaseIsLostAfterTheBox)
{
    makeDatabaseUnreachable();
    zytest::MessageBoxes boxes;
    LogOperation(QStringLiteral("KC"), QStringLiteral("货位管理"), QStringLiteral("进入"));
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("写日志出错！")});
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls().first().flags, 16);
    EXPECT_EQ(boxes.calls().first().title, QStringLiteral("天枢商业信息管理系统"));
    EXPECT_FALSE(QFile::exists(logFile()));
}

TEST_F(LogTest, OnlyTheTypeEGoesToTheFileWhenTheInsertFails)
{
    makeDatabaseUnreachable();
    // The type is compared exactly: a small e or an E with a blank behind it does not count as an
    // error.
    const struct
    {
        const char *type;
        bool toFile;
    } cases[] = {{"P", false}, {"e", false}, {"E ", false}, {"", false}, {"E", true}};
    for (const auto &c : cases) {
        // Removes what an earlier case may have left, so the file's existence speaks for this case
        // alone. The recorder below is new for the same reason.
        QFile::remove(logFile());
        zytest::MessageBoxes boxes;
        WriteSysLog(QStringLiteral("KC"), QStringLiteral("p"), QStringLiteral("c"),
                    QString::fromUtf8(c.type));
        EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("写日志出错！")}) << c.type;
        EXPECT_EQ(QFile::exists(logFile()), c.toFile) << "type '" << c.type << "'";
    }
}

TEST_F(LogTest, ErrorEntryOfAnUnreachableDatabaseGoesToTheFile)
{
    makeDatabaseUnreachable();
    zytest::MessageBoxes boxes;
    // Quotes, a percent sign and a line break must reach the file as they are.
    const QString content = QStringLiteral("列表 '失败' 100%\n第二行");
    LogError(QStringLiteral("KC"), QStringLiteral("以盘定销"), content);
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("写日志出错！")});

    const QByteArray file = readAll(logFile());
    EXPECT_EQ(file,
              expectedEntry(QStringLiteral("库存管理"), timeLineAt(file, 0),
                            QStringLiteral("以盘定销"), content));
    // It holds the database's error texts: a new file is the user's alone.
    EXPECT_EQ(QFile(logFile()).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
}

TEST_F(LogTest, ErrorEntriesAreAppendedToAnExistingFile)
{
    {
        // The block closes the file before the log appends to it. Its mode is opened to group and
        // others so that a change to it would be noticed.
        QFile existing(logFile());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier\r\n");
        existing.setPermissions(existing.permissions() | QFile::ReadGroup | QFile::ReadOther);
    }
    makeDatabaseUnreachable();
    zytest::MessageBoxes boxes;
    LogError(QStringLiteral("kc"), QStringLiteral("位置"), QStringLiteral("一"));
    LogError(QStringLiteral("QQ"), QStringLiteral("位置"), QStringLiteral("二"));
    EXPECT_EQ(boxes.calls().size(), 2);

    const QByteArray file = readAll(logFile());
    ASSERT_TRUE(file.startsWith("earlier\r\n"));
    // "earlier" and its CRLF take 9 bytes, so the first entry starts at offset 9 and the second at
    // 9 plus the length of the first. The code kc in small letters still finds its module's name.
    const QByteArray one = expectedEntry(QStringLiteral("库存管理"), timeLineAt(file, 9),
                                         QStringLiteral("位置"), QStringLiteral("一"));
    // A code that is not in the module table leaves the name empty.
    const QByteArray two = expectedEntry(QString(), timeLineAt(file, 9 + one.size()),
                                         QStringLiteral("位置"), QStringLiteral("二"));
    EXPECT_EQ(file, QByteArray("earlier\r\n") + one + two);
    EXPECT_TRUE(QFile(logFile()).permissions() & QFile::ReadOther) << "an existing mode is kept";
}

TEST_F(LogTest, AnErrorLogThatCannotBeWrittenReachesTheCaller)
{
    // A folder where the file should be: it can be neither created nor opened.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("zyError.Log")));
    makeDatabaseUnreachable();
    zytest::MessageBoxes boxes;
    // The box comes first and the exception after it, so the caller learns that the entry was
    // stored nowhere.
    EXPECT_THROW(LogError(QStringLiteral("KC"), QStringLiteral("p"), QStringLiteral("c")),
                 std::runtime_error);
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("写日志出错！")});
}

struct NameCase
{
    const char *code;
    const char *name;
};

class ModuleNameTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(ModuleNameTest, FindsTheDisplayNameInEitherCase)
{
    EXPECT_EQ(ModuleDisplayName(QString::fromUtf8(GetParam().code)),
              QString::fromUtf8(GetParam().name));
}

// Case does not matter, but the code must match as a whole: a part (K), a longer text (KCX) or a
// trailing blank finds nothing and gives an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, ModuleNameTest,
                         testing::Values(NameCase {"Kc", "库存管理"}, NameCase {"KC", "库存管理"},
                                         NameCase {"kc", "库存管理"}, NameCase {"kC", "库存管理"},
                                         NameCase {"XT", "系统管理"}, NameCase {"tx", "数据通讯"},
                                         NameCase {"", ""}, NameCase {"K", ""},
                                         NameCase {"Kc ", ""}, NameCase {"KCX", ""},
                                         NameCase {"QQ", ""}));

TEST(SuiteModuleTable, HoldsTwentyThreeDistinctModules)
{
    const auto &table = SuiteModuleTable();
    QSet<QString> codes;
    for (const TSuiteModule &m : table) {
        const QString code = QString::fromUtf8(m.Code);
        EXPECT_EQ(code.size(), 2) << m.Code;
        EXPECT_FALSE(QString::fromUtf8(m.DisplayName).isEmpty());
        EXPECT_FALSE(QString::fromUtf8(m.Executable).isEmpty());
        EXPECT_TRUE(QString::fromUtf8(m.MainForm).startsWith(u'T'));
        // Upper-cased because the lookup ignores case: two codes differing only in that would be
        // the same module, and the set would then hold fewer than 23.
        codes.insert(AsciiUpper(code));
    }
    EXPECT_EQ(codes.size(), 23);
}

} // namespace
