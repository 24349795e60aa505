// The location screen's count sheets and shelf labels: each asks in a dialog, builds its document
// (locations/CountSheet, locations/Labels) and hands it to the print library.
#include "locations/HwGl.h"

#include "common/MsgBox.h"
#include "entry/Application.h"
#include "entry/LoginContext.h"
#include "framework/PrintLibrary.h"
#include "locations/CountSheet.h"
#include "locations/CountSheetDialog.h"
#include "locations/LabelDialog.h"
#include "locations/Labels.h"

#include "db/StoredProc.h"
#include "boundary/SuiteEntries.h"
#include "ui/DataGrid.h"
#include "ui/Placement.h"
#include "ui/TreeView.h"

#include <QCheckBox>

// The root's code "<全部>" is not empty, so the root may be printed too; only a tree without a
// selected node ends before the dialog opens.
void TfrmHwGl::ActPrnCountSheetExecute()
{
    const QString hwCode = SelectedHwCode();
    if (hwCode.isEmpty())
        return;
    TfrmPrnCountSheet dialog(this);
    ui::centreOnScreen(&dialog, this);
    const int choice = dialog.exec();
    if (choice == TfrmPrnCountSheet::Cancelled)
        return;
    // Filled after the dialog closes, because the book quantity choice comes from its check box.
    // The department goes in twice, as the chooser's code and as the text shown there.
    CountSheetRequest request;
    request.hwCode = hwCode;
    request.depCode = ChooserDepCode();
    request.depText = cmbDeptTree->text();
    request.userCode = LoginContext::UserCode().trimmed();
    request.storeName = StoreNameOf(LoginContext::DbAlias().trimmed());
    request.bookQty = dialog.chkBookQty->isChecked();
    const suite::SheetDocument sheet = BuildCountSheet(request);
    if (sheet.sections.isEmpty()) {
        MsgInfo(QStringLiteral("所选货位下没有可盘点的商品"));
        return;
    }
    // Both entry names share this lambda, so both must have the signature SheetsFn: the entry
    // arrives as an untyped pointer and the cast checks nothing. The sheet is captured by
    // reference and must outlive the call.
    CallPrintLibrary(choice == TfrmPrnCountSheet::Preview ? "rvViewSheets" : "rvOutputSheets",
                     [&sheet](void *entry) {
                         reinterpret_cast<suite::SheetsFn>(entry)(CurrentApplication(), &sheet);
                     });
    ShowPrintedFile();
}

void TfrmHwGl::ActPrnLabelsExecute()
{
    const QString user = LoginContext::UserCode().trimmed();
    TfrmPrnLabels dialog(this);
    dialog.setSettings(LoadLabelSettings(user));
    ui::centreOnScreen(&dialog, this);
    const int choice = dialog.exec();
    if (choice == TfrmPrnLabels::Cancelled)
        return;
    // Saved as soon as the dialog is confirmed, so the choice is kept even when no label results
    // below. A failed write only warns, and printing goes on with the settings in hand.
    const LabelSettings settings = dialog.settings();
    if (!SaveLabelSettings(user, settings))
        MsgWarn(QStringLiteral("标签设置无法保存：") + LabelSettingsPath(user));

    suite::LabelDocument document;
    document.layout = settings.layout;
    if (!settings.itemLabels) {
        document.title = QStringLiteral("货位标签");
        document.labels = LocationLabels(ReadLocations(), SelectedHwCode());
    } else {
        document.title = QStringLiteral("商品标签");
        QList<ItemLabelRow> rows;
        // A closed list counts as zero rows, which leads to the "nothing to print" message instead
        // of a read from a closed data set.
        const int count = spShowXcPlu->isOpen() ? spShowXcPlu->recordCount() : 0;
        const auto text = [this](int row, const char *field) {
            return spShowXcPlu->value(row, spShowXcPlu->fieldIndex(QString::fromLatin1(field)))
                .toString()
                .trimmed();
        };
        for (int r = 0; r < count; ++r) {
            // The mark is looked up with the same row number as the fields, so the grid's rows and
            // the list's rows must stay in the same order.
            if (settings.markedOnly && !dgrdHead->isMarked(r))
                continue;
            rows << ItemLabelRow {text(r, "HwCode"), text(r, "SerialNo"), text(r, "PluCode"),
                                  text(r, "PluName"), text(r, "DepCode")};
        }
        // The list follows this screen's node (the shared CurHwCode may be another screen's).
        const QString listed = SelectedHwCode();
        // Facts are read only when some row is left to print. Without a selected node the shared
        // location code stands in for the screen's own.
        if (!rows.isEmpty())
            document.labels = ItemLabels(
                rows, ReadItemFacts(listed.isEmpty() ? HwGlShared().CurHwCode : listed));
    }
    if (document.labels.isEmpty()) {
        MsgInfo(QStringLiteral("没有可打印的标签"));
        return;
    }
    CallPrintLibrary(choice == TfrmPrnLabels::Preview ? "rvViewLabels" : "rvOutputLabels",
                     [&document](void *entry) {
                         reinterpret_cast<suite::LabelsFn>(entry)(CurrentApplication(), &document);
                     });
    ShowPrintedFile();
}
