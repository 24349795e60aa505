#pragma once

#include "database/tool/Transfer.h"

namespace zydb {

// The usage lines of the master-data imports.
extern const char kMasterDataUsage[];

// True when command is one of import-departments, import-locations, import-items,
// import-stock.
bool IsMasterDataCommand(const QString &command);

// Runs one of them: 0 done, 1 a row was refused or the work failed, 2 usage.
int RunMasterDataCommand(const QString &command, const QStringList &args, const Connector &connect);

} // namespace zydb
