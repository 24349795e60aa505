/*
 * Imports departments, locations, items or stock records from a table file in two phases: plan and
 * preview first, write afterwards. The command name selects a MasterKind, which steers the
 * planning, the column titles and the writing, so the four commands share one path.
 * RunMasterDataCommand puts that path inside RunReportingFailures, which turns exceptions into
 * exit codes. The database is connected before the file is read, since the plan is made against
 * it.
 */
#include "database/tool/MasterData.h"

#include "database/tool/ImportReport.h"
#include "database/tool/ToolSupport.h"

#include "db/Database.h"
#include "db/Error.h"
#include "transfer/ImportFailure.h"
#include "transfer/MasterData.h"

#include <QElapsedTimer>

namespace zydb {

const char kMasterDataUsage[]
    = "  zydb import-departments ALIAS FILE [--dry-run] [--accept-valid] [--verbose]\n"
      "  zydb import-locations ALIAS FILE [--dry-run] [--accept-valid] [--verbose]\n"
      "  zydb import-items ALIAS FILE [--dry-run] [--accept-valid] [--verbose]\n"
      "  zydb import-stock ALIAS FILE [--dry-run] [--accept-valid] [--verbose]\n"
      "      导入部门、货位、商品（条码和商品类型、管理数量、管理金额、经营方式）和库存记录：\n"
      "      逐行检查 FILE（UTF-8 或 GBK 的 CSV，或 xlsx），列出拒绝和有变化的行\n"
      "      （--verbose 也列出不变的行），没有被拒绝的行时在一个事务中写入全部行。\n"
      "      --dry-run 不写入；--accept-valid 有被拒绝的行时也写入其余的行。\n"
      "      有被拒绝的行时退出码为 1。列的说明见 docs/import-export.md\n";

namespace {

// The parsed command line. The three switches are independent and may be combined; with both
// --dry-run and --accept-valid the dry run wins, because GoesOnToWrite tests it first.
struct Options
{
    QString alias;
    QString file;
    bool dryRun = false;
    bool acceptValid = false;
    bool verbose = false;
};

// The first two arguments are taken by position without a look at their content, so switches can
// only come after alias and file.
Options parse(const QStringList &args)
{
    if (args.size() < 2)
        throw zydbtool::UsageError {QStringLiteral("需要别名和文件")};
    Options options;
    options.alias = args.at(0);
    options.file = args.at(1);
    for (int i = 2; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--dry-run"))
            options.dryRun = true;
        else if (a == QLatin1String("--accept-valid"))
            options.acceptValid = true;
        else if (a == QLatin1String("--verbose"))
            options.verbose = true;
        else
            throw zydbtool::UsageError {QStringLiteral("未知的选项 ") + a};
    }
    return options;
}

// Every name but the first three falls to Stock, so callers must have passed the command through
// IsMasterDataCommand. A new import has to be added in both places.
transfer::MasterKind kindOf(const QString &command)
{
    if (command == QLatin1String("import-departments"))
        return transfer::MasterKind::Departments;
    if (command == QLatin1String("import-locations"))
        return transfer::MasterKind::Locations;
    if (command == QLatin1String("import-items"))
        return transfer::MasterKind::Items;
    return transfer::MasterKind::Stock;
}

int run(const QString &command, const QStringList &args, const Connector &connect)
{
    const Options options = parse(args);
    const transfer::MasterKind kind = kindOf(command);
    db::Database database(options.alias);
    connect(database, options.alias);
    const io::Table table = io::ReadTableFile(options.file);
    const int rows = int(table.rows.size());
    // Planning takes the database's name, not the open connection. The progress here includes the
    // final line, since no other line gives the number of rows checked.
    const transfer::ImportPlan plan = transfer::PlanMasterImport(
        kind, database.databaseName(), table,
        ProgressLine(QStringLiteral("已检查"), rows, ProgressTotal::Said));
    PrintPlan(transfer::MasterCodeTitles(kind), false, plan,
              options.verbose ? ShownRows::Every : ShownRows::ChangedAndRefused);
    // Kept for the exit code: a refused row gives 1 on each return below, even when the remaining
    // rows were written.
    const bool refused = plan.hasRefusals();
    // With one refused row and no switch this stops and gives 1; with --dry-run and no refused row
    // it gives 0. With --accept-valid and no dry run it goes on.
    if (!GoesOnToWrite(plan, options.dryRun ? ImportMode::DryRun : ImportMode::Write,
                       options.acceptValid ? RefusedRows::WriteTheRest : RefusedRows::StopAll))
        return refused ? 1 : 0;
    // A plan with nothing to write ends here, so that an import repeated without changes does not
    // start a write.
    if (plan.writes() == 0) {
        PrintLine(stdout, QStringLiteral("没有需要写入的行"));
        return refused ? 1 : 0;
    }
    QElapsedTimer timer;
    timer.start();
    const QString what = transfer::MasterImportName(kind);
    // Only the write itself is inside the try. The new error text says that nothing was written,
    // which would be wrong for a failure after it, such as a success line that stdout cannot take.
    try {
        transfer::ApplyMasterImport(
            database, kind, plan,
            {QString(), QStringLiteral("zydb"), transfer::ImportLogText(what, options.file, plan)},
            ProgressLine(QStringLiteral("正在写入"), plan.writes(), ProgressTotal::Left));
    } catch (const db::Error &error) {
        throw db::Error(
            transfer::ImportFailureText(error, QStringLiteral("\nzydb：未写入任何数据")));
    }
    // Reached only when the write has returned. The time is shown with one decimal: 1,234 ms gives
    // 1.2 s. It covers the writing, not the reading and checking before it.
    PrintLine(stdout,
              QStringLiteral("已写入 %1 行（%2 s）")
                  .arg(plan.writes())
                  .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return refused ? 1 : 0;
}

} // namespace

bool IsMasterDataCommand(const QString &command)
{
    return command == QLatin1String("import-departments")
        || command == QLatin1String("import-locations") || command == QLatin1String("import-items")
        || command == QLatin1String("import-stock");
}

int RunMasterDataCommand(const QString &command, const QStringList &args, const Connector &connect)
{
    // The lambda captures by reference, which is enough because it is run before this call
    // returns.
    return RunReportingFailures(command, kMasterDataUsage,
                                [&] { return run(command, args, connect); });
}

} // namespace zydb
