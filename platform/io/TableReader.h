#pragma once

#include "io/TableFile.h"

#include <QSet>

#include <functional>
#include <memory>

namespace io {

class RowSource;

// How a table file is read (ReadTableFile, TableReader).
struct ReadOptions
{
    // When not empty, only the cells of the columns with these titles are kept: every other
    // cell reads as empty and costs no memory (names an import ignores).
    QStringList columns;
    // Called after each block of the file (about every 256 KB) with the bytes read so far
    // and the file's size; false stops the read with ReadCancelled.
    std::function<bool(qint64 done, qint64 total)> progress;
};

// Reads a table file row by row, in the memory of one block of the file and the row at hand
// (ReadTableFile keeps the rows in a Table; a caller that needs only some of them reads here).
// Formats as ReadTableFile says. Every limit of io/ReadLimits.h is held: a file, a part, a
// line, a cell, a row or a count of rows over its limit is refused with FileError naming the
// limit, when it is seen. Blank rows are skipped; the first other row is the header.
class ZYPLATFORM_EXPORT TableReader
{
public:
    // Opens the file and reads its header. Throws FileError (no header: "文件中没有标题行").
    explicit TableReader(const QString &path, ReadOptions options = {});
    // The same over bytes in memory, as CSV.
    explicit TableReader(const QByteArray &csv, ReadOptions options = {});
    ~TableReader();
    TableReader(const TableReader &) = delete;
    TableReader &operator=(const TableReader &) = delete;

    const QStringList &header() const { return m_header; }
    // The next row that is not blank, its cells of the kept columns; line: its line (CSV) or
    // sheet row (xlsx), the file's first being 1. False at the end. Throws FileError.
    bool next(QStringList &cells, int &line);

private:
    void start();
    bool nextRecord(QStringList &cells, int &line);
    void share(QStringList &cells);

    std::unique_ptr<RowSource> m_source;
    ReadOptions m_options;
    QStringList m_header;
    QList<bool> m_keep; // per column; empty: keep all
    // Per column, the texts seen so far while they are few (locations, departments): a repeated
    // cell shares the first one's memory.
    QList<QSet<QString>> m_seen;
    int m_lastKept = -1;
    int m_rows = 0;
};

} // namespace io
