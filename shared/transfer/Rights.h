#pragma once

#include <QString>

namespace transfer {

// True when the department exists in tBmDept and one of the user's tXtRightDept codes, blanks
// removed at both ends, is a prefix of it in the sense of the database's pattern match (a
// stored "%" or "_" acts as a wildcard, ASCII letters match in either case, a blank code grants
// every department). Runs on the connection named databaseName; errors reach the caller.
bool CanAccessDepartment(const QString &databaseName, const QString &userCode,
                         const QString &depCode);

// Whether one of the user's enabled groups grants the insert and the update right on funCode.
struct WriteRights
{
    bool insert = false;
    bool update = false;
};
WriteRights ReadWriteRights(const QString &databaseName, const QString &userCode,
                            const QString &funCode);

} // namespace transfer
