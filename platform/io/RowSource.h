#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

namespace io {

// The records of one file format, read block by block (internal to TableReader).
class RowSource
{
public:
    virtual ~RowSource() = default;
    // The next record, blank ones included; false at the end. line: where it begins, the
    // file's first line (or sheet row) being 1. Throws FileError.
    virtual bool next(QStringList &cells, int &line) = 0;
    // The bytes of the file read so far (of total()), for a progress bar.
    virtual qint64 done() const = 0;
    virtual qint64 total() const = 0;
};

// CSV from device (UTF-8 with or without byte-order mark, or GBK), its cells through
// FromFormulaSafeText. name: the file's name for messages.
std::unique_ptr<RowSource> OpenCsv(std::unique_ptr<QIODevice> device, const QString &name);
// The first sheet of an xlsx workbook.
std::unique_ptr<RowSource> OpenXlsx(const QString &path);

} // namespace io
