#include "database/tool/MaintenanceCommands.h"

#include "database/lib/Check.h"
#include "database/tool/ToolSupport.h"

namespace zydbtool {

const char kCheckUsage[]
    = "  zydb check ALIAS [--user CODE]\n"
      "      （login=user 的别名：以用户 CODE 的角色连接，口令从标准输入读）\n"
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
    // A per-user alias (login=user) is checked as one login user: --user CODE, its password
    // from stdin.
    const bool asUser = args.size() == 3 && args.at(1) == QLatin1String("--user");
    if (args.size() != 1 && !asUser)
        throw UsageError {"check takes one alias"};
    const QString password = asUser ? readPasswordFromStdin() : QString();
    const zydb::CheckReport report
        = zydb::checkAlias(args.at(0), asUser ? args.at(2) : QString(), password);
    for (const QString &line : report.passed)
        out("ok: " + line);
    for (const QString &line : report.warnings)
        out("注意: " + line);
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
    out(QString("%1: copied to %2").arg(args.at(0), args.at(1)));
    return 0;
}

bool reportCheck(const QString &alias)
{
    const zydb::CheckReport report = zydb::checkAlias(alias);
    for (const QString &line : report.warnings)
        err("注意: " + line);
    for (const QString &line : report.problems)
        err("check: " + line);
    return report.ok();
}

} // namespace zydbtool
