/*
 * Builds the whole preview dialog in its constructor: a read-only table with one row per plan row,
 * a summary and two buttons. The plan is only read while the table is filled and no reference to
 * it is kept. The dialog itself imports nothing; its accept or reject result tells the caller
 * whether to go on.
 */
#include "framework/ImportPreview.h"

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
    resize(820, 520);

    // Titles and the cells below must follow the same order and the same withSerialNo condition.
    // With one code title and a serial number there are five columns, and the reason is the last,
    // which takes the spare width.
    QStringList titles = {QStringLiteral("行"), QStringLiteral("结果")};
    titles << codeTitles;
    if (withSerialNo)
        titles << QStringLiteral("序号");
    titles << QStringLiteral("原因");

    grdPreview = new QTableWidget(int(plan.rows.size()), int(titles.size()), this);
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setHorizontalHeaderLabels(titles);
    grdPreview->verticalHeader()->setVisible(false);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPreview->horizontalHeader()->setStretchLastSection(true);
    const QColor refusedColor(255, 224, 224);
    for (int r = 0; r < plan.rows.size(); ++r) {
        const transfer::PlanRow &row = plan.rows.at(r);
        QStringList cells = {QString::number(row.line), transfer::ActionText(row.action)};
        // Each row needs as many codes as there are code titles; with fewer, the later cells would
        // move left under the wrong headings.
        cells << row.codes;
        if (withSerialNo) {
            // A refused row shows its serialText instead of the number, which is displayed only
            // for rows that were not refused.
            cells << (row.action == transfer::RowAction::Refused ? row.serialText
                                                                 : QString::number(row.serialNo));
        }
        cells << row.reason;
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (row.action == transfer::RowAction::Refused)
                item->setBackground(refusedColor);
            // The table takes ownership of the item, so it is not deleted here.
            grdPreview->setItem(r, c, item);
        }
    }
    grdPreview->resizeColumnsToContents();

    QString summary = plan.summary();
    if (plan.hasRefusals())
        summary += QStringLiteral("。被拒绝的行不导入。");
    lblSummary = new QLabel(summary, this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));

    btnOk = new QPushButton(QStringLiteral("导入"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // A plan may hold rows and still write nothing, for instance when all are refused; then only
    // cancelling is possible.
    btnOk->setEnabled(plan.writes() > 0);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblSummary, 1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdPreview, 1);
    layout->addLayout(buttons);
}
