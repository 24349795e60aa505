#include "io/AtomicFile.h"

#include "io/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

namespace {

constexpr int kNameBytes = 200; // of the target's name in the temporary one (NAME_MAX is 255)

// A link at the target is followed: the file it names is the one replaced.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return info.absoluteFilePath();
}

QString temporaryName(const QString &target)
{
    const QFileInfo info(target);
    QByteArray name = QFile::encodeName(info.fileName()).left(kNameBytes);
    const QString suffix = QString::number(QRandomGenerator::system()->generate64(), 36);
    return info.absolutePath() + QStringLiteral("/.") + QFile::decodeName(name) + u'.' + suffix
        + QStringLiteral(".tmp");
}

// The earlier file's mode, or -1 when there is none.
int existingMode(const QString &target)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int(st.st_mode & 07777);
}

// What a write at the end of the file meets now: 0 when it goes through.
int probeAtEnd(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    static const char block[65536] = {};
    int result = 0;
    if (end < 0) {
        result = errno;
    } else {
        const ssize_t n = ::write(fd, block, sizeof block);
        result = n < 0 ? errno : (n < ssize_t(sizeof block) ? ENOSPC : 0);
        if (::ftruncate(fd, end) != 0 && result == 0)
            result = errno;
    }
    ::close(fd);
    return result;
}

void syncFolder(const QString &folder)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // the rename is made; a folder that cannot be synced changes nothing of that
    ::close(fd);
}

// Renames from to to unless a file stands there (one that appeared meanwhile is kept): the
// kernel's no-replace rename, else a hard link, else (a file system with neither, such as
// FAT) a look first. 0 or the error number.
int publishWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

AtomicFile::AtomicFile(const QString &target, FileAccess access, ExistingFile existing)
    : m_target(resolved(target))
    , m_access(access)
    , m_existing(existing)
{ }

AtomicFile::~AtomicFile()
{
    removeTemporary();
}

QString AtomicFile::reason(int errnum)
{
    switch (errnum) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("只读文件系统");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return QStringLiteral("目标是一个文件夹");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("输入/输出错误");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    default:
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

QString AtomicFile::errorText(const QString &path, int errnum)
{
    return QStringLiteral("无法写入文件“%1”：%2")
        .arg(QDir::toNativeSeparators(path), reason(errnum));
}

void AtomicFile::open()
{
    if (m_fd >= 0)
        return;
    if (QFileInfo(m_target).isDir())
        fail(EISDIR);
    const int earlier = existingMode(m_target);
    if (earlier >= 0 && m_existing == ExistingFile::Refuse)
        fail(EEXIST);
    const mode_t mode = m_access == FileAccess::OwnerOnly ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = temporaryName(m_target);
        m_fd = ::open(QFile::encodeName(m_temporary).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int e = errno;
        m_temporary.clear();
        fail(e);
    }
    m_created = true;
    // The umask applied to a new file; a replaced file keeps its mode.
    const int wanted = m_access == FileAccess::OwnerOnly ? 0600 : earlier;
    if (wanted >= 0 && ::fchmod(m_fd, mode_t(wanted)) != 0)
        fail(errno);
}

void AtomicFile::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        open();
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (n == 0)
            fail(ENOSPC);
        data += n;
        size -= n;
    }
}

void AtomicFile::commit()
{
    if (m_fd < 0)
        open();
    // A library may have written the temporary path through a handle of its own: the data
    // are the file's, so syncing this handle flushes them as well.
    if (::fsync(m_fd) != 0)
        fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
    const QByteArray from = QFile::encodeName(m_temporary);
    const QByteArray to = QFile::encodeName(m_target);
    if (m_existing == ExistingFile::Refuse) {
        if (const int e = publishWithoutReplacing(from, to))
            fail(e);
    } else if (::rename(from.constData(), to.constData()) != 0) {
        fail(errno);
    }
    m_created = false;
    m_temporary.clear();
    syncFolder(QFileInfo(m_target).absolutePath());
}

void AtomicFile::discard()
{
    removeTemporary();
}

void AtomicFile::failWritten(int errnum)
{
    // A library's errno may be left from anything it did: only a write's own errors are taken.
    switch (errnum) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
    case EACCES:
    case EPERM:
    case EROFS:
        break;
    default:
        errnum = m_created ? probeAtEnd(m_temporary) : 0;
    }
    // Nothing to tell: the library's scratch files, gone by now, may have met the full disk.
    if (errnum == 0)
        failWith(QStringLiteral("文件内容不完整，磁盘空间可能不足"));
    fail(errnum);
}

void AtomicFile::fail(int errnum)
{
    failWith(reason(errnum));
}

void AtomicFile::failWith(const QString &why)
{
    removeTemporary();
    throw FileError(
        QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(m_target), why));
}

void AtomicFile::removeTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_created) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_created = false;
    }
}

} // namespace io
