#pragma once

#include "zyplatform_global.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace io {

// A sheet of text cells as exchanged with spreadsheet programs: one header line of column
// titles, then the rows. lines[i] is the line (CSV) or sheet row (xlsx) rows[i] came from,
// counting the header as 1, so that messages can name the row the user sees.
struct ZYPLATFORM_EXPORT Table
{
    QStringList header;
    QList<QStringList> rows;
    QList<int> lines;

    // The index of the column titled title (blanks around titles ignored), -1 when absent.
    int column(const QString &title) const;
    // The same for a column the file must have: throws FileError naming it when absent.
    int requiredColumn(const QString &title) const;
    // The trimmed cell of row at column, empty for a missing column or a short row.
    QString cell(int row, int column) const;
};

// A file that cannot be read or written, or holds no table; the message is for the user.
class ZYPLATFORM_EXPORT FileError : public std::runtime_error
{
public:
    explicit FileError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct ReadOptions; // io/TableReader.h

// Reads a table by the file's extension: ".xlsx" as an Office Open XML workbook (its first
// sheet; shared, inline and number cells), anything else as CSV in UTF-8 (with or without a
// byte-order mark) or, when the bytes are no valid UTF-8, GBK; a CSV cell written formula-safe
// (io/CellText.h) loses its apostrophe. Rows whose cells are all blank are skipped. The file
// is read as a stream (TableReader): memory grows with the rows kept, and the limits of
// io/ReadLimits.h (file, part, packing ratio, line, cell, columns, rows) refuse a file as soon
// as one is passed. options: only some columns kept, a progress function that may cancel
// (ReadCancelled). Throws FileError.
ZYPLATFORM_EXPORT Table ReadTableFile(const QString &path);
ZYPLATFORM_EXPORT Table ReadTableFile(const QString &path, const ReadOptions &options);

// Writes header and rows by the file's extension: ".xlsx" as a workbook of one sheet (every
// cell text, so that codes keep their leading zeros; columns listed in numericColumns as
// numbers when they hold one), anything else as CSV in UTF-8 with a byte-order mark, CR LF line
// ends, every cell formula-safe (io/CellText.h). Throws FileError.
ZYPLATFORM_EXPORT void WriteTableFile(const QString &path, const Table &table,
                                      const QList<int> &numericColumns = {});

// The CSV format on its own, for callers that hold the bytes (same rules and limits).
ZYPLATFORM_EXPORT Table ParseCsv(const QByteArray &bytes);
ZYPLATFORM_EXPORT QByteArray FormatCsv(const Table &table);

} // namespace io
