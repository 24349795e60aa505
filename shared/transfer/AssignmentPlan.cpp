// The preview plan of an assignment import. Long files are the point (a store's planogram):
// every code of the file is numbered once, and the checks compare numbers, not texts.
#include "transfer/Assignments.h"

#include "transfer/Reads.h"
#include "transfer/Rights.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace transfer {

namespace {

constexpr int kProgressStep = 2000;

// The distinct codes of one column of the file, each with its number.
class Codes
{
public:
    int add(const QString &code)
    {
        const auto it = m_ids.constFind(code);
        if (it != m_ids.cend())
            return it.value();
        m_list << code;
        return *m_ids.insert(code, int(m_list.size()) - 1);
    }
    int find(const QString &code) const { return m_ids.value(code, -1); }
    const QStringList &list() const { return m_list; }
    int size() const { return int(m_list.size()); }

private:
    QHash<QString, int> m_ids;
    QStringList m_list;
};

// An item of a department at a location, by the numbers of its codes.
struct Key
{
    int hw, plu, dep;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, k.hw, k.plu, k.dep);
}

quint64 pair(int plu, int dep)
{
    return (quint64(quint32(plu)) << 32) | quint32(dep);
}

// What the database holds for the codes of the file, read in a few statements for all rows.
struct Known
{
    std::vector<signed char> location; // -1 unknown, 0 branch, 1 leaf
    std::vector<bool> item, department, right;
    QSet<quint64> stock; // pair(plu, dep)
    QHash<Key, QList<int>> assigned; // the stored numbers, ascending
    std::vector<int> highest; // per location
};

Known readKnown(const ImportUser &user, const Codes &hws, const Codes &plus, const Codes &deps)
{
    Known known;
    known.location.assign(hws.size(), -1);
    known.item.assign(plus.size(), false);
    known.department.assign(deps.size(), false);
    known.right.assign(deps.size(), !user.rightsUser);
    known.highest.assign(hws.size(), 0);
    known.stock.reserve(plus.size());
    const QString &name = user.databaseName;
    SelectIn(name, QStringLiteral("select HwCode, IsLast from tBmHw where HwCode in"), hws.list(),
             [&](const Row &q) {
                 if (const int id = hws.find(q.text(0)); id >= 0)
                     known.location[id] = q.text(1) == u'1' ? 1 : 0;
             });
    SelectIn(name, QStringLiteral("select PluCode from tXtPlu where PluCode in"), plus.list(),
             [&](const Row &q) {
                 if (const int id = plus.find(q.text(0)); id >= 0)
                     known.item[id] = true;
             });
    SelectIn(name, QStringLiteral("select DepCode from tBmDept where DepCode in"), deps.list(),
             [&](const Row &q) {
                 if (const int id = deps.find(q.text(0)); id >= 0)
                     known.department[id] = true;
             });
    QString pluText, depText; // reused over the rows of the longest read
    SelectIn(name, QStringLiteral("select PluCode, DepCode from tXtKc where DepCode in"),
             deps.list(), [&](const Row &q) {
                 q.read(0, pluText);
                 q.read(1, depText);
                 const int plu = plus.find(pluText);
                 const int dep = deps.find(depText);
                 if (plu >= 0 && dep >= 0)
                     known.stock.insert(pair(plu, dep));
             });
    SelectIn(name,
             QStringLiteral("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                            " where HwCode in"),
             hws.list(), [&](const Row &q) {
                 const int hw = hws.find(q.text(0));
                 const int serialNo = q.integer(3);
                 if (hw < 0)
                     return;
                 known.highest[hw] = std::max(known.highest[hw], serialNo);
                 const int plu = plus.find(q.text(1));
                 const int dep = deps.find(q.text(2));
                 if (plu >= 0 && dep >= 0)
                     known.assigned[{hw, plu, dep}].append(serialNo);
             });
    for (auto &numbers : known.assigned)
        std::sort(numbers.begin(), numbers.end());
    if (user.rightsUser) {
        for (int dep = 0; dep < deps.size(); ++dep) {
            if (known.department[dep])
                known.right[dep] = CanAccessDepartment(name, *user.rightsUser, deps.list().at(dep));
        }
    }
    return known;
}

// The 序号 cell: empty, or a whole number from 1 up; *ok false for anything else.
std::optional<int> serialOf(const QString &text, bool *ok)
{
    *ok = true;
    if (text.isEmpty())
        return std::nullopt;
    bool number = false;
    const qlonglong value = text.toLongLong(&number);
    if (!number || value < 1 || value > std::numeric_limits<int>::max()) {
        *ok = false;
        return std::nullopt;
    }
    return int(value);
}

std::optional<QString> refusal(const Known &known, const PlanRow &row, const Key &k, bool serialOk)
{
    const QString &hw = row.codes.at(0);
    const QString &plu = row.codes.at(1);
    const QString &dep = row.codes.at(2);
    if (hw.isEmpty())
        return QStringLiteral("缺少货位编码");
    if (plu.isEmpty())
        return QStringLiteral("缺少商品编码");
    if (dep.isEmpty())
        return QStringLiteral("缺少部门编码");
    if (!serialOk)
        return QStringLiteral("序号“%1”不是有效的数字").arg(row.serialText);
    if (known.location[k.hw] < 0)
        return QStringLiteral("货位%1不存在").arg(hw);
    if (known.location[k.hw] == 0)
        return QStringLiteral("货位%1不是末级货位").arg(hw);
    if (!known.item[k.plu])
        return QStringLiteral("商品%1不存在").arg(plu);
    if (!known.department[k.dep])
        return QStringLiteral("部门%1不存在").arg(dep);
    if (!known.right[k.dep])
        return QStringLiteral("本用户无部门%1的操作权限").arg(dep);
    if (!known.stock.contains(pair(k.plu, k.dep)))
        return QStringLiteral("部门%1没有商品%2的库存记录").arg(dep, plu);
    return std::nullopt;
}

void refuseWithoutRight(const ImportUser &user, PlanRow &row)
{
    if (row.action == RowAction::Added && !user.mayInsert) {
        row.action = RowAction::Refused;
        row.reason = QStringLiteral("本用户无增加权限");
    } else if (row.action == RowAction::Updated && !user.mayUpdate) {
        row.action = RowAction::Refused;
        row.reason = QStringLiteral("本用户无修改权限");
    }
}

} // namespace

ImportPlan PlanAssignmentImport(const ImportUser &user, const io::Table &table,
                                const Progress &progress)
{
    const int hwColumn = table.requiredColumn(QStringLiteral("货位编码"));
    const int pluColumn = table.requiredColumn(QStringLiteral("商品编码"));
    const int depColumn = table.requiredColumn(QStringLiteral("部门编码"));
    const int serialColumn = table.column(QStringLiteral("序号"));

    ImportPlan plan;
    Codes hws, plus, deps;
    const int total = int(table.rows.size());
    std::vector<Key> keys;
    keys.reserve(total);
    plan.rows.reserve(total);
    for (int r = 0; r < total; ++r) {
        PlanRow row;
        row.line = table.lines.value(r, r + 2);
        row.codes = {table.cell(r, hwColumn), table.cell(r, pluColumn), table.cell(r, depColumn)};
        row.serialText = table.cell(r, serialColumn);
        // A code with a control character is refused here and never read for.
        row.reason = ControlCharacterReason(
            {QStringLiteral("货位编码"), QStringLiteral("商品编码"), QStringLiteral("部门编码")},
            row.codes);
        if (!row.reason.isEmpty())
            row.codes = ShownCodes(row.codes);
        const auto readable
            = [&](int i) { return row.reason.isEmpty() ? row.codes.at(i) : QString(); };
        keys.push_back({hws.add(readable(0)), plus.add(readable(1)), deps.add(readable(2))});
        plan.rows.append(std::move(row));
    }
    const Known known = readKnown(user, hws, plus, deps);

    // Checks and repeats: a row is repeated when an earlier accepted row has its codes and its
    // 序号 (an item may stand at a location more than once, at different numbers).
    QHash<Key, QList<int>> byKey; // accepted rows, in file order
    byKey.reserve(total);
    std::vector<std::optional<int>> numbers(total);
    for (int r = 0; r < total; ++r) {
        PlanRow &row = plan.rows[r];
        bool serialOk = true;
        numbers[r] = serialOf(row.serialText, &serialOk);
        if (!row.reason.isEmpty()) {
            // refused when read
        } else if (const auto reason = refusal(known, row, keys[r], serialOk)) {
            row.reason = *reason;
        } else {
            QList<int> &earlier = byKey[keys[r]];
            const auto same = std::find_if(earlier.cbegin(), earlier.cend(),
                                           [&](int e) { return numbers[e] == numbers[r]; });
            if (same != earlier.cend())
                row.reason = QStringLiteral("与第%1行重复").arg(plan.rows[*same].line);
            else
                earlier.append(r);
        }
        if (progress && (r + 1) % kProgressStep == 0 && r + 1 < total)
            progress(r + 1, total);
    }
    // The stored positions of an item are matched to its rows: the same number first, then the
    // rest in file order to the lowest numbers left (updated); rows beyond them are added.
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        QList<int> left = known.assigned.value(it.key());
        const int stored = int(left.size());
        for (const int r : it.value()) {
            if (numbers[r] && left.removeOne(*numbers[r])) {
                plan.rows[r].action = RowAction::Unchanged;
                plan.rows[r].serialNo = *numbers[r];
            }
        }
        for (const int r : it.value()) {
            PlanRow &row = plan.rows[r];
            if (row.action == RowAction::Unchanged)
                continue;
            if (!left.isEmpty()) {
                const int stored = left.takeFirst();
                row.action = numbers[r] ? RowAction::Updated : RowAction::Unchanged;
                row.oldSerialNo = stored;
                row.serialNo = numbers[r].value_or(stored);
            } else {
                row.action = RowAction::Added;
                row.storedCount = stored;
                row.appended = !numbers[r];
                row.serialNo = numbers[r].value_or(0);
            }
            refuseWithoutRight(user, row);
        }
    }
    // Rows without a number follow the location's highest, stored or given, in file order.
    std::vector<int> top = known.highest;
    for (int r = 0; r < total; ++r) {
        if (plan.rows[r].action != RowAction::Refused && numbers[r])
            top[keys[r].hw] = std::max(top[keys[r].hw], *numbers[r]);
    }
    for (int r = 0; r < total; ++r) {
        PlanRow &row = plan.rows[r];
        if (row.action == RowAction::Added && row.appended)
            row.serialNo = ++top[keys[r].hw];
    }
    if (progress)
        progress(total, total);
    return plan;
}

} // namespace transfer
