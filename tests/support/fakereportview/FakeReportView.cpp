// A scripted stand-in for the suite's grid-print library. Every load, call (with the grid, the
// data set's row count, title, extra lines, options and flag) and unload is appended to the
// file named by ZY_FAKE_REPORTVIEW_LOG; the script named by ZY_FAKE_REPORTVIEW_SCRIPT can make
// an entry raise an error ("rvViewPages=THROW"). Built with FAKE_MISSING_ENTRIES it offers no
// rv* entry point.
#include "fakegridtool/FakeScript.h"

#include "db/DataSet.h"
#include "boundary/LabelDocument.h"
#include "boundary/SheetDocument.h"
#include "ui/DataGrid.h"

#include <QWidget>

namespace {

// Both variables are read anew at every call, so a test can change script or log between calls.
// Without a script nothing is raised; without a log name nothing is written.
const char kScript[] = "ZY_FAKE_REPORTVIEW_SCRIPT";
const char kLog[] = "ZY_FAKE_REPORTVIEW_LOG";

// Common body of the three page exports, which pass their own name as entry. It writes one line of
// seven fields: entry, application, grid, row count, title, extra lines, options. The attribute is
// needed because FAKE_MISSING_ENTRIES removes all callers.
[[maybe_unused]] void pages(const char *entry, QWidget *application, ui::DataGrid **grid,
                            db::DataSet *dataSet, const char *title, const QStringList *extraLines,
                            int option1, int option2, int option3, int option4, int optionFlag)
{
    // A null list stays "<null>" while an empty one becomes "0:", so the log tells them apart; the
    // lines a and b give "2:[a][b]".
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
    // The grid arrives as a pointer to a pointer, which leaves three cases: no outer pointer logs
    // "<no reference>", a null grid behind it "<null>", and a real grid its object name. A missing
    // data set shows as rows=-1, distinct from an empty one with rows=0.
    fake::log(kLog,
              {QString::fromLatin1(entry), fake::objectText(application),
               grid ? fake::objectText(*grid) : QStringLiteral("<no reference>"),
               QStringLiteral("rows=%1").arg(dataSet ? dataSet->recordCount() : -1),
               fake::text(title), lines, options});
    // Logging comes first, so a call scripted to fail still leaves its line in the log.
    fake::throwIfScripted(fake::answer(kScript, entry));
}

// A count sheet as "sections=N", then per section its location line and its rows' first two
// cells ("0101 A区:3/P1,7/P2").
[[maybe_unused]] void sheets(const char *entry, QWidget *application,
                             const suite::SheetDocument *document)
{
    // The document is dereferenced unchecked and must not be null.
    QStringList sections;
    for (const suite::SheetSection &section : document->sections) {
        // QStringList::value yields an empty string past the end, so a row holding just "3" is
        // logged as "3/" instead of failing. The location is the second head line up to its first
        // run of eight spaces.
        QStringList rows;
        for (const QStringList &row : section.rows)
            rows << row.value(0) + QLatin1Char('/') + row.value(1);
        sections << section.headLines.value(1).section(QStringLiteral("        "), 0, 0)
                + QLatin1Char(':') + rows.join(QLatin1Char(','));
    }
    QStringList columns;
    for (const suite::SheetColumn &c : document->columns)
        columns << c.title;
    fake::log(kLog,
              {QString::fromLatin1(entry), fake::objectText(application), document->title,
               columns.join(QLatin1Char(',')),
               QStringLiteral("sections=%1").arg(document->sections.size()),
               sections.join(QLatin1Char(';'))});
    fake::throwIfScripted(fake::answer(kScript, entry));
}

// Labels as "labels=N", the layout ("sheet 3x8" or "roll 60x40") and "kind:barcode" each.
[[maybe_unused]] void labels(const char *entry, QWidget *application,
                             const suite::LabelDocument *document)
{
    // The document must not be null here either.
    const suite::LabelLayout &l = document->layout;
    QStringList codes;
    // The kind is logged as its enum number, so reordering that enum changes the expected log
    // text.
    for (const suite::Label &label : document->labels)
        codes << QString::number(int(label.kind)) + QLatin1Char(':') + label.barcode;
    // A roll is described by label width and height in millimetres, a sheet by columns and rows;
    // both use the same "x" form, and the leading word tells which is meant.
    fake::log(kLog,
              {QString::fromLatin1(entry), fake::objectText(application), document->title,
               QStringLiteral("labels=%1").arg(document->labels.size()),
               l.roll ? QStringLiteral("roll %1x%2").arg(l.labelWidthMm).arg(l.labelHeightMm)
                      : QStringLiteral("sheet %1x%2").arg(l.columns).arg(l.rows),
               codes.join(QLatin1Char(','))});
    fake::throwIfScripted(fake::answer(kScript, entry));
}

} // namespace

extern "C" {

// Reason 1 logs a load and 0 an unload; other reasons leave no trace. The result is 1 in every
// case, so this entry cannot be scripted to fail.
Q_DECL_EXPORT int ModuleEntry(int reason)
{
    if (reason == 1)
        fake::log(kLog, {QStringLiteral("load")});
    else if (reason == 0)
        fake::log(kLog, {QStringLiteral("unload")});
    return 1;
}

// Points to a string literal, which the caller must not free.
Q_DECL_EXPORT const char *ModuleEntryError()
{
    return "";
}

Q_DECL_EXPORT void SetOldApplication()
{
    fake::log(kLog, {QStringLiteral("SetOldApplication")});
}

#ifndef FAKE_MISSING_ENTRIES

// The name passed on must equal the exported one, since it is both the first log field and the key
// looked up in the script.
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

// Takes the same arguments as rvViewPages and is told apart by its entry name alone. The script
// lookup includes the "=", so "rvViewPages=THROW" does not affect this entry.
Q_DECL_EXPORT void rvViewPagesOwn(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                                  const char *title, const QStringList *extraLines, int option1,
                                  int option2, int option3, int option4, int optionFlag)
{
    pages("rvViewPagesOwn", application, grid, dataSet, title, extraLines, option1, option2,
          option3, option4, optionFlag);
}

Q_DECL_EXPORT void rvViewSheets(QWidget *application, const suite::SheetDocument *document)
{
    sheets("rvViewSheets", application, document);
}

// Logs the same fields as rvViewSheets, so a test distinguishes output from viewing by the first
// field.
Q_DECL_EXPORT void rvOutputSheets(QWidget *application, const suite::SheetDocument *document)
{
    sheets("rvOutputSheets", application, document);
}

Q_DECL_EXPORT void rvViewLabels(QWidget *application, const suite::LabelDocument *document)
{
    labels("rvViewLabels", application, document);
}

// Can be scripted to fail independently of rvViewLabels, because each has its own key.
Q_DECL_EXPORT void rvOutputLabels(QWidget *application, const suite::LabelDocument *document)
{
    labels("rvOutputLabels", application, document);
}

#endif // FAKE_MISSING_ENTRIES
}
