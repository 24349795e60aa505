#pragma once

#include <QString>

namespace suite {
struct LabelDocument;
struct SheetDocument;
} // namespace suite

// Printouts in sections and labels as files. Each returns false with an error text when it
// cannot write.
namespace reportview {

// PDF: the pages as printed; pages, when given, receives their count.
bool exportSheetsPdf(const suite::SheetDocument &document, const QString &path, QString *error,
                     int *pages = nullptr);
// xlsx: one worksheet; each section's head lines, column titles and rows, the foot lines after
// them, and a page break before every section but the first.
bool exportSheetsXlsx(const suite::SheetDocument &document, const QString &path, QString *error);
bool exportLabelsPdf(const suite::LabelDocument &document, const QString &path, QString *error);

} // namespace reportview
