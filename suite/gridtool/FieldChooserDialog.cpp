/*
 * Lets the user choose, order and size the columns of a grid. fill() copies the grid's columns
 * into a table with one row each, and the move and check buttons change that table alone. accept()
 * reads the rows back from top to bottom, matches them to the grid's columns by field name,
 * applies them and stores the layout. Restoring the default acts on the grid at once, so Cancel
 * does not undo it. Without a store the dialog still works on the grid, but nothing is loaded or
 * saved.
 */
#include "FieldChooserDialog.h"

#include "DialogParts.h"
#include "Layouts.h"
#include "ModuleState.h"
#include "SettingsStore.h"

#include "ui/DataGrid.h"
#include "ui/Guard.h"
#include "ui/MessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace gridtool {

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
    auto *up = dialogButton(this, "btnUp", QStringLiteral("上移"));
    auto *down = dialogButton(this, "btnDown", QStringLiteral("下移"));
    auto *all = dialogButton(this, "btnAll", QStringLiteral("全选"));
    auto *none = dialogButton(this, "btnNone", QStringLiteral("全不选"));
    auto *design = dialogButton(this, "btnDefault", QStringLiteral("恢复默认"));
    for (QWidget *w : std::initializer_list<QWidget *> {up, down, all, none, design})
        side->addWidget(w);
    side->addStretch(1);
    auto *buttons = okCancelRow(this);
    side->addLayout(buttons);
    layout->addLayout(side);
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    connect(all, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { checkAll(false); });
    // Restoring goes through the settings store and may throw, so it is guarded; the four buttons
    // above touch just the table.
    connect(design, &QPushButton::clicked, this,
            [this] { ui::guard(this, [this] { restoreDesign(); }); });
    fill();
}

void FieldChooserDialog::fill()
{
    const QList<ui::GridColumn> columns = m_grid->columns();
    m_table->setRowCount(columns.size());
    for (int r = 0; r < columns.size(); ++r) {
        const ui::GridColumn &c = columns[r];
        auto *title = new QTableWidgetItem(columnTitle(c));
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        title->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        // The field name travels with the item and is what accept() looks up, because a caption
        // may be changed by columnTitle() and need not be unique.
        title->setData(Qt::UserRole, c.fieldName);
        auto *field = new QTableWidgetItem(c.fieldName);
        field->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *width = new QTableWidgetItem;
        // Stored as a number, so the cell is edited as one. This item keeps the default flags and
        // is the one cell in the row whose text can be edited.
        width->setData(Qt::EditRole, c.width);
        m_table->setItem(r, 0, title);
        m_table->setItem(r, 1, field);
        m_table->setItem(r, 2, width);
    }
}

void FieldChooserDialog::move(int delta)
{
    const int row = m_table->currentRow();
    const int to = row + delta;
    // currentRow() is -1 when nothing is selected; the other tests stop the first row from going
    // up and the last from going down.
    if (row < 0 || to < 0 || to >= m_table->rowCount())
        return;
    for (int c = 0; c < m_table->columnCount(); ++c) {
        // Both items are taken out before either is put back, because setItem() deletes an item it
        // replaces. Check mark and field name move along with the item.
        QTableWidgetItem *a = m_table->takeItem(row, c);
        QTableWidgetItem *b = m_table->takeItem(to, c);
        m_table->setItem(row, c, b);
        m_table->setItem(to, c, a);
    }
    // The selection follows the moved row, so repeated clicks carry the same column further.
    m_table->setCurrentCell(to, 0);
}

void FieldChooserDialog::checkAll(bool on)
{
    for (int r = 0; r < m_table->rowCount(); ++r)
        m_table->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void FieldChooserDialog::restoreDesign()
{
    if (m_store)
        restoreDesignLayout(*m_store, m_key, *m_grid);
    // The table is rebuilt from the grid, which discards changes not yet accepted.
    fill();
}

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
        // Starts from a copy of the grid's own column, so properties the table does not show are
        // kept.
        ui::GridColumn c = *it;
        c.visible = m_table->item(r, 0)->checkState() == Qt::Checked;
        const int width = m_table->item(r, 2)->data(Qt::EditRole).toInt();
        // Zero, a negative number or a text that is no number leaves the old width; 5000 is cut to
        // 2000.
        if (width > 0)
            c.width = qMin(width, 2000);
        columns << c;
    }
    // Also true for an empty list. Returning without QDialog::accept() keeps the dialog open, and
    // the grid has not been touched yet.
    if (std::none_of(columns.begin(), columns.end(),
                     [](const ui::GridColumn &c) { return c.visible; })) {
        ui::messageBox(this, QStringLiteral("至少要显示一列。"), messageTitle(),
                       ui::MbOk | ui::MbIconWarning);
        return;
    }
    // Must come before storeLayout(), which takes the layout from the grid. When storing fails,
    // the message is shown, the grid keeps its new columns and the dialog closes as accepted.
    m_grid->setColumns(columns);
    if (m_store && !storeLayout(*m_store, m_key, *m_grid))
        ui::messageBox(this, m_store->errorString(), messageTitle(), ui::MbOk | ui::MbIconError);
    QDialog::accept();
}

} // namespace gridtool
