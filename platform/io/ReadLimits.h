#pragma once

#include <QtGlobal>

namespace io {

// What a table file may hold at most. A file over a limit is refused as soon as the limit is
// seen, with a message naming it, so that no file (or zip bomb) can take the memory a clerk's
// PC needs: a read holds the rows it keeps and one block of the file, never the whole file.
namespace limits {

// The file on disk, CSV or xlsx.
constexpr qint64 kFileBytes = 512LL * 1024 * 1024;
// Rows below the header: what one sheet of a spreadsheet program can hold (1,048,576 rows).
constexpr int kRows = 1048575;
// Cells of a row: a sheet's columns A to XFD.
constexpr int kColumns = 16384;
// Characters of a cell: what a spreadsheet program keeps in one cell.
constexpr int kCellChars = 32767;
// Characters of one CSV line (a quoted cell's line breaks included).
constexpr int kLineChars = 1024 * 1024;
// An unzipped part of a workbook (the sheet, which is streamed).
constexpr qint64 kPartBytes = 1024LL * 1024 * 1024;
// The unzipped shared strings, which are kept while the sheet is read.
constexpr qint64 kSharedStringsBytes = 256LL * 1024 * 1024;
// Unzipped to packed size of a part that unzips to more than kRatioFloorBytes: real sheets
// pack 5 to 20 times; a zip bomb a thousand times.
constexpr int kPartRatio = 100;
constexpr qint64 kRatioFloorBytes = 1024 * 1024;
// Bytes of one XML token of a part (a cell's text with its markup, a tag).
constexpr int kTokenBytes = 1024 * 1024;

} // namespace limits

} // namespace io
