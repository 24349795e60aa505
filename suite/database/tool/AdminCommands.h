#pragma once

#include <QString>
#include <QStringList>

// zydb's administration: users' groups and rights (group, member, funcright, deptright,
// rights), and check and backup.
namespace zydbtool {

// The usage lines of these commands, for zydb's own usage text.
const char *adminUsage();

// Runs `command` when it is one of these; false when it is not. Throws UsageError or
// db::Error.
bool runAdminCommand(const QString &command, const QStringList &args, int *exitCode);

} // namespace zydbtool
