/*
 * Writes a table to the first sheet of a new workbook, a bold header in row 0 and the data from
 * row 1 down, and publishes it with one commit() at the end.
 */
#include "io/XlsxFormat.h"

#include "io/WorkbookFile.h"

#include <unzip.h>

#include <QHash>
#include <QMap>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <cmath>

namespace io {

void WriteXlsx(const QString &path, const Table &table, const QList<int> &numericColumns)
{
    WorkbookFile file(path);
    lxw_workbook *book = file.book();
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    for (int c = 0; c < table.header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.header.at(c).toUtf8().constData(),
                               bold);
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList &row = table.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            bool ok = false;
            // ok stays false for a column not listed as numeric and for text that does not parse,
            // so in a numeric column "12.5" becomes a number cell and "n/a" stays text. An empty
            // string writes no cell at all.
            const double number = numericColumns.contains(c) ? row.at(c).toDouble(&ok) : 0;
            if (ok)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), number, nullptr);
            else if (!row.at(c).isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                       row.at(c).toUtf8().constData(), nullptr);
        }
    }
    file.commit();
}

} // namespace io
