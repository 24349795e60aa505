#include "LoadChecks.h"

#include "db/DataSet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace loadtest {

namespace {

bool isLoopback(const QString &host)
{
    if (host.isEmpty() || host.startsWith('/') || host == QLatin1String("localhost"))
        return true;
    return QHostAddress(host).isLoopback();
}

} // namespace

bool allLoopback(const QString &hosts)
{
    const QStringList list = hosts.split(',');
    return std::all_of(list.begin(), list.end(), isLoopback);
}

// The serial numbers the renumbering will change, counted before it runs: each row after the
// first of the location gets the number before it plus one.
int changesOfRenumbering(db::DataSet &list)
{
    int changes = 0;
    if (list.isEmpty())
        return 0;
    int serial = list.value(0, list.fieldIndex("SerialNo")).toInt();
    for (int row = 1; row < list.recordCount(); ++row) {
        ++serial;
        if (list.value(row, list.fieldIndex("SerialNo")).toInt() != serial)
            ++changes;
    }
    return changes;
}

// Whether the database's transactions of a client are exactly what it saw committed, plus at
// most `inDoubt` of the writes it saw fail ("maybe ..."), each of them whole and in its place.
bool matchesCommitted(const QStringList &record, const QStringList &audited, int inDoubt)
{
    QStringList sure;
    QList<int> maybe; // indexes into record
    for (int i = 0; i < record.size(); ++i)
        if (record.at(i).startsWith("maybe "))
            maybe << i;
    const auto without = [&](int kept) {
        QStringList out;
        for (int i = 0; i < record.size(); ++i) {
            if (!record.at(i).startsWith("maybe "))
                out << record.at(i);
            else if (i == kept)
                out << record.at(i).mid(6);
        }
        return out;
    };
    if (without(-1) == audited)
        return true;
    if (inDoubt == 0)
        return false;
    return std::any_of(maybe.begin(), maybe.end(), [&](int i) { return without(i) == audited; });
}

// How many actions each client has done so far (its beat file).
QList<int> beats(const QTemporaryDir &dir, int clients)
{
    QList<int> n;
    for (int c = 0; c < clients; ++c) {
        QFile f(dir.filePath(QString("c%1.beat").arg(c)));
        n << (f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0);
    }
    return n;
}

// Waits (at most two minutes) until each client has done at least `more` actions beyond
// `since`; returns the clients that did not.
QList<int> waitForWork(const QTemporaryDir &dir, int clients, const QList<int> &since, int more)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QList<int> now = beats(dir, clients);
        QList<int> idle;
        for (int c = 0; c < clients; ++c)
            if (now.at(c) < since.at(c) + more)
                idle << c;
        if (idle.isEmpty() || waited.elapsed() > 120000)
            return idle;
        QThread::msleep(50);
    }
}

QList<int> waitWhileWorking(const std::vector<std::unique_ptr<QProcess>> &clients,
                            const QTemporaryDir &dir, qint64 idleMs)
{
    const int n = int(clients.size());
    QElapsedTimer clock;
    clock.start();
    QList<int> seen = beats(dir, n);
    QList<qint64> lastWork(n, 0);
    std::vector<bool> ended(size_t(n), false);
    QList<int> killed;
    for (int left = n; left > 0;) {
        const QList<int> now = beats(dir, n);
        for (int c = 0; c < n; ++c) {
            if (ended[size_t(c)])
                continue;
            QProcess &p = *clients[size_t(c)];
            if (now.at(c) != seen.at(c)) {
                seen[c] = now.at(c);
                lastWork[c] = clock.elapsed();
            }
            if (p.state() == QProcess::NotRunning || p.waitForFinished(20)) {
                ended[size_t(c)] = true;
                --left;
            } else if (clock.elapsed() - lastWork.at(c) > idleMs) {
                p.kill();
                p.waitForFinished();
                ended[size_t(c)] = true;
                --left;
                killed << c;
            }
        }
    }
    return killed;
}

QStringList boxLoops(const QMap<int, QStringList> &boxesOf, const QString &logFailed)
{
    QStringList loops;
    for (auto it = boxesOf.cbegin(); it != boxesOf.cend(); ++it) {
        const int logBoxes = it.value().count(logFailed);
        if (it.value().size() - logBoxes > 1 || logBoxes > 1)
            loops << QString("one action showed %1 boxes: %2")
                         .arg(it.value().size())
                         .arg(it.value().join(" / ").replace('\n', ' ').replace('\r', ' '));
    }
    return loops;
}

} // namespace loadtest
