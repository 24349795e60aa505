#pragma once

#include <QString>

namespace db {
class Database;
}

namespace transfer {

// One operation entry ("P", system "KC") in the operation log (tXtSysLog) for a program that has
// no login of the system (the database tool). Errors reach the caller.
void WriteImportLog(db::Database &database, const QString &userCode, const QString &position,
                    const QString &content);

} // namespace transfer
