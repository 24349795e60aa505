// 导入以盘定销 and 导出以盘定销 on the tie list, driven off-screen.
#include "StockCountFixture.h"

#include "framework/ImportPreview.h"
#include "framework/TransferFlow.h"

#include "io/TableFile.h"

#include <QPushButton>
#include <QTableWidget>

namespace yptest {
namespace {

// Runs export and import without a file window: the chooser set in SetUp records the suggested
// name and returns m_path. It reads m_path when called, so a test can set the path after SetUp.
class TieImportScreenTest : public StockCountTest
{
protected:
    void SetUp() override
    {
        StockCountTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that method alone, so it has to
        // be asked for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        SetTransferFileChooser([this](QWidget *, bool, const QString &suggested) {
            m_suggested = suggested;
            return m_path;
        });
    }
    void TearDown() override
    {
        // The chooser captured this and must go before the fixture does.
        SetTransferFileChooser({});
        StockCountTest::TearDown();
    }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_suggested;
};

TEST_F(TieImportScreenTest, TheChosenDepartmentsTiesGoOutAndComeBackThroughThePreview)
{
    TfrmYpDx *screen = showList();
    ASSERT_NE(screen, nullptr);
    select(screen, "0101");
    ASSERT_TRUE(enabled(screen, "ActExportYpDx"));
    m_path = m_dir.filePath("ties.csv");
    trigger(screen, "ActExportYpDx");
    EXPECT_EQ(m_suggested, "以盘定销_0101.xlsx");
    io::Table file = io::ReadTableFile(m_path);
    ASSERT_EQ(file.rows.size(), 2);
    EXPECT_EQ(file.rows[0], QStringList({"0101", "P01", "S01", "饮料", "可乐", "白糖"}));

    // Change one tie, add one, and one the rules refuse; import below 0101.
    file.rows[1][2] = "S01";
    file.rows << QStringList {"0101", "P03", "S02"} << QStringList {"0102", "P03", "S02"};
    io::WriteTableFile(m_path, file);
    QStringList results;
    // Queued before the import is triggered, because the modal preview blocks trigger() until its
    // OK is clicked.
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<TfrmImportPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        for (int r = 0; r < preview->grdPreview->rowCount(); ++r)
            results << preview->grdPreview->item(r, 1)->text() + ":"
                    + preview->grdPreview->item(r, preview->grdPreview->columnCount() - 1)->text();
        preview->btnOk->click();
    });
    // Set beforehand as well. The 2 rows are the changed and the new one; the unchanged and the
    // refused row are not counted.
    boxes.answer(ui::IdYes); // 导入其余 2 行？
    trigger(screen, "ActImportYpDx");
    EXPECT_EQ(boxes.texts().value(0), "导入其余 2 行？");
    EXPECT_EQ(results,
              QStringList({"不变:", "更新:", "新增:", "拒绝:部门0102：非选定部门的下级部门!"}));
    // P03 of 0102 keeps S01, since the refused row asked for S02.
    EXPECT_EQ(storedTies(),
              QStringList({"P01|0101|S01", "P02|0101|S01", "P03|0101|S02", "P03|0102|S01"}));
    EXPECT_EQ(listRows(screen).size(), 3);
    EXPECT_EQ(logRows().last(),
              "KC|以盘定销商品管理模块|导入以盘定销：文件 ties.csv，新增 1 行，"
              "更新 1 行，不变 1 行，拒绝 1 行|P");
    screen->close();
}

} // namespace
} // namespace yptest
