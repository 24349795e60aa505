#include "framework/ImportPreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmImportPreview::TfrmImportPreview(QWidget *parent, const QString &title,
                                     const QStringList &codeTitles, bool withSerialNo,
                                     const transfer::ImportPlan &plan)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImportPreview"));
    setWindowTitle(title + QStringLiteral(" - 导入预览"));
    resize(900, 560);

    bool named = false;
    for (const transfer::PlanRow &row : plan.rows)
        named = named || !row.names.isEmpty();
    QStringList titles = {QStringLiteral("行"), QStringLiteral("结果")};
    for (const QString &codeTitle : codeTitles) {
        titles << codeTitle;
        if (named)
            titles << QString(codeTitle).replace(QStringLiteral("编码"), QStringLiteral("名称"));
    }
    if (withSerialNo)
        titles << QStringLiteral("序号");
    titles << QStringLiteral("原因");

    grdPreview = new QTableWidget(int(plan.rows.size()), int(titles.size()), this);
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setHorizontalHeaderLabels(titles);
    grdPreview->verticalHeader()->setVisible(false);
    // Compact lines: one line of text each, long files stay readable.
    grdPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 6);
    grdPreview->setWordWrap(false);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The reason, last, takes the width the other columns leave.
    grdPreview->horizontalHeader()->setStretchLastSection(true);
    const QColor refusedColor(255, 224, 224);
    for (int r = 0; r < plan.rows.size(); ++r) {
        const transfer::PlanRow &row = plan.rows.at(r);
        m_actions << row.action;
        QStringList cells = {QString::number(row.line), transfer::ActionText(row.action)};
        for (int i = 0; i < codeTitles.size(); ++i) {
            cells << row.codes.value(i);
            if (named)
                cells << row.names.value(i);
        }
        if (withSerialNo) {
            cells << (row.action == transfer::RowAction::Refused ? row.serialText
                                                                 : QString::number(row.serialNo));
        }
        cells << row.reason;
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (row.action == transfer::RowAction::Refused)
                item->setBackground(refusedColor);
            // The reason is cut where the dialog is narrow: its tool tip holds it whole.
            if (c == cells.size() - 1 && !row.reason.isEmpty())
                item->setToolTip(row.reason);
            grdPreview->setItem(r, c, item);
        }
    }
    grdPreview->resizeColumnsToContents();

    cmbFilter = new QComboBox(this);
    cmbFilter->setObjectName(QStringLiteral("cmbFilter"));
    cmbFilter->addItems(
        {QStringLiteral("全部"), QStringLiteral("拒绝"), QStringLiteral("新增和更新")});
    auto *lblFilter = new QLabel(QStringLiteral("显示："), this);
    lblFilter->setBuddy(cmbFilter);
    connect(cmbFilter, &QComboBox::currentIndexChanged, this,
            [this](int index) { setFilter(Filter(index)); });

    QString summary = plan.summary();
    if (plan.hasRefusals())
        summary += QStringLiteral("。被拒绝的行不导入。");
    lblSummary = new QLabel(summary, this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));

    btnOk = new QPushButton(QStringLiteral("导入"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setEnabled(plan.writes() > 0);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(lblFilter);
    top->addWidget(cmbFilter);
    top->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblSummary, 1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grdPreview, 1);
    layout->addLayout(buttons);

    // The rows that need a look first: the refused ones, else those that change.
    const int start = plan.hasRefusals() ? RefusedRows : ChangedRows;
    cmbFilter->setCurrentIndex(start);
    setFilter(Filter(start));
}

void TfrmImportPreview::setFilter(Filter filter)
{
    if (cmbFilter->currentIndex() != filter)
        cmbFilter->setCurrentIndex(filter); // comes back here through the signal
    for (int r = 0; r < m_actions.size(); ++r) {
        const transfer::RowAction action = m_actions.at(r);
        const bool shown = filter == AllRows
            || (filter == RefusedRows && action == transfer::RowAction::Refused)
            || (filter == ChangedRows
                && (action == transfer::RowAction::Added
                    || action == transfer::RowAction::Updated));
        grdPreview->setRowHidden(r, !shown);
    }
}
