#pragma once

#include "io/TableFile.h"

namespace io {

// The xlsx side of ReadTableFile and WriteTableFile: the workbook is opened with minizip and its
// parts read with QXmlStreamReader; it is written with libxlsxwriter.
Table ReadXlsx(const QString &path);
void WriteXlsx(const QString &path, const Table &table, const QList<int> &numericColumns);

} // namespace io
