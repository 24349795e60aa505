#pragma once

#include "zyplatform_global.h"

#include <QString>

namespace db {

// Chinese texts for a connection that cannot be made, naming the alias (never a connection's
// internal name) and, for a file, the file and the permission that is missing.
namespace connectproblem {

// What keeps this account from reading and writing the SQLite database: the file, its
// folder (SQLite makes its -journal, -wal and -shm files there), or those files themselves.
// Empty when nothing does.
ZYPLATFORM_EXPORT QString sqliteAccess(const QString &alias, const QString &file);
// Only the folders on the way to the file: one this account may not enter hides the file.
ZYPLATFORM_EXPORT QString sqliteFolderAccess(const QString &alias, const QString &file);

// A PostgreSQL connection that failed, in Chinese: what the driver's text means where it is
// a known case, and the driver's own text as a last detail line.
ZYPLATFORM_EXPORT QString postgres(const QString &alias, const QString &where,
                                   const QString &driverText);

// The driver's text as the detail line the messages above end with ("" when empty).
ZYPLATFORM_EXPORT QString detailLine(const QString &driverText);

} // namespace connectproblem

} // namespace db
