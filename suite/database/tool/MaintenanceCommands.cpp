/*
 * Runs the health check and the SQLite backup by alias and turns their results into lines and exit
 * codes. The connecting and the work happen in the zydb library; this side checks the arguments,
 * reads a password when one is needed and prints. The check has two outputs: runCheck writes the
 * full report on stdout, and reportCheck writes only warnings and problems on stderr for a calling
 * command.
 */
#include "database/tool/MaintenanceCommands.h"

#include "database/lib/Check.h"
#include "database/tool/ToolSupport.h"

namespace zydbtool {

const char kCheckUsage[]
    = "  zydb check ALIAS [--user CODE]\n"
      "      像 zyhost 那样连接，报告店员第一次登录时会遇到的每个问题（口令超过登录块的 10 字节、\n"
      "      数据库结构比本程序旧或新、连接角色缺少权限、没有有权限的用户、文件权限、店员或 PUBLIC\n"
      "      能建对象）；有问题时退出码为 1。login=user 的别名以用户 CODE 的角色连接，口令从标准\n"
      "      输入读\n";
const char kBackupUsage[]
    = "  zydb backup ALIAS FILE\n"
      "      用 SQLite 的在线备份把 SQLite 数据库复制到 FILE（一个新文件），别人正在使用时也可以；\n"
      "      PostgreSQL 用 pg_dump\n";

int runCheck(const QStringList &args)
{
    // A per-user alias (login=user) is checked as one login user: --user CODE, its password
    // from stdin.
    const bool asUser = args.size() == 3 && args.at(1) == QLatin1String("--user");
    // Accepts exactly ALIAS or ALIAS --user CODE; other counts or another second word are refused
    // before stdin is touched.
    if (args.size() != 1 && !asUser)
        throw UsageError {"check 只接受一个别名（和 --user CODE）"};
    // Stdin is read only with --user, so a plain check does not wait for input.
    const QString password = asUser ? readPasswordFromStdin() : QString();
    const zydb::CheckReport report
        = zydb::checkAlias(args.at(0), asUser ? args.at(2) : QString(), password);
    for (const QString &line : report.passed)
        out("正常：" + line);
    for (const QString &line : report.warnings)
        out("注意：" + line);
    for (const QString &line : report.problems)
        out("问题：" + line);
    out(report.ok() ? QString("%1：可以第一次登录了").arg(args.at(0))
                    : QString("%1：%2 个问题").arg(args.at(0)).arg(report.problems.size()));
    // The report's ok() decides both the closing line and the exit code; warnings are printed, but
    // not looked at here.
    return report.ok() ? 0 : 1;
}

int runBackup(const QStringList &args)
{
    // Both arguments are required, and a failed copy leaves by exception, so the line below
    // appears only after backupSqlite has returned.
    if (args.size() != 2)
        throw UsageError {"backup 需要别名和文件"};
    zydb::backupSqlite(args.at(0), args.at(1));
    out(QStringLiteral("%1：已复制到 %2").arg(args.at(0), args.at(1)));
    return 0;
}

bool reportCheck(const QString &alias)
{
    // Checks without a user or password. The passed lines are left out, so an alias with nothing
    // to report prints nothing.
    const zydb::CheckReport report = zydb::checkAlias(alias);
    for (const QString &line : report.warnings)
        err("注意：" + line);
    for (const QString &line : report.problems)
        err("检查：" + line);
    return report.ok();
}

} // namespace zydbtool
