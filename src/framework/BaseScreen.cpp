/*
 * Implements the base window of the screens: a table-driven set of actions with icons, record
 * navigation, modal execution, and the handling of show and close. The first setVisible places a
 * window that is to open maximised, and the first show event then runs FormShow. Closing runs
 * FormClose, whose answer decides whether the window stays, is minimised, hidden or freed. Only a
 * close that goes through stores the window size and emits finished, the signal that ends
 * execModal.
 */
#include "framework/BaseScreen.h"

#include "common/MsgBox.h"
#include "common/OperationLog.h"
#include "entry/LoginContext.h"

#include "db/DataSet.h"
#include "db/DataSource.h"
#include "os/UserSettings.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/Placement.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QStyle>

namespace {

// The icon list: freedesktop theme names with a style icon for a missing theme.
struct IconDef
{
    const char *themeName;
    QStyle::StandardPixmap fallback;
};

// The values are positions in kIcons and, from there, in imlBase. A new icon has to go into the
// enum and the table at the same place.
enum IconIndex {
    IconClose,
    IconPrint,
    IconPreview,
    IconAdd,
    IconEdit,
    IconDelete,
    IconSave,
    IconCancel,
    IconFirst,
    IconPrior,
    IconNext,
    IconLast,
    IconColumn,
    IconSort,
    IconQuery,
    IconFilt,
    IconFind,
    IconConvert,
    IconExcel,
    IconText,
    IconHtml,
    IconOther,
    IconCheck,
    IconApply,
    IconAssess,
    IconAccount,
    IconRefresh,
    IconAssistant,
    IconCount
};

const IconDef kIcons[] = {
    {"system-log-out", QStyle::SP_DialogCloseButton},
    {"document-print", QStyle::SP_FileDialogDetailedView},
    {"document-print-preview", QStyle::SP_FileDialogContentsView},
    {"list-add", QStyle::SP_FileDialogNewFolder},
    {"document-properties", QStyle::SP_FileDialogDetailedView},
    {"edit-delete", QStyle::SP_TrashIcon},
    {"document-save", QStyle::SP_DialogSaveButton},
    {"edit-undo", QStyle::SP_DialogCancelButton},
    {"go-first", QStyle::SP_MediaSkipBackward},
    {"go-previous", QStyle::SP_ArrowLeft},
    {"go-next", QStyle::SP_ArrowRight},
    {"go-last", QStyle::SP_MediaSkipForward},
    {"format-justify-fill", QStyle::SP_FileDialogListView},
    {"format-indent-more", QStyle::SP_ArrowDown},
    {"system-search", QStyle::SP_FileDialogContentsView},
    {"edit-find-replace", QStyle::SP_FileDialogListView},
    {"edit-find", QStyle::SP_FileDialogContentsView},
    {"document-save-as", QStyle::SP_DriveFDIcon},
    {"x-office-spreadsheet", QStyle::SP_FileIcon},
    {"text-x-generic", QStyle::SP_FileIcon},
    {"text-html", QStyle::SP_FileIcon},
    {"package-x-generic", QStyle::SP_FileIcon},
    {"edit-select-all", QStyle::SP_DialogApplyButton},
    {"mail-send-receive", QStyle::SP_DialogYesButton},
    {"appointment-new", QStyle::SP_FileDialogInfoView},
    {"accessories-calculator", QStyle::SP_ComputerIcon},
    {"view-refresh", QStyle::SP_BrowserReload},
    {"help-browser", QStyle::SP_DialogHelpButton},
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(std::size(kIcons) == IconCount);

// The common action set, in declared order.
struct ActionDef
{
    // Pointers to members let one constant table fill the action fields of whichever screen is
    // being built.
    QAction *TfrmBase::*member;
    void (TfrmBase::*handler)();
    const char *name;
    const char *category;
    const char *caption;
    const char *shortcut;
    // FormShow disables the actions with tag 0; those with another tag keep their state.
    int tag;
    // An index into imlBase; -1 leaves the action without an icon.
    int icon;
};

// Derives three columns from one identifier: actPrint gives &TfrmBase::actPrint,
// &TfrmBase::actPrintExecute and "actPrint". Each action in the table therefore needs a handler
// named after it with the ending Execute.
#define ZY_ACTION(n) &TfrmBase::n, &TfrmBase::n##Execute, #n
const ActionDef kActions[] = {
    {ZY_ACTION(actConvert), "File", "数据格式转化", "", 1, IconConvert},
    {ZY_ACTION(actConvertToExcel), "File", "Excel文件格式(&E)", "", 0, IconExcel},
    {ZY_ACTION(actConvertToText), "File", "文本格式(&T)", "", 0, IconText},
    {ZY_ACTION(actConvertToHtml), "File", "HTML格式(&P)", "", 0, IconHtml},
    {ZY_ACTION(actConvertToOther), "File", "其它格式(&O)", "", 0, IconOther},
    {ZY_ACTION(actPreview), "File", "打印预览(&V)", "", 0, IconPreview},
    {ZY_ACTION(actPrint), "File", "打印(&P)", "Ctrl+P", 0, IconPrint},
    {ZY_ACTION(actAdd), "Operate", "增加(&A) ", "", 0, IconAdd},
    {ZY_ACTION(actEdit), "Operate", "修改(&E) ", "", 0, IconEdit},
    {ZY_ACTION(actDelete), "Operate", "删除(&D) ", "", 0, IconDelete},
    {ZY_ACTION(actSave), "Operate", "保存(&S)", "", 0, IconSave},
    {ZY_ACTION(actCancel), "Operate", "取消(&C)", "", 0, IconCancel},
    {ZY_ACTION(actFirst), "Operate", "首条(&F)", "", 0, IconFirst},
    {ZY_ACTION(actPrior), "Operate", "上条(&P) ", "", 0, IconPrior},
    {ZY_ACTION(actNext), "Operate", "下条(&N) ", "", 0, IconNext},
    {ZY_ACTION(actLast), "Operate", "末条(&L) ", "", 0, IconLast},
    {ZY_ACTION(actColumn), "Operate", "选择列(&C) ", "", 0, IconColumn},
    {ZY_ACTION(actSort), "Operate", "排序(&O) ", "", 0, IconSort},
    {ZY_ACTION(actQuery), "Operate", "查询条件(&Q) ", "", 0, IconQuery},
    {ZY_ACTION(actFilt), "Operate", "过滤(&F) ", "", 0, IconFilt},
    {ZY_ACTION(actFind), "Operate", "定位(&G)", "", 0, IconFind},
    {ZY_ACTION(actClose), "File", "关闭", "", 1, IconClose},
    {ZY_ACTION(actCheck), "Assess", "actCheck", "", 0, IconCheck},
    {ZY_ACTION(actApply), "Assess", "actApply", "", 0, IconApply},
    {ZY_ACTION(actAssess), "Assess", "actAssess", "", 0, IconAssess},
    {ZY_ACTION(actAccount), "Assess", "入帐", "", 0, IconAccount},
    {ZY_ACTION(ActOther), "Operate", "其它", "", 0, -1},
    {ZY_ACTION(ActAssistant), "Operate", "参考", "", 0, IconAssistant},
    {ZY_ACTION(actPrnDesign), "File", "打印格式设计...", "", 0, IconPrint},
};
#undef ZY_ACTION

const char kTagProperty[] = "tag";
const char kCategoryProperty[] = "category";

// Null for a missing source, a source without a data set and a closed data set alike, so callers
// need a single test.
db::DataSet *openDataSetOf(db::DataSource *source)
{
    if (!source || !source->dataSet() || !source->dataSet()->isOpen())
        return nullptr;
    return source->dataSet();
}

} // namespace

TfrmBase::TfrmBase(QWidget *owner, const QString &name)
    : QWidget(owner, Qt::Window)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("基本窗体"));
    setFont(ui::songFont(12));
    // Has to come before createActions, which picks icons out of imlBase by index; with the list
    // still empty, the actions would get no icon.
    createIcons();
    createActions();
    PopOtherOp = new QMenu(this);
    PopOtherOp->setObjectName(QStringLiteral("PopOtherOp"));
}

TfrmBase::~TfrmBase()
{
    disconnectComponents();
}

// Cuts the connections from children at every depth to this screen. Connections between the
// children themselves, or to other receivers, stay.
void TfrmBase::disconnectComponents()
{
    // ~QWidget deletes the children after this: a data set going away makes its source report a
    // change, which must not reach the handlers of a screen whose derived parts are gone already.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void TfrmBase::createIcons()
{
    imlBase.reserve(IconCount);
    for (const IconDef &def : kIcons)
        imlBase.append(ui::themeIcon(QString::fromLatin1(def.themeName), def.fallback));
}

// Works on a copy, so the icons of the actions are untouched. An index outside the list is
// ignored, and when both indexes are equal the open folder wins, being written last.
QList<QIcon> TfrmBase::treeImages(int nodeImage, int selectedImage) const
{
    QList<QIcon> images = imlBase;
    if (nodeImage >= 0 && nodeImage < images.size())
        images[nodeImage] = ui::themeIcon(QStringLiteral("folder"), QStyle::SP_DirIcon);
    if (selectedImage >= 0 && selectedImage < images.size())
        images[selectedImage]
            = ui::themeIcon(QStringLiteral("folder-open"), QStyle::SP_DirOpenIcon);
    return images;
}

void TfrmBase::createActions()
{
    aclBase = new QActionGroup(this);
    aclBase->setObjectName(QStringLiteral("aclBase"));
    // The group serves as a container only; the default policy would make checkable actions in it
    // switch each other off.
    aclBase->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (const ActionDef &def : kActions) {
        QAction *action
            = createAction(QString::fromLatin1(def.name), QString::fromUtf8(def.caption), def.tag,
                           QString::fromLatin1(def.category),
                           QKeySequence(QString::fromLatin1(def.shortcut)), def.icon);
        this->*def.member = action;
        connectGuarded(action, &QAction::triggered, def.handler);
    }
    // Off from construction on, not just from FormShow.
    actPrnDesign->setEnabled(false);
}

// Without a parent the action goes into aclBase. An image index outside imlBase, such as -1, is
// accepted and gives no icon.
QAction *TfrmBase::createAction(const QString &name, const QString &caption, int tag,
                                const QString &category, const QKeySequence &shortcut,
                                int imageIndex, QObject *parent)
{
    auto *action = new QAction(caption, parent ? parent : aclBase);
    action->setObjectName(name);
    // Set even when the tag is 0, because screenActions recognises the screen's actions by the
    // presence of this property.
    action->setProperty(kTagProperty, tag);
    action->setProperty(kCategoryProperty, category);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (imageIndex >= 0 && imageIndex < imlBase.size())
        action->setIcon(imlBase.at(imageIndex));
    if (auto *group = qobject_cast<QActionGroup *>(action->parent()))
        group->addAction(action);
    // Attaching the action to the window lets its shortcut, such as Ctrl+P, work without a menu or
    // button that shows it.
    addAction(action);
    return action;
}

// Searches children at every depth, so actions owned by aclBase are found. Actions without the tag
// property, which createAction did not make, are left out.
QList<QAction *> TfrmBase::screenActions() const
{
    QList<QAction *> result;
    for (QAction *action : findChildren<QAction *>()) {
        if (action->property(kTagProperty).isValid())
            result.append(action);
    }
    return result;
}

// An error during a later chunk has no caller to reach, so it arrives as an exception_ptr and is
// rethrown inside ui::guard, which handles it like one thrown in a handler. The handler holds this
// screen's pointer, so the list must not report a failure after the screen is gone.
void TfrmBase::loadInChunks(db::DataSet *list)
{
    list->setChunkedLoad(true);
    list->setLoadFailedHandler([this](std::exception_ptr error) {
        ui::guard(this, [error] { std::rethrow_exception(error); });
    });
}

void TfrmBase::setNavigationSource(db::DataSource *source)
{
    m_navigationSource = source;
}

db::DataSource *TfrmBase::navigationSource() const
{
    return m_navigationSource;
}

// Leaves the actions as they are when no data set is open. An empty set turns all four off,
// whatever isBof and isEof say; a set with rows at its start turns off only first and prior.
void TfrmBase::UpdateNavActions(db::DataSource *source)
{
    db::DataSet *set = openDataSetOf(source);
    if (!set)
        return;
    const bool hasRows = set->recordCount() > 0;
    const bool back = hasRows && !set->isBof();
    const bool forward = hasRows && !set->isEof();
    actFirst->setEnabled(back);
    actPrior->setEnabled(back);
    actNext->setEnabled(forward);
    actLast->setEnabled(forward);
}

// Of the common actions only actConvert and actClose have a tag other than 0 and keep their state.
// A screen has to enable what it offers after this has run, or it is switched off again here.
void TfrmBase::FormShow()
{
    for (QAction *action : screenActions()) {
        if (action->property(kTagProperty).toInt() == 0)
            action->setEnabled(false);
    }
}

// Closing without an explicit answer, for instance from the title bar, counts as Rejected; a
// result set by finish is kept.
void TfrmBase::FormClose(CloseAction &action)
{
    action = CloseAction::Delete;
    if (m_modalResult == NoResult)
        m_modalResult = Rejected;
}

TfrmBase::ModalResult TfrmBase::execModal()
{
    QPointer<TfrmBase> self(this);
    ModalResult result = Rejected;
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and the captured locals are
    // not used after this function returns.
    connect(this, &TfrmBase::finished, &loop, [&result, &loop](int answer) {
        result = ModalResult(answer);
        loop.quit();
    });
    // Qt applies a change of modality only when the window is next shown, so this precedes show.
    setWindowModality(Qt::ApplicationModal);
    ui::centreOnScreen(this, parentWidget());
    // Clears the answer of an earlier run, which FormClose would otherwise keep.
    m_modalResult = NoResult;
    show();
    // FormShow runs inside show and may already have closed or even destroyed the screen. Entering
    // the loop then would wait for a finished signal that has already been sent.
    if (self && isVisible())
        loop.exec();
    // A local value, since the screen may no longer exist here.
    return result;
}

// The result is stored first because closeEvent, reached through close, emits it.
void TfrmBase::finish(ModalResult result)
{
    m_modalResult = result;
    close();
}

// For a window titled "T", the step "Save" and the error "x", the box shows "T:Save.", a carriage
// return and "x", while the log gets "T" as position and "Save：x" as content.
void TfrmBase::reportFailure(const QString &what, const std::exception &error)
{
    const QString message = ui::errorMessage(error);
    MsgError(windowTitle() + u':' + what + u'.' + u'\r' + message);
    LogOperation(QStringLiteral("KC"), windowTitle(), what + u'：' + message);
}

// Like the other three moves, does nothing without an open data set. It only moves the cursor; the
// enabled states come from UpdateNavActions.
void TfrmBase::actFirstExecute()
{
    if (db::DataSet *set = openDataSetOf(m_navigationSource))
        set->first();
}

void TfrmBase::actPriorExecute()
{
    if (db::DataSet *set = openDataSetOf(m_navigationSource))
        set->prior();
}

void TfrmBase::actNextExecute()
{
    if (db::DataSet *set = openDataSetOf(m_navigationSource))
        set->next();
}

void TfrmBase::actLastExecute()
{
    if (db::DataSet *set = openDataSetOf(m_navigationSource))
        set->last();
}

// Goes through closeEvent, so FormClose can still keep the window open.
void TfrmBase::actCloseExecute()
{
    close();
}

namespace {

// Built from user and object name, so each user has separate values and screens with the same
// object name share them. Callers append the value's name directly.
QString windowKey(const QWidget *screen)
{
    return os::userSettingsGroup(LoginContext::UserCode().trimmed(),
                             screen->objectName() + QStringLiteral(".window"));
}

} // namespace

// Placement happens before the window appears, and once only: later hiding and showing keeps the
// size the user chose. A first show that is not maximised uses up the chance as well.
void TfrmBase::setVisible(bool visible)
{
    if (visible && !m_placed && isWindow()) {
        m_placed = true;
        if (windowState() & Qt::WindowMaximized)
            placeMaximisedWindow();
    }
    QWidget::setVisible(visible);
}

void TfrmBase::placeMaximisedWindow()
{
    // Marks the window as one whose size keepWindowSize stores; windows that did not open
    // maximised are never stored.
    m_keepsSize = true;
    const QRect area = ui::availableArea(parentWidget());
    if (area.isEmpty())
        return;
    const QSettings ini(os::userSettingsPath(LoginContext::UserCode().trimmed()), QSettings::IniFormat);
    const QString key = windowKey(this);
    const QSize kept(ini.value(key + QStringLiteral("width")).toInt(),
                     ini.value(key + QStringLiteral("height")).toInt());
    // With nothing stored, "maximized" defaults to true and the window stays maximised. A missing
    // or zero width or height makes the size empty, with the same outcome.
    if (!ini.value(key + QStringLiteral("maximized"), true).toBool() && !kept.isEmpty()) {
        // Un-maximised when last closed: that size again, centred, within the screen.
        QRect placed(QPoint(0, 0), kept.boundedTo(area.size()));
        // On an area of 1920 by 1080, a kept size of 2000 by 800 is cut to 1920 by 800 and sits
        // with 140 pixels free above and below.
        placed.moveCenter(area.center());
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setGeometry(placed);
        return;
    }
    // The window's own size is the whole available area, so that it covers it also where no
    // window manager carries out the maximised state. Setting it must not cost the state.
    const Qt::WindowStates state = windowState();
    setGeometry(area);
    setWindowState(state);
}

void TfrmBase::keepWindowSize()
{
    if (!m_keepsSize)
        return;
    const QString path = os::userSettingsPath(LoginContext::UserCode().trimmed());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    const QString key = windowKey(this);
    const bool maximised = isMaximized();
    // A maximised window stores the size it would return to, not the size of the screen. Both
    // sizes exclude the window frame, matching the setGeometry call that restores them.
    const QSize size = maximised ? normalGeometry().size() : geometry().size();
    ini.setValue(key + QStringLiteral("maximized"), maximised);
    ini.setValue(key + QStringLiteral("width"), size.width());
    ini.setValue(key + QStringLiteral("height"), size.height());
}

void TfrmBase::showEvent(QShowEvent *event)
{
    // A screen is shown once; later show events (restoring a minimised window) are not a show.
    if (!m_formShown && !event->spontaneous()) {
        // Set before FormShow runs, so a show event arriving meanwhile cannot start it a second
        // time. A FormShow that fails is not repeated either.
        m_formShown = true;
        ui::guard(this, [this] { FormShow(); });
    }
    QWidget::showEvent(event);
}

void TfrmBase::closeEvent(QCloseEvent *event)
{
    // The outcome if an override throws before it has chosen an action: the window closes but is
    // not freed.
    CloseAction action = CloseAction::Hide;
    // The base part sets the action before a screen's part can fail, so a failing override
    // still frees the screen.
    // A list still loading is not read to its end for a screen that goes.
    for (db::DataSet *list : findChildren<db::DataSet *>())
        list->stopLoad();
    ui::guard(this, [this, &action] { FormClose(action); });
    switch (action) {
    // Returning here skips the storing of the size and the finished signal, so a modal loop keeps
    // running. The same holds for Minimize.
    case CloseAction::Keep:
        event->ignore();
        return;
    case CloseAction::Minimize:
        event->ignore();
        showMinimized();
        return;
    case CloseAction::Delete:
        // Set only now because the choice is made per close; Qt looks at the attribute after this
        // handler returns.
        setAttribute(Qt::WA_DeleteOnClose);
        break;
    // The object stays alive with its owner and can be shown again, but FormShow will not run
    // again.
    case CloseAction::Hide:
        break;
    }
    event->accept();
    keepWindowSize();
    // Comes last, when the size is stored and FormClose has had its chance to settle the result.
    Q_EMIT finished(m_modalResult);
}
