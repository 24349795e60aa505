// A scripted stand-in for the suite's grid-print library. Every load, call (with the grid, the
// data set's row count, title, extra lines, options and flag) and unload is appended to the
// file named by ZY_FAKE_REPORTVIEW_LOG; the script named by ZY_FAKE_REPORTVIEW_SCRIPT can make
// an entry raise an error ("rvViewPages=THROW"). Built with FAKE_MISSING_ENTRIES it offers no
// rv* entry point.
#include "fakegridtool/FakeScript.h"

#include "db/DataSet.h"
#include "ui/DataGrid.h"

#include <QWidget>

namespace {

const char kScript[] = "ZY_FAKE_REPORTVIEW_SCRIPT";
const char kLog[] = "ZY_FAKE_REPORTVIEW_LOG";

[[maybe_unused]] void pages(const char *entry, QWidget *application, ui::DataGrid **grid,
                            db::DataSet *dataSet, const char *title, const QStringList *extraLines,
                            int option1, int option2, int option3, int option4, int optionFlag)
{
    QString lines = QStringLiteral("<null>");
    if (extraLines) {
        lines = QString::number(extraLines->size()) + QLatin1Char(':');
        for (const QString &line : *extraLines)
            lines += QLatin1Char('[') + line + QLatin1Char(']');
    }
    const QString options = QStringLiteral("%1,%2,%3,%4,%5")
                                .arg(option1)
                                .arg(option2)
                                .arg(option3)
                                .arg(option4)
                                .arg(optionFlag);
    fake::log(kLog,
              {QString::fromLatin1(entry), fake::objectText(application),
               grid ? fake::objectText(*grid) : QStringLiteral("<no reference>"),
               QStringLiteral("rows=%1").arg(dataSet ? dataSet->recordCount() : -1),
               fake::text(title), lines, options});
    fake::throwIfScripted(fake::answer(kScript, entry));
}

} // namespace

extern "C" {

Q_DECL_EXPORT int ModuleEntry(int reason)
{
    if (reason == 1)
        fake::log(kLog, {QStringLiteral("load")});
    else if (reason == 0)
        fake::log(kLog, {QStringLiteral("unload")});
    return 1;
}

Q_DECL_EXPORT const char *ModuleEntryError()
{
    return "";
}

Q_DECL_EXPORT void SetOldApplication()
{
    fake::log(kLog, {QStringLiteral("SetOldApplication")});
}

#ifndef FAKE_MISSING_ENTRIES

Q_DECL_EXPORT void rvOutputPages(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                                 const char *title, const QStringList *extraLines, int option1,
                                 int option2, int option3, int option4, int optionFlag)
{
    pages("rvOutputPages", application, grid, dataSet, title, extraLines, option1, option2, option3,
          option4, optionFlag);
}

Q_DECL_EXPORT void rvViewPages(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                               const char *title, const QStringList *extraLines, int option1,
                               int option2, int option3, int option4, int optionFlag)
{
    pages("rvViewPages", application, grid, dataSet, title, extraLines, option1, option2, option3,
          option4, optionFlag);
}

Q_DECL_EXPORT void rvViewPagesOwn(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                                  const char *title, const QStringList *extraLines, int option1,
                                  int option2, int option3, int option4, int optionFlag)
{
    pages("rvViewPagesOwn", application, grid, dataSet, title, extraLines, option1, option2,
          option3, option4, optionFlag);
}

#endif // FAKE_MISSING_ENTRIES
}
