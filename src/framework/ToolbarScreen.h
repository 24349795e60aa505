#pragma once

#include "framework/BaseScreen.h"

class QAbstractScrollArea;
class QFrame;
class QToolBar;
class QToolButton;
class QVBoxLayout;

// The base of the list screens: the common tool bar under a cool bar and the common pop-up menu.
// It adds components only.
class TfrmBaseA : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmBaseA(QWidget *owner, const QString &name = QStringLiteral("frmBaseA"));

    QFrame *CoolBar1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *tbtnClose = nullptr;
    QToolButton *tbtnColumn = nullptr;
    QToolButton *tbtnQuery = nullptr;
    QToolButton *tbtnFilt = nullptr;
    QToolButton *tbtnSort = nullptr;
    QToolButton *tbtnPrint = nullptr;
    QToolButton *tbtnPreview = nullptr;

    QMenu *popBaseA = nullptr; // attached to nothing here; a screen may attach it
    QAction *pmnAdd = nullptr;
    QAction *pmnEdit = nullptr;
    QAction *pmnDelete = nullptr;
    QMenu *pmnConvert = nullptr; // follows actConvert
    QAction *pmnConvertToExcel = nullptr;
    QAction *pmnConvertToText = nullptr;
    QAction *pmnConvertToHtml = nullptr;
    QAction *pmnConvertToOther = nullptr;
    QAction *pmnPreview = nullptr;
    QAction *pmnPrint = nullptr;
    QAction *pmnColumn = nullptr;
    QAction *pmnQuery = nullptr;
    QAction *pmnFilt = nullptr;
    QAction *pmnSort = nullptr;
    QAction *pmnFind = nullptr;

    // Appends a button to the tool bar: 43 x 35, caption under the icon, triggering the action
    // and following its enabled state, visibility and icon. An empty caption takes the action's.
    QToolButton *addToolButton(const QString &name, QAction *action, const QString &caption = {});
    void addToolSeparator();

    // A menu entry bound to an action: its own caption and short-cut, triggering the action and
    // following its enabled state, visibility and icon.
    static QAction *addMenuEntry(QMenu *menu, const QString &name, QAction *action,
                                 const QString &caption = {}, const QKeySequence &shortcut = {});

    // The status strip beside the record count: the condition in force ("条件：" and its
    // description; empty: none) and the result of the last action (e.g. "已保存 3 行"). A screen
    // without a status strip ignores them.
    void ShowStatusCondition(const QString &description);
    void ShowStatusMessage(const QString &text);
    // After a request to the print library: "已保存：<file>" in the strip when it wrote a file
    // (a PDF printed without a printer, a preview saved as PDF, CSV or xlsx).
    void ShowPrintedFile();

    // Makes menu the pop-up menu of a view: a right click inside its viewport opens it there.
    void attachPopupMenu(QAbstractScrollArea *view, QMenu *menu);

protected:
    // The form's layout, top to bottom; derived layouts append below the cool bar.
    QVBoxLayout *formLayout() const { return m_layout; }

private:
    void createToolBar();
    void createPopupMenu();

    QVBoxLayout *m_layout = nullptr;
};
