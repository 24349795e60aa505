#pragma once

#include "os/SharedBlock.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace host {

// The login block of one host process. Each host makes its own, under a namespace of its
// process (pid and 128 random bits, below whatever $ZY_SHM_NAMESPACE held), created
// exclusively with mode 0600: no other account can guess the name or make the object first,
// and a second host of the same account never meets the first one's block. The namespace is
// put into the process environment, where the loaded system and its libraries look for it.
// The block is removed when this object goes (normal exit, a failed load, SIGTERM, SIGINT or
// SIGHUP through watchSignals()); blocks of hosts of this account that died without removing
// theirs are removed by create().
class HostBlock : public QObject
{
    Q_OBJECT
public:
    HostBlock() = default;
    ~HostBlock() override;

    // Removes stale blocks, picks the namespace, sets it and creates the block.
    bool create(QString *error);
    os::SharedBlock &block() { return m_block; }
    // The prefix this host put into ZY_SHM_NAMESPACE.
    QString nameSpace() const { return m_namespace; }

    // Zeroes the database password field once the system has connected with it.
    void wipePassword();

    // SIGTERM, SIGINT and SIGHUP are turned into signalled() in the event loop (a self-pipe:
    // the handler itself only writes one byte).
    void watchSignals();

    // The stale blocks of this account below the namespace prefix `base`: named by a host
    // whose process is gone. Returns how many were removed.
    static int removeStale(const QString &base);

Q_SIGNALS:
    void signalled(int signal);

private:
    os::SharedBlock m_block;
    QString m_namespace;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace host
