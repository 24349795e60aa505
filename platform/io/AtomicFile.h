#pragma once

#include "zyplatform_global.h"

#include <QByteArray>
#include <QString>

namespace io {

// The mode a new file gets.
enum class FileAccess {
    AsTarget, // the earlier file's mode, or what the umask leaves of 0666 for a new one
    OwnerOnly, // 0600 (files that hold secrets, such as database copies)
};

// What commit() does when a file stands at the target already.
enum class ExistingFile { Replace, Refuse };

// One file written whole or not at all. The bytes go to a temporary file beside the target
// (same folder, created exclusively); commit() flushes it to the disk and only then renames it
// over the target, so an earlier file stays as it was until the new one is complete. Every
// write is checked to its last byte (a short write that the next attempt cannot finish is an
// error). Failures throw io::FileError naming the file and the reason in Chinese ("磁盘空间不足"
// for a full disk or a file-size limit). Destroyed without commit(), the temporary file is
// removed. For a library that writes a path itself, hand it temporaryPath() and call
// commit() after checking its result (or failWritten() when it failed).
class ZYPLATFORM_EXPORT AtomicFile
{
public:
    explicit AtomicFile(const QString &target, FileAccess access = FileAccess::AsTarget,
                        ExistingFile existing = ExistingFile::Replace);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    QString target() const { return m_target; }
    QString temporaryPath() const { return m_temporary; }

    // Creates the temporary file. Throws FileError.
    void open();
    // Appends every byte or throws FileError.
    void write(const char *data, qint64 size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    // Flushes the temporary file to the disk and puts it in the target's place. Throws
    // FileError (the temporary file is removed, the target left alone).
    void commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    // For a library that wrote temporaryPath() itself and failed (or wrote a file that does
    // not hold what it should): throws FileError with the reason errnum gives when it is a
    // write's own error (full disk, no right, I/O), else the reason a write at the end of the
    // file meets now (a full disk), else "文件内容不完整，磁盘空间可能不足". The temporary
    // file is removed.
    [[noreturn]] void failWritten(int errnum = 0);

    // The error text for the file and a system error number, e.g.
    // "无法写入文件“a.csv”：磁盘空间不足".
    static QString errorText(const QString &path, int errnum);
    // The Chinese meaning of a system error number ("磁盘空间不足" for ENOSPC and EFBIG).
    static QString reason(int errnum);

private:
    [[noreturn]] void fail(int errnum);
    [[noreturn]] void failWith(const QString &why);
    void removeTemporary();

    QString m_target;
    QString m_temporary;
    FileAccess m_access;
    ExistingFile m_existing;
    int m_fd = -1;
    bool m_created = false;
};

} // namespace io
