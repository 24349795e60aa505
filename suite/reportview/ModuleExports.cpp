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
    reportview::restoreOwnApplication();
}

Q_DECL_EXPORT int ModuleEntry(int reason)
{
    try {
        if (reason == os::ProcessAttach)
            reportview::restoreOwnApplication();
        else if (reason == os::ProcessDetach)
            reportview::releaseOwnApplication();
        return 1;
    } catch (const std::exception &e) {
        g_entryError = e.what();
    } catch (...) {
        g_entryError = "reportview: module entry failed";
    }
    return 0;
}

Q_DECL_EXPORT const char *rvWrittenFile()
{
    static QByteArray kept;
    kept = reportview::takeWrittenFile().toUtf8();
    return kept.constData();
}

Q_DECL_EXPORT const char *ModuleEntryError()
{
    return g_entryError.constData();
}

} // extern "C"

static_assert(std::is_same_v<decltype(&SetOldApplication), suite::SetOldApplicationFn>);
static_assert(std::is_same_v<decltype(&rvWrittenFile), suite::WrittenFileFn>);
static_assert(std::is_same_v<decltype(&ModuleEntry), os::ModuleEntryFn>);
