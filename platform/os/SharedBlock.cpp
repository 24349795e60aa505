/*
 * Opens or creates a named shared-memory object, checks it and maps it into the process. open()
 * first lets go of any earlier block, gets a descriptor as the mode asks, then either sizes a new
 * object or vets an existing one before mapping it. The members describing the mapping are set
 * only at the very end, so a failed open() leaves the block closed, with the reason in failure()
 * and errorString().
 */
#include "os/SharedBlock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

SharedBlock::~SharedBlock()
{
    close();
}

QString SharedBlock::systemNameFor(const QString &name)
{
    // With the namespace "t1", the name "block" and uid 1000 this gives "/t1block.1000"; without a
    // namespace, "/block.1000".
    return QString("/%1%2.%3").arg(qEnvironmentVariable("ZY_SHM_NAMESPACE"), name).arg(::getuid());
}

bool SharedBlock::open(const QString &name, std::size_t size, Mode mode)
{
    close();
    m_error.clear();
    m_failure = Failure::None;
    m_systemName = systemNameFor(name);
    const QByteArray sysName = QFile::encodeName(m_systemName);

    bool created = false;
    int fd = -1;
    if (mode == Mode::CreateExclusive) {
        fd = ::shm_open(sysName.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        // O_EXCL makes success proof that this call made the object, which later decides who
        // removes the name.
        created = fd >= 0;
    } else {
        fd = ::shm_open(sysName.constData(), O_RDWR, 0);
    }
    // Another process may create the object between our two attempts: then open it after all.
    for (int attempt = 0; fd < 0 && errno == ENOENT && mode == Mode::OpenOrCreate && attempt < 3;
         ++attempt) {
        fd = ::shm_open(sysName.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            created = true;
        } else if (errno == EEXIST) {
            // If the object vanished again in between, this fails with ENOENT and the loop goes
            // round once more, three times at most.
            fd = ::shm_open(sysName.constData(), O_RDWR, 0);
        }
    }
    if (fd < 0) {
        m_error = QString("%1: %2").arg(m_systemName, systemError(errno));
        m_failure = Failure::OpenOrCreate;
        return false;
    }

    auto fail = [&](const QString &what) {
        // The text is built first because close() and shm_unlink() may change errno.
        m_error = QString("%1: %2: %3").arg(m_systemName, what, systemError(errno));
        m_failure = Failure::Map;
        ::close(fd);
        // Only an object made by this call is removed; one that was already there is left for its
        // users.
        if (created)
            ::shm_unlink(sysName.constData());
        return false;
    };

    if (created) {
        // The umask may have narrowed the mode, never widened it; set it to be sure.
        if (::fchmod(fd, 0600) != 0)
            return fail("fchmod");
        // A new object has length 0; growing it fills it with zero bytes.
        if (::ftruncate(fd, off_t(size)) != 0)
            return fail("ftruncate");
    } else {
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0)
            return fail("fstat");
        // Whoever made the object can read what is written into it and change what is read.
        if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            // Any group or other bit is enough to refuse: 0640 fails, 0600 passes. No system call
            // failed here, so the message is built without fail() and its errno text.
            m_error = st.st_uid != ::geteuid()
                ? QString("%1：共享内存对象属于另一个用户（uid %2），拒绝使用")
                      .arg(m_systemName)
                      .arg(st.st_uid)
                : QString("%1：共享内存对象允许组或其他用户访问（权限 %2），拒绝使用")
                      .arg(m_systemName)
                      .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
            m_failure = Failure::Unsafe;
            ::close(fd);
            return false;
        }
        // Touching a mapping beyond the object's end would raise SIGBUS.
        if (std::size_t(st.st_size) < size) {
            // No call failed, so errno is set for the text that fail() appends. A larger object is
            // accepted, and only size bytes of it are mapped.
            errno = EINVAL;
            return fail(QString("object holds %1 bytes, %2 needed").arg(st.st_size).arg(size));
        }
    }

    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return fail("mmap");
    ::close(fd); // the mapping keeps the object alive

    m_data = static_cast<unsigned char *>(p);
    m_size = size;
    m_created = created;
    return true;
}

void SharedBlock::close()
{
    if (m_data) {
        ::munmap(m_data, m_size);
        // Unlinking takes away only the name: processes that have the object mapped keep their
        // memory, but new ones can no longer open it. m_systemName must still be the name used in
        // open().
        if (m_created)
            ::shm_unlink(QFile::encodeName(m_systemName).constData());
    }
    m_data = nullptr;
    m_size = 0;
    m_created = false;
}

} // namespace os
