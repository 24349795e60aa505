#pragma once

#include "zyplatform_global.h"

#include <QString>

namespace io {

// A spreadsheet program opening a CSV file runs a cell that begins with '=', '+', '-', '@',
// TAB or CR as a formula (=HYPERLINK(...), +cmd|...). Export cells are written through
// FormulaSafeText, which puts an apostrophe before such a text (and before one that already
// begins with apostrophes followed by such a character, so that the way back is exact); a
// plain number ("-5", "+1.5", "-1,234.50") keeps its form. The CSV reader applies
// FromFormulaSafeText to every cell: ReadCsv(FormatCsv(x)) == x.
ZYPLATFORM_EXPORT QString FormulaSafeText(const QString &text);
ZYPLATFORM_EXPORT QString FromFormulaSafeText(const QString &text);

} // namespace io
