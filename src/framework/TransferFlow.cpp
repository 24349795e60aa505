/*
 * Takes a screen's import or export from the choice of a file to the text for its status strip. An
 * import runs in two stages: reading and planning under one progress bar, then, after the preview
 * and the questions, writing under a second. The plan made in the first stage is the very object
 * that is previewed, counted and written, so the file is not read again. Both entry points get
 * their file from chooseFile, which asks the shared chooser slot first, and both turn exceptions
 * into error boxes.
 */
#include "framework/TransferFlow.h"

#include "common/MsgBox.h"
#include "common/OperationLog.h"
#include "common/TextUtils.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"
#include "framework/ImportPreview.h"

#include "db/Database.h"
#include "io/ReadCancelled.h"
#include "io/TableReader.h"
#include "db/Error.h"
#include "os/UserSettings.h"
#include "transfer/ImportFailure.h"
#include "ui/Guard.h"
#include "ui/Placement.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>

namespace {

// One filter for both kinds first, then each alone.
const QString kFilter
    = QStringLiteral("表格文件 (*.csv *.xlsx);;CSV 文件 (*.csv);;Excel 文件 (*.xlsx)");

// The one slot shared by SetTransferFileChooser, which fills it, and chooseFile, which tests it.
// It starts as an empty function, and empty means the file dialogs are used.
TransferFileChooser &chooser()
{
    static TransferFileChooser slot;
    return slot;
}

QString chooseFile(QWidget *parent, bool save, const QString &suggested)
{
    // An installed chooser replaces the dialogs entirely: the user's remembered folder is neither
    // read nor updated.
    if (chooser())
        return chooser()(parent, save, suggested);
    const QString user = LoginContext::UserCode().trimmed();
    const QString folder = os::fileDialogFolder(user);
    const QString file = save
        ? QFileDialog::getSaveFileName(parent, QStringLiteral("导出"),
                                       QDir(folder).filePath(suggested), kFilter)
        : QFileDialog::getOpenFileName(parent, QStringLiteral("导入"), folder, kFilter);
    // A cancelled dialog returns an empty name and must not overwrite the remembered folder.
    if (!file.isEmpty())
        os::keepFileDialogFolder(user, file);
    return file;
}

// A progress bar over the screen for the steps of a long file; the first value shows it.
class ProgressBar
{
public:
    // The bar starts without a cancel button; reading() adds one on its first call, so a bar that
    // only runs step() cannot be cancelled.
    ProgressBar(QWidget *parent, const QString &title)
        : m_dialog(parent)
    {
        m_dialog.setObjectName(QStringLiteral("prgTransfer"));
        m_dialog.setWindowTitle(title);
        m_dialog.setCancelButton(nullptr);
        m_dialog.setMinimumDuration(500);
        m_dialog.setWindowModality(Qt::WindowModal);
        // One dialog serves several phases. With Qt's defaults, reaching the maximum in one phase
        // would reset and hide it before the next.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
    }
    // The read of the file, with 取消: the function ReadOptions::progress takes.
    std::function<bool(qint64, qint64)> reading(const QString &label)
    {
        // The function captures this, so the ProgressBar must outlive the read that calls it.
        return [this, label](qint64 done, qint64 total) {
            if (!m_cancellable) {
                m_dialog.setCancelButtonText(QStringLiteral("取消"));
                m_dialog.setLabelText(label);
                m_dialog.setMaximum(1000);
                m_cancellable = true;
            }
            // Progress is scaled to thousandths in 64 bits, so byte counts beyond int still fit:
            // 5,000,000 of 20,000,000 gives 250. The cap of 999 keeps the bar below its maximum of
            // 1000 even at the last block, and a total of 0 shows 0 instead of dividing by it.
            m_dialog.setValue(total > 0 ? int(std::min<qint64>(done * 1000 / total, 999)) : 0);
            // Until the dialog shows, setValue runs no events: from the second block of a
            // file on, let 取消 and timers through, but no input to the screen behind.
            if (++m_blocks > 1 && !m_dialog.isVisible())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !m_dialog.wasCanceled();
        };
    }
    transfer::Progress step(const QString &label)
    {
        // The button goes when step() is called, not when its function first runs, so no cancel is
        // offered once the read is over.
        if (m_cancellable) {
            m_dialog.setCancelButton(nullptr);
            m_cancellable = false;
        }
        return [this, label](int done, int total) {
            m_dialog.setLabelText(label);
            // A maximum of 0 would turn the bar into a busy indicator, so an empty step counts as
            // one.
            m_dialog.setMaximum(std::max(total, 1));
            m_dialog.setValue(done);
        };
    }
    void close() { m_dialog.close(); }

private:
    QProgressDialog m_dialog;
    bool m_cancellable = false;
    int m_blocks = 0;
};

} // namespace

// Passing an empty function brings the file dialogs back.
void SetTransferFileChooser(TransferFileChooser chooser_)
{
    chooser() = std::move(chooser_);
}

bool RunScreenImport(QWidget *screen, const ImportSteps &steps, QString *doneText)
{
    const QString file = chooseFile(screen, false, {});
    if (file.isEmpty())
        return false;
    // Declared outside the block because it outlives the first progress bar, which is destroyed
    // before the preview opens.
    transfer::ImportPlan plan;
    {
        ProgressBar progress(screen, steps.what);
        try {
            io::ReadOptions reading;
            reading.columns = steps.codeTitles;
            if (steps.withSerialNo)
                reading.columns << QStringLiteral("序号");
            reading.progress = progress.reading(QStringLiteral("正在读取文件…"));
            const io::Table table = io::ReadTableFile(file, reading);
            // step() runs while the arguments are evaluated, after ReadTableFile has returned, so
            // the cancel button disappears before the check starts.
            plan = steps.plan(table, progress.step(QStringLiteral("正在检查…")));
        } catch (const io::ReadCancelled &) {
            progress.close(); // the user's own choice: nothing to report
            return false;
        } catch (const std::exception &error) {
            progress.close();
            MsgError(steps.what + QStringLiteral("失败：") + ui::errorMessage(error));
            return false;
        }
    }
    TfrmImportPreview preview(screen, steps.what, steps.codeTitles, steps.withSerialNo, plan);
    ui::centreOnScreen(&preview, screen);
    // The answer is only stored here, because a plan with nothing to write is reported below
    // whichever way the preview was closed.
    const bool confirmed = preview.exec() == QDialog::Accepted;
    if (plan.writes() == 0) {
        // As zydb says of such a file: the strip tells why nothing happened.
        if (doneText)
            *doneText = QStringLiteral("没有需要写入的行");
        return false;
    }
    if (!confirmed)
        return false;
    // Refused rows are left out only when the user says so, as zydb's --accept-valid.
    if (plan.hasRefusals() && !MsgAsk(QStringLiteral("导入其余 %1 行？").arg(plan.writes())))
        return false;

    // This bar never calls reading(), so the write cannot be cancelled halfway.
    ProgressBar progress(screen, steps.what);
    try {
        // Fetched inside the try so that a missing connection takes the same path as a failed
        // write: message, log entry, false.
        db::Database *database = MainDatabase();
        if (!database)
            throw db::Error(QStringLiteral("没有连接数据库"));
        // Leaves scope with the try block, so it has ended before a handler opens its message box.
        ui::WaitCursor waiting;
        const transfer::ImportLogEntry log {LoginContext::UserCode(), steps.position,
                                            transfer::ImportLogText(steps.what, file, plan),
                                            LoginContext::UserName(), GetComputerNameText()};
        steps.apply(*database, plan, progress.step(QStringLiteral("正在写入…")), log);
    } catch (const std::exception &error) {
        progress.close();
        const QString message = ui::errorMessage(error);
        // A connection error gets its text from ImportFailureText alone. The other branch states
        // that nothing was written, which holds only as long as steps.apply keeps to one
        // transaction.
        if (dynamic_cast<const db::ConnectionError *>(&error))
            MsgError(transfer::ImportFailureText(error, {}));
        else
            MsgError(steps.what + QStringLiteral("失败，未写入任何数据。") + QChar(u'\r')
                     + message);
        // The entry handed to steps.apply belongs to the transaction that failed, so the failure
        // gets an entry of its own.
        LogOperation(QStringLiteral("KC"), steps.position,
                     steps.what + QStringLiteral("失败：") + message);
        return false;
    }
    progress.close();
    if (doneText)
        *doneText = QStringLiteral("已导入 %1 行：%2")
                        .arg(plan.writes())
                        .arg(QDir::toNativeSeparators(file));
    return true;
}

QString RunScreenExport(QWidget *screen, const QString &what, const QString &suggestedName,
                        const std::function<io::Table()> &read, const QList<int> &numericColumns)
{
    const QString file = chooseFile(screen, true, suggestedName);
    if (file.isEmpty())
        return {};
    try {
        ui::WaitCursor waiting;
        // The table is read completely before the file is written, so a failing read() leaves an
        // existing file of that name untouched.
        const io::Table table = read();
        io::WriteTableFile(file, table, numericColumns);
        // The path is filled in last, so a percent sign and digit in a file name is not taken for
        // a placeholder.
        return QStringLiteral("已导出 %1 行：%2")
            .arg(table.rows.size())
            .arg(QDir::toNativeSeparators(file));
    } catch (const std::exception &error) {
        MsgError(what + QStringLiteral("失败：") + ui::errorMessage(error));
        return {};
    }
}
