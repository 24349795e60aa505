/*
 * Runs the batch screen that ties many candidate items to one picked sales item. A query, a
 * refresh or a sort keeps its condition and order in the shared BatchSetState and hands them to
 * LoadBatchPlu, which fills qryHead for the department in BatchDepCode. Data changes of the open
 * list come back through dsHeadDataChange, which renews the record count and the save and cancel
 * actions. Saving stores the ties in one transaction and then has the latest list screen reload
 * with the same condition. The department must be set before a load, since an empty one loads
 * nothing.
 */
#include "stockcount/BatchSet.h"

#include "common/OperationLog.h"
#include "common/TextUtils.h"
#include "entry/Application.h"
#include "entry/MainDatabase.h"
#include "framework/GridTools.h"
#include "framework/Lookup.h"
#include "stockcount/YpDx.h"
#include "stockcount/YpDxRules.h"
#include "stockcount/YpDxStore.h"

#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>

namespace {

const char kQueryKey[] = "JhPlu";
const char kEnterPosition[] = "以盘定销商品设置";
const char kExitPosition[] = "批量设置以盘定销商品";
constexpr int kRefreshImage = 26;

// One column of the candidate grid; the name serves both as the field of qryHead and as the grid's
// field name, so the two cannot drift apart.
struct CandidateField
{
    const char *name;
    db::FieldType type;
    int size; // characters shown
    const char *title; // "upper|title" for a two-level header
};

// The order of the entries is the order of the grid's columns. A new entry needs its real type
// here: createGrid declares every type other than Text to qryHead.
const CandidateField kCandidateFields[] = {
    {"PluCode", db::FieldType::Text, 13, "商品编码"},
    {"PluName", db::FieldType::Text, 30, "商品名称"},
    {"PluAbbrName", db::FieldType::Text, 10, "商品简称"},
    {"PluMN", db::FieldType::Text, 15, "商品助记符"},
    {"BarCode", db::FieldType::Text, 13, "商品条码"},
    {"Unit", db::FieldType::Text, 6, "单位"},
    {"Spec", db::FieldType::Text, 20, "规格"},
    {"Weight", db::FieldType::Fixed, 10, "重量"},
    {"ColorCode", db::FieldType::Text, 3, "颜色|编码"},
    {"ColorName", db::FieldType::Text, 10, "颜色|名称"},
    {"SizeCode", db::FieldType::Text, 3, "尺寸|编码"},
    {"SizeName", db::FieldType::Text, 10, "尺寸|名称"},
    {"DepCode", db::FieldType::Text, 8, "部门编码"},
    {"CargoNo", db::FieldType::Text, 20, "货号"},
    {"Produce", db::FieldType::Text, 20, "产地"},
    {"Grade", db::FieldType::Text, 20, "级别"},
    {"Season", db::FieldType::Text, 20, "季节"},
    {"BzDays", db::FieldType::Integer, 6, "保质期"},
    {"SupCode", db::FieldType::Text, 10, "供应商编号"},
    {"HtCode", db::FieldType::Text, 10, "合同编码"},
    {"JsCode", db::FieldType::Text, 4, "结算方式"},
    {"ClsCode", db::FieldType::Text, 10, "类别编码"},
    {"BrandCode", db::FieldType::Text, 6, "品牌编码"},
    {"TjCode", db::FieldType::Text, 12, "统计码"},
    {"HJPrice", db::FieldType::Fixed, 10, "进价|含税"},
    {"WJPrice", db::FieldType::Fixed, 10, "进价|无税"},
    {"Price", db::FieldType::Fixed, 10, "零售价"},
    {"HyPrice", db::FieldType::Fixed, 10, "会员价"},
    {"PfPrice", db::FieldType::Fixed, 10, "批发价"},
    {"JTaxRate", db::FieldType::Integer, 6, "税率|进项税率"},
    {"XTaxRate", db::FieldType::Integer, 6, "税率|销项税率"},
    {"JxCj", db::FieldType::Fixed, 10, "进销差价"},
    {"DkRate", db::FieldType::Fixed, 10, "倒扣率"},
    {"JyMode", db::FieldType::Text, 1, "经营方式"},
    {"IsCount", db::FieldType::Text, 1, "商品属性|管理数量"},
    {"IsTotal", db::FieldType::Text, 1, "商品属性|管理金额"},
    {"PluType", db::FieldType::Text, 1, "商品类型"},
    {"IsColor", db::FieldType::Text, 1, "商品属性|管理颜色"},
    {"IsSize", db::FieldType::Text, 1, "商品属性|管理尺寸"},
    {"PrePluCode", db::FieldType::Text, 13, "商品总码|编码"},
    {"PrePluName", db::FieldType::Text, 30, "商品总码|名称"},
    {"IsWeight", db::FieldType::Text, 1, "商品属性|称重销售"},
    {"IsDecimal", db::FieldType::Text, 1, "商品属性|小数库存"},
    {"PluOrigin", db::FieldType::Text, 1, "商品来源"},
    {"CgyCode", db::FieldType::Text, 6, "采购员|编号"},
    {"CgyName", db::FieldType::Text, 8, "采购员|名称"},
    {"PrnTimes", db::FieldType::Integer, 6, "打印次数"},
    {"LrDate", db::FieldType::Text, 10, "录入日期"},
    {"UserCode", db::FieldType::Text, 6, "操作员|编号"},
    {"UserName", db::FieldType::Text, 8, "操作员|名称"},
    {"PluStatus", db::FieldType::Text, 1, "商品状态"},
    {"ZxDate", db::FieldType::Text, 10, "执行日期"},
    {"ZxUserCode", db::FieldType::Text, 6, "执行人|编号"},
    {"ZxUserName", db::FieldType::Text, 8, "执行人|名称"},
};

// Wide enough for the field's characters and for the lowest title line.
int columnWidth(const CandidateField &field)
{
    // Only the part after the bar counts, at 12 per title character against 6 per data character,
    // plus 10 spare. ColorCode holds 3 characters under a 2-character title: max(18, 24) + 10 =
    // 34. HJPrice holds 10 under a 2-character title: max(60, 24) + 10 = 70.
    const QString title = SplitField(QString::fromUtf8(field.title), u'|', u'R');
    return qMax(field.size * 6, int(title.size()) * 12) + 10;
}

// The list screen the export created last; ties are stored and shown through it.
TfrmYpDx *latestListScreen()
{
    // The cast gives null when no screen is recorded or the recorded object is of another class,
    // so the caller has to test the result.
    return qobject_cast<TfrmYpDx *>(Library().LastYpDxScreen.data());
}

} // namespace

BatchSetState &BatchShared()
{
    // Created at the first call and kept until the program ends, so it outlives the single screen.
    // Code that holds the reference sees later changes at once.
    static BatchSetState state;
    return state;
}

TfrmBatchSet::TfrmBatchSet(QWidget *owner)
    : TfrmBaseACx(owner, QStringLiteral("frmBatchSet"))
{
    setWindowTitle(QStringLiteral("批量设置以盘定销商品"));
    setAttribute(Qt::WA_DeleteOnClose);
    createControls();
    createToolButtons();
    createGrid();
    FormCreate();
}

// Runs while this class's members still exist. Components torn down later by the base classes
// could otherwise signal into handlers of an object part that is already gone.
TfrmBatchSet::~TfrmBatchSet()
{
    disconnectComponents();
}

void TfrmBatchSet::createControls()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    Label1 = new QLabel(QStringLiteral("销售商品编码："), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdtXsPluCode = new QLineEdit(pnlTop);
    EdtXsPluCode->setObjectName(QStringLiteral("EdtXsPluCode"));
    EdtXsPluCode->setReadOnly(true);
    EdtXsPluCode->setFocusPolicy(Qt::ClickFocus);
    EdtXsPluCode->setFixedWidth(120);
    edtXsPluName = new QLineEdit(pnlTop);
    edtXsPluName->setObjectName(QStringLiteral("edtXsPluName"));
    edtXsPluName->setReadOnly(true);
    edtXsPluName->setFixedWidth(200);
    btnXsPlu = new QPushButton(QStringLiteral("…"), pnlTop);
    btnXsPlu->setObjectName(QStringLiteral("btnXsPlu"));
    btnXsPlu->setFixedWidth(24);
    chkMultSelect = new QCheckBox(QStringLiteral("选择多列"), pnlTop);
    chkMultSelect->setObjectName(QStringLiteral("chkMultSelect"));
    chkMultSelect->setChecked(false);
    row->addWidget(Label1);
    row->addWidget(EdtXsPluCode);
    row->addWidget(edtXsPluName);
    row->addWidget(btnXsPlu);
    row->addSpacing(24);
    row->addWidget(chkMultSelect);
    row->addStretch(1);
    // The layout of pnlTop must already exist here. The widgets were created with pnlTop as their
    // parent, so the row only places them.
    pnlTop->layout()->addItem(row);

    connectGuarded(btnXsPlu, &QPushButton::clicked, &TfrmBatchSet::btnXsPluClick);
    connectGuarded(EdtXsPluCode, &QLineEdit::textChanged, &TfrmBatchSet::EdtXsPluCodeChange);
    connectGuarded(chkMultSelect, &QCheckBox::toggled, &TfrmBatchSet::chkMultSelectClick);
    connectGuarded(dsHead, &db::DataSource::dataChanged, &TfrmBatchSet::dsHeadDataChange);
}

void TfrmBatchSet::createToolButtons()
{
    // This screen neither prints nor previews: their buttons go, their menu entries stay off.
    for (const auto &[button, action] :
         {std::pair {tbtnPrint, actPrint}, std::pair {tbtnPreview, actPreview}}) {
        for (QAction *holder : ToolBar1->actions()) {
            if (ToolBar1->widgetForAction(holder) != button)
                continue;
            // A toolbar shows and hides an inserted widget through the action that holds it, so
            // the holder is hidden and not the button itself.
            holder->setVisible(false);
            // A later change of the print or preview action could bring the button back, so each
            // change hides the holder again. With the holder as context object the connection ends
            // when the holder is deleted.
            connect(action, &QAction::changed, holder, [holder] { holder->setVisible(false); });
        }
    }

    addToolSeparator();
    ToolButton2 = new QToolButton(ToolBar1);
    ToolButton2->setObjectName(QStringLiteral("ToolButton2"));
    ToolButton2->setAutoRaise(true);
    ToolButton2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolButton2->setFixedSize(tbtnClose->size());
    ToolButton2->setIconSize(QSize(16, 16));
    ToolButton2->setIcon(imlBase.value(kRefreshImage));
    ToolButton2->setText(QStringLiteral("刷新"));
    ToolBar1->addWidget(ToolButton2);
    connectGuarded(ToolButton2, &QToolButton::clicked, &TfrmBatchSet::ToolButton2Click);
    ToolButton4 = addToolButton(QStringLiteral("ToolButton4"), actSave, QStringLiteral("设置"));
    ToolButton6 = addToolButton(QStringLiteral("ToolButton6"), actCancel, QStringLiteral("取消"));
}

void TfrmBatchSet::createGrid()
{
    QList<ui::GridColumn> columns;
    for (const CandidateField &field : kCandidateFields) {
        const QString name = QString::fromLatin1(field.name);
        // Declared before the first load, while qryHead has no fields yet; Text entries are left
        // undeclared.
        if (field.type != db::FieldType::Text)
            qryHead->setFieldType(name, field.type);
        ui::GridColumn column;
        column.fieldName = name;
        column.title = QString::fromUtf8(field.title);
        column.width = columnWidth(field);
        column.readOnly = true;
        columns.append(column);
    }
    dgrdHead->setColumns(columns);
    dgrdHead->setRowSelect(true);
    dgrdHead->setReadOnly(true);
    // Matches the unchecked chkMultSelect; from here on chkMultSelectClick keeps the two in step.
    dgrdHead->setMultiSelect(false);
    // The fields exist once the list is loaded: their formats are set at the first load, before
    // it shows, and the data set keeps them for every later load.
    qryHead->setLoadedHandler([this](db::DataSet &set) {
        if (!m_formatsApplied)
            ApplyNumberFormats(set);
        m_formatsApplied = true;
    });

    pmnHead = new QMenu(this);
    pmnHead->setObjectName(QStringLiteral("pmnHead"));
    pmnHead->addActions({actColumn, actQuery, actFilt, actSort});
    pmnHead->addSeparator();
    pmnHead->addActions({actPreview, actPrint});
    attachPopupMenu(dgrdHead->view(), pmnHead);
}

// A new screen starts without the condition of an earlier batch. BatchDepCode is left alone
// because it is set before the screen shows, and BatchOrderSql because FormShow replaces it.
void TfrmBatchSet::FormCreate()
{
    BatchSetState &state = BatchShared();
    state.BatchWhereSql.clear();
    state.BatchQueryText.clear();
}

void TfrmBatchSet::FormShow()
{
    TfrmBaseACx::FormShow();
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kEnterPosition), QStringLiteral("进入"));
    pnlRecordcount->setVisible(true);
    for (QAction *action : {actColumn, actQuery, actFilt, actSort, actClose})
        action->setEnabled(true);
    setNavigationSource(dsHead);
    ApplyNumberFormats(*qryHead);
    SetupSumFooters(*dgrdHead);
    // Fetches the order text under this screen's own key, so the first load is already sorted by
    // it. No candidates are loaded here: that waits for a query, a refresh or a sort.
    BatchShared().BatchOrderSql = ApplySavedSort(objectName() + QStringLiteral("HeadDefCol"));
}

void TfrmBatchSet::FormClose(CloseAction &action)
{
    TfrmBaseACx::FormClose(action);
    LogOperation(QStringLiteral("KC"), QString::fromUtf8(kExitPosition), QStringLiteral("退出"));
    // Closing the list leaves dsHeadDataChange without effect, since it returns at once for a
    // closed list.
    qryHead->close();
}

void TfrmBatchSet::LoadBatchPlu(const QString &whereSql, const QString &orderSql,
                                const QString &queryText)
{
    const BatchSetState &state = BatchShared();
    // Returns before the close below, so a list that is already loaded stays as it is. The test
    // does not trim: the " 0=0 " of ToolButton2Click counts as a condition and passes.
    if (whereSql.isEmpty() || state.BatchDepCode.isEmpty())
        return;
    qryHead->close();
    qryHead->setDatabaseName(MainDatabaseName());
    qryHead->setSql(BatchCandidateSql(whereSql, orderSql));
    qryHead->setReadOnly(true); // the condition and order texts are the dialogs'
    qryHead->clearBindings();
    // The code is bound as a prefix pattern, so department 01 becomes 01% and also takes in codes
    // such as 0102. Trimming matters, because a blank before the percent sign would become part of
    // the pattern.
    qryHead->bind(QStringLiteral("DepCode"), state.BatchDepCode.trimmed() + QLatin1Char('%'));
    qryHead->open();
    pnlRecordcount->setText(QStringLiteral("记录数：") + QString::number(qryHead->recordCount()));
    dgrdHead->setHint(QStringLiteral("查询条件:") + queryText);
    // The condition 0=0 stands for no restriction, so the status line gets an empty text instead
    // of a description.
    ShowStatusCondition(whereSql.trimmed() == QStringLiteral("0=0") ? QString() : queryText);
}

void TfrmBatchSet::ToolButton2Click()
{
    BatchSetState &state = BatchShared();
    // An empty condition would make LoadBatchPlu return without loading, so a refresh without a
    // query asks for every candidate of the department. The text is kept in the shared state, and
    // a later sort or save uses it too.
    if (state.BatchWhereSql.trimmed().isEmpty())
        state.BatchWhereSql = QStringLiteral(" 0=0 ");
    LoadBatchPlu(state.BatchWhereSql, state.BatchOrderSql, state.BatchQueryText);
}

void TfrmBatchSet::actQueryExecute()
{
    // The grid filter goes before the dialog opens, so a new query result is not narrowed by a
    // filter meant for the old one. It stays removed when the dialog is cancelled.
    qryHead->setFilter(QString());
    qryHead->setFiltered(false);
    BatchSetState &state = BatchShared();
    // Cleared before the answer is known: after a cancelled dialog the rows on screen remain, but
    // the next refresh falls back to 0=0 and lists the whole department.
    state.BatchWhereSql.clear();
    state.BatchQueryText.clear();
    const std::optional<QueryAnswer> answer = ShowQueryDialog(QString::fromLatin1(kQueryKey));
    if (!answer)
        return;
    state.BatchWhereSql = answer->condition;
    state.BatchQueryText = answer->description;
    LoadBatchPlu(state.BatchWhereSql, state.BatchOrderSql, state.BatchQueryText);
}

void TfrmBatchSet::actFiltExecute()
{
    if (qryHead->isOpen())
        FilterGrid(dgrdHead);
}

void TfrmBatchSet::actSortExecute()
{
    BatchSetState &state = BatchShared();
    if (qryHead->isOpen()) {
        bool confirmed = false;
        // SortGrid gets BatchOrderSql by reference, so an order chosen there is what the load
        // below uses.
        SortGrid(dgrdHead, confirmed, state.BatchOrderSql);
    }
    // Decided by the order text, not by confirmed: an order kept from FormShow or an earlier sort
    // also reloads the list. Without a condition LoadBatchPlu does nothing.
    if (!state.BatchOrderSql.isEmpty())
        LoadBatchPlu(state.BatchWhereSql, state.BatchOrderSql, state.BatchQueryText);
}

void TfrmBatchSet::actColumnExecute()
{
    ChooseColumns(dgrdHead, objectName());
}

// The check box decides more than the grid's look: actSaveExecute reads it to choose between all
// listed items and the marked rows.
void TfrmBatchSet::chkMultSelectClick()
{
    dgrdHead->setMultiSelect(chkMultSelect->isChecked());
}

void TfrmBatchSet::btnXsPluClick()
{
    const QString picked
        = PickOneMulti(BatchSalesPickerTable(BatchShared().BatchDepCode.trimmed()),
                       QStringLiteral("PluCode|PluName"), QStringLiteral("商品编码|商品名称"), 2);
    // Leaving the picker without a choice drops the earlier sales item as well. Clearing the code
    // signals textChanged, which switches save and cancel off while a list is open.
    if (picked.isEmpty()) {
        EdtXsPluCode->clear();
        edtXsPluName->clear();
        return;
    }
    EdtXsPluCode->setText(SplitField(picked, u'+', u'L'));
    edtXsPluName->setText(SplitField(picked, u'+', u'R'));
    // Setting the code has already signalled textChanged, but the name box still held its old text
    // then. For a first pick that text was empty and save stayed off, so the state is worked out
    // again now that both boxes are filled.
    EdtXsPluCodeChange();
}

void TfrmBatchSet::EdtXsPluCodeChange()
{
    if (qryHead->isOpen())
        updateSaveActions();
}

void TfrmBatchSet::updateSaveActions()
{
    // The name is required as well as the code, so a code without its name does not enable saving.
    const bool ready = qryHead->recordCount() > 0 && !EdtXsPluCode->text().isEmpty()
        && !edtXsPluName->text().isEmpty();
    actSave->setEnabled(ready);
    actCancel->setEnabled(ready);
}

void TfrmBatchSet::dsHeadDataChange()
{
    // Closing the list is no change of its data: save and cancel keep their state then.
    if (!qryHead->isOpen())
        return;
    updateSaveActions();
    pnlRecordcount->setText(QStringLiteral("记录数：") + QString::number(qryHead->recordCount()));
    UpdateNavActions(dsHead);
}

void TfrmBatchSet::actSaveExecute()
{
    if (!qryHead->isOpen() || qryHead->isEmpty())
        return;
    const QString xsPluCode = EdtXsPluCode->text();
    // The missing sales item is reported as an exception, thrown before the transaction starts, so
    // nothing has to be undone.
    if (xsPluCode.isEmpty())
        throw std::runtime_error("请输入销售码！");
    const BatchSetState &state = BatchShared();
    TfrmYpDx *list = latestListScreen();
    // Every tie of one 设置 is stored in one transaction: a database error (the server gone
    // mid-way) rolls back the ties stored before it, the screen says so, and the same 设置
    // done again stores them all. Without a list screen (closed meanwhile) the ties are stored
    // all the same.
    int stored = 0;
    const auto tie = [&](const QString &pdPluCode) {
        // An item for which StoreTieChecked returns false is left out of the count but does not
        // stop the batch; only an exception does. The number shown at the end can thus be lower
        // than the number of rows.
        if (StoreTieChecked(pdPluCode, xsPluCode, state.BatchDepCode))
            ++stored;
    };
    const QString pluCode = QStringLiteral("PluCode");
    try {
        db::Database *database = MainDatabase();
        // Thrown as db::Error so that a missing connection takes the same way as a failed
        // statement: the catch below reports it and the method ends.
        if (!database)
            throw db::Error(QStringLiteral("没有连接数据库"));
        db::Transaction transaction(*database);
        // The candidate grid follows once at the end, not row by row.
        const db::DataSet::HeldControls held(*qryHead);
        if (!chkMultSelect->isChecked()) {
            const int field = qryHead->fieldIndex(pluCode);
            // Rows are read by index, so the cursor does not move during the loop.
            for (int row = 0; row < qryHead->recordCount(); ++row)
                tie(qryHead->value(row, field).toString());
            // Leaves the cursor behind the last row, as a walk through the list with next would.
            qryHead->last();
            qryHead->next();
        } else {
            for (const db::Bookmark mark : dgrdHead->markedRows()) {
                // A mark whose row can no longer be reached is skipped. The jump moves the cursor,
                // so text reads the code of the marked row.
                if (qryHead->gotoBookmark(mark))
                    tie(qryHead->text(pluCode));
            }
        }
        transaction.commit();
    } catch (const db::Error &error) {
        // Empties the status line first, so the count of an earlier successful save does not stand
        // beside the failure.
        ShowStatusMessage(QString());
        reportFailure(QStringLiteral("以盘定销商品设置失败"), error);
        return;
    }
    ShowStatusMessage(QStringLiteral("已设置 %1 个商品").arg(stored));
    if (list) {
        // Runs after the commit, so the list reads the new ties. It also stands outside the try
        // block: a failure of the reload is not reported as a failed save, and the ties stay
        // stored.
        list->LoadYpDxPlu(state.BatchDepCode, state.BatchWhereSql, state.BatchOrderSql);
        // The list now shows only the ties the batch's condition matches: say so there.
        list->ShowStatusCondition(state.BatchWhereSql.trimmed() == QStringLiteral("0=0")
                                      ? QString()
                                      : state.BatchQueryText);
        list->ShowStatusMessage(QStringLiteral("已设置 %1 个商品").arg(stored));
    }
}

void TfrmBatchSet::actCancelExecute()
{
    // Closed before the boxes are cleared, so EdtXsPluCodeChange finds no open list and leaves the
    // actions as they are. A save chosen now returns at its first test.
    qryHead->close();
    EdtXsPluCode->clear();
    edtXsPluName->clear();
}
