// The README's worked example: a new clerk who may maintain the locations of one department,
// granted with the zydb program exactly as written there, then working in 货位管理.
#include "LocationFixture.h"

#include "database/lib/Schema.h"

#include <QLabel>
#include <QProcess>

#include <gtest/gtest.h>

using namespace hwtest;

namespace {

class ClerkTest : public LocationTest
{
protected:
    zytest::LoginValues loginValues() const override
    {
        zytest::LoginValues v;
        v.userCode = "0105";
        v.userName = "李货管";
        return v;
    }

    // Runs zydb with the test database's aliases file; returns its standard output.
    QString zydb(const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.start(QStringLiteral(ZY_BUILD_BIN_DIR "/zydb"), args);
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    static QStringList departments(TfrmHwGl *screen)
    {
        QStringList out;
        for (const ui::TreeNode *n : screen->cmbDeptTree->tree()->allNodes())
            out << ui::TreeView::nodeText(n);
        return out;
    }

    FakeTools tools;
};

TEST_F(ClerkTest, TheWorkedExampleGrantsExactlyOneDepartmentsLocations)
{
    const QString alias = database().alias();
    // README, "Users and rights": the same commands in the same order.
    zydb({"adduser", alias, "0105", "李货管"}, "clerk-pass\n");
    zydb({"group", "add", alias, "HW", "货位员"});
    zydb({"funcright", alias, "HW", "Kc0106", "--access", "--query", "--insert", "--update",
          "--delete", "--print", "--ext", "1"});
    zydb({"member", alias, "0105", "--add", "HW"});
    zydb({"deptright", alias, "0105", "--add", "0101"});
    const QString report = zydb({"rights", alias, "0105"});
    EXPECT_EQ(report,
              "0105 李货管\n"
              "  用户组：HW 货位员\n"
              "  Kc0106：access insert update delete query print extend；扩展功能 1\n"
              "  部门：0101\n");
    EXPECT_TRUE(zydb::checkPassword(database().db(), "0105", "clerk-pass"));

    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(departments(screen), QStringList({"<全部>", "0101-饮料"}));
    // At the root the list holds the department's rows of every location only.
    EXPECT_EQ(listRows(screen),
              QStringList({"0101/P1/0101/3", "0101/P2/0101/7", "0101/P1/0101/12",
                           "0102/P2/0101/1"}));
    for (const char *on : {"actQuery", "ActRefresh", "actPrint", "ActAddHw", "ActEditHw",
                           "ActDelHw"})
        EXPECT_TRUE(enabled(screen, on)) << on;
    EXPECT_EQ(screen->Panel2->findChild<QLabel *>("pnlHint"), nullptr);
    select(screen, "0102");
    EXPECT_TRUE(enabled(screen, "actAdd"));
    EXPECT_EQ(listRows(screen), QStringList {"0102/P2/0101/1"});
    screen->close();

    // Forbidding the group takes every right away at the next opening, and the screen says so.
    zydb({"group", "forbid", alias, "HW"});
    screen = showScreen();
    ASSERT_NE(screen, nullptr);
    for (const char *off : {"actQuery", "ActRefresh", "ActAddHw", "ActEditHw", "ActDelHw"})
        EXPECT_FALSE(enabled(screen, off)) << off;
    auto *hint = screen->Panel2->findChild<QLabel *>("pnlHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "无查询权限：Kc0106");
    screen->close();

    EXPECT_EQ(database()
                  .rows("select LogPosition from tXtSysLog where SysType = 'XT' order by LogId"),
              QStringList({"zydb group add", "zydb funcright", "zydb member", "zydb deptright",
                           "zydb group forbid"}));
}

} // namespace
