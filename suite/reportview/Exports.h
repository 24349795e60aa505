#pragma once

#include "ReportPainter.h"

#include "io/CellText.h"

#include <QString>

namespace reportview {

struct ReportData;

// The list of a report as files. Each returns false with an error text when it cannot write.
// CSV: UTF-8 with a byte-order mark (so spreadsheet programs read the Chinese), one header row
// (levels joined by "/"), the rows as shown, fields quoted where needed.
bool exportCsv(const ReportData &report, const QString &path, QString *error);
// Excel: title row, the header in one or two rows (upper levels merged), numbers as numbers.
bool exportXlsx(const ReportData &report, const QString &path, QString *error);
// PDF: the printout's pages.
bool exportPdf(const ReportData &report, const QString &path, const PrintOptions &options,
               QString *error, int *pages = nullptr);

// A CSV field, quoted when it holds a comma, quote or line break; a text field is made
// formula-safe (io::FormulaSafeText), a number field keeps its display text.
enum class IsNumber { No, Yes };
QString csvField(const QString &cell, IsNumber isNumber);

} // namespace reportview
