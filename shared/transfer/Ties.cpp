/*
 * Moves stock-count ties between the table tKcYpDx and a file table, in both directions. An import
 * takes two stages: the plan classifies each file row against the rules, the stored ties and the
 * user's rights without writing, and the apply stage then writes just the rows marked added or
 * updated. The plan carries the sales code it saw for each update, which lets the apply stage
 * notice a tie changed in between. A tie is identified by department and stock-count item; the
 * sales item is its value.
 */
#include "transfer/Ties.h"

#include "transfer/ImportLog.h"
#include "transfer/Reads.h"
#include "transfer/TieRules.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QHash>

namespace transfer {

namespace {

// Rows between two progress reports. The last report is made separately after the loops, so the
// loops skip a step that falls on the total: 1000 rows report 500 once and 1000 once.
constexpr int kProgressStep = 500;

// A rule's answer per code, asked once however often the code stands in the file.
class RuleCache
{
public:
    using Rule = std::function<std::optional<QString>(const QString &)>;
    explicit RuleCache(Rule rule)
        : m_rule(std::move(rule))
    { }
    std::optional<QString> operator()(const QString &code)
    {
        // An empty optional is an answer too (the code passed), so presence in the hash decides,
        // not the content. When the rule throws, nothing is stored.
        auto it = m_answers.find(code);
        if (it == m_answers.end())
            it = m_answers.insert(code, m_rule(code));
        return it.value();
    }

private:
    Rule m_rule;
    QHash<QString, std::optional<QString>> m_answers;
};

} // namespace

// The order is relied on elsewhere: the export lists its fields in the same order, and the plan
// takes the first three names as the labels of a row's three codes.
QStringList TieColumns()
{
    return {QStringLiteral("部门编码"), QStringLiteral("盘点编码"), QStringLiteral("销售编码"),
            QStringLiteral("部门名称"), QStringLiteral("盘点名称"), QStringLiteral("销售名称")};
}

io::Table ExportTies(const QString &databaseName, const QString &depCode)
{
    // Left joins keep a tie in the export even when its department or one of its items no longer
    // exists; the name is then empty.
    QStringList lines
        = {QStringLiteral(
               "select Y.DepCode as DepCode, Y.PdPluCode as PdPluCode,"
               " Y.XsPluCode as XsPluCode, coalesce(D.DepName, '') as DepName,"
               " coalesce(P.PluName, '') as PdPluName, coalesce(X.PluName, '') as XsPluName"),
           QStringLiteral(" from tKcYpDx Y left join tBmDept D on D.DepCode = Y.DepCode"),
           QStringLiteral(" left join tXtPlu P on P.PluCode = Y.PdPluCode"),
           QStringLiteral(" left join tXtPlu X on X.PluCode = Y.XsPluCode where 1 = 1")};
    const bool some = !depCode.isEmpty() && depCode != QStringLiteral("<全部>");
    // Only the length goes into the SQL text, the code itself is bound. For "0102" the condition
    // is substr(Y.DepCode, 1, 4) = "0102", which takes "010203" and leaves out "0103".
    if (some)
        lines << QStringLiteral(" and substr(Y.DepCode, 1, %1) = :dep").arg(depCode.size());
    lines << QStringLiteral(" order by Y.DepCode, Y.PdPluCode");
    db::Query query;
    query.setDatabaseName(databaseName);
    query.setSql(lines);
    if (some)
        query.bind(QStringLiteral("dep"), depCode);
    query.open();
    io::Table table;
    table.header = TieColumns();
    const QStringList fields
        = {"DepCode", "PdPluCode", "XsPluCode", "DepName", "PdPluName", "XsPluName"};
    for (query.first(); !query.isEof(); query.next()) {
        QStringList row;
        for (const QString &field : fields)
            row << query.text(field).trimmed();
        table.rows << row;
        table.lines << int(table.rows.size()) + 1;
    }
    return table;
}

// Works in two passes with one bulk read between them: the first pass collects the codes, the read
// fetches the stored ties of their departments, and the second pass decides each row from memory
// and the cached rules.
ImportPlan PlanTieImport(const ImportUser &user, const io::Table &table, const Progress &progress)
{
    const int depColumn = table.requiredColumn(QStringLiteral("部门编码"));
    const int pdColumn = table.requiredColumn(QStringLiteral("盘点编码"));
    const int xsColumn = table.requiredColumn(QStringLiteral("销售编码"));
    const RuleContext context {user.databaseName, user.rightsUser};
    RuleCache department(
        [&](const QString &code) { return CheckTieDepartment(context, code, user.parentDepCode); });
    RuleCache stockCount(
        [&](const QString &code) { return CheckTieStockCountItem(context, code); });
    RuleCache sales([&](const QString &code) { return CheckTieSalesItem(context, code); });

    ImportPlan plan;
    QStringList deps;
    for (int r = 0; r < table.rows.size(); ++r) {
        PlanRow row;
        row.line = table.lines.value(r, r + 2);
        row.codes = {table.cell(r, depColumn), table.cell(r, pdColumn), table.cell(r, xsColumn)};
        // A code with a control character is refused here and never read for.
        row.reason = ControlCharacterReason(TieColumns().mid(0, 3), row.codes);
        // Just the rows not refused here add a department to the bulk read. A refused row gets
        // codes for display, which is why the second pass looks at its reason before anything
        // else.
        if (row.reason.isEmpty())
            deps << row.codes.at(0);
        else
            row.codes = ShownCodes(row.codes);
        plan.rows << row;
    }
    QHash<QString, QString> stored; // dep + pd -> xs
    SelectIn(user.databaseName,
             QStringLiteral("select DepCode, PdPluCode, XsPluCode from tKcYpDx where DepCode in"),
             Distinct(deps),
             [&](const Row &q) { stored.insert(q.text(0) + u'\x1f' + q.text(1), q.text(2)); });

    QHash<QString, int> firstLine;
    const int total = int(plan.rows.size());
    for (int r = 0; r < total; ++r) {
        PlanRow &row = plan.rows[r];
        const QString &dep = row.codes.at(0);
        const QString &pd = row.codes.at(1);
        const QString &xs = row.codes.at(2);
        // The separator is itself a control character, and rows containing one are already
        // refused, so two different pairs cannot share a key: "1" with "23" and "12" with "3" stay
        // apart.
        const QString k = dep + u'\x1f' + pd;
        std::optional<QString> reason;
        // The first failing test gives the reason. Missing codes are caught before a rule could
        // read the database for them, and the repeat test comes last, so a row that broke a rule
        // does not make a later, correct row count as its repeat.
        if (!row.reason.isEmpty())
            reason = row.reason;
        else if (dep.isEmpty())
            reason = QStringLiteral("缺少部门编码");
        else if (pd.isEmpty())
            reason = QStringLiteral("缺少盘点编码");
        else if (xs.isEmpty())
            reason = QStringLiteral("缺少销售编码");
        else if (auto d = department(dep))
            reason = QStringLiteral("部门%1：%2").arg(dep, *d);
        else if (auto p = stockCount(pd))
            reason = QStringLiteral("盘点商品%1：%2").arg(pd, *p);
        else if (auto s = sales(xs))
            reason = QStringLiteral("销售商品%1：%2").arg(xs, *s);
        else if (firstLine.contains(k))
            reason = QStringLiteral("与第%1行重复").arg(firstLine.value(k));
        if (reason) {
            row.reason = *reason;
        } else {
            // Recorded before the user's rights are looked at, so a repeat of a row refused for
            // lack of rights is still reported as a repeat.
            firstLine.insert(k, row.line);
            const auto it = stored.constFind(k);
            if (it == stored.cend()) {
                row.action = RowAction::Added;
            } else if (it.value() == xs) {
                row.action = RowAction::Unchanged;
            } else {
                row.action = RowAction::Updated;
                // Kept for the update's where clause, which writes only if this code is still
                // stored.
                row.oldXsPluCode = it.value();
            }
            // Rights matter only for rows that would write: an unchanged tie passes without either
            // right.
            if (row.action == RowAction::Added && !user.mayInsert) {
                row.action = RowAction::Refused;
                row.reason = QStringLiteral("本用户无增加权限");
            } else if (row.action == RowAction::Updated && !user.mayUpdate) {
                row.action = RowAction::Refused;
                row.reason = QStringLiteral("本用户无修改权限");
            }
        }
        if (progress && (r + 1) % kProgressStep == 0 && r + 1 < total)
            progress(r + 1, total);
    }
    if (progress)
        progress(total, total);
    return plan;
}

void ApplyTieImport(db::Database &database, const ImportPlan &plan, const Progress &progress,
                    const std::optional<ImportLogEntry> &log)
{
    const int total = plan.writes();
    // Prepared before the transaction begins, so that they are freed after its rollback
    // (a statement cannot be freed inside a failed PostgreSQL transaction).
    PreparedWrite insert(database,
                         QStringLiteral("insert into tKcYpDx (PdPluCode, DepCode,"
                                        " XsPluCode) values (?, ?, ?)"));
    // Matching the old sales code as well makes the update conditional. If the preview saw X1, the
    // file says X2 and another user has stored X3 since, no row matches and the count is 0 instead
    // of 1.
    PreparedWrite update(database,
                         QStringLiteral("update tKcYpDx set XsPluCode = ? where DepCode = ?"
                                        " and PdPluCode = ? and XsPluCode = ?"));
    db::Transaction transaction(database);
    int done = 0;
    for (const PlanRow &row : plan.rows) {
        const QString &dep = row.codes.at(0);
        if (row.action == RowAction::Added) {
            // The values follow the order of the question marks, which differs between the
            // statements: item, department, sales code here; new sales code, department, item, old
            // sales code in the update.
            insert.run({row.codes.at(1), dep, row.codes.at(2)});
        } else if (row.action == RowAction::Updated) {
            if (update.run({row.codes.at(2), dep, row.codes.at(1), row.oldXsPluCode}) != 1)
                throw db::Error(QStringLiteral("第%1行：部门%2的盘点商品%3已被其他用户修改，"
                                               "请重新导入")
                                    .arg(row.line)
                                    .arg(dep, row.codes.at(1)));
        } else {
            continue;
        }
        if (progress && ++done % kProgressStep == 0 && done < total)
            progress(done, total);
    }
    // Written inside the same transaction, so the log entry and the ties are stored together or
    // not at all.
    if (log)
        WriteImportLog(database, *log);
    // The full count is reported only after the commit, when the ties are really stored.
    transaction.commit();
    if (progress)
        progress(total, total);
}

} // namespace transfer
