#include "database/tool/MaintenanceCommands.h"

#include "database/lib/Check.h"
#include "database/tool/ToolSupport.h"

namespace zydbtool {

const char kCheckUsage[]
    = "  zydb check ALIAS\n"
      "      connect as zyhost does and report every problem a clerk would meet at the first\n"
      "      login (password over the login block's 10 bytes, schema older or newer than\n"
      "      this program, missing privileges of the role, no user with rights); exit 1 on\n"
      "      any\n";
const char kBackupUsage[]
    = "  zydb backup ALIAS FILE\n"
      "      copy an SQLite database to FILE (a new file) with SQLite's online backup, also\n"
      "      while others work in it; PostgreSQL: use pg_dump\n";

int runCheck(const QStringList &args)
{
    if (args.size() != 1)
        throw UsageError {"check takes one alias"};
    const zydb::CheckReport report = zydb::checkAlias(args.at(0));
    for (const QString &line : report.passed)
        out("ok: " + line);
    for (const QString &line : report.problems)
        out("problem: " + line);
    out(report.ok() ? QString("%1: ready for the first login").arg(args.at(0))
                    : QString("%1: %2 problem(s)").arg(args.at(0)).arg(report.problems.size()));
    return report.ok() ? 0 : 1;
}

int runBackup(const QStringList &args)
{
    if (args.size() != 2)
        throw UsageError {"backup takes an alias and a file"};
    zydb::backupSqlite(args.at(0), args.at(1));
    out(QStringLiteral("%1：已复制到 %2").arg(args.at(0), args.at(1)));
    return 0;
}

bool reportCheck(const QString &alias)
{
    const zydb::CheckReport report = zydb::checkAlias(alias);
    for (const QString &line : report.problems)
        err("check: " + line);
    return report.ok();
}

} // namespace zydbtool
