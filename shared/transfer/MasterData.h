#pragma once

#include "transfer/ImportLog.h"
#include "transfer/ImportPlan.h"

#include "io/TableFile.h"

namespace db {
class Database;
}

namespace transfer {

// The store's master data a new database is filled with: departments (tBmDept), storage
// locations (tBmHw), the item master with its bar codes and flags (tXtPlu), and the stock
// records of items in departments (tXtKc, with the auxiliary stock row tXtKcAuxInfor the tie
// rules ask for).
enum class MasterKind { Departments, Locations, Items, Stock };

// The file columns of a kind, in file order; the first one (two for stock) is the key. An
// empty cell or an absent column keeps the stored value, a new row gets the column's default.
//   departments: 部门编码 部门名称 末级 部门类型
//   locations:   货位编码 货位名称 末级 备注 面积 承重
//   items:       商品编码 商品名称 商品条码 部门编码 单位 规格 零售价 商品类型 管理数量 管理金额
//                经营方式
//   stock:       商品编码 部门编码 库存数量 库存金额 库存下限 库存上限
QStringList MasterColumns(MasterKind kind);

// The import's name for the user and the operation log: "导入部门", "导入货位", "导入商品",
// "导入库存".
QString MasterImportName(MasterKind kind);

// The titles of a plan row's codes: 部门编码 / 货位编码 / 商品编码 部门编码 / 商品编码 部门编码.
QStringList MasterCodeTitles(MasterKind kind);

// The preview of an import: every row checked (codes of letters and digits within their width,
// names within their bytes, flags, numbers, the code hierarchy and its leaves, the departments
// and items referred to, repeats in the file) and given its action: 新增 for a key not stored,
// 更新 (the reason says what changes) or 不变. Refused rows carry their reason, with a hint
// when a code exists once leading zeros are put back. Nothing is written. Throws io::FileError
// for a file without its key columns, db::Error.
ImportPlan PlanMasterImport(MasterKind kind, const QString &databaseName, const io::Table &table,
                            const Progress &progress = {});

// Writes the plan's added and updated rows and the log row in one transaction of database. A
// key another user stored meanwhile, or a row removed meanwhile, fails the import; on any error
// everything is rolled back and db::Error reaches the caller.
void ApplyMasterImport(db::Database &database, MasterKind kind, const ImportPlan &plan,
                       const ImportLogEntry &log, const Progress &progress = {});

} // namespace transfer
