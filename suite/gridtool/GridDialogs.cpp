/*
 * Holds three dialogs that work on a grid's columns: finding a value, choosing a sort order, and
 * choosing which columns show. The first two leave the grid alone and hand back a text that starts
 * with "1|" once accepted and is "0" otherwise. The column chooser writes to the grid itself and,
 * given a store, saves the layout. In the lists and the table, items carry the field name as user
 * data, and the code works by that name, not by the displayed title. OK runs each dialog's own
 * accept(), which may refuse and leave the dialog open.
 */
#include "GridDialogs.h"

#include "Layouts.h"
#include "ModuleState.h"
#include "SettingsStore.h"

#include "ui/DataGrid.h"
#include "ui/Guard.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gridtool {

namespace {

// Auto-default is switched off because a focused auto-default button would take over Enter from
// the OK button.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// OK and Cancel, right-aligned; OK is the default button so Enter accepts.
QHBoxLayout *okCancel(QDialog *dialog)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = button(dialog, "btnOk", QStringLiteral("确定"));
    ok->setDefault(true);
    auto *cancel = button(dialog, "btnCancel", QStringLiteral("取消"));
    row->addWidget(ok);
    row->addWidget(cancel);
    // accept() is virtual, so this reaches the override of the dialog at hand, run inside
    // ui::guard.
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [dialog] { ui::guard(dialog, [dialog] { dialog->accept(); }); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// Falls back to the field name when there is no title, and turns "|" into a space: "Amount|Net"
// shows as "Amount Net".
QString columnTitle(const ui::GridColumn &c)
{
    QString t = c.title.isEmpty() ? c.fieldName : c.title;
    return t.replace(u'|', u' ');
}

} // namespace

// ---- FindDialog

FindDialog::FindDialog(QWidget *parent, ui::DataGrid *grid)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(QStringLiteral("查找"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("cmbField"));
    // The answer needs a field name, so columns without one are skipped, as are hidden ones.
    for (const ui::GridColumn &c : grid->columns())
        if (c.visible && !c.fieldName.isEmpty())
            m_field->addItem(columnTitle(c), c.fieldName);
    // The view's column number serves as the index into the grid's columns here. A current column
    // that was skipped above isn't found, and the first entry stays selected.
    if (grid->view() && grid->view()->currentIndex().isValid()) {
        const ui::GridColumn current = grid->column(grid->view()->currentIndex().column());
        const int i = m_field->findData(current.fieldName);
        if (i >= 0)
            m_field->setCurrentIndex(i);
    }
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("edtValue"));
    m_value->setMinimumWidth(220);
    form->addRow(QStringLiteral("字段："), m_field);
    form->addRow(QStringLiteral("值："), m_value);
    layout->addLayout(form);
    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_case->setObjectName(QStringLiteral("chkCase"));
    m_partial = new QCheckBox(QStringLiteral("部分匹配"), this);
    m_partial->setObjectName(QStringLiteral("chkPartial"));
    // Partial matching is on at the start, so the last flag of the answer is 1 unless the user
    // clears the box.
    m_partial->setChecked(true);
    auto *options = new QHBoxLayout;
    options->addWidget(m_case);
    options->addWidget(m_partial);
    options->addStretch(1);
    layout->addLayout(options);
    layout->addLayout(okCancel(this));
    m_value->setFocus();
}

void FindDialog::accept()
{
    // An empty field list leaves nothing to search in, so OK has no effect.
    if (m_field->currentIndex() < 0)
        return;
    const QString value = m_value->text();
    // The caller splits the answer at "|": a value holding one could not come back whole.
    if (value.contains(u'|')) {
        ui::messageBox(this, QStringLiteral("查找的值中不能含有“|”。"), messageTitle(),
                       ui::MbOk | ui::MbIconWarning);
        return;
    }
    // The order of the parts is fixed, as the caller picks them by position: field CITY, value
    // Rome, case sensitive and whole match give "1|CITY|Rome|1|0".
    m_result = QStringList {QStringLiteral("1"), m_field->currentData().toString(), value,
                            m_case->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                            m_partial->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}
                   .join(u'|');
    QDialog::accept();
}

// ---- OrderDialog

OrderDialog::OrderDialog(QWidget *parent, ui::DataGrid *grid, const QList<OrderItem> &initial)
    : QDialog(parent)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("dlgOrder"));
    setWindowTitle(QStringLiteral("排序"));
    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    m_columns = new QListWidget(this);
    m_columns->setObjectName(QStringLiteral("lstColumns"));
    // Hidden columns are offered too, as a grid can be sorted by a column that isn't shown; only
    // those without a field name are left out.
    for (const ui::GridColumn &c : grid->columns()) {
        if (c.fieldName.isEmpty())
            continue;
        auto *item = new QListWidgetItem(columnTitle(c), m_columns);
        item->setData(Qt::UserRole, c.fieldName);
    }
    m_order = new QListWidget(this);
    m_order->setObjectName(QStringLiteral("lstOrder"));
    auto *middle = new QVBoxLayout;
    auto *add = button(this, "btnAdd", QStringLiteral("加入 >"));
    auto *remove = button(this, "btnRemove", QStringLiteral("< 移出"));
    auto *up = button(this, "btnUp", QStringLiteral("上移"));
    auto *down = button(this, "btnDown", QStringLiteral("下移"));
    m_asc = new QRadioButton(QStringLiteral("升序"), this);
    m_asc->setObjectName(QStringLiteral("rbAsc"));
    m_asc->setChecked(true);
    m_desc = new QRadioButton(QStringLiteral("降序"), this);
    m_desc->setObjectName(QStringLiteral("rbDesc"));
    middle->addStretch(1);
    for (QWidget *w : std::initializer_list<QWidget *> {add, remove, up, down, m_asc, m_desc})
        middle->addWidget(w);
    middle->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("表格的列："), this));
    left->addWidget(m_columns);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("排序依据（按先后）："), this));
    right->addWidget(m_order);
    lists->addLayout(left);
    lists->addLayout(middle);
    lists->addLayout(right);
    layout->addLayout(lists);
    layout->addLayout(okCancel(this));

    connect(add, &QPushButton::clicked, this, [this] { addSelected(); });
    connect(m_columns, &QListWidget::itemDoubleClicked, this, [this] { addSelected(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_order, &QListWidget::itemDoubleClicked, this, [this] { removeSelected(); });
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    // clicked comes from the user's action only, not from setChecked(). That way syncDirection()
    // can set the buttons without calling setDirection() in return.
    connect(m_asc, &QRadioButton::clicked, this, [this] { setDirection(false); });
    connect(m_desc, &QRadioButton::clicked, this, [this] { setDirection(true); });
    // Connected before the initial order is added, so the buttons already follow the items added
    // below.
    connect(m_order, &QListWidget::currentRowChanged, this, [this] { syncDirection(); });

    QStringList fields;
    for (const ui::GridColumn &c : grid->columns())
        fields << c.fieldName;
    // A stored order may name a field that the grid no longer has; such an entry is dropped and
    // the rest keep their sequence.
    for (const OrderItem &i : initial)
        if (fields.contains(i.field, Qt::CaseInsensitive))
            addField(i.field, i.descending);
}

// Adds a field at the end of the order. A field already listed, in whatever case, is ignored and
// keeps its place and direction; a field unknown to the grid is ignored too.
void OrderDialog::addField(const QString &field, bool descending)
{
    for (int i = 0; i < m_order->count(); ++i)
        if (m_order->item(i)->data(Qt::UserRole).toString().compare(field, Qt::CaseInsensitive)
            == 0)
            return;
    const int col = m_grid->columnOfField(field);
    if (col < 0)
        return;
    auto *item = new QListWidgetItem(m_order);
    // Keeps the grid's own spelling of the name, not the caller's. The next role holds the
    // direction, and items() reads both roles back.
    item->setData(Qt::UserRole, m_grid->column(col).fieldName);
    item->setData(Qt::UserRole + 1, descending);
    item->setText(columnTitle(m_grid->column(col))
                  + (descending ? QStringLiteral("  降序") : QStringLiteral("  升序")));
    // Making the new item current fires currentRowChanged, which sets the direction buttons to
    // match it.
    m_order->setCurrentItem(item);
}

void OrderDialog::addSelected()
{
    if (QListWidgetItem *item = m_columns->currentItem())
        addField(item->data(Qt::UserRole).toString(), false); // 升序/降序 then applies to it
}

void OrderDialog::removeSelected()
{
    // Deleting an item also takes it out of its list; with no current item this deletes a null
    // pointer, which does nothing.
    delete m_order->currentItem();
}

void OrderDialog::move(int delta)
{
    const int row = m_order->currentRow();
    const int to = row + delta;
    // row is tested by itself because with nothing selected it is -1, and moving down would give a
    // target of 0, which looks valid.
    if (row < 0 || to < 0 || to >= m_order->count())
        return;
    QListWidgetItem *item = m_order->takeItem(row);
    // The target counts in the list after removal: with A, B, C, moving A down leaves B, C, and
    // inserting at 1 gives B, A, C.
    m_order->insertItem(to, item);
    // Taking the item out moved the selection to another row; this brings it back so that repeated
    // clicks move the same item.
    m_order->setCurrentRow(to);
}

// Changes the selected entry only; with none selected the buttons have no effect on the order.
void OrderDialog::setDirection(bool descending)
{
    QListWidgetItem *item = m_order->currentItem();
    if (!item)
        return;
    const QString field = item->data(Qt::UserRole).toString();
    item->setData(Qt::UserRole + 1, descending);
    // The text is rebuilt from the column's title, so the old direction suffix doesn't stay
    // behind.
    item->setText(columnTitle(m_grid->column(m_grid->columnOfField(field)))
                  + (descending ? QStringLiteral("  降序") : QStringLiteral("  升序")));
}

// Shows the direction of the newly selected entry. Without a selection the buttons stay as they
// are.
void OrderDialog::syncDirection()
{
    if (QListWidgetItem *item = m_order->currentItem())
        (item->data(Qt::UserRole + 1).toBool() ? m_desc : m_asc)->setChecked(true);
}

// Reads the order from top to bottom; the first item is the leading sort key.
QList<OrderItem> OrderDialog::items() const
{
    QList<OrderItem> result;
    for (int i = 0; i < m_order->count(); ++i)
        result.append({m_order->item(i)->data(Qt::UserRole).toString(),
                       m_order->item(i)->data(Qt::UserRole + 1).toBool()});
    return result;
}

void OrderDialog::accept()
{
    // An empty order is accepted as well, so the "1|" prefix is what tells it from a cancelled
    // dialog.
    m_result = QStringLiteral("1|") + formatOrder(items());
    QDialog::accept();
}

// ---- FieldChooserDialog

FieldChooserDialog::FieldChooserDialog(QWidget *parent, ui::DataGrid *grid, const QString &key,
                                       SettingsStore *store)
    : QDialog(parent)
    , m_grid(grid)
    , m_key(key)
    , m_store(store)
{
    setObjectName(QStringLiteral("dlgFieldChooser"));
    setWindowTitle(QStringLiteral("选择列"));
    auto *layout = new QHBoxLayout(this);
    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("tblColumns"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("显示的列"), QStringLiteral("字段"), QStringLiteral("宽度")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setColumnWidth(0, 160);
    m_table->setMinimumSize(380, 320);
    layout->addWidget(m_table, 1);
    auto *side = new QVBoxLayout;
    auto *up = button(this, "btnUp", QStringLiteral("上移"));
    auto *down = button(this, "btnDown", QStringLiteral("下移"));
    auto *all = button(this, "btnAll", QStringLiteral("全选"));
    auto *none = button(this, "btnNone", QStringLiteral("全不选"));
    auto *design = button(this, "btnDefault", QStringLiteral("恢复默认"));
    for (QWidget *w : std::initializer_list<QWidget *> {up, down, all, none, design})
        side->addWidget(w);
    side->addStretch(1);
    auto *buttons = okCancel(this);
    side->addLayout(buttons);
    layout->addLayout(side);
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    connect(all, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { checkAll(false); });
    // Goes through ui::guard like OK, because it works on the store and the grid.
    connect(design, &QPushButton::clicked, this,
            [this] { ui::guard(this, [this] { restoreDesign(); }); });
    fill();
}

// Loads the table from the grid's present columns, one row per column in grid order. Changes made
// in the table but not yet accepted are overwritten.
void FieldChooserDialog::fill()
{
    const QList<ui::GridColumn> columns = m_grid->columns();
    m_table->setRowCount(columns.size());
    for (int r = 0; r < columns.size(); ++r) {
        const ui::GridColumn &c = columns[r];
        auto *title = new QTableWidgetItem(columnTitle(c));
        // Without the editable flag the title can't be typed over, only ticked. The width item
        // below keeps the default flags and can be edited.
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        title->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        // accept() finds the column again through this name, so it has to travel with the row when
        // rows are moved.
        title->setData(Qt::UserRole, c.fieldName);
        auto *field = new QTableWidgetItem(c.fieldName);
        field->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *width = new QTableWidgetItem;
        width->setData(Qt::EditRole, c.width);
        m_table->setItem(r, 0, title);
        m_table->setItem(r, 1, field);
        m_table->setItem(r, 2, width);
    }
}

// Swaps the selected row with its neighbour, cell by cell; at either end, or with no selection,
// nothing happens.
void FieldChooserDialog::move(int delta)
{
    const int row = m_table->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= m_table->rowCount())
        return;
    for (int c = 0; c < m_table->columnCount(); ++c) {
        // Both items are taken out first: setItem() deletes an item still sitting in the cell.
        // Tick, width and field name move along with them.
        QTableWidgetItem *a = m_table->takeItem(row, c);
        QTableWidgetItem *b = m_table->takeItem(to, c);
        m_table->setItem(row, c, b);
        m_table->setItem(to, c, a);
    }
    m_table->setCurrentCell(to, 0);
}

// Unticking everything is possible here, but accept() then refuses until at least one column is
// ticked.
void FieldChooserDialog::checkAll(bool on)
{
    for (int r = 0; r < m_table->rowCount(); ++r)
        m_table->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Puts the design layout on the grid at once, without waiting for OK, then reloads the table from
// it. With no store, it just reloads the table from the grid.
void FieldChooserDialog::restoreDesign()
{
    if (m_store)
        restoreDesignLayout(*m_store, m_key, *m_grid);
    fill();
}

// Builds the new column list in table order, checks it, applies it to the grid and then stores it.
void FieldChooserDialog::accept()
{
    const QList<ui::GridColumn> old = m_grid->columns();
    QList<ui::GridColumn> columns;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QString field = m_table->item(r, 0)->data(Qt::UserRole).toString();
        auto it = std::find_if(old.begin(), old.end(),
                               [&](const ui::GridColumn &c) { return c.fieldName == field; });
        if (it == old.end())
            continue;
        // Starts from a copy of the grid's column so that properties the table doesn't show are
        // kept.
        ui::GridColumn c = *it;
        c.visible = m_table->item(r, 0)->checkState() == Qt::Checked;
        const int width = m_table->item(r, 2)->data(Qt::EditRole).toInt();
        // Zero, a negative number or text that isn't a number leaves the old width; 5000 is cut to
        // 2000.
        if (width > 0)
            c.width = qMin(width, 2000);
        columns << c;
    }
    // Checked before the grid is touched, so a refusal changes nothing. An empty list counts as
    // nothing visible too.
    if (std::none_of(columns.begin(), columns.end(),
                     [](const ui::GridColumn &c) { return c.visible; })) {
        ui::messageBox(this, QStringLiteral("至少要显示一列。"), messageTitle(),
                       ui::MbOk | ui::MbIconWarning);
        return;
    }
    // Must come before storeLayout(), which saves what the grid holds at that moment.
    m_grid->setColumns(columns);
    // A failed save is reported, but the grid keeps the new columns and the dialog still closes as
    // accepted.
    if (m_store && !storeLayout(*m_store, m_key, *m_grid))
        ui::messageBox(this, m_store->errorString(), messageTitle(), ui::MbOk | ui::MbIconError);
    QDialog::accept();
}

} // namespace gridtool
