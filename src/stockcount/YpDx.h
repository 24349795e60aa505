#pragma once

#include "framework/TreeGridScreen.h"
#include "stockcount/YpDxStore.h"

class QMenu;
namespace ui {
class TreeNode;
}

namespace db {
class DataSource;
class StoredProc;
} // namespace db

// State of the tie list screens shared library-wide: the department of the last selected tree
// node, and the condition and order texts handed to the list procedure (emptied by every new
// screen).
struct YpDxState
{
    QString CurDepCode;
    QString WhereSql;
    QString OrderSql;
};
YpDxState &YpDxShared();

// The stock-count sales mapping list screen "以盘定销商品": the department tree (all
// departments) and the ties of the selected department through dbo.sKcShowYpDxPlu, with the
// item names of both codes (read a block of rows at a time, when first shown or read). Ties
// are added one at a time through TfrmSetYpDx or many at once through TfrmBatchSet (leaf
// departments only), and deleted one by one or per department.
//
// Owned by the application object current at creation; frees itself when closed. When
// destroyed it calls the library's YpDxCloseProc of the moment (that of the latest ShowYpDx).
class TfrmYpDx : public TfrmBaseARpt
{
    Q_OBJECT
public:
    explicit TfrmYpDx(QWidget *owner);
    ~TfrmYpDx() override;

    db::StoredProc *spShowXcPlu = nullptr;
    db::DataSource *dsHead = nullptr;
    QAction *ActBatchAdd = nullptr;
    QAction *ActDelYpDx = nullptr;
    QAction *ActDelAll = nullptr;
    QAction *ActRefresh = nullptr;
    QAction *ActImportYpDx = nullptr; // 导入以盘定销 (YpDxTransfer.cpp)
    QAction *ActExportYpDx = nullptr; // 导出以盘定销
    QMenu *pmnHead = nullptr; // the grid's pop-up menu

    // (Re)opens the list. A failure is shown ("显示以盘定销商品出错！请查看日志！") and logged as
    // an error entry; the list then stays closed.
    void LoadYpDxPlu(const QString &depCode, const QString &whereSql, const QString &orderSql);
    // Stores a tie unless the item already has one in the department; true when inserted. A
    // lost connection (db::ConnectionError) reaches the caller; other database errors: false.
    bool InsertYpDx(const QString &pdPluCode, const QString &xsPluCode, const QString &depCode);
    // Deletes the tie of an item in a department; true when the statement ran. Only within the
    // user's department rights; a deletion that removed a tie writes a log row.
    bool DeleteYpDx(const QString &pdPluCode, const QString &depCode);
    // Whether the rights user of the login may change the ties of the department (the rights
    // the tie dialog checks). Database errors reach the caller.
    bool MayChangeDepartment(const QString &depCode) const;

    // The department code of the selected node ("<全部>" for the root, empty without one) and
    // whether it is a leaf department.
    QString SelectedDepCode() const;
    bool isSelectedLeaf() const;

    void FormCreate();
    void FormShow() override;
    void FormClose(CloseAction &action) override;
    void FormDestroy();
    void ftvItemChange();
    int ftvItemGetImageIndex(ui::TreeNode *node) const;
    int ftvItemGetSelectedIndex(ui::TreeNode *node) const;
    void spShowXcPluLoaded();
    // Statements that read names since the list was loaded.
    int nameReads() const { return m_itemNames.reads(); }
    QVariant spShowXcPluItemName(int rawRow, const QVariant &code);
    void dsHeadDataChange();

    void actAddExecute() override;
    void ActBatchAddExecute();
    void ActDelYpDxExecute();
    void ActDelAllExecute();
    void ActRefreshExecute();
    void ActImportYpDxExecute();
    void ActExportYpDxExecute();
    void actColumnExecute() override;
    void actFiltExecute() override;
    void actSortExecute() override;
    void actPreviewExecute() override;
    void actPrintExecute() override;

private:
    void createComponents();
    void createScreenActions();
    void printList(bool preview);
    // Each column as wide as its title and the texts of the first rows of the list.
    void fitColumns();
    // The operation log row of a deletion ("<what>：N 条"), when it removed rows.
    void logRemoval(const QString &what, int removed);
    // Reads every name of the list not read yet (before a print or a filter, which read all
    // rows); false when that failed, after the failure was told.
    bool readAllNames();
    // A failed read of names, told as a failed load: the list of that load closes.
    void reportNameError(const QString &message, int load);

    // Names of the codes of the loaded list, read when first shown or read.
    LazyItemNames m_itemNames;
    int m_load = 0; // counts the loads, so that a late failure closes only its own
    bool m_namesFailed = false; // a read of this load failed: no more are tried
};
