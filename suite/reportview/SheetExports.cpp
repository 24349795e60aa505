/*
 * Writes sheet documents as PDF or xlsx and label documents as PDF. The PDF functions run the
 * painters on the printer that writePdf hands to their callback, so the file follows the printed
 * layout. The xlsx function does not use a painter: writeSheets fills one worksheet row by row.
 */
#include "SheetExports.h"

#include "LabelPainter.h"
#include "PdfFile.h"
#include "SheetPainter.h"

#include "io/TableFile.h"
#include "io/WorkbookFile.h"

#include <QPrinter>

#include <xlsxwriter.h>

#include <vector>

namespace reportview {

bool exportSheetsPdf(const suite::SheetDocument &document, const QString &path, QString *error,
                     int *pages)
{
    // Lives outside the callback so that its page list can still be read after writing.
    SheetPainter painter(document);
    const bool written = writePdf(
        path,
        [&](QPrinter &printer) {
            painter.setUp(printer);
            return painter.print(printer);
        },
        error);
    // The count comes from the layout made by print(). On failure the caller's variable stays
    // untouched.
    if (written && pages)
        *pages = int(painter.pages().size());
    return written;
}

bool exportLabelsPdf(const suite::LabelDocument &document, const QString &path, QString *error)
{
    LabelPainter painter(document);
    return writePdf(
        path,
        [&](QPrinter &printer) {
            painter.setUp(printer);
            return painter.print(printer);
        },
        error);
}

namespace {

void writeSheets(const suite::SheetDocument &document, lxw_workbook *book)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *titleFormat = workbook_add_format(book);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_border(header, LXW_BORDER_THIN);
    lxw_format *cell = workbook_add_format(book);
    format_set_border(cell, LXW_BORDER_THIN);

    const int columns = int(document.columns.size());
    // Excel measures columns in characters, taken here as 7 pixels wide: a width of 140 gives 20,
    // while 28 would give 4 and is raised to 6.
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                             qMax(6.0, document.columns[c].width / 7.0), nullptr);
    const auto write = [&](lxw_row_t row, int column, const QString &text, lxw_format *format) {
        worksheet_write_string(sheet, row, lxw_col_t(column), text.toUtf8().constData(), format);
    };
    std::vector<lxw_row_t> breaks;
    lxw_row_t row = 0;
    for (int s = 0; s < document.sections.size(); ++s) {
        const suite::SheetSection &section = document.sections[s];
        // A break lies above the given zero-based row. Without a title, a section with one head
        // line, the column titles and three rows fills rows 0 to 4; row 5 stays empty and the next
        // section breaks at 6.
        if (s > 0)
            breaks.push_back(row);
        if (!document.title.isEmpty())
            write(row++, 0, document.title, titleFormat);
        for (const QString &line : section.headLines)
            write(row++, 0, line, nullptr);
        for (int c = 0; c < columns; ++c)
            write(row, c, document.columns[c].title, header);
        ++row;
        for (const QStringList &cells : section.rows) {
            // value(c) gives an empty text when a row has fewer cells than there are columns, so
            // the borders stay complete.
            for (int c = 0; c < columns; ++c)
                write(row, c, cells.value(c), cell);
            ++row;
        }
        // Blank rows need the format, because the library ignores a blank cell without one. A
        // negative count adds none.
        for (int b = 0; b < document.blankRows; ++b) {
            for (int c = 0; c < columns; ++c)
                worksheet_write_blank(sheet, row, lxw_col_t(c), cell);
            ++row;
        }
        for (const QString &line : document.footLines)
            write(row++, 0, line, nullptr);
        ++row;
    }
    breaks.push_back(0); // the list ends with a zero
    if (breaks.size() > 1)
        worksheet_set_h_pagebreaks(sheet, breaks.data());
}

} // namespace

// error must point to a text, as it is written without a test when a FileError arrives.
bool exportSheetsXlsx(const suite::SheetDocument &document, const QString &path, QString *error)
{
    try {
        io::WorkbookFile file(path);
        writeSheets(document, file.book());
        // Reached only when writeSheets has finished; a FileError from opening or committing
        // becomes the false result.
        file.commit();
        return true;
    } catch (const io::FileError &e) {
        *error = e.message();
        return false;
    }
}

} // namespace reportview
