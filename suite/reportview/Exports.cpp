/*
 * Writes one collected report as CSV, as an Excel workbook or as PDF. CSV is built in memory and
 * then written in one go, the workbook is filled cell by cell through libxlsxwriter, and the PDF
 * reuses the painter that prints the report. The CSV and Excel writers throw io::FileError on
 * trouble, which the entry functions turn into false and an error text.
 */
#include "Exports.h"

#include "PdfFile.h"
#include "ReportData.h"

#include "io/AtomicFile.h"
#include "io/TableFile.h"
#include "io/WorkbookFile.h"

#include <QPrinter>
#include <QRegularExpression>

#include <xlsxwriter.h>

namespace reportview {

// Quoting comes after the formula-safe step, so it also covers whatever that step returns.
QString csvField(const QString &cell, IsNumber isNumber)
{
    // A number cell keeps its display text ("-1,234.50"); a text one is made formula-safe.
    const QString text = isNumber == IsNumber::Yes ? cell : io::FormulaSafeText(cell);
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n')
        && !text.contains(u'\r'))
        return text;
    QString t = text;
    // Quotes inside a field are doubled before the outer pair is added: 5" pipe becomes "5""
    // pipe".
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

bool exportCsv(const ReportData &report, const QString &path, QString *error)
{
    QByteArray out("\xEF\xBB\xBF");
    QStringList fields;
    for (int c = 0; c < report.columns.size(); ++c)
        fields << csvField(report.flatTitle(c), IsNumber::No);
    out += fields.join(u',').toUtf8() + "\r\n";
    for (const auto &row : report.rows) {
        fields.clear();
        for (const ReportCell &cell : row)
            fields << csvField(cell.text, cell.isNumber ? IsNumber::Yes : IsNumber::No);
        out += fields.join(u',').toUtf8() + "\r\n";
    }
    // Opening, writing and committing share one handler, so a failure at any of them reaches the
    // caller as false; true is returned only after the commit.
    try {
        io::AtomicFile file(path);
        file.open();
        file.write(out);
        file.commit();
        return true;
    } catch (const io::FileError &e) {
        *error = e.message();
        return false;
    }
}

namespace {

// The Excel number format matching a display text: its decimals and thousands separator.
QString numberFormat(const QString &text)
{
    // "-1,234.50" has its point at index 6 of 9 characters, so 2 decimals and the format
    // "#,##0.00"; "12" has none and gives "0".
    const int dot = int(text.indexOf(u'.'));
    const int decimals = dot < 0 ? 0 : int(text.size()) - dot - 1;
    QString f = text.contains(u',') ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        f += u'.' + QString(decimals, u'0');
    return f;
}

QByteArray sheetName(const QString &title)
{
    QString name = title;
    name.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\']")));
    name = name.left(31).trimmed();
    return (name.isEmpty() ? QStringLiteral("Sheet1") : name).toUtf8();
}

void writeReport(const ReportData &report, lxw_workbook *book)
{
    // A name the library refuses yields null; the second call then lets it choose a default name.
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName(report.title).constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *titleFormat = workbook_add_format(book);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(header, LXW_BORDER_THIN);

    const int columns = int(report.columns.size());
    lxw_row_t row = 0;
    if (!report.title.isEmpty() && columns > 0) {
        const QByteArray t = report.title.toUtf8();
        // libxlsxwriter refuses to merge a single cell, so a one-column report gets a plain cell;
        // the upper header titles below make the same distinction.
        if (columns > 1)
            worksheet_merge_range(sheet, 0, 0, 0, lxw_col_t(columns - 1), t.constData(),
                                  titleFormat);
        else
            worksheet_write_string(sheet, 0, 0, t.constData(), titleFormat);
        ++row;
    }
    for (const QString &line : report.extraLines)
        worksheet_write_string(sheet, row++, 0, line.toUtf8().constData(), nullptr);

    const int levels = report.headerLevels();
    // No step in the loop head: a column without an upper title advances c by one, a group by its
    // whole width.
    for (int c = 0; c < columns;) {
        const ReportColumn &col = report.columns[c];
        // A column is never narrower than 6: a width of 140 gives 20, while 35 would give 5 and is
        // raised to 6.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), qMax(6.0, col.width / 7.0),
                             nullptr);
        if (levels == 1 || col.titles.size() <= 1) {
            const QByteArray t = report.titleAt(c, 1).toUtf8();
            // In a two-row header a column with a single title spans both rows.
            if (levels == 2)
                worksheet_merge_range(sheet, row, lxw_col_t(c), row + 1, lxw_col_t(c),
                                      t.constData(), header);
            else
                worksheet_write_string(sheet, row, lxw_col_t(c), t.constData(), header);
            ++c;
            continue;
        }
        // Finds the neighbours that share this upper title. With A/x, A/y, B/z and c = 0 it stops
        // at 2, so A is merged over columns 0 and 1. The column itself matches, so the loop moves
        // on by at least one.
        int end = c;
        while (end < columns && report.columns[end].titles.size() > 1
               && report.columns[end].titles[0] == col.titles[0])
            ++end;
        const QByteArray upper = col.titles[0].toUtf8();
        if (end - c > 1)
            worksheet_merge_range(sheet, row, lxw_col_t(c), row, lxw_col_t(end - 1),
                                  upper.constData(), header);
        else
            worksheet_write_string(sheet, row, lxw_col_t(c), upper.constData(), header);
        for (int k = c; k < end; ++k) {
            worksheet_set_column(sheet, lxw_col_t(k), lxw_col_t(k),
                                 qMax(6.0, report.columns[k].width / 7.0), nullptr);
            worksheet_write_string(sheet, row + 1, lxw_col_t(k),
                                   report.titleAt(k, 1).toUtf8().constData(), header);
        }
        c = end;
    }
    row += lxw_row_t(levels);

    // One workbook format per distinct number format, instead of one per cell.
    QHash<QString, lxw_format *> formats;
    for (const auto &cells : report.rows) {
        for (int c = 0; c < cells.size(); ++c) {
            const ReportCell &cell = cells[c];
            if (cell.isNumber) {
                const QString f = numberFormat(cell.text);
                // A reference into the hash: a new entry starts as null, and the assignment below
                // stores the created format for later cells.
                lxw_format *&format = formats[f];
                if (!format) {
                    format = workbook_add_format(book);
                    format_set_num_format(format, f.toUtf8().constData());
                }
                // The value comes from the cell's number; its display text only decides the
                // format.
                worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, format);
            } else if (!cell.text.isEmpty()) {
                worksheet_write_string(sheet, row, lxw_col_t(c), cell.text.toUtf8().constData(),
                                       nullptr);
            }
        }
        ++row;
    }
}

} // namespace

bool exportXlsx(const ReportData &report, const QString &path, QString *error)
{
    try {
        io::WorkbookFile file(path);
        writeReport(report, file.book());
        file.commit();
        return true;
    } catch (const io::FileError &e) {
        *error = e.message();
        return false;
    }
}

bool exportPdf(const ReportData &report, const QString &path, const PrintOptions &options,
               QString *error, int *pages)
{
    // Lives outside the print function, so its page count can still be read after writing. *pages
    // is set only on success.
    ReportPainter painter(report);
    const bool written = writePdf(
        path,
        [&](QPrinter &printer) {
            painter.setUp(printer, options);
            return painter.print(printer);
        },
        error);
    if (written && pages)
        *pages = painter.pageCount();
    return written;
}

} // namespace reportview
