#pragma once

#include "io/AtomicFile.h"
#include "zyplatform_global.h"

#include <QString>

struct lxw_workbook;

namespace io {

// An Excel workbook made with libxlsxwriter and published through an AtomicFile: the library
// writes the temporary file (its own scratch files in the target's folder too), and commit()
// checks its result and the file itself (every part of the package read back, its checksum and
// its XML whole, because the library does not notice a scratch file cut short by a full disk)
// before the workbook replaces the target. The library's own messages on standard error are
// kept from the user: the FileError says what failed.
class ZYPLATFORM_EXPORT WorkbookFile
{
public:
    // Creates the temporary file and the workbook. Throws FileError.
    explicit WorkbookFile(const QString &target);
    ~WorkbookFile(); // an uncommitted workbook is closed and its file removed
    WorkbookFile(const WorkbookFile &) = delete;
    WorkbookFile &operator=(const WorkbookFile &) = delete;

    lxw_workbook *book() const { return m_book; }
    // Writes the workbook, checks it and puts it in the target's place. Throws FileError.
    void commit();

private:
    AtomicFile m_file;
    QByteArray m_folder;
    lxw_workbook *m_book = nullptr;
};

} // namespace io
