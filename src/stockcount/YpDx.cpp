#include "stockcount/YpDx.h"

#include "common/MsgBox.h"
#include "common/OperationLog.h"
#include "common/TextUtils.h"
#include "common/UserRights.h"
#include "entry/Application.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"
#include "framework/CodeTree.h"
#include "framework/GridPrinter.h"
#include "framework/GridTools.h"
#include "framework/PrintLibrary.h"
#include "stockcount/BatchSet.h"
#include "stockcount/SetYpDx.h"
#include "stockcount/YpDxStore.h"

#include "db/ConditionText.h"
#include "db/DataSource.h"
#include "db/Error.h"
#include "db/StoredProc.h"
#include "ui/DataGrid.h"
#include "ui/Guard.h"
#include "ui/Icons.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTableView>

#include <algorithm>
#include <exception>

namespace {

const char kPosition[] = "以盘定销商品管理模块";
const QString kPdPluCode = QStringLiteral("PdPluCode");
const QString kXsPluCode = QStringLiteral("XsPluCode");
const QString kPdPluName = QStringLiteral("PdPluName");
const QString kXsPluName = QStringLiteral("XsPluName");

const char kNoRight[] = "本用户无此部门操作权限!";

constexpr int kNodeImage = 26;
constexpr int kSelectedNodeImage = 27;

QWidget *makeYpDx(QWidget *owner)
{
    return new TfrmYpDx(owner);
}

// The initialiser runs while the statics of this unit are set up and makes the screen known by its
// kind. The constructor mentions the constant so that it counts as used.
const bool registered = RegisterScreenFactory(ScreenKind::YpDx, makeYpDx);

// A column width for a field shown in `characters` characters of the grid's 12-pixel font.
int widthFor(int characters)
{
    // A field of 13 characters gets 13 * 6 + 10 = 88 pixels, one of 20 characters gets 130.
    return characters * 6 + 10;
}

ui::GridColumn listColumn(const QString &field, const char *title, int characters)
{
    ui::GridColumn column;
    column.fieldName = field;
    column.title = QString::fromUtf8(title);
    column.width = widthFor(characters);
    column.readOnly = true;
    column.titleAlignment = Qt::AlignCenter;
    return column;
}

} // namespace

YpDxState &YpDxShared()
{
    static YpDxState state;
    return state;
}

TfrmYpDx::TfrmYpDx(QWidget *owner)
    : TfrmBaseARpt(owner, QStringLiteral("frmYpDx"))
{
    Q_UNUSED(registered);
    setWindowTitle(QStringLiteral("以盘定销商品"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);
    createComponents();
    // The tree is the department chooser here: no band under the tool bar.
    Panel1->hide();
    createScreenActions();
    FormCreate();
}

TfrmYpDx::~TfrmYpDx()
{
    // The components are child objects, freed by the base destructors when members such as
    // m_itemNames are already gone. They are disconnected first, while this object is still whole.
    disconnectComponents();
    FormDestroy();
}

void TfrmYpDx::createComponents()
{
    spShowXcPlu = new db::StoredProc(this);
    spShowXcPlu->setObjectName(QStringLiteral("spShowXcPlu"));
    spShowXcPlu->setProcName(QStringLiteral("dbo.sKcShowYpDxPlu"));
    spShowXcPlu->setFieldType(QStringLiteral("DepCode"), db::FieldType::Text, 8);
    spShowXcPlu->setFieldType(QStringLiteral("DepName"), db::FieldType::Text, 20);
    spShowXcPlu->setFieldType(kPdPluCode, db::FieldType::Text, 13);
    spShowXcPlu->setFieldType(kXsPluCode, db::FieldType::Text, 13);
    // The names are looked up when a row is shown or read, and read with those of its
    // neighbours the first time.
    const auto name = [this](int row, const QVariant &code) {
        return spShowXcPluItemName(row, code);
    };
    spShowXcPlu->addRowLookupField(kPdPluName, kPdPluCode, name, db::FieldType::Text, 20);
    spShowXcPlu->addRowLookupField(kXsPluName, kXsPluCode, name, db::FieldType::Text, 20);
    spShowXcPlu->setLoadedHandler([this](db::DataSet &) { spShowXcPluLoaded(); });

    dsHead = new db::DataSource(this);
    dsHead->setObjectName(QStringLiteral("dsHead"));
    dsHead->setDataSet(spShowXcPlu);
    connectGuarded(dsHead, &db::DataSource::dataChanged, &TfrmYpDx::dsHeadDataChange);

    QList<ui::GridColumn> columns = {
        listColumn(QStringLiteral("DepCode"), "部门编码", 8),
        listColumn(QStringLiteral("DepName"), "部门名称", 20),
        listColumn(kPdPluCode, "盘点编码", 13),
        listColumn(kPdPluName, "盘点名称", 20),
        listColumn(kXsPluCode, "销售编码", 13),
        listColumn(kXsPluName, "销售名称", 20),
    };
    columns.last().width = 155;
    dgrdHead->setColumns(columns);
    dgrdHead->setDataSource(dsHead);
    dgrdHead->setFooterVisible(false);
    dgrdHead->setRowSelect(true);
    dgrdHead->setReadOnly(true);

    ftvItem->setImageList(treeImages(kNodeImage, kSelectedNodeImage));
    ftvItem->setImageIndexHandler([this](ui::TreeNode *node, bool selected) {
        return selected ? ftvItemGetSelectedIndex(node) : ftvItemGetImageIndex(node);
    });
    connectGuarded(ftvItem, &ui::TreeView::nodeChanged, &TfrmYpDx::ftvItemChange);
}

void TfrmYpDx::createScreenActions()
{
    ActBatchAdd = screenAction("ActBatchAdd", "批量增加(&B)", "", &TfrmYpDx::ActBatchAddExecute, 3);
    ActDelYpDx = screenAction("ActDelYpDx", "删除", "Alt+D", &TfrmYpDx::ActDelYpDxExecute, 5);
    ActDelAll = screenAction("ActDelAll", "删除全部", "", &TfrmYpDx::ActDelAllExecute, -1);
    ActRefresh = screenAction("ActRefresh", "刷新(&R)", "", &TfrmYpDx::ActRefreshExecute, 26);
    ActImportYpDx = screenAction("ActImportYpDx", "导入以盘定销", "",
                                 &TfrmYpDx::ActImportYpDxExecute, -1);
    ActExportYpDx = screenAction("ActExportYpDx", "导出以盘定销", "",
                                 &TfrmYpDx::ActExportYpDxExecute, -1);
    // A file read in and a file written out; the image list has no picture for either.
    ActImportYpDx->setIcon(
        ui::themeIcon(QStringLiteral("document-open"), QStyle::SP_DialogOpenButton));
    ActExportYpDx->setIcon(
        ui::themeIcon(QStringLiteral("document-save-as"), QStyle::SP_DriveFDIcon));

    addToolSeparator();
    addToolButton(QStringLiteral("tbtnRefresh"), ActRefresh, QStringLiteral("刷新"));
    addToolSeparator();
    addToolButton(QStringLiteral("tbtnImportYpDx"), ActImportYpDx, QStringLiteral("导入"));
    addToolButton(QStringLiteral("tbtnExportYpDx"), ActExportYpDx, QStringLiteral("导出"));

    pmnHead = new QMenu(this);
    pmnHead->setObjectName(QStringLiteral("pmnHead"));
    pmnHead->addActions({actAdd, ActBatchAdd, ActDelYpDx, ActDelAll});
    pmnHead->addSeparator();
    pmnHead->addActions({actPreview, actPrint});
    attachPopupMenu(dgrdHead->view(), pmnHead);
}

void TfrmYpDx::FormCreate()
{
    // The shared state outlives a screen, so the condition and order left by an earlier one are
    // dropped here; otherwise they would go into this screen's first load.
    YpDxShared().WhereSql.clear();
    YpDxShared().OrderSql.clear();
}

void TfrmYpDx::FormShow()
{
    TfrmBaseARpt::FormShow();
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kPosition), QStringLiteral("进入"));
    // Every department, whatever the user's rights: the tie dialog tests them.
    LoadCodeTree(ftvItem, MainDatabaseName(), QStringLiteral("tBmDept"), QStringLiteral("DepCode"),
                 QStringLiteral("DepName"), QStringLiteral("IsLast"), QStringLiteral("IsLast"));
    actQuery->setVisible(false);
    for (QAction *action : {actColumn, actFilt, actClose, ActRefresh, ActImportYpDx, ActExportYpDx})
        action->setEnabled(true);
    setNavigationSource(dsHead);
    UpdateNavActions(dsHead);
    if (ui::TreeNode *root = ftvItem->firstNode())
        root->setExpanded(true);
}

void TfrmYpDx::FormClose(CloseAction &action)
{
    TfrmBaseARpt::FormClose(action);
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kPosition), QStringLiteral("退出"));
}

void TfrmYpDx::FormDestroy()
{
    if (const CloseProc proc = Library().YpDxCloseProc)
        proc();
}

QString TfrmYpDx::SelectedDepCode() const
{
    const ui::TreeNode *node = ftvItem->selectedNode();
    // Node texts have the form code-name, so "0101-Food" gives "0101".
    return node ? SplitField(ui::TreeView::nodeText(node), u'-', u'L') : QString();
}

bool TfrmYpDx::isSelectedLeaf() const
{
    const ui::TreeNode *node = ftvItem->selectedNode();
    return node && ui::TreeView::nodeData(node).startsWith(QLatin1Char('1'));
}

void TfrmYpDx::ftvItemChange()
{
    if (!ftvItem->selectedNode())
        return;
    YpDxState &state = YpDxShared();
    // The code is stored before the load because refreshing, sorting and deleting the whole
    // department read it from the shared state later. The list is loaded for a parent node as
    // well, but adding is enabled for a leaf alone.
    state.CurDepCode = SelectedDepCode();
    LoadYpDxPlu(state.CurDepCode, state.WhereSql, state.OrderSql);
    const bool leaf = isSelectedLeaf();
    actAdd->setEnabled(leaf);
    ActBatchAdd->setEnabled(leaf);
}

int TfrmYpDx::ftvItemGetImageIndex(ui::TreeNode *) const
{
    return kNodeImage;
}

int TfrmYpDx::ftvItemGetSelectedIndex(ui::TreeNode *) const
{
    return kSelectedNodeImage;
}

void TfrmYpDx::LoadYpDxPlu(const QString &depCode, const QString &whereSql, const QString &orderSql)
{
    ShowStatusCondition(QString());
    ShowStatusMessage(QString());
    spShowXcPlu->close();
    spShowXcPlu->setDatabaseName(MainDatabaseName());
    spShowXcPlu->clearParams();
    spShowXcPlu->setParam(QStringLiteral("@pDepCode"), depCode);
    // The list's fields, and the item-master fields of the tie's stock-count item, which the
    // batch screen's condition names.
    static const db::ColumnNames fields = [] {
        db::ColumnNames names({QStringLiteral("DepCode"), QStringLiteral("DepName"), kPdPluCode,
                               kXsPluCode});
        names += CandidateFields();
        return names;
    }();
    spShowXcPlu->setParam(QStringLiteral("@pWhereSql"),
                          QVariant::fromValue(db::ConditionText(whereSql, fields)));
    spShowXcPlu->setParam(QStringLiteral("@pOrderSql"),
                          QVariant::fromValue(db::ConditionText(orderSql, fields)));
    try {
        spShowXcPlu->open();
        fitColumns();
    } catch (const std::exception &e) {
        MsgError(QStringLiteral("显示以盘定销商品出错！请查看日志！"));
        LogError(QStringLiteral("KC"), QStringLiteral("以盘定销"), ui::errorMessage(e));
    }
}

void TfrmYpDx::fitColumns()
{
    // As wide as the title and the texts of the first rows (those a screen shows, whose names
    // the first paint reads anyway), within bounds; the last one at least kLastColumnWidth.
    constexpr int kRowsMeasured = 200;
    constexpr int kPadding = 12;
    constexpr int kLastColumnWidth = 155;
    const QFontMetrics metrics = dgrdHead->view()->fontMetrics();
    const int widest = metrics.horizontalAdvance(QString(32, QChar(0x8D27)));
    const int rows = std::min(spShowXcPlu->recordCount(), kRowsMeasured);
    // The grid lays its columns out once, with every new width.
    QList<ui::GridColumn> columns = dgrdHead->columns();
    bool changed = false;
    for (int c = 0; c < columns.size(); ++c) {
        ui::GridColumn &column = columns[c];
        const int field = spShowXcPlu->fieldIndex(column.fieldName);
        int width = metrics.horizontalAdvance(column.title);
        // Each text measured once (codes and department names repeat from row to row), and
        // none once the column is as wide as it may be.
        QSet<QString> measured;
        for (int r = 0; field >= 0 && r < rows && width < widest; ++r) {
            const QString text = spShowXcPlu->value(r, field).toString();
            if (measured.contains(text))
                continue;
            measured.insert(text);
            width = std::max(width, metrics.horizontalAdvance(text));
        }
        width = std::min(width, widest) + kPadding;
        if (c == columns.size() - 1)
            width = std::max(width, kLastColumnWidth);
        if (column.width != width) {
            column.width = width;
            changed = true;
        }
    }
    if (changed)
        dgrdHead->setColumns(columns);
}

void TfrmYpDx::spShowXcPluLoaded()
{
    // The new number makes a name error still queued from the former load miss: reportNameError
    // compares the two before it closes the list.
    ++m_load;
    m_namesFailed = false;
    m_itemNames.reset(spShowXcPlu, {kPdPluCode, kXsPluCode});
    // A filter kept from the last load tests every row, names included: read them at once,
    // and a failure is the load's.
    if (spShowXcPlu->isFiltered() && !spShowXcPlu->filter().isEmpty())
        m_itemNames.readAll();
}

// Once a read of this load has failed, the answer is an empty name, so repainting many rows
// repeats neither the failing statement nor its message.
QVariant TfrmYpDx::spShowXcPluItemName(int rawRow, const QVariant &code)
{
    if (m_namesFailed)
        return QVariant(QString());
    try {
        return QVariant(m_itemNames.name(rawRow, code.toString()));
    } catch (const std::exception &e) {
        // Asked for while painting or reading rows: told once, after the present event; the
        // names not read stay empty meanwhile.
        m_namesFailed = true;
        const QString message = ui::errorMessage(e);
        const int load = m_load;
        // Queued because reportNameError closes the list and opens a message box, which in the
        // middle of painting would take the rows away from the code that is reading them.
        QMetaObject::invokeMethod(
            this, [this, message, load] { reportNameError(message, load); },
            Qt::QueuedConnection);
        return QVariant(QString());
    }
}

bool TfrmYpDx::readAllNames()
{
    if (!spShowXcPlu->isOpen())
        return true;
    if (m_namesFailed)
        return false; // the failure is told already
    try {
        m_itemNames.readAll();
        return true;
    } catch (const std::exception &e) {
        m_namesFailed = true;
        // Called directly here, unlike in spShowXcPluItemName: this runs from a command and not
        // from painting, so the list can be closed at once.
        reportNameError(ui::errorMessage(e), m_load);
        return false;
    }
}

// Say the failure belongs to load 4 and a refresh has made m_load 5 in the meantime: the message
// is still shown and logged, but the new list stays open.
void TfrmYpDx::reportNameError(const QString &message, int load)
{
    // As when the names were read with the list: the list closes, the error is shown and logged.
    if (load == m_load)
        spShowXcPlu->close();
    MsgError(QStringLiteral("显示以盘定销商品出错！请查看日志！"));
    LogError(QStringLiteral("KC"), QStringLiteral("以盘定销"), message);
}

void TfrmYpDx::dsHeadDataChange()
{
    // A closed list counts as 0 records, which disables sorting, deleting and printing and puts 0
    // in the label.
    const int n = spShowXcPlu->isOpen() ? spShowXcPlu->recordCount() : 0;
    for (QAction *action : {actSort, ActDelYpDx, ActDelAll, actPrint, actPreview})
        action->setEnabled(n > 0);
    pnlRecordcount->setText(QStringLiteral("记录数：") + QString::number(n));
    UpdateNavActions(dsHead);
}

bool TfrmYpDx::InsertYpDx(const QString &pdPluCode, const QString &xsPluCode,
                          const QString &depCode)
{
    return StoreTie(pdPluCode, xsPluCode, depCode);
}

bool TfrmYpDx::MayChangeDepartment(const QString &depCode) const
{
    // The rights the tie dialog checks before an add.
    return CanAccessDept(LoginContext::RightsUserCode().trimmed(), depCode.trimmed());
}

void TfrmYpDx::logRemoval(const QString &what, int removed)
{
    // One row per deletion that removed ties, so that a store can see who emptied a department.
    if (removed > 0)
        LogOperation(QStringLiteral("KC"), QString::fromUtf8(kPosition),
                     QStringLiteral("%1：%2 条").arg(what).arg(removed));
}

bool TfrmYpDx::DeleteYpDx(const QString &pdPluCode, const QString &depCode)
{
    // Outside the user's department rights nothing is deleted, as when the statement fails.
    bool allowed = false;
    try {
        allowed = MayChangeDepartment(depCode);
    } catch (const db::Error &) {
        return false;
    }
    if (!allowed) {
        ShowStatusMessage(QString::fromUtf8(kNoRight));
        return false;
    }
    int removed = 0;
    if (!RemoveTie(pdPluCode, depCode, &removed))
        return false;
    logRemoval(QStringLiteral("删除以盘定销 部门%1 盘点商品%2")
                   .arg(depCode.trimmed(), pdPluCode.trimmed()),
               removed);
    return true;
}

void TfrmYpDx::actAddExecute()
{
    if (!ftvItem->selectedNode())
        return;
    auto *dialog = new TfrmSetYpDx(this);
    dialog->ParentDepCode = SelectedDepCode();
    const TSetYpDxResult result = dialog->exec();
    if (result.modalResult != TfrmSetYpDx::Accepted || !result.isComplete)
        return;
    try {
        InsertYpDx(result.PdPluCode, result.XsPluCode, result.AcceptedDepCode);
    } catch (const db::ConnectionError &error) {
        // The server went away: one box, and no reload that would only fail again.
        reportFailure(QStringLiteral("以盘定销商品增加失败"), error);
        return;
    }
    const YpDxState &state = YpDxShared();
    LoadYpDxPlu(state.CurDepCode, state.WhereSql, state.OrderSql);
}

void TfrmYpDx::ActBatchAddExecute()
{
    if (!ftvItem->selectedNode())
        return;
    auto *batch = new TfrmBatchSet(this);
    BatchShared().BatchDepCode = SelectedDepCode();
    batch->execModal();
}

void TfrmYpDx::ActDelYpDxExecute()
{
    if (!spShowXcPlu->isOpen())
        return;
    const QString depCode = spShowXcPlu->text(QStringLiteral("DepCode"));
    const QString pdPluCode = spShowXcPlu->text(kPdPluCode);
    if (DeleteYpDx(pdPluCode, depCode)) {
        const YpDxState &state = YpDxShared();
        // Reloads after a successful delete, with the department selected in the tree and not the
        // row's own: under the root, a row carries its own department code while the list has to
        // stay that of the root.
        LoadYpDxPlu(SelectedDepCode(), state.WhereSql, state.OrderSql);
    }
}

void TfrmYpDx::ActDelAllExecute()
{
    const YpDxState &state = YpDxShared();
    const QString depCode = state.CurDepCode;
    // Outside the user's department rights nothing is deleted and the list stays, as when the
    // statement fails; a node without ties of its own (the root) has nothing to refuse.
    if (!MayChangeDepartment(depCode) && CountDepartmentTies(depCode) > 0)
        throw db::Error(QString::fromUtf8(kNoRight));
    const int removed = RemoveDepartmentTies(depCode);
    logRemoval(QStringLiteral("删除全部以盘定销 部门%1").arg(depCode.trimmed()), removed);
    LoadYpDxPlu(depCode, state.WhereSql, state.OrderSql);
}

void TfrmYpDx::ActRefreshExecute()
{
    YpDxState &state = YpDxShared();
    // This condition is true for every row, so one set earlier is lifted, here and for later
    // loads. The order text is kept.
    state.WhereSql = QStringLiteral(" 0=0 ");
    LoadYpDxPlu(state.CurDepCode, state.WhereSql, state.OrderSql);
}

void TfrmYpDx::actColumnExecute()
{
    ChooseColumns(dgrdHead, objectName());
}

void TfrmYpDx::actFiltExecute()
{
    // The former filter goes first, so FilterGrid starts from the full list. The names are read
    // before it because a filter may test them in every row; if that read fails, the user has been
    // told and the command stops.
    spShowXcPlu->setFilter(QString());
    spShowXcPlu->setFiltered(false);
    if (spShowXcPlu->isOpen() && readAllNames())
        FilterGrid(dgrdHead);
}

void TfrmYpDx::actSortExecute()
{
    YpDxState &state = YpDxShared();
    if (spShowXcPlu->isOpen()) {
        bool confirmed = false;
        // The chosen order lands in the shared state, and the sorting itself is done by reopening
        // the list with that text. An order kept from before makes the command reload even a
        // closed list.
        SortGrid(dgrdHead, confirmed, state.OrderSql);
    }
    if (!state.OrderSql.isEmpty())
        LoadYpDxPlu(state.CurDepCode, state.WhereSql, state.OrderSql);
}

void TfrmYpDx::printList(bool preview)
{
    if (!readAllNames())
        return;
    TdbGridEhPrn printer;
    const TdbGridEhPrn::ReleaseGuard release(printer);
    printer.DataSet = spShowXcPlu;
    printer.Grid = dgrdHead;
    printer.Title = windowTitle();
    TakePrintedFile(); // what an earlier request wrote is not this one's
    preview ? printer.Preview() : printer.Print();
    ShowPrintedFile();
}

void TfrmYpDx::actPreviewExecute()
{
    printList(true);
}

void TfrmYpDx::actPrintExecute()
{
    printList(false);
}
