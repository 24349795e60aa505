/*
 * Implements the screen that lists the goods kept at a storage location, with a location tree, a
 * department chooser and an editable grid. A change in the tree or the chooser updates the state
 * shared through HwGlShared and ends in LoadLocationItems, which reruns the stored procedure.
 * Serial-number edits and toolbar deletions gather in the data set's cache until actSaveExecute
 * writes them, whereas ActDelXcPlu and ActDelAll go straight to DeleteLocationItems and reload.
 * Rights are loaded in FormCreate and decide which actions later steps enable. setBrowsing and
 * setEditing switch the screen between its two modes.
 */
#include "locations/HwGl.h"

#include "common/MsgBox.h"
#include "common/OperationLog.h"
#include "common/TextUtils.h"
#include "common/UserRights.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"
#include "framework/BasePanels.h"
#include "framework/GridPrinter.h"
#include "framework/GridTools.h"
#include "framework/PrintLibrary.h"
#include "locations/CreateHw.h"
#include "locations/LocationItems.h"
#include "locations/LocationTree.h"

#include "db/ConditionText.h"
#include "db/Database.h"
#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/StoredProc.h"
#include "db/Table.h"
#include "ui/DataGrid.h"
#include "ui/Icons.h"
#include "ui/TreeView.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>

namespace {

const char kPosition[] = "货位管理模块";
const QString kFunCode = QStringLiteral("Kc0106"); // the function whose rights the screen reads
const char kLayoutKey[] = "KcHwGl";
const QString kSerialNo = QStringLiteral("SerialNo");

// Every node shows the same pair of images, whether leaf or branch.
constexpr int kNodeImage = 27;
constexpr int kSelectedNodeImage = 26;

QWidget *makeHwGl(QWidget *owner)
{
    return new TfrmHwGl(owner);
}

// Registers the factory while static objects are initialised, so the screen can be created by its
// kind without this class being named elsewhere.
const bool registered = RegisterScreenFactory(ScreenKind::HwGl, makeHwGl);

// The rights of the storage-location function; none before a screen has loaded them.
const TZyRight &rights()
{
    static const TZyRight none;
    const std::unique_ptr<TZyRight> &current = CurrentRights();
    return current ? *current : none;
}

} // namespace

// One state for the whole program, built at the first call. It outlives the screen, so the
// department and location last chosen are still there when the screen is opened again.
HwGlState &HwGlShared()
{
    static HwGlState state;
    return state;
}

// The order of the calls matters: the menus are filled with actions that createScreenActions
// makes, and the widgets and actions exist before FormCreate loads the rights.
TfrmHwGl::TfrmHwGl(QWidget *owner)
    : TfrmBaseARpt(owner, QStringLiteral("frmHwGl"))
{
    Q_UNUSED(registered);
    setWindowTitle(QStringLiteral("货位商品清单"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);
    createComponents();
    createScreenActions();
    createMenus();
    FormCreate();
}

// The component signals are cut first, so that children being torn down cannot call slots of a
// half-destroyed screen; then FormDestroy tells the host that the screen is gone.
TfrmHwGl::~TfrmHwGl()
{
    disconnectComponents();
    FormDestroy();
}

void TfrmHwGl::createComponents()
{
    auto *chooser = new QWidget(Panel1);
    auto *row = new QHBoxLayout(chooser);
    row->setContentsMargins(8, 0, 8, 0);
    lblDept = new QLabel(QStringLiteral("部门："), chooser);
    lblDept->setObjectName(QStringLiteral("lblDept"));
    cmbDeptTree = new ui::TreeCombo(chooser);
    cmbDeptTree->setObjectName(QStringLiteral("cmbDeptTree"));
    cmbDeptTree->setFixedWidth(220);
    row->addWidget(lblDept);
    row->addWidget(cmbDeptTree);
    row->addStretch(1);
    Panel1->layout()->addWidget(chooser);

    spShowXcPlu = new db::StoredProc(this);
    spShowXcPlu->setObjectName(QStringLiteral("spShowXcPlu"));
    spShowXcPlu->setProcName(QStringLiteral("dbo.sKcShowHwPlu"));
    spShowXcPlu->setFieldType(QStringLiteral("HwCode"), db::FieldType::Text, 8);
    spShowXcPlu->setFieldType(QStringLiteral("HwName"), db::FieldType::Text, 20);
    spShowXcPlu->setFieldType(kSerialNo, db::FieldType::Integer);
    spShowXcPlu->setFieldType(QStringLiteral("PluCode"), db::FieldType::Text, 13);
    spShowXcPlu->setFieldType(QStringLiteral("PluName"), db::FieldType::Text, 30);
    spShowXcPlu->setFieldType(QStringLiteral("DepCode"), db::FieldType::Text, 8);
    spShowXcPlu->setFieldType(QStringLiteral("DepName"), db::FieldType::Text, 20);
    spShowXcPlu->setCachedUpdates(true);
    spShowXcPlu->setModifySql(LocationItemModifySql());
    spShowXcPlu->setDeleteSql(LocationItemDeleteSql());
    spShowXcPlu->setNewRecordHook([this] { return spShowXcPluNewRecord(); });
    loadInChunks(spShowXcPlu);

    dsHead = new db::DataSource(this);
    dsHead->setObjectName(QStringLiteral("dsHead"));
    dsHead->setDataSet(spShowXcPlu);
    connectGuarded(dsHead, &db::DataSource::dataChanged, &TfrmHwGl::dsHeadDataChange);
    setNavigationSource(dsHead);

    tmpQry = new db::Query(this);
    tmpQry->setObjectName(QStringLiteral("tmpQry"));
    tblTree = new db::Table(this);
    tblTree->setObjectName(QStringLiteral("tblTree"));

    // Only SerialNo is ever written back, so it is the one column that takes typing.
    const auto column = [](const char *field, const char *title, int width) {
        ui::GridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.readOnly = true;
        return c;
    };
    ui::GridColumn serial = column("SerialNo", "序号", 56);
    serial.readOnly = false;
    serial.color = QColor(208, 231, 249);
    dgrdHead->setColumns({column("HwCode", "货位编码", 70), column("HwName", "货位名称", 140),
                          serial, column("PluCode", "商品编码", 100),
                          column("PluName", "商品名称", 200), column("DepCode", "部门编码", 70),
                          column("DepName", "部门名称", 140)});
    dgrdHead->setDataSource(dsHead);
    dgrdHead->setFooterVisible(false);
    dgrdHead->setMultiSelect(true);
    // The grid starts locked as a whole. setEditing lifts this lock, after which the per-column
    // flags still leave the serial number as the one editable column.
    dgrdHead->setReadOnly(true);

    ftvItem->setImageList(treeImages(kNodeImage, kSelectedNodeImage));
    // Wide enough for a usual code and name ("01010101-" and ten characters) four levels deep.
    const int treeWidth = ftvItem->fontMetrics().horizontalAdvance(QStringLiteral("01010101-"))
        + 10 * ftvItem->fontMetrics().horizontalAdvance(QChar(0x8D27))
        + 4 * ftvItem->indentation() + ftvItem->iconSize().width() + 32;
    Splitter1->setSizes({qMax(treeWidth, 217), 600});
    ftvItem->setImageIndexHandler([this](ui::TreeNode *node, bool selected) {
        return selected ? ftvItemGetSelectedIndex(node) : ftvItemGetImageIndex(node);
    });
    connectGuarded(ftvItem, &ui::TreeView::nodeChanged, &TfrmHwGl::ftvItemChange);
    connectGuarded(cmbDeptTree, &ui::TreeCombo::textChanged, &TfrmHwGl::cmbDeptTreeChange);
}

void TfrmHwGl::createScreenActions()
{
    actFind->setText(QStringLiteral("查询商品(&F)"));
    ActRefresh = screenAction(QStringLiteral("ActRefresh"), QStringLiteral("刷新"), {},
                              &TfrmHwGl::ActRefreshExecute, 26);
    ActRefresh->setProperty(kReloadsListProperty, true);
    ActReSort = screenAction(QStringLiteral("ActReSort"), QStringLiteral("重新排序"), {},
                             &TfrmHwGl::ActReSortExecute, 13);
    ActDelXcPlu = screenAction(QStringLiteral("ActDelXcPlu"), QStringLiteral("删除"),
                               QStringLiteral("Alt+C"), &TfrmHwGl::ActDelXcPluExecute);
    ActDelAll = screenAction(QStringLiteral("ActDelAll"), QStringLiteral("删除所有"),
                             QStringLiteral("Alt+S"), &TfrmHwGl::ActDelAllExecute);
    ActAddHw = screenAction(QStringLiteral("ActAddHw"), QStringLiteral("增加货位"),
                            QStringLiteral("Alt+A"), &TfrmHwGl::ActAddHwExecute, 3);
    ActEditHw = screenAction(QStringLiteral("ActEditHw"), QStringLiteral("编辑货位"),
                             QStringLiteral("Alt+E"), &TfrmHwGl::ActEditHwExecute, 4);
    ActDelHw = screenAction(QStringLiteral("ActDelHw"), QStringLiteral("删除货位"),
                            QStringLiteral("Alt+D"), &TfrmHwGl::ActDelHwExecute, 5);
    // Offered by the suite's other location screens; nothing on this one.
    ActAddPlu = createAction(QStringLiteral("ActAddPlu"), QStringLiteral("添加商品"), 0,
                             QStringLiteral("Operate"), QKeySequence(QStringLiteral("Alt+V")));
    ActAddAll = createAction(QStringLiteral("ActAddAll"), QStringLiteral("增加全部"), 0,
                             QStringLiteral("Operate"), QKeySequence(QStringLiteral("Alt+B")));
    ActPrnCountSheet = screenAction(QStringLiteral("ActPrnCountSheet"), QStringLiteral("打印盘点表"),
                                    {}, &TfrmHwGl::ActPrnCountSheetExecute, 1);
    ActPrnLabels = screenAction(QStringLiteral("ActPrnLabels"), QStringLiteral("打印标签"), {},
                                &TfrmHwGl::ActPrnLabelsExecute, 1);
    ActImport = screenAction(QStringLiteral("ActImport"), QStringLiteral("导入货位商品"), {},
                             &TfrmHwGl::ActImportExecute);
    ActExport = screenAction(QStringLiteral("ActExport"), QStringLiteral("导出货位商品"), {},
                             &TfrmHwGl::ActExportExecute);
    // A file read in and a file written out; the image list has no picture for either.
    ActImport->setIcon(
        ui::themeIcon(QStringLiteral("document-open"), QStyle::SP_DialogOpenButton));
    ActExport->setIcon(ui::themeIcon(QStringLiteral("document-save-as"), QStyle::SP_DriveFDIcon));

    addToolButton(QStringLiteral("tbtnPrnCountSheet"), ActPrnCountSheet, QStringLiteral("盘点表"));
    addToolButton(QStringLiteral("tbtnPrnLabels"), ActPrnLabels, QStringLiteral("标签"));
    addToolSeparator();
    addToolButton(QStringLiteral("tbtnRefresh"), ActRefresh, QStringLiteral("刷新"));
    addToolSeparator();
    addToolButton(QStringLiteral("tbtnAdd"), actAdd, QStringLiteral("增加"));
    addToolButton(QStringLiteral("tbtnEdit"), actEdit, QStringLiteral("修改"));
    addToolButton(QStringLiteral("tbtnDelete"), actDelete, QStringLiteral("删除"));
    addToolButton(QStringLiteral("tbtnReSort"), ActReSort, QStringLiteral("排序"));
    addToolButton(QStringLiteral("tbtnSave"), actSave, QStringLiteral("保存"));
    addToolButton(QStringLiteral("tbtnCancel"), actCancel, QStringLiteral("取消"));
    addToolSeparator();
    addToolButton(QStringLiteral("tbtnImport"), ActImport, QStringLiteral("导入"));
    addToolButton(QStringLiteral("tbtnExport"), ActExport, QStringLiteral("导出"));
}

void TfrmHwGl::createMenus()
{
    const auto menu = [this](const char *name, const QList<QAction *> &actions) {
        auto *m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        m->addActions(actions);
        return m;
    };
    pMnu1 = menu("pMnu1", {ActAddHw, ActEditHw, ActDelHw});
    pMnu2 = menu("pMnu2", {actAdd, actDelete, ActReSort, actPreview, actPrint, ActPrnCountSheet,
                           ActPrnLabels});
    pMnu3 = menu("pMnu3", {actFind, ActAddPlu, ActAddAll, ActReSort});

    attachPopupMenu(dgrdHead->view(), pMnu2);
}

// Two user codes are in play: the function rights are read for RightsUserCode, the departments for
// UserCode. The departments are reduced to a flag, since enableLeafActions needs to know only
// whether there is at least one.
void TfrmHwGl::FormCreate()
{
    WhereSql.clear();
    OrderSql.clear();
    NextSerialNo = 1;
    CurrentRights()
        = LoadRights(LoginContext::RightsUserCode().trimmed(), kFunCode);
    m_holdsDepartments = !DepartmentRightCodes(LoginContext::UserCode().trimmed()).isEmpty();
}

void TfrmHwGl::showEvent(QShowEvent *event)
{
    // Copied at every show, before anything of the show can fail, so the host always hears of
    // the screen's end.
    if (!event->spontaneous())
        m_closeProc = Library().HwGlCloseProc;
    TfrmBaseARpt::showEvent(event);
}

void TfrmHwGl::FormShow()
{
    TfrmBaseARpt::FormShow();
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kPosition), QStringLiteral("进入"));
    // Filling the tree and the chooser below can fire their change handlers several times, each
    // asking for a list. While this flag is set, LoadLocationItems only remembers the latest
    // request, so the stored procedure runs at most once for them instead of once per signal.
    m_holdLoads = true;
    m_heldLoad = false;
    // Also clears the flag when a step below throws; otherwise the open screen would go on
    // remembering requests and never load a list.
    const auto release = qScopeGuard([this] { m_holdLoads = false; });
    LoadLocationTree(ftvItem);
    const bool query = rights().IsQuery;
    for (QAction *action : {actColumn, actQuery, ActRefresh, actFilt, actFind})
        action->setEnabled(query);
    // Without the query right the list stays empty: the status strip says why.
    if (!query)
        basepanels::statusHint(Panel2)->setText(QStringLiteral("无查询权限：") + kFunCode);
    actSort->setEnabled(false);
    actClose->setEnabled(true);
    ActPrnCountSheet->setEnabled(rights().IsPrint);
    ActPrnLabels->setEnabled(rights().IsPrint);
    LoadDepartmentTree(cmbDeptTree, LoginContext::UserCode().trimmed());
    ftvItem->expandAll();
    cmbDeptTree->setText(QString::fromUtf8(AllLocations));
    m_holdLoads = false;
    // The flag had to be cleared first, or this call would be held as well. With requests for "01"
    // and then "0101" only "0101" is loaded; with none, nothing is.
    if (std::exchange(m_heldLoad, false))
        LoadLocationItems(m_heldDepCode, m_heldHwCode);
    m_closeProc = Library().HwGlCloseProc;
    // Must precede the next call: it takes the columns as createComponents set them, before the
    // user's own layout is applied over them.
    SaveDefaultLayout(dgrdHead, QString::fromLatin1(kLayoutKey));
    LoadCurrentLayout(dgrdHead, QString::fromLatin1(kLayoutKey));
    offerLocationMaintenance();
    enableTransferActions();
}

// Without IsFunEx1 the method returns before the tree gets its popup menu. With it, the insert,
// update and delete rights still switch the three entries one by one.
void TfrmHwGl::offerLocationMaintenance()
{
    const TZyRight &r = rights();
    if (!r.IsFunEx1)
        return;
    ActAddHw->setEnabled(r.IsInsert);
    ActEditHw->setEnabled(r.IsUpdate);
    ActDelHw->setEnabled(r.IsDelete);
    attachPopupMenu(ftvItem, pMnu1);
}

void TfrmHwGl::FormClose(CloseAction &action)
{
    TfrmBaseARpt::FormClose(action);
    SaveCurrentLayout(dgrdHead, QString::fromLatin1(kLayoutKey));
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kPosition), QStringLiteral("退出"));
}

void TfrmHwGl::FormDestroy()
{
    // Copied and cleared before the call, so a callback that leads back here finds null and the
    // host is not told twice.
    if (m_closeProc) {
        const CloseProc closeProc = m_closeProc;
        m_closeProc = nullptr;
        closeProc();
    }
}

QString TfrmHwGl::ChooserDepCode() const
{
    const QString text = cmbDeptTree->text();
    return text.isEmpty() ? QString() : SplitField(text, u'-', u'L');
}

QString TfrmHwGl::SelectedHwCode() const
{
    return LocationCodeOf(ftvItem->selectedNode());
}

bool TfrmHwGl::isSelectedLeaf() const
{
    const ui::TreeNode *node = ftvItem->selectedNode();
    return node && ui::TreeView::leafFlag(node) == QStringLiteral("1");
}

// Closes the list and reopens it with the given department and location plus the current WhereSql
// and OrderSql, so a condition or order stays in force when another node is chosen. An empty
// location code leaves the present list untouched.
void TfrmHwGl::LoadLocationItems(const QString &depCode, const QString &hwCode)
{
    if (hwCode.isEmpty())
        return;
    if (m_holdLoads) {
        m_heldLoad = true;
        m_heldDepCode = depCode;
        m_heldHwCode = hwCode;
        return;
    }
    ShowStatusMessage(QString()); // "已保存 N 行" and the like speak of the last list only
    spShowXcPlu->close();
    spShowXcPlu->setDatabaseName(MainDatabaseName());
    spShowXcPlu->clearParams();
    spShowXcPlu->setParam(QStringLiteral("@pDepCode"), depCode);
    spShowXcPlu->setParam(QStringLiteral("@pHwCode"), hwCode);
    // A condition or order text may name the list's own fields only.
    static const db::ColumnNames listFields({QStringLiteral("HwCode"), QStringLiteral("HwName"),
                                             kSerialNo, QStringLiteral("PluCode"),
                                             QStringLiteral("PluName"), QStringLiteral("DepCode"),
                                             QStringLiteral("DepName")});
    spShowXcPlu->setParam(QStringLiteral("@pWhereSql"),
                          QVariant::fromValue(db::ConditionText(WhereSql, listFields)));
    spShowXcPlu->setParam(QStringLiteral("@pOrderSql"),
                          QVariant::fromValue(db::ConditionText(OrderSql, listFields)));
    spShowXcPlu->setParam(QStringLiteral("@pUserCode"), LoginContext::UserCode().trimmed());
    spShowXcPlu->open();
}

// Also the reload path for refresh, query and sort. Without a selected node CurHwCode keeps its
// last value: if "0101" was shown and the selection is gone, its list is loaded again.
// enableLeafActions looks at the node itself, so adding and deleting are off in that case.
void TfrmHwGl::ftvItemChange()
{
    HwGlState &state = HwGlShared();
    ui::TreeNode *node = ftvItem->selectedNode();
    state.CurDepCode = ChooserDepCode();
    if (node)
        state.CurHwCode = LocationCodeOf(node);
    LoadLocationItems(state.CurDepCode, state.CurHwCode);
    enableLeafActions();
}

void TfrmHwGl::enableLeafActions()
{
    // Without a single department right the user lists no row and may store none anywhere
    // (the server refuses every row of such a user as well).
    const bool leaf = isSelectedLeaf() && m_holdsDepartments;
    actAdd->setEnabled(leaf && rights().IsInsert);
    actDelete->setEnabled(leaf && rights().IsDelete);
}

int TfrmHwGl::ftvItemGetImageIndex(ui::TreeNode *) const
{
    return kNodeImage;
}

int TfrmHwGl::ftvItemGetSelectedIndex(ui::TreeNode *) const
{
    return kSelectedNodeImage;
}

void TfrmHwGl::cmbDeptTreeChange()
{
    HwGlShared().CurDepCode = ChooserDepCode();
    LoadLocationItems(HwGlShared().CurDepCode, SelectedHwCode());
}

void TfrmHwGl::dsHeadDataChange()
{
    const TZyRight &r = rights();
    // A closed list counts as empty, which switches off the actions below that need a row and
    // shows a count of 0.
    const int n = spShowXcPlu->isOpen() ? spShowXcPlu->recordCount() : 0;
    ActDelXcPlu->setEnabled(r.IsDelete && n > 0);
    ActDelAll->setEnabled(r.IsUpdate && r.IsDelete && n > 0);
    actPrint->setEnabled(r.IsPrint && n > 0);
    actPreview->setEnabled(r.IsPrint && n > 0);
    // An enabled actSave means editing is under way. Without this test a data change during
    // editing would switch actEdit back on after setEditing turned it off.
    actEdit->setEnabled(r.IsUpdate && n > 0 && !actSave->isEnabled());
    UpdateNavActions(dsHead);
    pnlRecordcount->setText(QStringLiteral("记录数：") + QString::number(n));
}

void TfrmHwGl::ActRefreshExecute()
{
    ftvItemChange();
}

void TfrmHwGl::actQueryExecute()
{
    const std::optional<QueryAnswer> answer = ShowQueryDialog(QString::fromLatin1(kLayoutKey));
    // Closing the dialog with no answer and answering without confirming both leave the old
    // condition in force.
    if (!answer || !answer->confirmed)
        return;
    WhereSql = answer->condition;
    // A condition of blanks only, such as "  ", clears the condition display instead of showing
    // its description.
    ShowStatusCondition(answer->condition.trimmed().isEmpty() ? QString() : answer->description);
    ftvItemChange();
}

void TfrmHwGl::actFiltExecute()
{
    FilterGrid(dgrdHead);
}

void TfrmHwGl::actColumnExecute()
{
    ChooseColumns(dgrdHead, QString::fromLatin1(kLayoutKey));
}

void TfrmHwGl::actSortExecute()
{
    bool confirmed = false;
    QString order = OrderSql;
    SortGrid(dgrdHead, confirmed, order);
    if (!confirmed)
        return;
    OrderSql = order;
    ftvItemChange();
}

void TfrmHwGl::ActFindExecute()
{
    LocateRecord(dgrdHead);
}

void TfrmHwGl::printList(bool preview)
{
    TdbGridEhPrn printer;
    const TdbGridEhPrn::ReleaseGuard release(printer);
    printer.DataSet = spShowXcPlu;
    printer.Grid = dgrdHead;
    printer.Title = QStringLiteral("货位") + HwGlShared().CurHwCode + QStringLiteral("的商品编码");
    TakePrintedFile(); // what an earlier request wrote is not this one's
    preview ? printer.Preview() : printer.Print();
    ShowPrintedFile();
}

void TfrmHwGl::actPrintExecute()
{
    printList(false);
}

void TfrmHwGl::actPreviewExecute()
{
    printList(true);
}

// Returns the screen to browsing after a save or a cancel. actEdit is worked out from the list
// here, because dsHeadDataChange keeps it off for as long as actSave is enabled.
void TfrmHwGl::setBrowsing()
{
    const TZyRight &r = rights();
    enableLeafActions();
    actSave->setEnabled(false);
    actCancel->setEnabled(false);
    ActReSort->setEnabled(false);
    actEdit->setEnabled(r.IsUpdate && spShowXcPlu->isOpen() && !spShowXcPlu->isEmpty());
    dgrdHead->setReadOnly(true);
}

// actAdd and actDelete are blocked while serial numbers are being edited, since the one reloads
// the list and the other saves at once; save, cancel and renumber become available instead.
void TfrmHwGl::setEditing()
{
    actAdd->setEnabled(false);
    actDelete->setEnabled(false);
    actEdit->setEnabled(false);
    actSave->setEnabled(true);
    actCancel->setEnabled(true);
    ActReSort->setEnabled(true);
    dgrdHead->setReadOnly(false);
}

void TfrmHwGl::actAddExecute()
{
    const QString hwCode = SelectedHwCode();
    NextSerialNo = ReadMaxSerialNo(hwCode);
    // The name is shown and searched only: the answer keeps the first three fields.
    const QStringList picked
        = PickMany(QStringLiteral("tXtKc K,tXtPlu P Where K.PluCode=P.PluCode "),
                   QStringLiteral("K.PluCode|P.BarCode|K.DepCode|P.PluName"),
                   QStringLiteral("商品编码|商品条码|部门编码|商品名称"), 3);
    try {
        // Reloads only when something was added. Exceptions other than ConnectionError are not
        // caught here and go on to the caller.
        if (AddPickedItems(picked, hwCode, NextSerialNo) > 0)
            LoadLocationItems(ChooserDepCode(), SelectedHwCode());
    } catch (const db::ConnectionError &error) {
        // The server went away during the add: one box, and no reload that would only fail
        // again; 增加 once the database is back asks about the items stored before it.
        reportFailure(QStringLiteral("货位商品清单增加失败"), error);
    }
}

// Removes the marked rows, or the current row when none is marked, from the cached list and then
// saves at once. Declining the question changes nothing.
void TfrmHwGl::actDeleteExecute()
{
    if (!spShowXcPlu->isOpen())
        return;
    if (!MsgAsk(QStringLiteral("确认删除所选择数据吗？")))
        return;
    const QList<db::Bookmark> marked = dgrdHead->markedRows();
    if (marked.isEmpty()) {
        if (!spShowXcPlu->isEmpty()) {
            if (spShowXcPlu->state() == db::DataSet::State::Edit)
                spShowXcPlu->post();
            spShowXcPlu->deleteCurrent();
        }
    } else {
        // Keeps the bound controls still while the cursor jumps from mark to mark; released at the
        // end of this block, before the save below.
        const db::DataSet::HeldControls held(*spShowXcPlu);
        for (const db::Bookmark bookmark : marked) {
            // A bookmark that no longer leads to a row is skipped; deleting anyway would hit
            // whichever row is current.
            if (spShowXcPlu->gotoBookmark(bookmark))
                spShowXcPlu->deleteCurrent();
        }
        // The marks refer to rows that are now deleted, and left in place they would count as a
        // selection at the next delete.
        dgrdHead->clearMarks();
    }
    actSaveExecute();
}

// Identifies the row by item, department and location together and passes it straight to
// DeleteLocationItems, past the cache; the reload then brings the list in line.
void TfrmHwGl::ActDelXcPluExecute()
{
    DeleteLocationItems(spShowXcPlu->text(QStringLiteral("PluCode")),
                        spShowXcPlu->text(QStringLiteral("DepCode")),
                        spShowXcPlu->text(QStringLiteral("HwCode")));
    LoadLocationItems(HwGlShared().CurDepCode, SelectedHwCode());
}

// Item and department are passed empty, which leaves the location as the only criterion. It is the
// location of the current list row, not the one selected in the tree.
void TfrmHwGl::ActDelAllExecute()
{
    DeleteLocationItems(QString(), QString(), spShowXcPlu->text(QStringLiteral("HwCode")));
    LoadLocationItems(HwGlShared().CurDepCode, SelectedHwCode());
}

void TfrmHwGl::actEditExecute()
{
    if (!spShowXcPlu->isOpen() || spShowXcPlu->isEmpty())
        return;
    spShowXcPlu->edit();
    setEditing();
}

void TfrmHwGl::ActReSortExecute()
{
    RenumberFollowingRows(*spShowXcPlu);
}

void TfrmHwGl::actSaveExecute()
{
    ui::WaitCursor waiting;
    try {
        db::Database *database = MainDatabase();
        // Thrown inside the try block, so a missing connection is reported by the same handler as
        // a failed write.
        if (!database)
            throw db::Error(QStringLiteral("没有连接数据库"));
        const int written = SaveLocationItems(*database, *spShowXcPlu);
        waiting.restore();
        // Reached only when the write succeeded. After a failure the mode is left as it was, so an
        // edit under way can be saved again.
        setBrowsing();
        ShowStatusMessage(QStringLiteral("已保存 %1 行").arg(written));
    } catch (const std::exception &error) {
        // Done before the report, so that no message is shown under the wait cursor; the next line
        // also clears an earlier success text.
        waiting.restore();
        ShowStatusMessage(QString());
        reportFailure(QStringLiteral("货位商品清单保存失败"), error);
    }
}

void TfrmHwGl::actCancelExecute()
{
    if (!MsgAsk(QStringLiteral("确定要取消吗？")))
        return;
    try {
        if (spShowXcPlu->isOpen()) {
            // Ends the edit of the current row first; cancelUpdates then discards the changes
            // already posted to the cache.
            spShowXcPlu->cancel();
            spShowXcPlu->cancelUpdates();
        }
        setBrowsing();
    } catch (const std::exception &error) {
        reportFailure(QStringLiteral("货位商品清单取消失败"), error);
    }
}

void TfrmHwGl::ActAddHwExecute()
{
    ui::TreeNode *node = ftvItem->selectedNode();
    // Empty without a selection; the code appears in the dialog title and is not combined with the
    // code entered.
    const QString parentCode = node ? LocationCodeOf(node) : QString();
    LocationRecord location;
    if (!InputNewLocation(this, parentCode, location))
        return;
    // Tells a new record from a stored one: if "0101" is entered and tBmHw already holds it, isNew
    // is false and SaveLocation is called as EditLocation calls it.
    const bool isNew = RecordAbsent(QStringLiteral("tBmHw"), QStringLiteral("HwCode"),
                                    location.hwCode, MainDatabaseName());
    SaveLocation(location, isNew);
    LoadLocationTree(ftvItem);
}

void TfrmHwGl::ActEditHwExecute()
{
    EditLocation(ftvItem, this, *tmpQry);
}

void TfrmHwGl::ActDelHwExecute()
{
    // The same table object serves each deletion, so it is closed first and its database, name and
    // key are set before it is opened.
    tblTree->close();
    tblTree->setDatabaseName(MainDatabaseName());
    tblTree->setTableName(QStringLiteral("tBmHw"));
    tblTree->setKeyFields({QStringLiteral("HwCode")});
    tblTree->open();
    try {
        // The handler closes the table and passes the error on, so the table is not left open
        // whichever way the deletion ends.
        DeleteLocationLeaf(ftvItem, *tblTree);
    } catch (...) {
        tblTree->close();
        throw;
    }
    tblTree->close();
}
