#pragma once

#include "framework/ListScreen.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// State of the batch screens shared library-wide: the department whose items are offered (set
// by the list screen before showing), and the condition, order and readable condition of the
// candidate list.
struct BatchSetState
{
    QString BatchDepCode;
    QString BatchWhereSql;
    QString BatchOrderSql;
    QString BatchQueryText;
};
BatchSetState &BatchShared();

// The batch screen "批量设置以盘定销商品": lists the items of BatchDepCode (and the departments
// below it) that manage quantities or amounts, narrowed by a query condition, and ties every
// listed item, or only the marked ones, to one picked sales item through the list screen that
// the export created last, which then reloads its list. Frees itself when closed.
class TfrmBatchSet : public TfrmBaseACx
{
    Q_OBJECT
public:
    explicit TfrmBatchSet(QWidget *owner);
    ~TfrmBatchSet() override;

    QLabel *Label1 = nullptr;
    QLineEdit *EdtXsPluCode = nullptr; // read-only: a sales item can only be picked
    QLineEdit *edtXsPluName = nullptr;
    QPushButton *btnXsPlu = nullptr;
    QCheckBox *chkMultSelect = nullptr;
    QToolButton *ToolButton2 = nullptr; // "刷新", no action
    QToolButton *ToolButton4 = nullptr; // "设置"
    QToolButton *ToolButton6 = nullptr; // "取消"
    QMenu *pmnHead = nullptr; // the grid's pop-up menu

    // (Re)loads the candidate list; nothing for an empty condition or department. Database
    // errors reach the caller (the list then stays closed).
    void LoadBatchPlu(const QString &whereSql, const QString &orderSql, const QString &queryText);

    void FormCreate();
    void FormShow() override;
    void FormClose(CloseAction &action) override;
    void actColumnExecute() override;
    void actQueryExecute() override;
    void actFiltExecute() override;
    void actSortExecute() override;
    void ToolButton2Click();
    void btnXsPluClick();
    void EdtXsPluCodeChange();
    void chkMultSelectClick();
    void dsHeadDataChange();
    void actSaveExecute() override;
    void actCancelExecute() override;

private:
    void createControls();
    void createToolButtons();
    void createGrid();
    // Save and cancel: enabled exactly when the list has rows and a sales item is picked.
    void updateSaveActions();

    bool m_formatsApplied = false;
};
