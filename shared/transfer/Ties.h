#pragma once

#include "transfer/ImportLog.h"
#include "transfer/ImportPlan.h"

#include "io/TableFile.h"

namespace db {
class Database;
}

namespace transfer {

// The file columns of the stock-count ties (tKcYpDx), in this order; the names are for reading
// and ignored by an import.
QStringList TieColumns(); // 部门编码 盘点编码 销售编码 部门名称 盘点名称 销售名称

// The ties of the departments beginning with depCode (empty or "<全部>": all), by department
// and stock-count item. Errors reach the caller.
io::Table ExportTies(const QString &databaseName, const QString &depCode);

// The preview of an import: each row checked by the tie dialog's rules (department with the
// user's rights below user.parentDepCode, stock-count item, sales item) and for repeats in the
// file. A stock-count item of a department that is tied already gets the file's sales item
// (unchanged when it is the same). Nothing is written. Throws io::FileError, db::Error.
ImportPlan PlanTieImport(const ImportUser &user, const io::Table &table,
                         const Progress &progress = {});

// Writes the added and updated ties and the log entry, when given, in one transaction; a tie
// another user stored or changed since the preview fails the import (the unique key of a
// department's stock-count item). On any error everything is rolled back and db::Error
// reaches the caller. Progress as ApplyAssignmentImport gives it.
void ApplyTieImport(db::Database &database, const ImportPlan &plan, const Progress &progress = {},
                    const std::optional<ImportLogEntry> &log = std::nullopt);

} // namespace transfer
