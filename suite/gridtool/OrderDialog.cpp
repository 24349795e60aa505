/*
 * Lets the user build a sort order by moving grid columns into a second list, and turns that list
 * into the answer text on accept. The order list is the only store of the choice: an entry carries
 * its field name under Qt::UserRole and its descending flag under Qt::UserRole + 1, and its label
 * is drawn from these. The direction buttons act on the current entry, and a change of the current
 * entry sets the buttons to match it.
 */
#include "OrderDialog.h"

#include "DialogParts.h"

#include "ui/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace gridtool {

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
    for (const ui::GridColumn &c : grid->columns()) {
        // A column without a field name has nothing to sort by and is not offered.
        if (c.fieldName.isEmpty())
            continue;
        auto *item = new QListWidgetItem(columnTitle(c), m_columns);
        item->setData(Qt::UserRole, c.fieldName);
    }
    m_order = new QListWidget(this);
    m_order->setObjectName(QStringLiteral("lstOrder"));
    auto *middle = new QVBoxLayout;
    auto *add = dialogButton(this, "btnAdd", QStringLiteral("加入 >"));
    auto *remove = dialogButton(this, "btnRemove", QStringLiteral("< 移出"));
    auto *up = dialogButton(this, "btnUp", QStringLiteral("上移"));
    auto *down = dialogButton(this, "btnDown", QStringLiteral("下移"));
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
    layout->addLayout(okCancelRow(this));

    connect(add, &QPushButton::clicked, this, [this] { addSelected(); });
    connect(m_columns, &QListWidget::itemDoubleClicked, this, [this] { addSelected(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_order, &QListWidget::itemDoubleClicked, this, [this] { removeSelected(); });
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    // clicked fires for the user's clicks and not for setChecked, so syncDirection can set the
    // buttons without setDirection being called in return.
    connect(m_asc, &QRadioButton::clicked, this, [this] { setDirection(false); });
    connect(m_desc, &QRadioButton::clicked, this, [this] { setDirection(true); });
    connect(m_order, &QListWidget::currentRowChanged, this, [this] { syncDirection(); });

    // Runs after the connections, so an entry added here also moves the direction buttons; at the
    // end the last entry added is current. Stored entries for fields the grid does not have are
    // dropped.
    QStringList fields;
    for (const ui::GridColumn &c : grid->columns())
        fields << c.fieldName;
    for (const OrderItem &i : initial)
        if (fields.contains(i.field, Qt::CaseInsensitive))
            addField(i.field, i.descending);
}

// Lists a field once: one already there, compared without case, keeps its place and direction, and
// one the grid does not know is ignored. With PluCode listed as ascending, addField("plucode",
// true) changes nothing.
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
    // The grid's spelling of the name is kept rather than the caller's, so that is what the order
    // text will hold.
    item->setData(Qt::UserRole, m_grid->column(col).fieldName);
    item->setData(Qt::UserRole + 1, descending);
    item->setText(columnTitle(m_grid->column(col))
                  + (descending ? QStringLiteral("  降序") : QStringLiteral("  升序")));
    // Must follow the setData calls: making the entry current runs syncDirection, which reads the
    // descending flag.
    m_order->setCurrentItem(item);
}

void OrderDialog::addSelected()
{
    if (QListWidgetItem *item = m_columns->currentItem())
        addField(item->data(Qt::UserRole).toString(), false); // 升序/降序 then applies to it
}

void OrderDialog::removeSelected()
{
    // The item's destructor takes it out of the list; with nothing current this deletes null,
    // which does nothing.
    delete m_order->currentItem();
}

void OrderDialog::move(int delta)
{
    const int row = m_order->currentRow();
    const int to = row + delta;
    // Row -1 means no current entry. With three entries, row 2 and delta 1 give 3, which is past
    // the end, so nothing moves.
    if (row < 0 || to < 0 || to >= m_order->count())
        return;
    // takeItem gives up the item without deleting it, and insertItem hands it back to the list.
    // Taking it makes a neighbour current for a moment, so the row is set again to keep the moved
    // entry, and its direction, selected.
    QListWidgetItem *item = m_order->takeItem(row);
    m_order->insertItem(to, item);
    m_order->setCurrentRow(to);
}

void OrderDialog::setDirection(bool descending)
{
    QListWidgetItem *item = m_order->currentItem();
    if (!item)
        return;
    const QString field = item->data(Qt::UserRole).toString();
    item->setData(Qt::UserRole + 1, descending);
    item->setText(columnTitle(m_grid->column(m_grid->columnOfField(field)))
                  + (descending ? QStringLiteral("  降序") : QStringLiteral("  升序")));
}

void OrderDialog::syncDirection()
{
    // With no current entry, as after the last one is removed, the buttons keep their state.
    if (QListWidgetItem *item = m_order->currentItem())
        (item->data(Qt::UserRole + 1).toBool() ? m_desc : m_asc)->setChecked(true);
}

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
    // Set before the dialog closes, so result() is ready once it has. PluCode descending and then
    // DepCode gives "1|PluCode desc, DepCode"; an empty list gives "1|", which still differs from
    // the "0" of a cancelled dialog.
    m_result = QStringLiteral("1|") + formatOrder(items());
    QDialog::accept();
}

} // namespace gridtool
