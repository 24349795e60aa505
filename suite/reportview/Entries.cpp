// The C entry points of the print library: print (to the default printer, or to a PDF file when
// there is none or ZY_PRINT_TO_PDF names one) and preview. No exception leaves an entry point:
// a failure is shown in the application's standard error box.
#include "Exports.h"
#include "ModuleState.h"
#include "Output.h"
#include "PageProgress.h"
#include "PreviewDialog.h"
#include "ReportData.h"
#include "ReportPainter.h"
#include "ReportViewEntries.h"

#include "ui/DataGrid.h"
#include "ui/Guard.h"
#include "ui/MessageBox.h"
#include "ui/Placement.h"

#include <QPrinter>

using namespace reportview;

namespace {

// Turns the raw arguments of an entry point into a report. The grid comes as the address of the
// caller's pointer, so both levels are tested; if either is null the result is false, *report
// stays untouched and the entry points return without a message. A null title becomes an empty
// one, and null extraLines an empty list.
bool collect(ui::DataGrid **grid, db::DataSet *dataSet, const char *title,
             const QStringList *extraLines, ReportData *report)
{
    if (!grid || !*grid)
        return false;
    *report = collectReport(**grid, dataSet, title ? QString::fromUtf8(title) : QString(),
                            extraLines ? *extraLines : QStringList());
    return true;
}

// The pages of a list as it would print, from its layout on an A4 printer set up as for printing.
int listPages(const ReportData &report, const PrintOptions &options)
{
    QPrinter printer(QPrinter::HighResolution);
    ReportPainter painter(report);
    painter.setUp(printer, options);
    painter.layout(
        QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()),
        printer.resolution());
    return painter.pageCount();
}

void preview(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet, const char *title,
             const QStringList *extraLines, const PrintOptions &options)
{
    setCurrentApplication(application);
    guarded([&] {
        ReportData report;
        if (!collect(grid, dataSet, title, extraLines, &report))
            return;
        QPrinter printer(QPrinter::HighResolution);
        if (!confirmPages(listPages(report, options)))
            return;
        PageProgress progress;
        PreviewDialog dialog(&printer, report, options, currentApplication());
        ui::centreOnScreen(&dialog);
        dialog.exec();
    });
}

} // namespace

extern "C" {

Q_DECL_EXPORT void rvOutputPages(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                                 const char *title, const QStringList *extraLines, int option1,
                                 int option2, int option3, int option4, int optionFlag)
{
    setCurrentApplication(application);
    guarded([&] {
        ReportData report;
        if (!collect(grid, dataSet, title, extraLines, &report))
            return;
        const PrintOptions options
            = PrintOptions::fromArguments(option1, option2, option3, option4, optionFlag);
        if (!confirmPages(listPages(report, options)))
            return;
        PageProgress progress;
        printOrSavePdf(
            [&](QPrinter &printer) {
                ReportPainter painter(report);
                painter.setUp(printer, options);
                return painter.print(printer);
            },
            [&](const QString &path, QString *error) {
                return exportPdf(report, path, options, error);
            },
            [&progress] { return progress.cancelled(); });
    });
}

Q_DECL_EXPORT void rvViewPages(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                               const char *title, const QStringList *extraLines, int option1,
                               int option2, int option3, int option4, int optionFlag)
{
    // The options are converted outside guarded(), unlike in rvOutputPages().
    preview(application, grid, dataSet, title, extraLines,
            PrintOptions::fromArguments(option1, option2, option3, option4, optionFlag));
}

// The same preview; the caller keeps the library loaded afterwards.
Q_DECL_EXPORT void rvViewPagesOwn(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                                  const char *title, const QStringList *extraLines, int option1,
                                  int option2, int option3, int option4, int optionFlag)
{
    preview(application, grid, dataSet, title, extraLines,
            PrintOptions::fromArguments(option1, option2, option3, option4, optionFlag));
}

} // extern "C"

// C linkage keeps no parameter types in the symbol name, so a caller that looks an entry up by
// name cannot notice a changed signature. These checks make the build fail when an entry and the
// shared PagesFn type drift apart; change both together.
static_assert(std::is_same_v<decltype(&rvOutputPages), suite::PagesFn>);
static_assert(std::is_same_v<decltype(&rvViewPages), suite::PagesFn>);
static_assert(std::is_same_v<decltype(&rvViewPagesOwn), suite::PagesFn>);
