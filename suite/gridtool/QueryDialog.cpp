/*
 * Builds the rows of a query or filter dialog and turns them into result text. Cell widgets in the
 * table hold the state of the rows: addRow creates them, setRow fills them from a term, and terms
 * reads them back. accept passes those terms to the condition or filter builder and closes the
 * dialog when the builder succeeds. The stored-query methods move the same terms to and from the
 * settings store, then refill the combo from it. Rows are rebuilt from terms rather than shifted,
 * because the widget names carry the row number.
 */
#include "QueryDialog.h"

#include "DialogParts.h"
#include "FilterBuilder.h"
#include "ModuleState.h"
#include "SettingsStore.h"
#include "StoredQueries.h"

#include "ui/Guard.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gridtool {

namespace {

// The order must match the header labels set in the constructor. ColumnCount stays last, since it
// gives the table its width and ends the loop in clearRows.
enum Column { JoinColumn, FieldColumn, OperatorColumn, ValueColumn, Value2Column, ColumnCount };

} // namespace

// In filter mode m_store stays null even if the caller passes a store, and the stored-query
// methods check for that. The table must exist before addRow runs, and m_stored before fillStored,
// so both calls come at the end.
QueryDialog::QueryDialog(QWidget *parent, const QString &key, const QList<QueryField> &fields,
                         SettingsStore *store, Purpose purpose)
    : QDialog(parent)
    , m_key(key)
    , m_fields(fields)
    , m_store(purpose == Purpose::Condition ? store : nullptr)
    , m_purpose(purpose)
{
    const bool filter = purpose == Purpose::Filter;
    setObjectName(filter ? QStringLiteral("dlgFilter") : QStringLiteral("dlgQuery"));
    setWindowTitle(filter ? QStringLiteral("过滤") : QStringLiteral("查询条件"));
    auto *layout = new QVBoxLayout(this);

    auto *storedRow = new QHBoxLayout;
    storedRow->addWidget(new QLabel(QStringLiteral("已存查询："), this));
    m_stored = new QComboBox(this);
    m_stored->setObjectName(QStringLiteral("cmbStored"));
    m_stored->setMinimumWidth(140);
    storedRow->addWidget(m_stored, 1);
    auto *load = dialogButton(this, "btnLoad", QStringLiteral("调出"));
    auto *remove = dialogButton(this, "btnRemove", QStringLiteral("删除"));
    storedRow->addWidget(load);
    storedRow->addWidget(remove);
    storedRow->addSpacing(12);
    storedRow->addWidget(new QLabel(QStringLiteral("名称："), this));
    m_storedName = new QLineEdit(this);
    m_storedName->setObjectName(QStringLiteral("edtQueryName"));
    storedRow->addWidget(m_storedName, 1);
    auto *save = dialogButton(this, "btnSave", QStringLiteral("保存"));
    storedRow->addWidget(save);
    layout->addLayout(storedRow);
    // The filter condition sits in the loop test, so a query dialog skips the loop. The spacing
    // item has no widget, hence the null check. The widgets are still created in filter mode
    // because later code connects them and fills the combo.
    for (int i = 0; filter && i < storedRow->count(); ++i)
        if (QWidget *w = storedRow->itemAt(i)->widget())
            w->hide();

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tblTerms"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("连接"), QStringLiteral("字段"),
                                        QStringLiteral("条件"), QStringLiteral("值"),
                                        QStringLiteral("值二(介于)")});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(JoinColumn, 70);
    m_table->setColumnWidth(FieldColumn, 130);
    m_table->setColumnWidth(OperatorColumn, 90);
    m_table->setColumnWidth(ValueColumn, 150);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setMinimumSize(600, 200);
    layout->addWidget(m_table, 1);

    if (m_fields.isEmpty()) {
        auto *none = new QLabel(filter ? QStringLiteral("表格没有可过滤的列。")
                                       : QStringLiteral("“%1”没有定义查询字段。").arg(key),
                                this);
        none->setObjectName(QStringLiteral("lblNoFields"));
        layout->addWidget(none);
    }

    auto *buttons = new QHBoxLayout;
    auto *add = dialogButton(this, "btnAddRow", QStringLiteral("增加条件"));
    auto *del = dialogButton(this, "btnDeleteRow", QStringLiteral("删除条件"));
    auto *clear = dialogButton(this, "btnClear", QStringLiteral("清除"));
    m_ok = dialogButton(this, "btnOk", QStringLiteral("确定"));
    m_ok->setDefault(true);
    auto *cancel = dialogButton(this, "btnCancel", QStringLiteral("取消"));
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    const bool hasFields = !m_fields.isEmpty();
    // Without fields a row would have nothing to choose, so the buttons working on rows or stored
    // queries are disabled. Cancel is left out of the list so that the dialog can still be closed.
    for (QWidget *w :
         {static_cast<QWidget *>(add), static_cast<QWidget *>(del), static_cast<QWidget *>(clear),
          static_cast<QWidget *>(m_ok), static_cast<QWidget *>(save), static_cast<QWidget *>(load),
          static_cast<QWidget *>(remove)})
        w->setEnabled(hasFields);

    connect(add, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { addRow(); }); });
    connect(del, &QPushButton::clicked, this,
            [this] { ui::guard(this, [this] { removeCurrentRow(); }); });
    connect(clear, &QPushButton::clicked, this, [this] {
        ui::guard(this, [this] {
            clearRows();
            addRow();
        });
    });
    connect(save, &QPushButton::clicked, this,
            [this] { ui::guard(this, [this] { saveStored(); }); });
    connect(load, &QPushButton::clicked, this,
            [this] { ui::guard(this, [this] { loadStored(); }); });
    connect(remove, &QPushButton::clicked, this,
            [this] { ui::guard(this, [this] { removeStored(); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { accept(); }); });
    // Cancelling bypasses accept(), so m_result keeps its initial "0".
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog opens with one blank row; if left blank, terms() skips it.
    if (hasFields)
        addRow();
    fillStored();
}

// Counts blank rows too, so it can be larger than the size of terms().
int QueryDialog::rowCount() const
{
    return m_table->rowCount();
}

// Gives null when the cell is missing or holds another widget type. Callers use the pointer
// unchecked, so pass an existing row and the join, field or operator column; edit() is the
// counterpart for the two value columns.
QComboBox *QueryDialog::combo(int row, int column) const
{
    return qobject_cast<QComboBox *>(m_table->cellWidget(row, column));
}

QLineEdit *QueryDialog::edit(int row, int column) const
{
    return qobject_cast<QLineEdit *>(m_table->cellWidget(row, column));
}

// Appends a row and names its widgets after its index, so the third row gets cmbJoin2, cmbField2
// and edtValue2_2. The underscore keeps the second value's name apart from edtValue followed by a
// row number.
void QueryDialog::addRow()
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const QString n = QString::number(row);

    auto *join = new QComboBox(m_table);
    join->setObjectName(QStringLiteral("cmbJoin") + n);
    join->addItems({QStringLiteral("并且"), QStringLiteral("或者")});
    // The first row has no predecessor to be joined to.
    join->setEnabled(row > 0);
    auto *field = new QComboBox(m_table);
    field->setObjectName(QStringLiteral("cmbField") + n);
    // Items are added in the order of m_fields, so a combo index is also an index into that list;
    // terms() and removeCurrentRow() rely on this. The name stored as item data lets setRow() find
    // a field without knowing its position.
    for (const QueryField &f : m_fields)
        field->addItem(f.title, f.name);
    auto *op = new QComboBox(m_table);
    op->setObjectName(QStringLiteral("cmbOp") + n);
    // The enum value travels as item data, so reading a row back does not depend on the order of
    // the list.
    for (Operator o : allOperators())
        op->addItem(operatorTitle(o), int(o));
    auto *value = new QLineEdit(m_table);
    value->setObjectName(QStringLiteral("edtValue") + n);
    auto *value2 = new QLineEdit(m_table);
    value2->setObjectName(QStringLiteral("edtValue2_") + n);

    m_table->setCellWidget(row, JoinColumn, join);
    m_table->setCellWidget(row, FieldColumn, field);
    m_table->setCellWidget(row, OperatorColumn, op);
    m_table->setCellWidget(row, ValueColumn, value);
    m_table->setCellWidget(row, Value2Column, value2);
    // The row is looked up by its widget when the signal arrives instead of being captured as a
    // number. A combo that has left the table matches no row and changes nothing.
    connect(op, &QComboBox::currentIndexChanged, this, [this, op] {
        for (int r = 0; r < m_table->rowCount(); ++r)
            if (m_table->cellWidget(r, OperatorColumn) == op)
                updateRow(r);
    });
    // The operator combo got its first selection before the signal was connected, so the value
    // cells need this first update.
    updateRow(row);
}

void QueryDialog::clearRows()
{
    // The view deletes cell widgets later: their names must not linger meanwhile.
    for (int r = 0; r < m_table->rowCount(); ++r)
        for (int c = 0; c < ColumnCount; ++c)
            if (QWidget *w = m_table->cellWidget(r, c))
                w->setObjectName(QString());
    m_table->setRowCount(0);
}

// Enables as many value cells as the operator takes: none for 0, the first for 1, both for 2.
// Disabling a cell does not clear it, so text typed earlier comes back into use when the operator
// changes again.
void QueryDialog::updateRow(int row)
{
    const auto op = Operator(combo(row, OperatorColumn)->currentData().toInt());
    edit(row, ValueColumn)->setEnabled(operatorValueCount(op) >= 1);
    edit(row, Value2Column)->setEnabled(operatorValueCount(op) == 2);
}

void QueryDialog::removeCurrentRow()
{
    // With no current cell the last row is taken: of three rows, row 2 goes. An empty table gives
    // -1 and nothing happens.
    int row = m_table->currentRow();
    if (row < 0)
        row = m_table->rowCount() - 1;
    if (row < 0)
        return;
    // Keep names in step with rows: rebuild from the remaining terms.
    QList<ConditionTerm> all;
    // Reads the cells directly instead of calling terms(), which would drop blank rows the user
    // may still want to fill in.
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (r == row)
            continue;
        ConditionTerm t;
        t.field = m_fields.value(combo(r, FieldColumn)->currentIndex());
        t.op = Operator(combo(r, OperatorColumn)->currentData().toInt());
        t.value = edit(r, ValueColumn)->text();
        t.value2 = edit(r, Value2Column)->text();
        t.orWithPrevious = combo(r, JoinColumn)->currentIndex() == 1;
        all << t;
    }
    // The widgets are discarded here, so the remaining rows must have been copied into the list by
    // now.
    clearRows();
    for (const ConditionTerm &t : all) {
        addRow();
        setRow(m_table->rowCount() - 1, t);
    }
    // Deleting the sole row leaves a fresh blank one, so there is always a line to type into.
    if (m_table->rowCount() == 0)
        addRow();
}

// The row must already exist, so callers run addRow() first and pass the last index.
void QueryDialog::setRow(int row, const ConditionTerm &term)
{
    // A field name not in the combo gives -1, which qMax turns into 0, the first field.
    const int fieldIndex = combo(row, FieldColumn)->findData(term.field.name);
    combo(row, FieldColumn)->setCurrentIndex(qMax(0, fieldIndex));
    combo(row, OperatorColumn)->setCurrentIndex(combo(row, OperatorColumn)->findData(int(term.op)));
    edit(row, ValueColumn)->setText(term.value);
    edit(row, Value2Column)->setText(term.value2);
    combo(row, JoinColumn)->setCurrentIndex(term.orWithPrevious ? 1 : 0);
    updateRow(row);
}

// Collects the rows in table order without changing them, so both accept() and saveStored() can
// call it while the dialog stays open.
QList<ConditionTerm> QueryDialog::terms() const
{
    QList<ConditionTerm> result;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const int f = combo(r, FieldColumn)->currentIndex();
        if (f < 0 || f >= m_fields.size())
            continue;
        ConditionTerm t;
        t.field = m_fields[f];
        t.op = Operator(combo(r, OperatorColumn)->currentData().toInt());
        t.value = edit(r, ValueColumn)->text();
        t.value2 = edit(r, Value2Column)->text();
        // The join counts from the first kept row, not the first table row. If row 0 is blank and
        // row 1 says 或者, row 1 becomes the first term and its flag is false.
        t.orWithPrevious = !result.isEmpty() && combo(r, JoinColumn)->currentIndex() == 1;
        // IsEmpty is exempt because it compares with no value; with blank cells it is still a
        // complete term.
        if (t.op != Operator::IsEmpty && t.value.trimmed().isEmpty()
            && t.value2.trimmed().isEmpty())
            continue; // a row left blank asks for nothing
        result << t;
    }
    return result;
}

// On a builder error the dialog stays open with its rows intact and m_result unchanged, so the
// user can correct the value and try again.
void QueryDialog::accept()
{
    if (m_fields.isEmpty())
        return;
    const bool filter = m_purpose == Purpose::Filter;
    const BuiltCondition built = filter ? buildFilter(terms()) : buildCondition(terms());
    if (!built.ok) {
        ui::messageBox(this, built.error, messageTitle(), ui::MbOk | ui::MbIconWarning);
        return;
    }
    // A filter ends after the built text, while a condition gets a third part: condition C with
    // description D gives "1|C|D".
    m_result = filter ? QStringLiteral("1|") + built.condition
                      : QStringLiteral("1|") + built.condition + u'|' + built.description;
    QDialog::accept();
}

// Clearing comes first, so without a store the list is simply empty. Refilling loses the previous
// selection, which saveStored() then restores itself.
void QueryDialog::fillStored()
{
    m_stored->clear();
    if (m_store)
        m_stored->addItems(StoredQueries(*m_store, m_key).names());
}

void QueryDialog::saveStored()
{
    const QString name = m_storedName->text().trimmed();
    if (name.isEmpty()) {
        ui::messageBox(this, QStringLiteral("请输入查询名称。"), messageTitle(),
                       ui::MbOk | ui::MbIconWarning);
        return;
    }
    // The rows are read once, so the terms that were checked are the ones stored. The built
    // condition serves purely as a check; what is saved is the rows, so they can be edited after
    // loading.
    const QList<ConditionTerm> t = terms();
    const BuiltCondition built = buildCondition(t);
    if (!built.ok) {
        ui::messageBox(this, built.error, messageTitle(), ui::MbOk | ui::MbIconWarning);
        return;
    }
    // A missing store and a failed write share this branch, but the store can supply an error text
    // just in the second case.
    if (!m_store || !StoredQueries(*m_store, m_key).save(name, t)) {
        ui::messageBox(this, m_store ? m_store->errorString() : QStringLiteral("无法保存查询。"),
                       messageTitle(), ui::MbOk | ui::MbIconError);
        return;
    }
    fillStored();
    m_stored->setCurrentIndex(m_stored->findText(name));
}

void QueryDialog::loadStored()
{
    const QString name = m_stored->currentText();
    if (!m_store || name.isEmpty())
        return;
    // Rows are matched against the current fields, so fewer may come back than were saved,
    // possibly none; the check after the loop then adds a blank row.
    const QList<ConditionTerm> loaded = StoredQueries(*m_store, m_key).load(name, m_fields);
    clearRows();
    for (const ConditionTerm &t : loaded) {
        addRow();
        setRow(m_table->rowCount() - 1, t);
    }
    if (m_table->rowCount() == 0)
        addRow();
    // With the name filled in, pressing save again overwrites the query just loaded unless the
    // user changes it.
    m_storedName->setText(name);
}

void QueryDialog::removeStored()
{
    const QString name = m_stored->currentText();
    if (!m_store || name.isEmpty())
        return;
    // Any answer other than Yes, including closing the box, keeps the query.
    if (ui::messageBox(this, QStringLiteral("确实要删除查询“%1”吗？").arg(name), messageTitle(),
                       ui::MbYesNo | ui::MbIconQuestion)
        != ui::IdYes)
        return;
    StoredQueries(*m_store, m_key).remove(name);
    fillStored();
}

} // namespace gridtool
