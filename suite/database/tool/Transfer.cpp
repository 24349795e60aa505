/*
 * Imports and exports two kinds of rows, assignments and ties, with one function for each
 * direction and a flag for the kind. An import reads the file into a table, checks it against the
 * database into a plan, prints that plan and, if nothing stops it, applies the same plan. An
 * export queries the rows and writes them to the file. The connection comes from the caller's
 * Connector, and RunTransferCommand() runs the chosen function inside RunReportingFailures().
 */
#include "database/tool/Transfer.h"

#include "database/tool/ImportReport.h"
#include "database/tool/ToolSupport.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "io/TableReader.h"
#include "transfer/Assignments.h"
#include "transfer/CodeNames.h"
#include "transfer/ImportFailure.h"
#include "transfer/ImportLog.h"
#include "transfer/Rights.h"
#include "transfer/Ties.h"

#include <QElapsedTimer>

#include <cstdio>

namespace zydb {

const char kTransferUsage[]
    = "  zydb import-assignments ALIAS FILE [--user CODE] [--dry-run] [--accept-valid]\n"
      "                  [--verbose]\n"
      "  zydb import-ties ALIAS FILE [--user CODE] [--dry-run] [--accept-valid] [--verbose]\n"
      "      逐行检查 FILE（UTF-8 或 GBK 的 CSV，或 xlsx），打印预览；没有被拒绝的行时在一个事务中\n"
      "      写入全部行。--user 按该用户的部门权限（货位商品还按 Kc0106 的增加和修改权限）检查；\n"
      "      --dry-run 什么也不写；--accept-valid 有行被拒绝时也写入其余的行。有行被拒绝时退出码\n"
      "      为 1（只列出拒绝和有变化的行；--verbose 也列出不变的行）\n"
      "  zydb export-assignments ALIAS FILE [--location CODE]\n"
      "  zydb export-ties ALIAS FILE [--department CODE]\n"
      "      把以 CODE 开头的货位的货位商品（部门的以盘定销），或全部，写成 CSV（UTF-8）；FILE 以\n"
      "      .xlsx 结尾时写成工作簿\n";

namespace {

// Serves both directions: an import leaves code empty, and an export leaves user empty and the
// three flags false.
struct Options
{
    QString alias;
    QString file;
    QString user;
    QString code; // --location / --department
    bool dryRun = false;
    bool acceptValid = false;
    bool verbose = false;
};

// codeOption is looked at only for an export, which is why runImport() may pass nullptr. The alias
// and the file are taken by position, so options have to follow them. When an option is repeated,
// the last value counts.
Options parse(const QStringList &args, bool import, const char *codeOption)
{
    if (args.size() < 2)
        throw zydbtool::UsageError {QStringLiteral("需要别名和文件")};
    Options options;
    options.alias = args.at(0);
    options.file = args.at(1);
    for (int i = 2; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Moves i onto the value, so that the loop's own ++i then steps past it. With "A f.csv
        // --user 01", i goes from 2 to 3, 01 is returned, and the loop ends at 4.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw zydbtool::UsageError {a + QStringLiteral(" 后面要有一个值")};
            return args.at(++i);
        };
        if (import && a == QLatin1String("--user"))
            options.user = value();
        else if (import && a == QLatin1String("--dry-run"))
            options.dryRun = true;
        else if (import && a == QLatin1String("--accept-valid"))
            options.acceptValid = true;
        else if (import && a == QLatin1String("--verbose"))
            options.verbose = true;
        else if (!import && a == QLatin1String(codeOption))
            options.code = value();
        else
            throw zydbtool::UsageError {QStringLiteral("未知的选项 ") + a};
    }
    return options;
}

// A row in either table is enough: a user may have department rights without being in a group, or
// the reverse. The code is bound twice because each half of the union has its own placeholder.
void requireUser(db::Database &database, const QString &user)
{
    db::Query query;
    query.setDatabaseName(database.databaseName());
    query.setSql({QStringLiteral("select UserCode from tXtUserSub where UserCode = :u"
                                 " union select UserCode from tXtRightDept where UserCode = :w")});
    query.bind(QStringLiteral("u"), user);
    query.bind(QStringLiteral("w"), user);
    query.open();
    if (query.isEmpty())
        throw db::Error(
            QStringLiteral("zydb：用户 %1 既不在任何用户组中，也没有部门权限").arg(user));
}

int runImport(const QStringList &args, bool ties, const Connector &connect)
{
    const Options options = parse(args, true, nullptr);
    db::Database database(options.alias);
    connect(database, options.alias);
    io::ReadOptions reading; // the names are for reading: not kept
    // Only the leading columns are asked for: three for ties, four for assignments.
    reading.columns
        = ties ? transfer::TieColumns().mid(0, 3) : transfer::AssignmentColumns().mid(0, 4);
    const io::Table table = io::ReadTableFile(options.file, reading);

    transfer::ImportUser user;
    user.databaseName = database.databaseName();
    // Without --user no rights are looked up and the fields of ImportUser keep their defaults.
    if (!options.user.isEmpty()) {
        requireUser(database, options.user);
        user.rightsUser = options.user;
        // The insert and update rights of Kc0106 concern assignments only; a tie import is given
        // just the user.
        if (!ties) {
            const transfer::WriteRights rights = transfer::ReadWriteRights(
                user.databaseName, options.user, QStringLiteral("Kc0106"));
            user.mayInsert = rights.insert;
            user.mayUpdate = rights.update;
        }
    }
    const int rows = int(table.rows.size());
    transfer::ImportPlan plan = ties
        ? transfer::PlanTieImport(user, table,
                                  ProgressLine(QStringLiteral("已检查"), rows, ProgressTotal::Said))
        : transfer::PlanAssignmentImport(
            user, table, ProgressLine(QStringLiteral("已检查"), rows, ProgressTotal::Said));
    // Has to come before PrintPlan(), since it works on the plan that is about to be printed.
    if (ties)
        transfer::DescribeTieCodes(user.databaseName, plan);
    else
        transfer::DescribeAssignmentCodes(user.databaseName, plan);
    // Decides the exit code on every normal return below, even after a successful write: with 10
    // rows, 2 of them refused and --accept-valid, the others can be written and the command still
    // ends with 1.
    const bool refused = plan.hasRefusals();
    bool writing = false;
    try {
        // A preview the user cannot read is no ground for writing.
        PrintPlan((ties ? transfer::TieColumns() : transfer::AssignmentColumns()).mid(0, 3), !ties,
                  plan, options.verbose ? ShownRows::Every : ShownRows::ChangedAndRefused);
        writing
            = GoesOnToWrite(plan, options.dryRun ? ImportMode::DryRun : ImportMode::Write,
                            options.acceptValid ? RefusedRows::WriteTheRest : RefusedRows::StopAll);
    } catch (const db::Error &error) {
        // Nothing has been applied yet at this point, so the message can state that no data was
        // written.
        throw db::Error(
            transfer::ImportFailureText(error, QStringLiteral("\nzydb：未写入任何数据")));
    }
    // Reached by a dry run, or when refused rows stop the whole import. A dry run without refusals
    // ends with 0.
    if (!writing)
        return refused ? 1 : 0;
    // The plan may hold no changes, for instance when the rows already match the database; then no
    // transaction is started and no log entry is made.
    if (plan.writes() == 0) {
        PrintLine(stdout, QStringLiteral("没有需要写入的行"));
        return refused ? 1 : 0;
    }
    QElapsedTimer timer;
    timer.start();
    // The total is the number of rows to write, not the rows of the file, because unchanged and
    // refused rows take no part in this phase.
    const transfer::Progress progress
        = ProgressLine(QStringLiteral("正在写入"), plan.writes(), ProgressTotal::Left);
    const QString what = ties ? QStringLiteral("导入以盘定销") : QStringLiteral("导入货位商品");
    // Built before the write because the Apply functions take it along with the plan. Its user is
    // empty when --user was not given.
    const transfer::ImportLogEntry log {options.user, QStringLiteral("zydb"),
                                        transfer::ImportLogText(what, options.file, plan)};
    try {
        // The rows and their log entry are committed together or not at all.
        if (ties)
            transfer::ApplyTieImport(database, plan, progress, log);
        else
            transfer::ApplyAssignmentImport(database, plan, progress, log);
    } catch (const db::Error &error) {
        throw db::Error(
            transfer::ImportFailureText(error, QStringLiteral("\nzydb：未写入任何数据")));
    }
    // Kept apart from the try block above: a failure here comes after the commit, so it must not
    // be reported as "nothing written".
    try {
        PrintLine(stdout,
                  QStringLiteral("已写入 %1 行（%2 s）")
                      .arg(plan.writes())
                      .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    } catch (const db::Error &error) {
        // The rows are committed: the report says so although its last line is lost.
        throw db::Error(error.message()
                        + QStringLiteral("\nzydb：已写入 %1 行").arg(plan.writes()));
    }
    return refused ? 1 : 0;
}

// The option that narrows the export depends on the kind: --department for ties, --location for
// assignments. Without it options.code is empty, which selects all rows.
int runExport(const QStringList &args, bool ties, const Connector &connect)
{
    const Options options = parse(args, false, ties ? "--department" : "--location");
    db::Database database(options.alias);
    connect(database, options.alias);
    const io::Table table = ties
        ? transfer::ExportTies(database.databaseName(), options.code)
        : transfer::ExportAssignments(database.databaseName(), options.code, {}, {});
    io::WriteTableFile(options.file, table, ties ? QList<int> {} : QList<int> {3});
    PrintLine(stdout,
              QStringLiteral("%1：已写入 %2 行到 %3")
                  .arg(options.alias)
                  .arg(table.rows.size())
                  .arg(options.file));
    return 0;
}

} // namespace

int RunTransferCommand(const QString &command, const QStringList &args, const Connector &connect)
{
    return RunReportingFailures(command, kTransferUsage, [&] {
        if (command == QLatin1String("import-assignments"))
            return runImport(args, false, connect);
        if (command == QLatin1String("import-ties"))
            return runImport(args, true, connect);
        if (command == QLatin1String("export-assignments"))
            return runExport(args, false, connect);
        if (command == QLatin1String("export-ties"))
            return runExport(args, true, connect);
        // Passed on for a name that is none of the four; main() takes a negative result as an
        // unknown command, so no real exit code may be negative.
        return -1;
    });
}

} // namespace zydb
