// 导入货位商品 and 导出货位商品 on the location screen, driven off-screen: the file, the preview
// dialog, the write, the reload and the log.
#include "LocationFixture.h"

#include "framework/ImportPreview.h"
#include "framework/TransferFlow.h"

#include "io/TableFile.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>

namespace hwtest {
namespace {

// Drives the import and export of location items through the real screen, with the file choice
// replaced by a stub that returns m_path. A test puts a file in the temporary folder, opens the
// screen and registers a handler with onNextWindow before it triggers the action, because the
// dialog is answered while trigger is still running. Handlers copy what the dialog shows into
// locals, then close it; the expectations on those copies, the stored rows, the log and the
// message strip follow once trigger has returned. The last test removes the stub to exercise the
// file dialogs themselves.
class ImportScreenTest : public LocationTest
{
protected:
    // The base fixture may skip or fail fatally, and a return from there does not stop this method
    // by itself, hence the check before anything global is changed.
    void SetUp() override
    {
        LocationTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The screen loads the real grid-tools library (its layout) by its bare name. Under
        // AddressSanitizer dlopen is called from the sanitizer's runtime, which has no run path
        // of the build's libraries: name their folder.
        m_previousLibraryPath = qgetenv("ZY_LIBRARY_PATH");
        qputenv("ZY_LIBRARY_PATH", ZY_BUILD_LIB_DIR);
        // The stub captures this and reads m_path at the time of the call, so a test may set the
        // path after SetUp. It also records the suggested name and whether a save or an open was
        // asked for.
        SetTransferFileChooser([this](QWidget *, bool save, const QString &suggested) {
            m_suggested = suggested;
            m_saves << save;
            return m_path;
        });
    }
    void TearDown() override
    {
        // The stub holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        SetTransferFileChooser({});
        // qgetenv gives a null array for a variable that was not set; such a variable is removed
        // again instead of being left behind as an empty one.
        if (m_previousLibraryPath.isNull())
            qunsetenv("ZY_LIBRARY_PATH");
        else
            qputenv("ZY_LIBRARY_PATH", m_previousLibraryPath);
        LocationTest::TearDown();
    }
    // Sets m_path as well, so the stubbed chooser hands out the file just written. The QFile
    // closes at the end of the scope, which flushes the bytes before the screen reads them.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        m_path = m_dir.filePath(name);
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The preview's lines as "行|结果|货位编码|商品编码|部门编码|序号|原因".
    static QStringList lines(TfrmImportPreview *preview)
    {
        // Takes all columns the grid has, ten in the first test, and needs an item in every cell.
        // An empty reason leaves a trailing bar, as in "2|新增|0102|B区|P5|橙汁|0101|饮料|6|".
        QStringList out;
        for (int r = 0; r < preview->grdPreview->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < preview->grdPreview->columnCount(); ++c)
                cells << preview->grdPreview->item(r, c)->text();
            out << cells.join('|');
        }
        return out;
    }

    QByteArray m_previousLibraryPath;
    QTemporaryDir m_dir;
    QString m_path;
    QString m_suggested;
    // A list and not a flag, so that a test can also prove the chooser was asked exactly once.
    QList<bool> m_saves;
    zytest::MessageBoxes m_boxes;
};

const QByteArray kFile = "\xEF\xBB\xBF货位编码,商品编码,部门编码,序号,商品名称\r\n"
                         "0102,P5,0101,,橙汁\r\n"
                         "0102,P2,0101,4,雪碧\r\n"
                         "0102,PX,0101,,\r\n";

TEST_F(ImportScreenTest, ThePreviewNamesEachRowAndConfirmingWritesAndReloads)
{
    writeFile("items.csv", kFile);
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    select(screen, "0102");
    ASSERT_TRUE(enabled(screen, "ActImport"));
    QStringList shown;
    QString summary;
    bool okEnabled = false;
    // Everything is read before the click, since confirming lets the import go on and ends the
    // dialog.
    onNextWindow<TfrmImportPreview>([&](TfrmImportPreview *preview) {
        shown = lines(preview);
        summary = preview->lblSummary->text();
        okEnabled = preview->btnOk->isEnabled();
        preview->btnOk->click();
    });
    // Queued in advance: the question about the refused row comes up inside trigger.
    m_boxes.answer(ui::IdYes);
    trigger(screen, "ActImport");
    EXPECT_EQ(m_boxes.texts(), QStringList({"导入其余 2 行？"}));
    EXPECT_EQ(
        shown,
        QStringList({"2|新增|0102|B区|P5|橙汁|0101|饮料|6|", "3|更新|0102|B区|P2|雪碧|0101|饮料|4|",
                     "4|拒绝|0102|B区|PX||0101|饮料||商品PX不存在"}));
    EXPECT_TRUE(summary.startsWith("新增 1 行，更新 1 行，不变 0 行，拒绝 1 行"));
    EXPECT_TRUE(okEnabled);
    // P3 keeps 5, P2 goes from 1 to 4, and P5 without a number is placed after the highest one: 5
    // + 1 = 6.
    EXPECT_EQ(storedRows("0102"), QStringList({"P2|0101|4", "P3|0102|5", "P5|0101|6"}));
    EXPECT_EQ(listRows(screen),
              QStringList({"0102/P2/0101/4", "0102/P3/0102/5", "0102/P5/0101/6"}));
    // The log row carries the bare file name, while the message strip below gives the full path
    // with native separators.
    EXPECT_EQ(logRows().last(),
              "KC|货位管理模块|导入货位商品：文件 items.csv，新增 1 行，更新 1 行，不变 0 行，"
              "拒绝 1 行|P|0001");
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(),
              "已导入 2 行：" + QDir::toNativeSeparators(m_path));
    screen->close();
}

// The filter starts on the refused rows; a code a spreadsheet stripped of its leading zero
// gets the hint; declining "导入其余 N 行？" writes nothing, as zydb does without --accept-valid.
TEST_F(ImportScreenTest, TheFilterPicksRowsAndRefusedRowsAskBeforeTheRestIsWritten)
{
    // One unchanged row (P1 already stands at 3), one new row and one refused row, so each filter
    // has a different set to show.
    writeFile("zeros.csv",
              "货位编码,商品编码,部门编码,序号\r\n"
              "0101,P1,0101,3\r\n"
              "0102,P5,0101,\r\n"
              "101,P2,0101,\r\n");
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    const QStringList before = storedRows("0102");
    // The key -1 holds the rows visible before any filter was chosen.
    QMap<int, QStringList> visible; // filter -> the lines shown
    QString hint;
    bool compact = false;
    onNextWindow<TfrmImportPreview>([&](TfrmImportPreview *preview) {
        QTableWidget *grid = preview->grdPreview;
        const auto shownLines = [&] {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r) {
                if (!grid->isRowHidden(r))
                    out << grid->item(r, 0)->text();
            }
            return out;
        };
        visible[-1] = shownLines();
        // The enumerators double as indexes of the combo box.
        for (const auto filter : {TfrmImportPreview::AllRows, TfrmImportPreview::RefusedRows,
                                  TfrmImportPreview::ChangedRows}) {
            preview->cmbFilter->setCurrentIndex(filter);
            visible[filter] = shownLines();
        }
        hint = grid->item(2, grid->columnCount() - 1)->text();
        // Less than two text heights means the long hint has not wrapped and stretched the rows.
        compact = grid->rowHeight(0) < 2 * grid->fontMetrics().height();
        preview->btnOk->click();
    });
    // No answer is queued for the question, and the unchanged rows below show that this counts as
    // declining.
    trigger(screen, "ActImport");
    EXPECT_EQ(visible.value(-1), QStringList({"4"}));
    EXPECT_EQ(visible.value(TfrmImportPreview::AllRows), QStringList({"2", "3", "4"}));
    EXPECT_EQ(visible.value(TfrmImportPreview::RefusedRows), QStringList({"4"}));
    EXPECT_EQ(visible.value(TfrmImportPreview::ChangedRows), QStringList({"3"}));
    EXPECT_EQ(hint, "货位101不存在（是否为 0101？表格程序可能去掉了前导零）");
    EXPECT_TRUE(compact);
    EXPECT_EQ(m_boxes.texts(), QStringList({"导入其余 1 行？"}));
    EXPECT_EQ(storedRows("0102"), before);
    screen->close();
}

TEST_F(ImportScreenTest, CancellingThePreviewWritesNothing)
{
    // Called for the path; the empty file is then overwritten with a real workbook holding the
    // same three rows as the CSV, so this test covers reading xlsx too.
    writeFile("items.xlsx", {});
    io::WriteTableFile(m_path, io::ParseCsv(kFile));
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    const QStringList before = storedRows("0102");
    const int logs = int(logRows().size());
    int rows = 0;
    onNextWindow<TfrmImportPreview>([&](TfrmImportPreview *preview) {
        rows = preview->grdPreview->rowCount();
        preview->btnCancel->click();
    });
    trigger(screen, "ActImport");
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(storedRows("0102"), before);
    EXPECT_EQ(logRows().size(), logs);
    screen->close();
}

// 取消 on the progress bar of a long read stops the read: no preview, nothing written, no box.
TEST_F(ImportScreenTest, CancellingTheReadStopsItAndWritesNothing)
{
    QByteArray bytes = "货位编码,商品编码,部门编码,序号\r\n";
    for (int i = 0; i < 80000; ++i) // 1.2 MB: several blocks of the reader
        bytes += "0102,P5,0101,\r\n";
    writeFile("long.csv", bytes);
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    select(screen, "0102");
    const QStringList before = storedRows("0102");
    const int logs = int(logRows().size());
    const int boxes = int(m_boxes.texts().size());
    int cancelled = 0;
    bool previewShown = false;
    // With an interval of 0 it fires whenever events are processed, so it can only act if the
    // reader lets them through during the read.
    QTimer poll; // runs while the read lets events through
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto *dialog : screen->findChildren<QProgressDialog *>("prgTransfer")) {
            // The timer can fire again before the cancelled dialog is gone; the check keeps one
            // dialog from being counted twice.
            if (!dialog->wasCanceled()) {
                EXPECT_EQ(dialog->labelText(), "正在读取文件…");
                dialog->cancel();
                ++cancelled;
            }
        }
        // A preview that opens in spite of the cancel would wait for an answer and hang the test.
        // Rejecting it lets trigger return, and the flag then fails the expectation.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *preview = qobject_cast<TfrmImportPreview *>(w);
                preview && preview->isVisible()) {
                previewShown = true;
                preview->reject();
            }
        }
    });
    poll.start();
    trigger(screen, "ActImport");
    poll.stop();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(previewShown);
    EXPECT_EQ(storedRows("0102"), before);
    EXPECT_EQ(logRows().size(), logs);
    EXPECT_EQ(m_boxes.texts().size(), boxes);
    screen->close();
}

// A file that changes nothing: the preview cannot be confirmed and the strip says why.
TEST_F(ImportScreenTest, AFileThatChangesNothingSaysSoInTheStrip)
{
    writeFile("same.csv", "货位编码,商品编码,部门编码,序号\r\n0101,P1,0101,3\r\n");
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    const int logs = int(logRows().size());
    // Starts as true, so the expectation also fails if the preview never appeared.
    bool okEnabled = true;
    onNextWindow<TfrmImportPreview>([&](TfrmImportPreview *preview) {
        okEnabled = preview->btnOk->isEnabled();
        preview->btnCancel->click();
    });
    trigger(screen, "ActImport");
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(), "没有需要写入的行");
    EXPECT_EQ(logRows().size(), logs);
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();
    screen->close();
}

// A long reason: the column takes the width the others leave, and the whole text is the cell's
// tool tip wherever the dialog is too narrow to show it.
TEST_F(ImportScreenTest, TheReasonTakesTheRemainingWidthAndIsWholeInItsToolTip)
{
    writeFile("long.csv", "货位编码,商品编码,部门编码,序号\r\n102,P2,0101,\r\n");
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    const QString reason = "货位102不存在（是否为 0102？表格程序可能去掉了前导零）";
    QString shown, tip;
    int reasonRight = 0, viewportWidth = 0, reasonWidth = 0, needed = 0;
    QString narrowTip;
    bool narrowCut = false;
    onNextWindow<TfrmImportPreview>([&](TfrmImportPreview *preview) {
        QTableWidget *grid = preview->grdPreview;
        const int last = grid->columnCount() - 1;
        preview->resize(1400, 500);
        // The new size reaches the header only when the pending layout events have run; measuring
        // earlier would give the old widths.
        QApplication::processEvents();
        shown = grid->item(0, last)->text();
        tip = grid->item(0, last)->toolTip();
        QHeaderView *header = grid->horizontalHeader();
        // The right edge of the last column. Equal to the viewport width, it proves that the
        // column neither leaves a gap nor runs out of view.
        reasonRight = header->sectionViewportPosition(last) + header->sectionSize(last);
        viewportWidth = grid->viewport()->width();
        reasonWidth = header->sectionSize(last);
        needed = grid->fontMetrics().horizontalAdvance(reason);
        // Narrow: the text no longer fits its column, and the tip still holds all of it.
        preview->resize(420, 500);
        QApplication::processEvents();
        // Confirms that the text really is cut at this width; otherwise the second tool tip check
        // would prove nothing new.
        narrowCut = header->sectionSize(last) < needed;
        narrowTip = grid->item(0, last)->toolTip();
        preview->btnCancel->click();
    });
    trigger(screen, "ActImport");
    EXPECT_EQ(shown, reason);
    EXPECT_EQ(tip, reason);
    EXPECT_EQ(reasonRight, viewportWidth);
    EXPECT_GT(reasonWidth, needed);
    EXPECT_TRUE(narrowCut);
    EXPECT_EQ(narrowTip, reason);
    screen->close();
}

TEST_F(ImportScreenTest, AnUnreadableFileIsReportedAndTheRightsGateTheActions)
{
    // The header lacks the location column, so the import fails before a preview and no window
    // handler is registered.
    writeFile("bad.csv", "商品编码\r\nP1\r\n");
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    trigger(screen, "ActImport");
    // Fatal on purpose: last() on an empty list is not allowed.
    ASSERT_FALSE(m_boxes.texts().isEmpty());
    EXPECT_EQ(m_boxes.texts().last(), "导入货位商品失败：文件缺少“货位编码”列");
    screen->close();

    setRights(database(), "100010"); // neither insert, update nor print
    screen = showScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(enabled(screen, "ActImport"));
    EXPECT_FALSE(enabled(screen, "ActExport"));
    screen->close();
}

TEST_F(ImportScreenTest, ExportWritesTheSelectedNodesRowsOfTheChosenDepartments)
{
    // Only the path is set; the export has to create the file.
    m_path = m_dir.filePath("out.xlsx");
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    // A parent node: the export must gather the rows of both 0101 and 0102 below it.
    select(screen, "01");
    ASSERT_TRUE(enabled(screen, "ActExport"));
    trigger(screen, "ActExport");
    EXPECT_EQ(m_saves, QList<bool>({true}));
    EXPECT_EQ(m_suggested, "货位商品_01.xlsx");
    const io::Table t = io::ReadTableFile(m_path);
    EXPECT_EQ(t.header.mid(0, 4), QStringList({"货位编码", "商品编码", "部门编码", "序号"}));
    QStringList rows;
    for (const QStringList &row : t.rows)
        rows << row.mid(0, 4).join('/');
    // Within a location the rows follow the number by value, so 12 comes after 8, which a text
    // order would not give.
    EXPECT_EQ(rows,
              QStringList({"0101/P1/0101/3", "0101/P2/0101/7", "0101/P3/0102/8", "0101/P1/0101/12",
                           "0102/P2/0101/1", "0102/P3/0102/5"}));
    EXPECT_EQ(screen->findChild<QLabel *>("pnlMessage")->text(),
              "已导出 6 行：" + QDir::toNativeSeparators(m_path));
    screen->close();
}

// The file dialogs themselves: the first starts in the documents folder, with one filter for
// both kinds first; the next starts where the last one went.
TEST_F(ImportScreenTest, FileDialogsStartInTheDocumentsFolderAndRememberTheLastOne)
{
    // Takes the stub away so that the actions open a real QFileDialog.
    SetTransferFileChooser({});
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    TfrmHwGl *screen = showScreen();
    ASSERT_NE(screen, nullptr);
    select(screen, "0102");
    QString started;
    QStringList filters;
    const QString target = m_dir.filePath("nach.xlsx");
    const auto answer = [&](const QString &file) {
        // The path is captured by value because the handler runs after this lambda has returned
        // and its parameter is gone; the rest refers to locals that outlive both triggers.
        onNextWindow<QFileDialog>([&, file](QFileDialog *d) {
            started = d->directory().absolutePath();
            filters = d->nameFilters();
            // An empty path means the dialog is only inspected and then dismissed.
            if (file.isEmpty()) {
                d->reject();
                return;
            }
            d->selectFile(file);
            // QFileDialog declares accept() protected, but as a slot it can be invoked by name.
            QMetaObject::invokeMethod(d, "accept");
        });
    };
    answer(target);
    trigger(screen, "ActExport");
    EXPECT_EQ(started, QDir(documents).absolutePath());
    EXPECT_EQ(filters,
              QStringList({"表格文件 (*.csv *.xlsx)", "CSV 文件 (*.csv)", "Excel 文件 (*.xlsx)"}));
    EXPECT_TRUE(QFileInfo::exists(target));
    // The import dialog is dismissed, since only its start folder matters: it must be the one the
    // export went to, so saving and opening share the remembered folder.
    answer({});
    trigger(screen, "ActImport");
    EXPECT_EQ(started, QDir(m_dir.path()).absolutePath());
    screen->close();
}

} // namespace
} // namespace hwtest
