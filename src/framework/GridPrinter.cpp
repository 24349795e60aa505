#include "framework/GridPrinter.h"

#include "entry/Application.h"
#include "framework/PrintLibrary.h"

#include "db/DataSet.h"
#include "boundary/SuiteEntries.h"

namespace {

QString &fileName()
{
    static QString name = QString::fromLatin1(suite::ReportViewLibrary);
    return name;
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
    // The flag is set before Release runs, so a second call, from the guard or from within Release
    // itself, ends here.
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
    // Without an open data set nothing is loaded and m_released stays false, which leaves the
    // release to the guard.
    if (!DataSet || !DataSet->isOpen())
        return;
    CallPrintLibrary(
        entryName,
        [this](void *entryPoint) {
            const QByteArray title = Title.toUtf8();
            reinterpret_cast<suite::PagesFn>(entryPoint)(
                CurrentApplication(), &Grid, DataSet, title.constData(), &ExtraLines, Option1,
                Option2, Option3, Option4, OptionFlag ? 1 : 0);
        },
        [this] { releaseOnce(); }, keepLoaded);
}
