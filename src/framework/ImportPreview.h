#pragma once

#include "transfer/ImportPlan.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The preview of an import "导入预览": one compact line per row of the file with its line, what
// the import does with it (新增, 更新, 不变, 拒绝 and why), each code with its name beside it and,
// for assignments, the 序号 it will store; refused rows are tinted. 显示 filters the lines: 全部,
// 拒绝 or 新增和更新; it starts on the refused rows when there are any, else on the rows that
// change. 导入 writes the accepted rows (disabled when there is nothing to write), 取消 writes
// nothing.
class TfrmImportPreview : public QDialog
{
    Q_OBJECT
public:
    // The filter's choices, in the order cmbFilter lists them.
    enum Filter { AllRows = 0, RefusedRows = 1, ChangedRows = 2 };

    // codeTitles: the titles of the plan's codes (and 序号 when withSerialNo). A code's name
    // column ("货位名称" beside "货位编码") is shown when the plan's rows carry names.
    TfrmImportPreview(QWidget *parent, const QString &title, const QStringList &codeTitles,
                      bool withSerialNo, const transfer::ImportPlan &plan);

    // Shows the lines the filter lets through.
    void setFilter(Filter filter);

    QComboBox *cmbFilter = nullptr;
    QTableWidget *grdPreview = nullptr;
    QLabel *lblSummary = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QList<transfer::RowAction> m_actions;
};
