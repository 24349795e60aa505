// The location screen's import and export of item assignments (导入货位商品, 导出货位商品).
#include "locations/HwGl.h"

#include "common/MsgBox.h"
#include "common/UserRights.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"
#include "framework/TransferFlow.h"
#include "locations/LocationItems.h"

#include "transfer/Assignments.h"
#include "transfer/CodeNames.h"

#include <QAction>

namespace {

const char kPosition[] = "货位管理模块";

// Returns a copy, with a default TZyRight when no rights are loaded, so callers need no null
// check.
TZyRight currentRights()
{
    const std::unique_ptr<TZyRight> &current = CurrentRights();
    return current ? *current : TZyRight {};
}

} // namespace

// Either right is enough to open the import; which of the two the user holds is passed on
// separately to the planning step.
void TfrmHwGl::enableTransferActions()
{
    const TZyRight r = currentRights();
    ActImport->setEnabled(r.IsInsert || r.IsUpdate);
    // Exporting reads the list out as the print preview's Excel export does.
    ActExport->setEnabled(r.IsPrint);
}

// Refuses while saving is possible, because a successful import reloads the list and
// LoadLocationItems drops pending changes.
void TfrmHwGl::ActImportExecute()
{
    if (actSave->isEnabled()) {
        MsgInfo(QStringLiteral("请先保存或取消对清单的修改"));
        return;
    }
    const TZyRight r = currentRights();
    transfer::ImportUser user;
    user.databaseName = MainDatabaseName();
    user.rightsUser = LoginContext::RightsUserCode().trimmed();
    user.mayInsert = r.IsInsert;
    user.mayUpdate = r.IsUpdate;
    ImportSteps steps;
    steps.what = ActImport->text();
    steps.position = QString::fromUtf8(kPosition);
    // Takes the first three assignment columns, so a change to their order in AssignmentColumns()
    // also changes the code titles here.
    steps.codeTitles = transfer::AssignmentColumns().mid(0, 3);
    steps.withSerialNo = true;
    // The user is captured by value and stays as it was when the import began. The codes are
    // described last, as that step works on the finished plan.
    steps.plan = [user](const io::Table &table, const transfer::Progress &progress) {
        transfer::ImportPlan plan = transfer::PlanAssignmentImport(user, table, progress);
        transfer::DescribeAssignmentCodes(user.databaseName, plan);
        return plan;
    };
    steps.apply = [](db::Database &database, const transfer::ImportPlan &plan,
                     const transfer::Progress &progress, const transfer::ImportLogEntry &log) {
        transfer::ApplyAssignmentImport(database, plan, progress, log);
    };
    QString done;
    // The reload depends on the returned result, the status message only on whether a text was
    // set.
    if (RunScreenImport(this, steps, &done)) {
        LoadLocationItems(ChooserDepCode(), SelectedHwCode());
    }
    if (!done.isEmpty())
        ShowStatusMessage(done);
}

void TfrmHwGl::ActExportExecute()
{
    const QString hwCode = SelectedHwCode();
    if (hwCode.isEmpty())
        return;
    const QString depCode = ChooserDepCode();
    const QString userCode = LoginContext::UserCode().trimmed();
    // The root's code holds angle brackets, which Windows file names cannot contain, so the root
    // gives "货位商品_全部.xlsx".
    const QString name
        = hwCode == QString::fromUtf8(AllLocations) ? QStringLiteral("全部") : hwCode;
    // The export gets the database name and the codes, not the list on screen, so edits not yet
    // saved are not passed to it.
    const QString done = RunScreenExport(
        this, ActExport->text(), QStringLiteral("货位商品_%1.xlsx").arg(name),
        [hwCode, depCode, userCode] {
            return transfer::ExportAssignments(MainDatabaseName(), hwCode, depCode, userCode);
        },
        {3});
    if (!done.isEmpty())
        ShowStatusMessage(done);
}
