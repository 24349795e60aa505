#include "io/XlsxFormat.h"

#include <unzip.h>

#include <QHash>
#include <QMap>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <cmath>

namespace io {

void WriteXlsx(const QString &path, const Table &table, const QList<int> &numericColumns)
{
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook *book = workbook_new(file.constData());
    if (!book)
        throw FileError(QStringLiteral("无法创建文件“%1”").arg(path));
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
            const double number = numericColumns.contains(c) ? row.at(c).toDouble(&ok) : 0;
            if (ok)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), number, nullptr);
            else if (!row.at(c).isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                       row.at(c).toUtf8().constData(), nullptr);
        }
    }
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR)
        throw FileError(QStringLiteral("无法写入文件“%1”：%2")
                            .arg(path, QString::fromUtf8(lxw_strerror(result))));
}

} // namespace io
