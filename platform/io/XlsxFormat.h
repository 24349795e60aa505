#pragma once

#include "io/TableFile.h"

namespace io {

// The xlsx side of WriteTableFile, written with libxlsxwriter (the reading side is
// XlsxSource.cpp, behind TableReader).
void WriteXlsx(const QString &path, const Table &table, const QList<int> &numericColumns);

} // namespace io
