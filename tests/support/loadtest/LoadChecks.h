#pragma once

// zyloadtest's helpers: what a renumbering changes, how far the clients have got, and whether
// a client's committed writes are what the database holds.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace db {
class DataSet;
}

namespace loadtest {

// Every host of a list ("127.0.0.1,127.0.0.1") is this machine (or a local socket).
bool allLoopback(const QString &hosts);
// The serial numbers the renumbering will change, counted before it runs.
int changesOfRenumbering(db::DataSet &list);
// Whether the database's transactions of a client are exactly what it saw committed, plus at
// most `inDoubt` of the writes it saw fail ("maybe ..."), each of them whole and in its place.
bool matchesCommitted(const QStringList &record, const QStringList &audited, int inDoubt);
// How many actions each client has done so far (its beat file).
QList<int> beats(const QTemporaryDir &dir, int clients);
// Waits (at most two minutes) until each client has done at least `more` actions beyond
// `since`; returns the clients that did not.
QList<int> waitForWork(const QTemporaryDir &dir, int clients, const QList<int> &since, int more);
// Waits until every client process (client c writes beat file c) has ended; one whose beat has
// not moved for idleMs is killed. Returns the clients killed.
QList<int> waitWhileWorking(const std::vector<std::unique_ptr<QProcess>> &clients,
                            const QTemporaryDir &dir, qint64 idleMs);

// No error box loops: the actions (keyed by number) that showed more than one box of their own
// or more than one logFailed box (for their log entry), each described in one line.
QStringList boxLoops(const QMap<int, QStringList> &boxesOf, const QString &logFailed);

} // namespace loadtest
