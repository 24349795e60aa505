#include "framework/PrintLibrary.h"

#include "framework/GridPrinter.h"

#include "db/Error.h"
#include "os/Library.h"
#include "boundary/SuiteEntries.h"

#include <QList>

#include <exception>
#include <optional>
#include <utility>

namespace {

// Any object of this module: its address tells where the module lies.
const char kModuleAnchor = 0;

// Libraries whose window outlives the request: kept loaded for the rest of the process.
QList<os::Library *> &keptLibraries()
{
    static auto *kept = new QList<os::Library *>;
    return *kept;
}

QString &printedFile()
{
    static QString file;
    return file;
}

} // namespace

QString TakePrintedFile()
{
    return std::exchange(printedFile(), QString());
}

bool CallPrintLibrary(const char *entry, const std::function<void(void *)> &call,
                      const std::function<void()> &afterCall, bool keepLoaded)
{
    auto *library = new os::Library;
    if (!library->load(TdbGridEhPrn::libraryFileName(), os::Library::directoryOf(&kModuleAnchor))) {
        delete library;
        return false;
    }
    // The error is copied into a type of our own: its object may belong to the library, which
    // is gone by the time it reaches the caller.
    std::optional<db::Error> failure;
    if (void *entryPoint = library->symbol(entry)) {
        try {
            call(entryPoint);
        } catch (const db::Error &e) {
            failure.emplace(e.message());
        } catch (const std::exception &e) {
            failure.emplace(QString::fromUtf8(e.what()));
        } catch (...) {
            failure.emplace(QStringLiteral("打印失败"));
        }
    }
    if (auto written = reinterpret_cast<suite::WrittenFileFn>(library->symbol("rvWrittenFile"))) {
        const char *file = written();
        printedFile() = file ? QString::fromUtf8(file) : QString();
    }
    if (afterCall)
        afterCall();
    if (auto restore
        = reinterpret_cast<suite::SetOldApplicationFn>(library->symbol("SetOldApplication"))) {
        try {
            restore();
        } catch (...) {
            // The request's own error, if any, is the one worth reporting.
        }
    }
    if (keepLoaded)
        keptLibraries().append(library);
    else
        delete library; // unloads
    if (failure)
        throw *failure;
    return true;
}
