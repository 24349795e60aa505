/*
 * Gives the transfer commands their terminal output and exit codes. PrintPlan turns an import plan
 * into rows of text, which printTable cleans, measures and aligns; GoesOnToWrite then decides from
 * the plan and the chosen modes whether the command continues. ProgressLine supplies the callback
 * for the long steps, on stderr so that it does not mix with the table on stdout.
 * RunReportingFailures wraps a whole command, so code inside it can simply throw.
 */
#include "database/tool/ImportReport.h"

#include "database/tool/ToolSupport.h"
#include "db/Error.h"
#include "io/TableFile.h"

namespace zydb {

namespace {

// Columns as a terminal shows them: CJK and full-width characters take two cells.
int displayWidth(const QString &text)
{
    // Works on UTF-16 units, with U+1100 as the border: "A1" gives 2 and "行" (U+884C) also gives
    // 2. The column padding depends on this count rather than on the string's length.
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// A cell as the terminal may show it: the file's control characters become their visible
// pictures (U+2400 ...), so that no escape sequence of a crafted file acts on the terminal
// and a line break inside a cell keeps the row on one line.
QString visible(const QString &cell)
{
    QString shown = cell;
    // Replaces one character by one character, so the cell keeps its length. Escape, 0x1b, becomes
    // U+241B and a line feed, 0x0a, becomes U+240A; 0x80 to 0x9f have no pictures and become
    // U+FFFD.
    for (QChar &c : shown) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
        else if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
            c = QChar(0xfffd);
    }
    return shown;
}

void printTable(const QStringList &header, const QList<QStringList> &cellRows)
{
    // The cells are cleaned before they are measured, so that the widths belong to the text really
    // printed.
    QList<QStringList> rows;
    for (const QStringList &row : cellRows) {
        QStringList shown;
        for (const QString &cell : row)
            shown << visible(cell);
        rows << shown;
    }
    QList<int> widths;
    for (const QString &title : header)
        widths << displayWidth(title);
    for (const QStringList &row : rows) {
        // The second bound keeps a row longer than the header from reaching past the widths list.
        for (int c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], displayWidth(row.at(c)));
    }
    const auto line = [&](const QStringList &cells) {
        QString out;
        for (int c = 0; c < cells.size(); ++c) {
            out += cells.at(c);
            // Pads to the column width plus a gap of two: in a column 8 wide, "行" takes 2 cells
            // and gets 8 spaces. The last column is not padded, so lines do not end in blanks.
            if (c + 1 < cells.size())
                out += QString(widths.at(c) - displayWidth(cells.at(c)) + 2, u' ');
        }
        PrintLine(stdout, out);
    };
    line(header);
    for (const QStringList &row : rows)
        line(row);
}

// Derives the heading of a name column from its code column: 部门编码 gives 部门名称. A title without 编码
// comes back unchanged.
QString nameTitle(const QString &codeTitle)
{
    QString title = codeTitle;
    return title.replace(QStringLiteral("编码"), QStringLiteral("名称"));
}

} // namespace

void PrintLine(FILE *stream, const QString &line)
{
    // Only stdout is told apart; whatever other stream is passed, the line goes to err.
    if (stream == stdout)
        zydbtool::out(line);
    else
        zydbtool::err(line);
}

transfer::Progress ProgressLine(const QString &what, int rows, ProgressTotal total)
{
    constexpr int kProgressRows = 10000;
    // An empty callback stands for no progress output, so 9,999 rows stay silent and 10,000
    // report.
    if (rows < kProgressRows)
        return {};
    // Captures by value, because the callback is used after this function has returned. The line
    // with done equal to all appears only for ProgressTotal::Said.
    return [what, total](int done, int all) {
        if (done < all || total == ProgressTotal::Said)
            PrintLine(stderr, QStringLiteral("zydb：%1 %2/%3 行").arg(what).arg(done).arg(all));
    };
}

void PrintPlan(const QStringList &codeTitles, bool withSerialNo, const transfer::ImportPlan &plan,
               ShownRows shown)
{
    // One row with names is enough to give each code a name column in the whole table. This has to
    // be known before the first row is built, and rows without names then get empty cells, so the
    // columns stay aligned.
    bool named = false;
    for (const transfer::PlanRow &row : plan.rows)
        named = named || !row.names.isEmpty();
    QList<QStringList> lines;
    int left = 0;
    for (const transfer::PlanRow &row : plan.rows) {
        if (shown == ShownRows::ChangedAndRefused && row.action == transfer::RowAction::Unchanged) {
            ++left;
            continue;
        }
        // The cells must follow the header's order below: line, result, each code with its name,
        // serial number, reason. A column added in one place needs its twin in the other.
        QStringList cells = {QString::number(row.line), transfer::ActionText(row.action)};
        for (int i = 0; i < codeTitles.size(); ++i) {
            cells << row.codes.value(i);
            if (named)
                cells << row.names.value(i);
        }
        // A refused row shows the serial number as text from serialText, the others the number in
        // serialNo.
        if (withSerialNo)
            cells << (row.action == transfer::RowAction::Refused ? row.serialText
                                                                 : QString::number(row.serialNo));
        cells << row.reason;
        lines << cells;
    }
    QStringList header = {QStringLiteral("行"), QStringLiteral("结果")};
    for (const QString &title : codeTitles) {
        header << title;
        if (named)
            header << nameTitle(title);
    }
    if (withSerialNo)
        header << QStringLiteral("序号");
    header << QStringLiteral("原因");
    // With no listed rows the header is dropped as well, and only the count of unchanged rows and
    // the summary remain.
    if (!lines.isEmpty())
        printTable(header, lines);
    if (left > 0)
        PrintLine(stdout,
                  QStringLiteral("（另有 %1 行不变，未列出；--verbose 列出每一行）").arg(left));
    PrintLine(stdout, plan.summary());
}

bool GoesOnToWrite(const transfer::ImportPlan &plan, ImportMode mode, RefusedRows refused)
{
    const bool refusals = plan.hasRefusals();
    // The dry run is tested first, so a dry run with refused rows prints the dry-run line and not
    // the hint about --accept-valid.
    if (mode == ImportMode::DryRun) {
        PrintLine(stdout, QStringLiteral("未写入任何数据（--dry-run）"));
        return false;
    }
    if (refusals && refused == RefusedRows::StopAll) {
        PrintLine(stdout,
                  QStringLiteral("有被拒绝的行，未写入任何数据（--accept-valid 写入其余的行）"));
        return false;
    }
    return true;
}

int RunReportingFailures(const QString &command, const char *usage,
                         const std::function<int()> &run)
{
    // Only these three exception types become exit codes; another type passes through to the
    // caller. File errors get the "zydb：" prefix here, while database messages are printed as they
    // come.
    try {
        return run();
    } catch (const zydbtool::UsageError &usage_) {
        PrintLine(stderr, QStringLiteral("zydb：%1：%2").arg(command, usage_.text));
        std::fputs(usage, stderr);
        return 2;
    } catch (const io::FileError &error) {
        PrintLine(stderr, QStringLiteral("zydb：") + error.message());
        return 1;
    } catch (const db::Error &error) {
        PrintLine(stderr, error.message());
        return 1;
    }
}

} // namespace zydb
