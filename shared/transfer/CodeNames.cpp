/*
 * Reads the names behind a plan's codes and explains refusals that dropped leading zeros may have
 * caused. DescribeCodes does the work one code column at a time, and the functions after it hand
 * it their columns with select, width and refusal text. It needs rows whose action and reason are
 * already set, since it recognises an unknown code by comparing the row's reason with that text.
 * The wording here must therefore stay equal to the planner's: a message changed on one side loses
 * its hint without any error.
 */
#include "transfer/CodeNames.h"

#include "transfer/Reads.h"

#include <QHash>
#include <QSet>

namespace transfer {

namespace {

// Accepts ASCII digits alone, so full-width digits do not count. An empty code is refused, as
// padding it would produce codes made of zeros.
bool digitsOnly(const QString &code)
{
    if (code.isEmpty())
        return false;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Same wording as the refusal PlanMasterImport gives an unknown item.
QString itemMissing(const QString &code)
{
    return QStringLiteral("商品%1不存在").arg(code);
}

QString departmentMissing(const QString &code)
{
    return QStringLiteral("部门%1不存在").arg(code);
}

// The code must be selected first and the name second, as DescribeCodes reads them by position.
const QString kLocations = QStringLiteral("select HwCode, HwName from tBmHw where HwCode in");
const QString kItems = QStringLiteral("select PluCode, PluName from tXtPlu where PluCode in");
const QString kDepartments
    = QStringLiteral("select DepCode, DepName from tBmDept where DepCode in");

} // namespace

QString LeadingZeroHint(const QString &code)
{
    return QStringLiteral("（是否为 %1？表格程序可能去掉了前导零）").arg(code);
}

void DescribeCodes(const QString &databaseName, ImportPlan &plan, const QList<CodeColumn> &columns)
{
    for (const CodeColumn &column : columns) {
        QStringList codes;
        QSet<QString> seen;
        QStringList candidates; // unknown codes with leading zeros put back
        for (const PlanRow &row : plan.rows) {
            const QString code = row.codes.value(column.index);
            if (!code.isEmpty() && !seen.contains(code)) {
                seen.insert(code);
                codes << code;
            }
            // The reason must equal this column's text exactly. Once a hint is appended it no
            // longer does, so a later column cannot add a second one.
            if (row.action == RowAction::Refused && column.missing && digitsOnly(code)
                && row.reason == column.missing(code)) {
                // With width 8, "10101" yields "010101", "0010101" and "00010101"; a code already
                // at full width yields nothing.
                for (int n = int(code.size()) + 1; n <= column.width; ++n)
                    candidates << code.rightJustified(n, u'0');
            }
        }
        QHash<QString, QString> names;
        const auto keep = [&](const Row &r) {
            names.insert(r.text(0), r.text(1));
        };
        SelectIn(databaseName, column.selectHead, codes, keep);
        // Different short codes can pad to the same candidate, hence Distinct. The results join
        // the same hash, so the loop below finds padded codes in it too.
        SelectIn(databaseName, column.selectHead, Distinct(candidates), keep);
        for (PlanRow &row : plan.rows) {
            const QString code = row.codes.value(column.index);
            // Assigning by index needs the list to reach that far; names already set at other
            // positions stay.
            while (row.names.size() <= column.index)
                row.names << QString();
            row.names[column.index] = names.value(code);
            if (row.action != RowAction::Refused || !column.missing || !digitsOnly(code)
                || row.reason != column.missing(code))
                continue;
            // Tries the shortest padding first and stops at the first stored code, so a row gets
            // one suggestion even if several would fit.
            for (int n = int(code.size()) + 1; n <= column.width; ++n) {
                const QString padded = code.rightJustified(n, u'0');
                if (names.contains(padded)) {
                    row.reason += LeadingZeroHint(padded);
                    break;
                }
            }
        }
    }
}

void DescribeAssignmentCodes(const QString &databaseName, ImportPlan &plan)
{
    DescribeCodes(databaseName, plan,
                  {{0, kLocations, 8,
                    [](const QString &code) {
                        return QStringLiteral("货位%1不存在").arg(code);
                    }},
                   {1, kItems, 13, itemMissing},
                   {2, kDepartments, 8, departmentMissing}});
}

// Both item columns read the same table but are refused with different texts, so each brings its
// own function.
void DescribeTieCodes(const QString &databaseName, ImportPlan &plan)
{
    // The tie rules' messages, prefixed with the code as the tie import gives them.
    DescribeCodes(databaseName, plan,
                  {{0, kDepartments, 8,
                    [](const QString &code) {
                        return QStringLiteral("部门%1：不存在该部门!").arg(code);
                    }},
                   {1, kItems, 13,
                    [](const QString &code) {
                        return QStringLiteral("盘点商品%1：商品编号不存在!").arg(code);
                    }},
                   {2, kItems, 13, [](const QString &code) {
                        return QStringLiteral("销售商品%1：商品编号不存在!").arg(code);
                    }}});
}

// Column 0 is left out because PlanMasterImport has already put the file's item name there; a
// lookup would replace it, with an empty text for a new item.
void DescribeItemCodes(const QString &databaseName, ImportPlan &plan)
{
    DescribeCodes(databaseName, plan, {{1, kDepartments, 8, departmentMissing}});
}

void DescribeStockCodes(const QString &databaseName, ImportPlan &plan)
{
    DescribeCodes(databaseName, plan,
                  {{0, kItems, 13, itemMissing}, {1, kDepartments, 8, departmentMissing}});
}

} // namespace transfer
