/*
 * Creates the login block under a name of this process, sweeps up blocks whose process is gone,
 * and carries termination signals into the event loop. create() sweeps first, then builds the
 * namespace, puts it into the environment and opens the block by its plain name. The signal half
 * works through one file-level pipe: the handler writes the signal number, and a notifier reads it
 * back and emits signalled().
 */
#include "host/HostBlock.h"

#include "os/LoginBlock.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// At file level because a signal handler gets no object to work on. -1 means the pipe has not been
// made yet.
int g_signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    // write() may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

const QString HostMark = QStringLiteral("zyhost.");

} // namespace

HostBlock::~HostBlock()
{
    m_block.close();
}

// Whether a block is stale is read from its name: the digits after the mark are the process id of
// the host that made it.
int HostBlock::removeStale(const QString &base)
{
    // The objects live in /dev/shm on Linux; their names: base zyhost.PID.RANDOM.misVirual.UID
    const QRegularExpression pattern(QStringLiteral("^%1%2(\\d+)\\.[0-9a-f]{32}\\.%3\\.%4$")
                                         .arg(QRegularExpression::escape(base),
                                              QRegularExpression::escape(HostMark),
                                              QString::fromLatin1(os::loginblock::Name))
                                         .arg(::geteuid()));
    int removed = 0;
    const QStringList entries
        = QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = pattern.match(entry);
        if (!m.hasMatch())
            continue;
        struct stat st
        {
        };
        const QByteArray path = QFile::encodeName(QStringLiteral("/dev/shm/") + entry);
        if (::lstat(path.constData(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        bool ok = false;
        const pid_t pid = pid_t(m.captured(1).toLongLong(&ok));
        // kill() takes 0 and negative numbers as process groups, so such a value must not reach
        // it.
        if (!ok || pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 only probes. EPERM also means that the process exists, so ESRCH alone counts as
        // gone.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // that host still runs (or a process of another user took its number)
        if (::shm_unlink(QFile::encodeName(QLatin1Char('/') + entry).constData()) == 0)
            ++removed;
    }
    return removed;
}

bool HostBlock::create(QString *error)
{
    // Read before qputenv() replaces it. A second call would find this host's own prefix here and
    // nest below it.
    const QString base = qEnvironmentVariable("ZY_SHM_NAMESPACE");
    removeStale(base);
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    QString tag;
    // Padded to 8 hex digits each (255 gives 000000ff), so the tag has the 32 characters that
    // removeStale() matches.
    for (quint32 r : random)
        tag += QStringLiteral("%1").arg(r, 8, 16, QLatin1Char('0'));
    m_namespace = QStringLiteral("%1%2%3.%4.").arg(base, HostMark).arg(::getpid()).arg(tag);
    // The system and the libraries it loads read the block under this namespace.
    qputenv("ZY_SHM_NAMESPACE", m_namespace.toLocal8Bit());
    if (!m_block.open(QString::fromLatin1(os::loginblock::Name), os::loginblock::Size,
                      os::SharedBlock::Mode::CreateExclusive)) {
        *error = m_block.errorString();
        return false;
    }
    return true;
}

void HostBlock::wipePassword()
{
    if (unsigned char *b = m_block.data()) {
        // volatile keeps the compiler from dropping the writes as dead stores.
        volatile unsigned char *field = b + os::loginblock::DbPassword.offset;
        for (int i = 0; i < os::loginblock::DbPassword.width; ++i)
            field[i] = 0;
    }
}

void HostBlock::watchSignals()
{
    if (m_notifier)
        return;
    // When the pipe cannot be made, no handler is installed and the signals keep the action they
    // had.
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // One activation may stand for several signals. The non-blocking read ends the loop once
        // the pipe is empty.
        while (::read(g_signalPipe[0], &byte, 1) == 1)
            Q_EMIT signalled(int(byte));
    });
    struct sigaction action
    {
    };
    // Installed last, since the handler needs the pipe.
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

} // namespace host
