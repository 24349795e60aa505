#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zytest {

// What a write under a full disk returned: the child's text and whether it reported success.
struct LimitedRun
{
    bool exited = false; // the child ended normally (no signal)
    bool succeeded = false;
    std::string text; // the error text, or "" on success
};

// Runs write in a child process whose files may grow to limit bytes at most (RLIMIT_FSIZE,
// SIGXFSZ ignored: a write past the limit fails with EFBIG as on a full disk). write returns
// the error text, empty on success.
inline LimitedRun runWithFileLimit(rlim_t limit, const std::function<std::string()> &write)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const std::string text = write();
        const std::string report = (text.empty() ? "ok" : "no") + text;
        const ssize_t n = ::write(fds[1], report.data(), report.size());
        ::_exit(n == ssize_t(report.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    LimitedRun run;
    run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0 && report.size() >= 2;
    run.succeeded = run.exited && report.rfind("ok", 0) == 0;
    run.text = report.size() >= 2 ? report.substr(2) : std::string();
    return run;
}

// A small tmpfs of its own, mounted while the object lives; root only (CI runs as root).
// available() false with why() set otherwise: the caller skips loudly.
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes)
    {
        if (::geteuid() != 0) {
            m_why = "a tmpfs of its own needs root: the full-disk case on a small tmpfs is"
                    " skipped (the file-size limit cases run)";
            return;
        }
        const QByteArray path = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0) {
            m_why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool available() const { return m_mounted; }
    const std::string &why() const { return m_why; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    std::string m_why;
};

// The names in folder but the given ones (temporary files left behind show here).
inline QStringList otherFiles(const QString &folder, const QStringList &expected)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : expected)
        names.removeAll(name);
    return names;
}

} // namespace zytest
