#pragma once

#include <QString>

namespace db {
class Database;
}

namespace transfer {

// The operation-log row ("P", system "KC") of an import, written by the import in the
// transaction of its rows, so that the rows and their log entry are stored together or not at
// all.
struct ImportLogEntry
{
    QString userCode;
    QString position;
    QString content;
    QString userName {};
    QString computer {}; // empty: this machine's name
};

// Inserts the entry into the operation log (tXtSysLog) on database, inside the caller's
// transaction when one is open. Errors reach the caller.
void WriteImportLog(db::Database &database, const ImportLogEntry &entry);

// The same for a program that has no login of the system (the database tool).
void WriteImportLog(db::Database &database, const QString &userCode, const QString &position,
                    const QString &content);

} // namespace transfer
