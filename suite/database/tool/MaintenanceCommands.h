#pragma once

#include <QString>
#include <QStringList>

// zydb check and zydb backup.
namespace zydbtool {

extern const char kCheckUsage[];
extern const char kBackupUsage[];

int runCheck(const QStringList &args);
int runBackup(const QStringList &args);

// The check run at the end of init and demo: prints what a clerk would meet at the first login
// as "check: ..." lines on stderr; true when there was nothing.
bool reportCheck(const QString &alias);

} // namespace zydbtool
