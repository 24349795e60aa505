#pragma once

#include "framework/BaseScreen.h"

class QLabel;
class QLineEdit;
class QPushButton;

// What the tie dialog hands back after its modal loop.
struct TSetYpDxResult
{
    int modalResult = 0; // TfrmBase::ModalResult
    QString AcceptedDepCode;
    QString PdPluCode;
    QString XsPluCode;
    bool isComplete = false;
};

// The dialog "设置以盘定销商品" in which the user enters one tie: a department, a stock-count
// item and a sales item. Each code box checks its value by the rules of YpDxRules.h when the
// focus leaves it (unless the value did not change while the box had the focus, or the focus
// goes to the Cancel button), and each has a picker. The dialog stores nothing: the list screen
// stores the tie. Frees itself when closed.
class TfrmSetYpDx : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSetYpDx(QWidget *owner);
    ~TfrmSetYpDx() override;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *edtDepCode = nullptr;
    QLineEdit *edtDepName = nullptr;
    QPushButton *btnDepCode = nullptr;
    QLineEdit *edtPdPluCode = nullptr;
    QLineEdit *edtPdPluName = nullptr;
    QPushButton *btnPdPlu = nullptr;
    QLineEdit *EdtXsPluCode = nullptr;
    QLineEdit *edtXsPluName = nullptr;
    QPushButton *btnXsPlu = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    QString ParentDepCode; // input
    QString AcceptedDepCode; // the department that last passed the check
    QString PdPluCode; // outputs, set by OK
    QString XsPluCode;
    bool isComplete() const { return m_complete; }

    // Shows the dialog modal (execModal) and waits until it is closed; the outputs are copied
    // before the dialog frees itself.
    TSetYpDxResult exec();

    void FormCreate();
    void FormDestroy();
    void FormShow() override;
    void FormClose(CloseAction &action) override;
    // Escape: Cancel; Enter: next tab stop; Shift+Enter: previous one. True when taken.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // True when the character is swallowed (the Enter character).
    bool FormKeyPress(int key) const;
    void edtDepCodeEnter();
    void edtDepCodeExit(QWidget *receiving);
    void btnDepCodeClick();
    void edtPdPluCodeEnter();
    void edtPdPluCodeExit(QWidget *receiving);
    void btnPdPluClick();
    void EdtXsPluCodeEnter();
    void EdtXsPluCodeExit(QWidget *receiving);
    void btnXsPluClick();
    void btnOkClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct CodeBox;
    CodeBox *boxOf(QObject *widget);
    void createControls();
    // The common frame of the exit handlers.
    void exitBox(CodeBox &box, QWidget *receiving, bool fromPicker = false);
    void pickItem(CodeBox &box, const QString &tableText);

    struct CodeBox
    {
        QLineEdit *code = nullptr;
        QLineEdit *name = nullptr;
        QString remembered;
    };
    CodeBox m_dep;
    CodeBox m_pdPlu;
    CodeBox m_xsPlu;
    bool m_checking = false; // focus moves made by a check are not the user's
    bool m_complete = false;
    TSetYpDxResult *m_result = nullptr;
};

// The dialog of the moment (none while no dialog lives).
TfrmSetYpDx *&frmSetYpDx();
