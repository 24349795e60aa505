#pragma once

#include "transfer/ImportLog.h"
#include "transfer/ImportPlan.h"

#include "io/TableFile.h"

#include <optional>

namespace db {
class Database;
}

namespace transfer {

// The file columns of the item assignments of the locations (tKcHwPlu), in this order. The
// first four are read back by an import (序号 may be empty or absent); the names are for
// reading and ignored.
QStringList AssignmentColumns(); // 货位编码 商品编码 部门编码 序号 货位名称 商品名称 部门名称

// The assignments of the locations whose code begins with hwCode (empty or "<全部>": all), of
// the departments beginning with depCode (empty or "<全部>": all) and, when rightsUser is set,
// of the departments that user has rights on, as the location list shows them; ordered by
// location and 序号. Errors reach the caller.
io::Table ExportAssignments(const QString &databaseName, const QString &hwCode,
                            const QString &depCode, const std::optional<QString> &rightsUser);

// The preview of an import: each row of the file checked against the database (location,
// leaf, item, department and its rights, stock record, repeated row, number, the user's
// insert and update rights) and given its action. An item of a department already at the
// location is updated to the file's 序号 (unchanged when it has that number or the file gives
// none); rows without 序号 are numbered after the location's highest, in file order. Nothing is
// written. Throws io::FileError for a file without the code columns, db::Error.
ImportPlan PlanAssignmentImport(const ImportUser &user, const io::Table &table,
                                const Progress &progress = {});

// Writes the plan's added and updated rows and the log entry, when given, in one transaction
// of database, holding every location it writes (in code order, as the screen's saves, adds
// and deletions do); counted-up numbers move past rows another user stored meanwhile. A row
// changed by another user since the preview fails the import, and so does an added row whose
// item another user stored at the location meanwhile (no row is ever stored twice by two
// writers). On any error everything is rolled back and db::Error reaches the caller. Progress
// comes during the writing and once more, with the total, after the commit.
void ApplyAssignmentImport(db::Database &database, const ImportPlan &plan,
                           const Progress &progress = {},
                           const std::optional<ImportLogEntry> &log = std::nullopt);

} // namespace transfer
