#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;

namespace db {
class DataSource;
}
namespace ui {
class DataGrid;
}

// What happens to a screen once it has been closed (the original form's close action).
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The root of every screen of the library: a top-level window owned by the object that made it
// (the current application object or another screen) carrying the common action set.
//
// Components are public members named as the screen names them (like the fields a form
// designer generates); each is a Qt object whose objectName is that name. An action of a screen
// is a QAction below the screen that carries an integer "tag" property (createAction() makes
// them); FormShow disables every such action whose tag is 0.
//
// Handlers are virtual and named after their action; each action is connected once to its
// handler through the error guard, so a screen overrides the handler to give the action its
// behaviour. Overrides of FormShow and FormClose call the base first.
class TfrmBase : public QWidget
{
    Q_OBJECT
public:
    // The screen is created hidden; name becomes its objectName.
    explicit TfrmBase(QWidget *owner, const QString &name = QStringLiteral("frmBase"));
    ~TfrmBase() override;

    QActionGroup *aclBase = nullptr;
    QAction *actConvert = nullptr;
    QAction *actConvertToExcel = nullptr;
    QAction *actConvertToText = nullptr;
    QAction *actConvertToHtml = nullptr;
    QAction *actConvertToOther = nullptr;
    QAction *actPreview = nullptr;
    QAction *actPrint = nullptr;
    QAction *actAdd = nullptr;
    QAction *actEdit = nullptr;
    QAction *actDelete = nullptr;
    QAction *actSave = nullptr;
    QAction *actCancel = nullptr;
    QAction *actFirst = nullptr;
    QAction *actPrior = nullptr;
    QAction *actNext = nullptr;
    QAction *actLast = nullptr;
    QAction *actColumn = nullptr;
    QAction *actSort = nullptr;
    QAction *actQuery = nullptr;
    QAction *actFilt = nullptr;
    QAction *actFind = nullptr;
    QAction *actClose = nullptr;
    QAction *actCheck = nullptr;
    QAction *actApply = nullptr;
    QAction *actAssess = nullptr;
    QAction *actAccount = nullptr;
    QAction *ActOther = nullptr;
    QAction *ActAssistant = nullptr;
    QAction *actPrnDesign = nullptr;
    QMenu *PopOtherOp = nullptr;
    QList<QIcon> imlBase; // 16 x 16, shared by tool bars, menus and actions
    // imlBase for a code tree: at nodeImage a folder, at selectedImage an open folder, so that
    // the images read as nodes whichever indices a screen gives them.
    QList<QIcon> treeImages(int nodeImage, int selectedImage) const;

    // Makes an action of this screen: objectName, caption (kept exactly), "tag" and "category"
    // properties, optional short-cut and icon (an index into imlBase, -1 for none). The action
    // belongs to aclBase unless another parent is given, and is added to the screen so that its
    // short-cut works in the window.
    QAction *createAction(const QString &name, const QString &caption, int tag = 0,
                          const QString &category = {}, const QKeySequence &shortcut = {},
                          int imageIndex = -1, QObject *parent = nullptr);
    // Every action of the screen (see above), in creation order.
    QList<QAction *> screenActions() const;

    // The data source the four navigation actions act on (none: they do nothing).
    void setNavigationSource(db::DataSource *source);
    db::DataSource *navigationSource() const;
    // Enables the navigation actions from the rows and the cursor of the source's data set;
    // changes nothing without a source or with its data set closed.
    void UpdateNavActions(db::DataSource *source);

    // The settings every grid of the family shares: fixed cells and footer in RGB(242, 249,
    // 253), one footer row, hints, Song 12 px for cells, titles and footer.
    static void ApplyGridSettings(ui::DataGrid *grid);
    static QColor fixedColor();

    // The screen's show and close behaviour, run from the show and close events.
    virtual void FormShow();
    virtual void FormClose(TCloseAction &action);

    virtual void actConvertExecute() { }
    virtual void actConvertToExcelExecute() { }
    virtual void actConvertToTextExecute() { }
    virtual void actConvertToHtmlExecute() { }
    virtual void actConvertToOtherExecute() { }
    virtual void actPreviewExecute() { }
    virtual void actPrintExecute() { }
    virtual void actAddExecute() { }
    virtual void actEditExecute() { }
    virtual void actDeleteExecute() { }
    virtual void actSaveExecute() { }
    virtual void actCancelExecute() { }
    virtual void actFirstExecute();
    virtual void actPriorExecute();
    virtual void actNextExecute();
    virtual void actLastExecute();
    virtual void actColumnExecute() { }
    virtual void actSortExecute() { }
    virtual void actQueryExecute() { }
    virtual void actFiltExecute() { }
    virtual void actFindExecute() { }
    virtual void actCloseExecute();
    virtual void actCheckExecute() { }
    virtual void actApplyExecute() { }
    virtual void actAssessExecute() { }
    virtual void actAccountExecute() { }
    virtual void ActOtherExecute() { }
    virtual void ActAssistantExecute() { }
    virtual void actPrnDesignExecute() { }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void createIcons();

    QPointer<db::DataSource> m_navigationSource;
    bool m_formShown = false;
};
