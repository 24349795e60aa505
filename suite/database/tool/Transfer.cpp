#include "database/tool/Transfer.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "io/TableReader.h"
#include "transfer/Assignments.h"
#include "transfer/ImportLog.h"
#include "transfer/Rights.h"
#include "transfer/Ties.h"

#include <QElapsedTimer>

#include <cstdio>

namespace zydb {

const char kTransferUsage[]
    = "  zydb import-assignments ALIAS FILE [--user CODE] [--dry-run] [--accept-valid]\n"
      "  zydb import-ties ALIAS FILE [--user CODE] [--dry-run] [--accept-valid]\n"
      "      check FILE (CSV in UTF-8 or GBK, or xlsx) row by row, print the preview and, when\n"
      "      no row is refused, write every row in one transaction. --user applies that user's\n"
      "      department rights (and, for assignments, the insert and update rights of Kc0106);\n"
      "      --dry-run writes nothing; --accept-valid writes the accepted rows even when some\n"
      "      are refused. Exit 1 when a row is refused\n"
      "  zydb export-assignments ALIAS FILE [--location CODE]\n"
      "  zydb export-ties ALIAS FILE [--department CODE]\n"
      "      write the assignments of the locations (the ties of the departments) beginning\n"
      "      with CODE, or all, as CSV (UTF-8) or, for a FILE ending in .xlsx, as a workbook\n";

namespace {

constexpr int kProgressRows = 10000; // files at least this long report their progress

struct Usage
{
    QString text;
};

void print(FILE *stream, const QString &line)
{
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

// Columns as a terminal shows them: CJK and full-width characters take two cells.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

void printTable(const QStringList &header, const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QString &title : header)
        widths << displayWidth(title);
    for (const QStringList &row : rows) {
        for (int c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], displayWidth(row.at(c)));
    }
    const auto line = [&](const QStringList &cells) {
        QString out;
        for (int c = 0; c < cells.size(); ++c) {
            out += cells.at(c);
            if (c + 1 < cells.size())
                out += QString(widths.at(c) - displayWidth(cells.at(c)) + 2, u' ');
        }
        print(stdout, out);
    };
    line(header);
    for (const QStringList &row : rows)
        line(row);
}

struct Options
{
    QString alias;
    QString file;
    QString user;
    QString code; // --location / --department
    bool dryRun = false;
    bool acceptValid = false;
};

Options parse(const QStringList &args, bool import, const char *codeOption)
{
    if (args.size() < 2)
        throw Usage {QStringLiteral("needs an alias and a file")};
    Options options;
    options.alias = args.at(0);
    options.file = args.at(1);
    for (int i = 2; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw Usage {a + QStringLiteral(" needs a value")};
            return args.at(++i);
        };
        if (import && a == QLatin1String("--user"))
            options.user = value();
        else if (import && a == QLatin1String("--dry-run"))
            options.dryRun = true;
        else if (import && a == QLatin1String("--accept-valid"))
            options.acceptValid = true;
        else if (!import && a == QLatin1String(codeOption))
            options.code = value();
        else
            throw Usage {QStringLiteral("unknown option ") + a};
    }
    return options;
}

transfer::Progress progressLine(const char *what, int rows)
{
    if (rows < kProgressRows)
        return {};
    return [what](int done, int total) {
        print(stderr,
              QStringLiteral("zydb: %1 %2 of %3 rows")
                  .arg(QString::fromLatin1(what))
                  .arg(done)
                  .arg(total));
    };
}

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
            QStringLiteral("zydb: user %1 has no groups and no department rights").arg(user));
}

int runImport(const QStringList &args, bool ties, const Connector &connect)
{
    const Options options = parse(args, true, nullptr);
    db::Database database(options.alias);
    connect(database, options.alias);
    io::ReadOptions reading; // the names are for reading: not kept
    reading.columns
        = ties ? transfer::TieColumns().mid(0, 3) : transfer::AssignmentColumns().mid(0, 4);
    const io::Table table = io::ReadTableFile(options.file, reading);

    transfer::ImportUser user;
    user.databaseName = database.databaseName();
    if (!options.user.isEmpty()) {
        requireUser(database, options.user);
        user.rightsUser = options.user;
        if (!ties) {
            const transfer::WriteRights rights = transfer::ReadWriteRights(
                user.databaseName, options.user, QStringLiteral("Kc0106"));
            user.mayInsert = rights.insert;
            user.mayUpdate = rights.update;
        }
    }
    const int rows = int(table.rows.size());
    const transfer::ImportPlan plan = ties
        ? transfer::PlanTieImport(user, table, progressLine("checked", rows))
        : transfer::PlanAssignmentImport(user, table, progressLine("checked", rows));

    QList<QStringList> lines;
    for (const transfer::PlanRow &row : plan.rows) {
        QStringList cells = {QString::number(row.line), transfer::ActionText(row.action)};
        cells << row.codes;
        if (!ties)
            cells << (row.action == transfer::RowAction::Refused ? row.serialText
                                                                 : QString::number(row.serialNo));
        cells << row.reason;
        lines << cells;
    }
    QStringList header = {QStringLiteral("行"), QStringLiteral("结果")};
    header << (ties ? transfer::TieColumns() : transfer::AssignmentColumns()).mid(0, ties ? 3 : 4);
    header << QStringLiteral("原因");
    printTable(header, lines);
    print(stdout, plan.summary());

    const bool refused = plan.hasRefusals();
    if (options.dryRun || (refused && !options.acceptValid)) {
        print(stdout,
              refused && !options.dryRun
                  ? QStringLiteral("有被拒绝的行，未写入任何数据（--accept-valid 写入其余的行）")
                  : QStringLiteral("未写入任何数据（--dry-run）"));
        return refused ? 1 : 0;
    }
    QElapsedTimer timer;
    timer.start();
    const transfer::Progress written = progressLine("wrote", plan.writes());
    if (ties)
        transfer::ApplyTieImport(database, plan, written);
    else
        transfer::ApplyAssignmentImport(database, plan, written);
    const QString what = ties ? QStringLiteral("导入以盘定销") : QStringLiteral("导入货位商品");
    transfer::WriteImportLog(database, options.user, QStringLiteral("zydb"),
                             transfer::ImportLogText(what, options.file, plan));
    print(stdout,
          QStringLiteral("已写入 %1 行（%2 s）")
              .arg(plan.writes())
              .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return refused ? 1 : 0;
}

int runExport(const QStringList &args, bool ties, const Connector &connect)
{
    const Options options = parse(args, false, ties ? "--department" : "--location");
    db::Database database(options.alias);
    connect(database, options.alias);
    const io::Table table = ties
        ? transfer::ExportTies(database.databaseName(), options.code)
        : transfer::ExportAssignments(database.databaseName(), options.code, {}, {});
    io::WriteTableFile(options.file, table, ties ? QList<int> {} : QList<int> {3});
    print(stdout,
          QStringLiteral("%1: %2 rows written to %3")
              .arg(options.alias)
              .arg(table.rows.size())
              .arg(options.file));
    return 0;
}

} // namespace

int RunTransferCommand(const QString &command, const QStringList &args, const Connector &connect)
{
    try {
        if (command == QLatin1String("import-assignments"))
            return runImport(args, false, connect);
        if (command == QLatin1String("import-ties"))
            return runImport(args, true, connect);
        if (command == QLatin1String("export-assignments"))
            return runExport(args, false, connect);
        if (command == QLatin1String("export-ties"))
            return runExport(args, true, connect);
        return -1;
    } catch (const Usage &usage) {
        print(stderr, QStringLiteral("zydb: %1: %2").arg(command, usage.text));
        std::fputs(kTransferUsage, stderr);
        return 2;
    } catch (const io::FileError &error) {
        print(stderr, QStringLiteral("zydb: ") + error.message());
        return 1;
    } catch (const db::Error &error) {
        print(stderr, error.message());
        return 1;
    }
}

} // namespace zydb
