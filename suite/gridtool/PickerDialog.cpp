/*
 * Shows the rows of a query for choosing and turns the chosen ones into an answer text. The
 * constructor builds an empty view, load fills the PickerModel behind it, and accept reads the
 * choice back. A row number in the view is a position after sorting and searching, so accept maps
 * it through sourceRow before it asks for values. The answer stays "0" until accept succeeds, so
 * cancelling needs no code of its own.
 */
#include "PickerDialog.h"

#include "ModuleState.h"
#include "PickerModel.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/RowReader.h"
#include "ui/Guard.h"
#include "ui/MessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace gridtool {

PickerDialog::PickerDialog(QWidget *parent, const QStringList &titles, bool multi,
                           int returnedFields)
    : QDialog(parent)
    , m_multi(multi)
    , m_returnedFields(returnedFields)
{
    setObjectName(QStringLiteral("dlgPicker"));
    setWindowTitle(multi ? QStringLiteral("选择（可多选）") : QStringLiteral("选择"));
    resize(640, 460);
    auto *layout = new QVBoxLayout(this);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("查找："), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edtSearch"));
    m_search->setPlaceholderText(QStringLiteral("输入任一列的内容，列表随之缩小"));
    m_search->setClearButtonEnabled(true);
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);

    // The number of returned columns must be set before load, since appendRow checks the rows
    // against it as they come in.
    m_model = new PickerModel(titles, multi, this);
    // Columns past the returned ones are for reading and searching (an item's name, say).
    m_model->setReturnedColumns(returnedFields);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("tblRows"));
    m_view->setModel(m_model);
    m_view->setSortingEnabled(true);
    // No column is marked as sorted, so the rows stay in the order of the query until a header is
    // clicked; PickerModel::sort returns at once for a column below 0.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                   : QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With one fixed height the view need not measure rows by their content, which matters in long
    // lists.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < titles.size(); ++c)
        m_view->setColumnWidth(c, 130);
    layout->addWidget(m_view, 1);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    bottom->addWidget(m_status, 1);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps this button from becoming the default when it gets the focus, so 确定 stays the default
    // button.
    cancel->setAutoDefault(false);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    // A new search text resets the model, and that clears the selection. The first match is
    // selected again so that Enter has a row to return.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        ui::guard(this, [&] {
            m_model->setSearchText(text);
            if (m_model->rowCount() > 0)
                m_view->selectRow(0);
            updateStatus();
        });
    });
    connect(ok, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { accept(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_view, &QTableView::doubleClicked, this,
            [this] { ui::guard(this, [this] { accept(); }); });
    m_search->setFocus();
}

// accept joins values with '+' and rows with '|', so a value holding either could not be told
// apart again. "A 01" is refused when many rows may be chosen and allowed when only one may.
QString PickerDialog::refusedCharacters(bool multi)
{
    return multi ? QStringLiteral(" +|") : QStringLiteral("+|");
}

// Writes *error only when it returns false: the alias is not open, or reading threw a db::Error.
// Other exceptions go on to the caller.
bool PickerDialog::load(const QString &alias, const QString &tableText, const QStringList &fields,
                        QString *error)
{
    db::Database *database = db::Database::find(alias);
    if (!database) {
        *error = QStringLiteral("数据库连接“%1”没有打开。").arg(alias);
        return false;
    }
    // The table text is the calling system's own; it still runs on the checked path, which
    // refuses a second statement in it.
    const QString sql
        = QStringLiteral("select ") + fields.join(u',') + QStringLiteral(" from ") + tableText;
    bool ok = true;
    try {
        db::RowReader rows(*database, sql);
        m_model->load(rows, refusedCharacters(m_multi));
    } catch (const db::Error &e) {
        *error = e.message();
        ok = false;
    }
    // Also done after a failed read: the model keeps the rows it got, and they can still be
    // chosen.
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    updateStatus();
    return ok;
}

void PickerDialog::updateStatus()
{
    // The first number leaves out the rows held back. With 97 rows loaded, 12 of them matching and
    // 3 held back, the text names all three; a search of blanks only filters nothing, so it adds
    // no match count.
    QString text = QStringLiteral("共 %1 行").arg(m_model->loadedRows());
    if (!m_model->searchText().trimmed().isEmpty())
        text += QStringLiteral("，符合 %1 行").arg(m_model->rowCount());
    if (m_model->heldBackRows() > 0)
        text += m_multi ? QStringLiteral("；%1 行的值含有空格、“+”或“|”，无法返回，未列出")
                              .arg(m_model->heldBackRows())
                        : QStringLiteral("；%1 行的值含有“+”或“|”，无法返回，未列出")
                              .arg(m_model->heldBackRows());
    m_status->setText(text);
}

void PickerDialog::accept()
{
    // Checked rows win over the selection and may include rows the search hides. The selection
    // counts only when nothing is checked.
    QList<int> rows;
    if (m_multi)
        rows = m_model->checkedRows();
    if (rows.isEmpty()) {
        QModelIndexList selected = m_view->selectionModel()->selectedRows();
        // selectedRows promises no order, so the rows are sorted by position to make the answer
        // follow the screen.
        std::sort(selected.begin(), selected.end(),
                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        for (const QModelIndex &i : std::as_const(selected))
            rows << m_model->sourceRow(i.row());
        if (rows.isEmpty() && m_view->currentIndex().isValid())
            rows << m_model->sourceRow(m_view->currentIndex().row());
    }
    // sourceRow gives -1 for a position that is not shown.
    rows.removeAll(-1);
    // With nothing chosen the dialog stays open and the answer stays "0".
    if (rows.isEmpty()) {
        ui::messageBox(this, QStringLiteral("请选择一行。"), messageTitle(),
                       ui::MbOk | ui::MbIconInformation);
        return;
    }
    if (!m_multi)
        rows = rows.mid(0, 1);
    QStringList answer {QStringLiteral("1")};
    for (int r : rows) {
        QStringList v = m_model->values(r);
        // With two returned fields the rows A, B, C and D, E, F give "1|A+B|D+E"; with 0 all
        // columns are returned.
        if (m_returnedFields > 0 && m_returnedFields < v.size())
            v = v.mid(0, m_returnedFields);
        answer << v.join(u'+');
    }
    m_result = answer.join(u'|');
    QDialog::accept();
}

} // namespace gridtool
