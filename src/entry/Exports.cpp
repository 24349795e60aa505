#include "entry/Exports.h"

#include "entry/Application.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"

#include "db/Error.h"
#include "os/Library.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QByteArray>
#include <QWidget>

#include <exception>

namespace {

QByteArray &entryError()
{
    static QByteArray text;
    return text;
}

QString messageOf(const std::exception &e)
{
    if (const auto *dbError = dynamic_cast<const db::Error *>(&e))
        return dbError->message();
    return QString::fromUtf8(e.what());
}

// Undoes whatever part of the attach ran; also the detach step after SetOldApplication.
void finalise()
{
    DestroyMainDatabase();
    RunModuleFinis();
    UnmapLoginContext();
    QWidget *own = OwnApplication();
    SetCurrentApplication(nullptr);
    SetOwnApplication(nullptr);
    delete own;
}

bool attach()
{
    entryError().clear();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        entryError() = "库存模块需要宿主程序的 QApplication";
        return false;
    }
    try {
        MapLoginContext();
        RunModuleInits();
        // A module that was unloaded may stay mapped: start from empty library-wide state.
        Library() = LibraryState {};
        auto *own = new QWidget;
        own->setObjectName("zykcApplication");
        SetOwnApplication(own);
        SetCurrentApplication(own);
        CreateMainDatabase();
        return true;
    } catch (const std::exception &e) {
        entryError() = messageOf(e).toUtf8();
    } catch (...) {
        entryError() = "加载库存模块时发生未知错误";
    }
    finalise();
    return false;
}

void detach()
{
    SetCurrentApplication(OwnApplication());
    Library() = LibraryState {};
    finalise();
}

QWidget *show(ScreenKind kind, QWidget *application, CloseProc closeProc)
{
    SetCurrentApplication(application);
    LibraryState &state = Library();
    QPointer<QWidget> *lastScreen = nullptr;
    switch (kind) {
    case ScreenKind::HwGl:
        lastScreen = &state.LastHwGlScreen;
        state.HwGlCloseProc = closeProc;
        break;
    case ScreenKind::YpDx:
        lastScreen = &state.LastYpDxScreen;
        state.YpDxCloseProc = closeProc;
        break;
    }
    QPointer<QWidget> &last = *lastScreen;
    // The earlier screen stays open on its own; only the reference to it goes.
    last = nullptr;
    const ScreenFactory factory = ScreenFactoryFor(kind);
    if (!factory)
        return nullptr;
    QWidget *screen = nullptr;
    // No exception may leave the library: a screen that cannot be made shows the error box.
    ui::guard(CurrentApplication(), [&] { screen = factory(CurrentApplication()); });
    last = screen;
    return screen;
}

} // namespace

extern "C" {

QWidget *ShowHwGl(QWidget *application, void (*closeProc)())
{
    return show(ScreenKind::HwGl, application, closeProc);
}

QWidget *ShowYpDx(QWidget *application, void (*closeProc)())
{
    return show(ScreenKind::YpDx, application, closeProc);
}

void SetOldApplication()
{
    SetCurrentApplication(OwnApplication());
}

int ModuleEntry(int reason)
{
    switch (reason) {
    case os::ProcessAttach:
        return attach() ? 1 : 0;
    case os::ProcessDetach:
        detach();
        return 1;
    default:
        return 1; // thread attach and detach: nothing to do
    }
}

const char *ModuleEntryError()
{
    return entryError().constData();
}

} // extern "C"
