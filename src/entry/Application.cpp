/*
 * Holds the module's shared state behind accessor functions: the application widgets, the library
 * state, the screen factories and the init and fini hooks. Each store is a function-local static
 * built at first use, so static initialisers elsewhere can register factories and hooks in
 * whatever order they run. RunModuleInits counts the hooks it gets through, and RunModuleFinis
 * relies on that count to undo just those.
 */
#include "entry/Application.h"

#include <QList>

#include <array>
#include <utility>

namespace {

// Module-local: each module has its own current application object.
QPointer<QWidget> &current()
{
    // QPointer becomes null when the widget is destroyed, so callers get null and not a dangling
    // pointer.
    static QPointer<QWidget> application;
    return application;
}

QPointer<QWidget> &own()
{
    static QPointer<QWidget> application;
    return application;
}

std::array<ScreenFactory, 2> &factories()
{
    static std::array<ScreenFactory, 2> table {};
    return table;
}

struct Hooks
{
    QList<std::pair<ModuleHook, ModuleHook>> registered;
    int initialised = 0; // how many of them ran their init
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

} // namespace

QWidget *CurrentApplication()
{
    return current().data();
}

void SetCurrentApplication(QWidget *application)
{
    current() = application;
}

QWidget *OwnApplication()
{
    return own().data();
}

void SetOwnApplication(QWidget *application)
{
    own() = application;
}

LibraryState &Library()
{
    static LibraryState state;
    return state;
}

bool RegisterScreenFactory(ScreenKind kind, ScreenFactory factory)
{
    // A second registration for the same kind replaces the first.
    factories()[std::size_t(kind)] = factory;
    return true;
}

ScreenFactory ScreenFactoryFor(ScreenKind kind)
{
    // Null when nothing registered for the kind.
    return factories()[std::size_t(kind)];
}

bool RegisterModuleHooks(ModuleHook init, ModuleHook fini)
{
    hooks().registered.append({init, fini});
    return true;
}

void RunModuleInits()
{
    Hooks &h = hooks();
    h.initialised = 0;
    for (const auto &[init, fini] : std::as_const(h.registered)) {
        if (init)
            init(); // a throw leaves `initialised` at the ones that ran
        // A hook without an init counts too, so its fini still runs.
        ++h.initialised;
    }
}

void RunModuleFinis()
{
    Hooks &h = hooks();
    // With three hooks and a throw in the second init, the count is 1 and only the first hook's
    // fini runs.
    for (int i = h.initialised - 1; i >= 0; --i) {
        if (const ModuleHook fini = h.registered.at(i).second) {
            try {
                fini();
            } catch (...) {
                // Finalisation never fails.
            }
        }
    }
    h.initialised = 0;
}
