#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Database;
}

namespace zydb {

// How the tool connects to an existing database of an alias.
using Connector = std::function<void(db::Database &, const QString &alias)>;

// The usage lines of the import and export commands.
extern const char kTransferUsage[];

// Runs import-assignments, export-assignments, import-ties or export-ties with their
// arguments: 0 done, 1 a row was refused or the work failed, 2 usage. -1 when command is none
// of them.
int RunTransferCommand(const QString &command, const QStringList &args, const Connector &connect);

} // namespace zydb
