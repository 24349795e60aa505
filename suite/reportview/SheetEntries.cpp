// The print library's entry points for printouts in sections (count sheets) and for labels with
// bar codes: preview, print (or PDF without a printer, as rvOutputPages) and save to a file.
// No exception leaves an entry point.
#include "DocumentPreview.h"
#include "LabelPainter.h"
#include "ModuleState.h"
#include "Output.h"
#include "PageProgress.h"
#include "ReportViewEntries.h"
#include "SheetExports.h"
#include "SheetPainter.h"

#include "boundary/LabelDocument.h"
#include "boundary/SheetDocument.h"

#include "ui/Placement.h"

#include <QPrinter>

using namespace reportview;

namespace {

// PDF first: a printout without a printer saves the first format.
QList<DocumentPreview::Format> sheetFormats(const suite::SheetDocument &document)
{
    // The save functions capture the document by reference, so the list must not be used after the
    // document is gone. The entry points finish with it before they return.
    return {{QStringLiteral("pdf"), QStringLiteral("另存为PDF"), QStringLiteral("PDF 文件 (*.pdf)"),
             [&document](const QString &path, QString *error) {
                 return exportSheetsPdf(document, path, error);
             }},
            {QStringLiteral("xlsx"), QStringLiteral("另存为Excel"),
             QStringLiteral("Excel 文件 (*.xlsx)"),
             [&document](const QString &path, QString *error) {
                 return exportSheetsXlsx(document, path, error);
             }}};
}

QList<DocumentPreview::Format> labelFormats(const suite::LabelDocument &document)
{
    // With PDF as the one format, saveWith writes a PDF whatever suffix the label path has.
    return {{QStringLiteral("pdf"), QStringLiteral("另存为PDF"), QStringLiteral("PDF 文件 (*.pdf)"),
             [&document](const QString &path, QString *error) {
                 return exportLabelsPdf(document, path, error);
             }}};
}

// Lets the suffix of the path pick the format and reports a failure in a message box. The list
// must not be empty, and its first entry serves as the fallback.
bool saveWith(const QList<DocumentPreview::Format> &formats, const char *path)
{
    // A null path becomes an empty text, which matches no format and ends in the message at the
    // bottom.
    const QString file = path ? QString::fromUtf8(path) : QString();
    for (const DocumentPreview::Format &format : formats) {
        // The dot belongs to the match and case is ignored: "count.XLSX" finds the xlsx format,
        // while "countxlsx" finds none and is written as a PDF.
        if (file.isEmpty() || !file.endsWith(u'.' + format.suffix, Qt::CaseInsensitive))
            continue;
        QString error;
        if (format.save(file, &error))
            return true;
        ui::messageBox(currentApplication(), QStringLiteral("保存失败：") + error, messageTitle(),
                       ui::MbOk | ui::MbIconError);
        // Stops here so that a failed xlsx is not followed by a PDF under the same name.
        return false;
    }
    // Anything else is a PDF, named as given.
    QString error;
    if (!file.isEmpty() && formats.first().save(file, &error))
        return true;
    // A save that failed without a text shows the path instead.
    ui::messageBox(currentApplication(),
                   QStringLiteral("保存失败：") + (error.isEmpty() ? file : error), messageTitle(),
                   ui::MbOk | ui::MbIconError);
    return false;
}

// The preview, the printout and the saving of a document, whichever its painter.
template<typename Painter, typename Document, typename Formats>
void view(QWidget *application, const Document *document, Formats formats)
{
    // Set first, because the dialog here and the message boxes in saveWith are given
    // currentApplication().
    setCurrentApplication(application);
    guarded([&] {
        if (!document)
            return;
        QPrinter printer(QPrinter::HighResolution);
        // Counting lays the document out without painting, so a refusal ends the call before the
        // dialog is built.
        if (!confirmPages(Painter(*document).countPages(printer)))
            return;
        Painter(*document).setUp(printer);
        PageProgress progress;
        // The print callback builds a new painter on every call, so the pages are measured again
        // for the printer it is given. It keeps the document pointer, which must stay valid until
        // exec() returns.
        DocumentPreview dialog(
            &printer, document->title, [document](QPrinter &p) { Painter(*document).print(p); },
            formats(*document), currentApplication());
        ui::centreOnScreen(&dialog);
        dialog.exec();
    });
}

template<typename Painter, typename Document, typename Formats>
void output(QWidget *application, const Document *document, Formats formats)
{
    setCurrentApplication(application);
    guarded([&] {
        if (!document)
            return;
        const QList<DocumentPreview::Format> pdf = formats(*document);
        {
            // The probe only serves the count and is gone before printing starts. The confirmed
            // number therefore holds for the probe's page size and resolution.
            QPrinter probe(QPrinter::HighResolution);
            if (!confirmPages(Painter(*document).countPages(probe)))
                return;
        }
        PageProgress progress;
        printOrSavePdf(
            [document](QPrinter &printer) {
                // setUp must come before print, which lays out for the printer as it finds it.
                // print returns false both for a failed page and when PageProgress::step stops it;
                // the last argument asks the progress object whether it was cancelled.
                Painter painter(*document);
                painter.setUp(printer);
                return painter.print(printer);
            },
            pdf.first().save, [&progress] { return progress.cancelled(); });
    });
}

template<typename Document, typename Formats>
int save(QWidget *application, const Document *document, const char *path, Formats formats)
{
    setCurrentApplication(application);
    // Stays false when the document is null or an exception cuts the save short, so the caller
    // then gets 0.
    bool saved = false;
    // The && tests the pointer before it is dereferenced.
    guarded([&] { saved = document && saveWith(formats(*document), path); });
    return saved ? 1 : 0;
}

} // namespace

extern "C" {

Q_DECL_EXPORT void rvViewSheets(QWidget *application, const suite::SheetDocument *document)
{
    // The painter type has to be named because no argument mentions it; the document and format
    // types are deduced.
    view<SheetPainter>(application, document, sheetFormats);
}

Q_DECL_EXPORT void rvOutputSheets(QWidget *application, const suite::SheetDocument *document)
{
    output<SheetPainter>(application, document, sheetFormats);
}

Q_DECL_EXPORT int rvSaveSheets(QWidget *application, const suite::SheetDocument *document,
                               const char *path)
{
    // No painter is named here, since the save functions in the format list bring their own.
    return save(application, document, path, sheetFormats);
}

Q_DECL_EXPORT void rvViewLabels(QWidget *application, const suite::LabelDocument *document)
{
    view<LabelPainter>(application, document, labelFormats);
}

Q_DECL_EXPORT void rvOutputLabels(QWidget *application, const suite::LabelDocument *document)
{
    output<LabelPainter>(application, document, labelFormats);
}

Q_DECL_EXPORT int rvSaveLabels(QWidget *application, const suite::LabelDocument *document,
                               const char *path)
{
    return save(application, document, path, labelFormats);
}

} // extern "C"

// C linkage keeps parameter types out of the symbol name, so a lookup by name cannot notice a
// changed signature. These checks stop the build when a function and its declared pointer type
// differ.
static_assert(std::is_same_v<decltype(&rvViewSheets), suite::SheetsFn>);
static_assert(std::is_same_v<decltype(&rvOutputSheets), suite::SheetsFn>);
static_assert(std::is_same_v<decltype(&rvSaveSheets), suite::SaveSheetsFn>);
static_assert(std::is_same_v<decltype(&rvViewLabels), suite::LabelsFn>);
static_assert(std::is_same_v<decltype(&rvOutputLabels), suite::LabelsFn>);
static_assert(std::is_same_v<decltype(&rvSaveLabels), suite::SaveLabelsFn>);
