// The module entry and SetOldApplication, in a unit of their own: nothing inside the library
// refers to them, so programs that link the library statically next to the other suite
// modules (the tests) never pull in a second definition of these names.
#include "ModuleState.h"

#include "os/Library.h"
#include "boundary/SuiteEntries.h"

#include <QByteArray>

namespace {
QByteArray g_entryError;
}

extern "C" {

Q_DECL_EXPORT void SetOldApplication()
{
    gridtool::restoreOwnApplication();
}

Q_DECL_EXPORT int ModuleEntry(int reason)
{
    try {
        if (reason == os::ProcessAttach)
            gridtool::restoreOwnApplication();
        else if (reason == os::ProcessDetach)
            gridtool::releaseOwnApplication();
        return 1;
    } catch (const std::exception &e) {
        g_entryError = e.what();
    } catch (...) {
        g_entryError = "gridtool: module entry failed";
    }
    return 0;
}

Q_DECL_EXPORT const char *ModuleEntryError()
{
    return g_entryError.constData();
}

} // extern "C"

static_assert(std::is_same_v<decltype(&SetOldApplication), suite::SetOldApplicationFn>);
static_assert(std::is_same_v<decltype(&ModuleEntry), os::ModuleEntryFn>);
