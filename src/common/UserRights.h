#pragma once

#include <QString>

#include <memory>

// A user's rights on one function of the suite, granted through the user's enabled groups: a
// flag is set when at least one such group grants it. A plain object; a new one has every flag
// false and both texts empty.
struct TZyRight
{
    bool IsAccess = false;
    bool IsInsert = false;
    bool IsUpdate = false;
    bool IsDelete = false;
    bool IsQuery = false;
    bool IsPrint = false;
    bool IsConvert = false;
    bool IsCheck = false;
    bool IsExtend = false;
    bool IsFunEx1 = false;
    bool IsFunEx2 = false;
    bool IsFunEx3 = false;
    bool IsFunEx4 = false;
    bool IsFunEx5 = false;
    QString UserCode;
    QString FunCode;

    // Fills the flags from the database for UserCode and FunCode. Extended flags are read only
    // when IsExtend is granted, and only set (never cleared). Database errors reach the caller.
    void ReadRights();
};

// A new object for the user and function, read from the database; the caller owns it.
std::unique_ptr<TZyRight> LoadRights(const QString &userCode, const QString &funCode);

// The library-wide slot for the rights of the storage-location function. The slot owns the
// object: each storage-location screen replaces it when created (the former object is freed),
// every open screen reads it at each use; it may be empty before the first screen, and it is
// freed with the library.
std::unique_ptr<TZyRight> &CurrentRights();

// True when the department exists in tBmDept and one of the user's tXtRightDept codes, blanks
// removed at both ends, is a prefix of it in the sense of the database's pattern match (so a
// stored "%" or "_" acts as a wildcard, ASCII letters match in either case, and a blank code
// grants every department). Database errors reach the caller.
bool CanAccessDept(const QString &userCode, const QString &depCode);

// The user's tXtRightDept codes, blanks removed at both ends (an empty code grants every
// department), in the table's order; empty when the user holds no department right at all.
// Database errors reach the caller.
QStringList DepartmentRightCodes(const QString &userCode);
