#include "framework/GridPrinter.h"

#include "entry/Application.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "os/Library.h"
#include "os/SuiteEntries.h"

#include <QList>

#include <exception>
#include <optional>

namespace {

// Any object of this module: its address tells where the module lies.
const char kModuleAnchor = 0;

QString &fileName()
{
    static QString name = QString::fromLatin1(suite::ReportViewLibrary);
    return name;
}

// Libraries whose preview outlives the request: kept loaded for the rest of the process.
QList<os::Library *> &keptLibraries()
{
    static auto *kept = new QList<os::Library *>;
    return *kept;
}

} // namespace

QString TdbGridEhPrn::setLibraryFileName(const QString &name)
{
    QString previous = fileName();
    fileName() = name;
    return previous;
}

QString TdbGridEhPrn::libraryFileName()
{
    return fileName();
}

void TdbGridEhPrn::Print()
{
    request("rvOutputPages", false);
}

void TdbGridEhPrn::Preview()
{
    request("rvViewPages", false);
}

void TdbGridEhPrn::PrintOwn()
{
    request("rvOutputPages", false);
}

void TdbGridEhPrn::PreviewOwn()
{
    request("rvViewPagesOwn", true);
}

void TdbGridEhPrn::releaseOnce()
{
    if (m_released)
        return;
    m_released = true;
    Release();
}

void TdbGridEhPrn::request(const char *entryName, bool keepLoaded)
{
    m_released = false;
    if (ExtraLines.isEmpty())
        ExtraLines.append(QString());
    if (!DataSet || !DataSet->isOpen())
        return;
    auto *library = new os::Library;
    if (!library->load(fileName(), os::Library::directoryOf(&kModuleAnchor))) {
        delete library;
        return;
    }
    // The error is copied into a type of our own: its object may belong to the library, which
    // is gone by the time it reaches the caller.
    std::optional<db::Error> failure;
    if (auto pages = reinterpret_cast<suite::PagesFn>(library->symbol(entryName))) {
        const QByteArray title = Title.toUtf8();
        try {
            pages(CurrentApplication(), &Grid, DataSet, title.constData(), &ExtraLines, Option1,
                  Option2, Option3, Option4, OptionFlag ? 1 : 0);
        } catch (const db::Error &e) {
            failure.emplace(e.message());
        } catch (const std::exception &e) {
            failure.emplace(QString::fromUtf8(e.what()));
        } catch (...) {
            failure.emplace(QStringLiteral("打印失败"));
        }
    }
    releaseOnce();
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
}
