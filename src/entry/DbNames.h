#pragma once

// The database objects the system relies on, named in one place. The suite's names are kept:
// tables t + module code + subject, procedures dbo.s + module code + subject.
namespace DbNames {

// Hierarchies: storage locations and departments (a child's code begins with its parent's).
inline constexpr const char *tBmHw = "tBmHw";
inline constexpr const char *tBmDept = "tBmDept";

// Items assigned to locations, and stock-count/sales item ties.
inline constexpr const char *tKcHwPlu = "tKcHwPlu";
inline constexpr const char *tKcYpDx = "tKcYpDx";

// Item master, stock records, auxiliary item data.
inline constexpr const char *tXtPlu = "tXtPlu";
inline constexpr const char *tXtKc = "tXtKc";
inline constexpr const char *tXtKcAuxInfor = "tXtKcAuxInfor";

// Users, groups and rights.
inline constexpr const char *tXtUserSub = "tXtUserSub";
inline constexpr const char *tXtUserGrp = "tXtUserGrp";
inline constexpr const char *tXtRightFunc = "tXtRightFunc";
inline constexpr const char *tXtRightFuncEx = "tXtRightFuncEx";
inline constexpr const char *tXtRightDept = "tXtRightDept";

// The suite's operation log.
inline constexpr const char *tXtSysLog = "tXtSysLog";

// Stored procedures.
inline constexpr const char *sKcShowHwPlu = "dbo.sKcShowHwPlu";
inline constexpr const char *sKcShowYpDxPlu = "dbo.sKcShowYpDxPlu";
inline constexpr const char *sKcInsertHw = "dbo.sKcInsertHw";

} // namespace DbNames
