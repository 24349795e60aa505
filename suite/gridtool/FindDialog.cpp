/*
 * Asks for a field and a value to look for and packs the answer into one text separated by "|".
 * The constructor fills the field list from the grid once; accept() checks the input, builds the
 * result and only then closes the dialog. A caller reads result() after the dialog has closed, and
 * it stays "0" unless accept() got through.
 */
#include "FindDialog.h"

#include "DialogParts.h"
#include "ModuleState.h"

#include "ui/DataGrid.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace gridtool {

FindDialog::FindDialog(QWidget *parent, ui::DataGrid *grid)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(QStringLiteral("查找"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("cmbField"));
    // Hidden columns and columns without a field name are left out. The title is what the user
    // sees, the field name is the item data that goes into the answer.
    for (const ui::GridColumn &c : grid->columns())
        if (c.visible && !c.fieldName.isEmpty())
            m_field->addItem(columnTitle(c), c.fieldName);
    // Starts on the grid's current column. If that column isn't in the list, findData() gives -1
    // and the first entry stays selected.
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
    m_partial->setChecked(true);
    auto *options = new QHBoxLayout;
    options->addWidget(m_case);
    options->addWidget(m_partial);
    options->addStretch(1);
    layout->addLayout(options);
    layout->addLayout(okCancelRow(this));
    m_value->setFocus();
}

void FindDialog::accept()
{
    // With no field to choose, OK does nothing and the dialog stays open.
    if (m_field->currentIndex() < 0)
        return;
    const QString value = m_value->text();
    // The caller splits the answer at "|": a value holding one could not come back whole.
    if (value.contains(u'|')) {
        ui::messageBox(this, QStringLiteral("查找的值中不能含有“|”。"), messageTitle(),
                       ui::MbOk | ui::MbIconWarning);
        return;
    }
    // Field NAME, value ab and the boxes as first shown give "1|NAME|ab|0|1"; an empty value is
    // let through as "1|NAME||0|1".
    m_result = QStringList {QStringLiteral("1"), m_field->currentData().toString(), value,
                            m_case->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                            m_partial->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}
                   .join(u'|');
    QDialog::accept();
}

} // namespace gridtool
