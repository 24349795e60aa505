// The stock-count screen's import and export of ties (导入以盘定销, 导出以盘定销).
#include "stockcount/YpDx.h"

#include "common/MsgBox.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"
#include "framework/TransferFlow.h"

#include "transfer/CodeNames.h"
#include "transfer/Ties.h"

#include <QAction>

namespace {

const char kPosition[] = "以盘定销商品管理模块";

// The chosen department, or empty for the root (every department).
QString chosenDepartment(const QString &selected)
{
    return selected == QStringLiteral("<全部>") ? QString() : selected;
}

} // namespace

void TfrmYpDx::ActImportYpDxExecute()
{
    // The screen has no function rights of its own: the tie dialog's rules ask the user's
    // department rights, and so does the import.
    transfer::ImportUser user;
    user.databaseName = MainDatabaseName();
    user.rightsUser = LoginContext::RightsUserCode().trimmed();
    user.parentDepCode = chosenDepartment(SelectedDepCode());
    ImportSteps steps;
    steps.what = ActImportYpDx->text();
    steps.position = QString::fromUtf8(kPosition);
    steps.codeTitles = transfer::TieColumns().mid(0, 3);
    steps.plan = [user](const io::Table &table, const transfer::Progress &progress) {
        transfer::ImportPlan plan = transfer::PlanTieImport(user, table, progress);
        transfer::DescribeTieCodes(user.databaseName, plan);
        return plan;
    };
    steps.apply = [](db::Database &database, const transfer::ImportPlan &plan,
                     const transfer::Progress &progress, const transfer::ImportLogEntry &log) {
        transfer::ApplyTieImport(database, plan, progress, log);
    };
    QString done;
    if (RunScreenImport(this, steps, &done)) {
        const YpDxState &state = YpDxShared();
        LoadYpDxPlu(state.CurDepCode, state.WhereSql, state.OrderSql);
    }
    if (!done.isEmpty())
        ShowStatusMessage(done);
}

void TfrmYpDx::ActExportYpDxExecute()
{
    const QString depCode = chosenDepartment(SelectedDepCode());
    const QString done = RunScreenExport(
        this, ActExportYpDx->text(),
        QStringLiteral("以盘定销_%1.xlsx")
            .arg(depCode.isEmpty() ? QStringLiteral("全部") : depCode),
        [depCode] { return transfer::ExportTies(MainDatabaseName(), depCode); }, {});
    if (!done.isEmpty())
        ShowStatusMessage(done);
}
