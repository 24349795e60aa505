#pragma once

#include "io/TableFile.h"
#include "transfer/ImportLog.h"
#include "transfer/ImportPlan.h"

#include <functional>

class QWidget;

namespace db {
class Database;
}

// What an import of a screen does: its name for the user and the log, the titles of the codes
// its preview shows, and the plan and write of the shared import code.
struct ImportSteps
{
    QString what; // "导入货位商品"
    QString position; // the screen's position in the operation log
    QStringList codeTitles;
    bool withSerialNo = false;
    std::function<transfer::ImportPlan(const io::Table &, const transfer::Progress &)> plan;
    // Writes the plan and the log entry in one transaction.
    std::function<void(db::Database &, const transfer::ImportPlan &, const transfer::Progress &,
                       const transfer::ImportLogEntry &)>
        apply;
};

// The whole import of a screen: asks for the file, reads it (only the columns of codeTitles
// and 序号 are kept; a progress bar with 取消, which stops the read and writes nothing), checks
// every row (a progress bar on long files), shows the preview and, once the user confirms
// (and, when rows were refused, answers "导入其余 N 行？" with 是), writes the accepted rows and
// one operation entry with the file's name and the counts in one transaction on MainDatabase.
// Failures are shown in an error box; nothing is written then. True when rows were written
// (the caller reloads, then shows *doneText, "已导入 N 行：<file>", in its strip). A file with
// nothing to write leaves "没有需要写入的行" in *doneText (and returns false): the caller shows
// it too.
bool RunScreenImport(QWidget *screen, const ImportSteps &steps, QString *doneText = nullptr);

// Asks for a file (CSV or xlsx) and writes the table read() returns into it. Failures are
// shown in an error box. Returns the text for the status strip, "已导出 N 行：<file>", empty
// when nothing was written.
QString RunScreenExport(QWidget *screen, const QString &what, const QString &suggestedName,
                        const std::function<io::Table()> &read, const QList<int> &numericColumns);

// Who picks the file: by default the file dialogs; tests put in their own (save tells an
// export from an import). An empty answer cancels.
using TransferFileChooser
    = std::function<QString(QWidget *parent, bool save, const QString &suggested)>;
void SetTransferFileChooser(TransferFileChooser chooser);
