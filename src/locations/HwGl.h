#pragma once

#include "entry/Application.h"
#include "framework/TreeGridScreen.h"

class QLabel;

namespace db {
class DataSource;
class Query;
class StoredProc;
class Table;
} // namespace db
namespace ui {
class TreeCombo;
class TreeNode;
}

// State of the location screens shared library-wide: the location code of the last selected
// tree node and the department code of the chooser. A new screen overwrites them at its first
// tree selection.
struct HwGlState
{
    QString CurHwCode;
    QString CurDepCode;
};
HwGlState &HwGlShared();

// The storage-location item list screen "货位商品清单": the location tree, a department chooser
// limited by the user's department rights, and the items assigned to the selected location in
// serial-number order. Items are added through the multi-choice picker, deleted, renumbered and
// saved in one transaction. Rights come from CurrentRights() ("Kc0106"). A user with the
// extended function "1" also gets the location maintenance menu on the tree.
//
// Owned by the application object current at creation; frees itself when closed. Each time it is
// shown it copies the library's HwGlCloseProc and calls that copy once when destroyed.
class TfrmHwGl : public TfrmBaseARpt
{
    Q_OBJECT
public:
    explicit TfrmHwGl(QWidget *owner);
    ~TfrmHwGl() override;

    QLabel *lblDept = nullptr;
    ui::TreeCombo *cmbDeptTree = nullptr;
    db::StoredProc *spShowXcPlu = nullptr;
    db::DataSource *dsHead = nullptr;
    db::Query *tmpQry = nullptr;
    db::Table *tblTree = nullptr;
    QAction *ActRefresh = nullptr;
    QAction *ActReSort = nullptr;
    QAction *ActDelXcPlu = nullptr;
    QAction *ActDelAll = nullptr;
    QAction *ActAddHw = nullptr;
    QAction *ActEditHw = nullptr;
    QAction *ActDelHw = nullptr;
    QAction *ActAddPlu = nullptr;
    QAction *ActAddAll = nullptr;
    QAction *ActPrnCountSheet = nullptr;
    QAction *ActPrnLabels = nullptr;
    QAction *ActImport = nullptr; // 导入货位商品 (HwGlTransfer.cpp)
    QAction *ActExport = nullptr; // 导出货位商品
    QMenu *pMnu1 = nullptr; // location maintenance
    QMenu *pMnu2 = nullptr; // the grid's pop-up menu
    QMenu *pMnu3 = nullptr;

    // Per-screen state.
    QString WhereSql;
    QString OrderSql;
    int NextSerialNo = 1;

    // (Re)opens the item list for the department and location codes; nothing for an empty
    // location code. Pending changes are dropped. Errors reach the caller.
    void LoadLocationItems(const QString &depCode, const QString &hwCode);
    // The department code of the chooser's text.
    QString ChooserDepCode() const;
    // The location code of the selected tree node ("<全部>" for the root; empty without one).
    QString SelectedHwCode() const;
    bool isSelectedLeaf() const;

    void FormCreate();
    void FormShow() override;
    void FormClose(CloseAction &action) override;
    void FormDestroy();
    void ftvItemChange();
    int ftvItemGetImageIndex(ui::TreeNode *node) const;
    int ftvItemGetSelectedIndex(ui::TreeNode *node) const;
    void cmbDeptTreeChange();
    void dsHeadDataChange();

    void ActRefreshExecute();
    void actQueryExecute() override;
    void actFiltExecute() override;
    void actColumnExecute() override;
    void actSortExecute() override;
    void actFindExecute() override { ActFindExecute(); }
    void ActFindExecute();
    void actPrintExecute() override;
    void actPreviewExecute() override;
    // Count sheets and shelf labels of the selected node (locations/HwGlPrint.cpp).
    void ActPrnCountSheetExecute();
    void ActPrnLabelsExecute();

    void actAddExecute() override;
    void actDeleteExecute() override;
    void actEditExecute() override;
    void actSaveExecute() override;
    void actCancelExecute() override;
    void ActReSortExecute();
    void ActDelXcPluExecute();
    void ActDelAllExecute();
    bool spShowXcPluNewRecord() const { return false; } // the list never takes new rows

    void ActAddHwExecute();
    void ActEditHwExecute();
    void ActDelHwExecute();
    void ActImportExecute();
    void ActExportExecute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createComponents();
    void createScreenActions();
    void createMenus();
    // Browsing: save and cancel off, add and delete by the selected node and the rights.
    void setBrowsing();
    // 增加 and 删除: a leaf location selected, the right, and some department right.
    void enableLeafActions();
    void setEditing();
    void printList(bool preview);
    void offerLocationMaintenance();
    void enableTransferActions();

    CloseProc m_closeProc = nullptr;
    // Whether the user holds any department right (read with the function rights).
    bool m_holdsDepartments = false;
    // While the show sets up the tree and the chooser, each of which selects "all": the list
    // is loaded once at its end, for the last selection.
    bool m_holdLoads = false;
    bool m_heldLoad = false;
    QString m_heldDepCode, m_heldHwCode;
};
