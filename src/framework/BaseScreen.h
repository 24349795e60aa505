#pragma once

#include "db/DataSet.h"
#include "ui/Guard.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <type_traits>

class QAction;
class QActionGroup;
class QMenu;

namespace db {
class DataSource;
}

// What happens to a screen once it has been closed: it stays open (the close is ignored), is
// hidden, is deleted, or is minimised instead.
enum class CloseAction { Keep, Hide, Delete, Minimize };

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
    // What a screen shown by execModal() answers.
    enum ModalResult { NoResult = 0, Accepted = 1, Rejected = 2 };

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
    // An untagged "Operate" action whose trigger runs a handler of the screen, guarded.
    template <typename Screen>
    QAction *screenAction(const QString &name, const QString &caption, const QString &shortcut,
                          void (Screen::*handler)(), int imageIndex = -1)
    {
        QAction *action = createAction(name, caption, 0, QStringLiteral("Operate"),
                                       QKeySequence(shortcut), imageIndex);
        connectGuarded(action, &QAction::triggered, handler);
        return action;
    }
    // Connects a signal to a handler of the screen (arguments dropped) through the error guard:
    // an error escaping the handler shows in the standard error box, never crosses the loop.
    template <typename Sender, typename Signal, typename Screen>
    QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal,
                                           void (Screen::*handler)())
    {
        Screen *screen = static_cast<Screen *>(this);
        if constexpr (std::is_base_of_v<QAction, Sender>) {
            // An action works on the whole list: a running load finishes first, unless the
            // action loads the list anew (kReloadsListProperty), which stops it instead.
            return connect(sender, signal, this, [this, screen, handler, sender] {
                ui::guard(this, [screen, handler, sender] {
                    if (!sender->property(kReloadsListProperty).toBool())
                        db::DataSet::finishLoads();
                    (screen->*handler)();
                });
            });
        } else {
            return connect(sender, signal, this, [this, screen, handler] {
                ui::guard(this, [screen, handler] { (screen->*handler)(); });
            });
        }
    }
    // An action property: the action's handler loads the list anew (刷新).
    static constexpr const char *kReloadsListProperty = "zyReloadsList";
    // Makes a screen's list load in chunks (db::DataSet::setChunkedLoad): the first page shows
    // at once; a chunk that fails is shown in the standard error box, as a failed open is.
    void loadInChunks(db::DataSet *list);

    // Shows the screen application-modal and centred, and waits in a nested event loop until
    // it has closed; returns the modal result (Rejected when closed without one). A screen that
    // frees itself may be gone then: copy its outputs in FormClose or look through a QPointer.
    ModalResult execModal();
    ModalResult modalResult() const { return m_modalResult; }

    // The data source the four navigation actions act on (none: they do nothing).
    void setNavigationSource(db::DataSource *source);
    db::DataSource *navigationSource() const;
    // Enables the navigation actions from the rows and the cursor of the source's data set;
    // changes nothing without a source or with its data set closed.
    void UpdateNavActions(db::DataSource *source);

    // A screen that is to open maximised (its window state says so when it is first shown)
    // opens so: over the available area of its screen, also where no window manager maximises
    // it, or at the size it had when the user last closed it un-maximised (kept per user and
    // screen in the user's settings file, key "<objectName>.window").
    void setVisible(bool visible) override;

    // The screen's show and close behaviour, run from the show and close events.
    virtual void FormShow();
    virtual void FormClose(CloseAction &action);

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

Q_SIGNALS:
    // The screen has closed (FormClose has run and let it close), with its modal result.
    void finished(int result);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // Cuts every connection from the screen's components to it; a screen's destructor calls it
    // first, so that nothing its children signal while they go reaches a half-destroyed screen.
    void disconnectComponents();
    // Sets the modal result and closes the screen.
    void finish(ModalResult result);
    // A save or cancel that failed: an error box "<title>:<what>.", a CR and the error's
    // message, and the operation log entry "<what>：<message>" under the screen's title.
    void reportFailure(const QString &what, const std::exception &error);

private:
    void createActions();
    void createIcons();
    void placeMaximisedWindow();
    void keepWindowSize();

    QPointer<db::DataSource> m_navigationSource;
    bool m_formShown = false;
    bool m_placed = false;
    bool m_keepsSize = false; // opened maximised: its size is kept at close
    ModalResult m_modalResult = NoResult;
};
