// The preview plan of an assignment import. Long files are the point (a store's planogram):
// every code of the file is numbered once, and the checks compare numbers, not texts.
#include "transfer/Assignments.h"

#include "transfer/Reads.h"
#include "transfer/Rights.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace transfer {

namespace {

constexpr int kProgressStep = 2000;

using Codes = CodeNumbers;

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

// An accepted row's codes and number (0: none), which a later row may repeat.
struct Repeat
{
    Key key;
    int number;
    bool operator==(const Repeat &) const = default;
};

size_t qHash(const Repeat &k, size_t seed = 0)
{
    return qHashMulti(seed, k.key.hw, k.key.plu, k.key.dep, k.number);
}

quint64 pair(int plu, int dep)
{
    return (quint64(quint32(plu)) << 32) | quint32(dep);
}

// The stock records of the file's codes, pair(plu, dep) each: a set of open addressing, as the
// stock read may insert one for each stock record of the file's departments.
class PairSet
{
public:
    explicit PairSet(qsizetype expected) { rehash(expected); }
    void insert(quint64 value)
    {
        if ((m_size + 1) * 2 > qsizetype(m_slots.size()))
            rehash(m_size * 2);
        quint64 &slot = m_slots[find(value)];
        if (slot == kEmpty) {
            slot = value;
            ++m_size;
        }
    }
    bool contains(quint64 value) const { return m_slots[find(value)] == value; }

private:
    static constexpr quint64 kEmpty = ~quint64(0); // pair(-1, -1), never a pair of codes

    // The slot of value, or the empty one where it would go.
    size_t find(quint64 value) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t((value * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
        while (m_slots[i] != value && m_slots[i] != kEmpty)
            i = (i + 1) & mask;
        return i;
    }
    void rehash(qsizetype expected)
    {
        std::vector<quint64> old = std::move(m_slots);
        m_bits = 4;
        while ((qsizetype(1) << m_bits) < expected * 2)
            ++m_bits;
        m_slots.assign(size_t(1) << m_bits, kEmpty);
        m_size = 0;
        for (const quint64 value : old) {
            if (value != kEmpty)
                insert(value);
        }
    }

    std::vector<quint64> m_slots;
    int m_bits = 0;
    qsizetype m_size = 0;
};

// What the database holds for the codes of the file, read in a few statements for all rows.
struct Known
{
    std::vector<signed char> location; // -1 unknown, 0 branch, 1 leaf
    std::vector<bool> item, department, right;
    PairSet stock {0}; // pair(plu, dep)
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
    known.stock = PairSet(plus.size());
    const QString &name = user.databaseName;
    SelectIn(name, QStringLiteral("select HwCode, IsLast from tBmHw where HwCode in"), hws.list(),
             [&](const Row &q) {
                 if (const int id = hws.find(q, 0); id >= 0)
                     known.location[id] = q.text(1) == u'1' ? 1 : 0;
             });
    SelectIn(name, QStringLiteral("select PluCode from tXtPlu where PluCode in"), plus.list(),
             [&](const Row &q) {
                 if (const int id = plus.find(q, 0); id >= 0)
                     known.item[id] = true;
             });
    SelectIn(name, QStringLiteral("select DepCode from tBmDept where DepCode in"), deps.list(),
             [&](const Row &q) {
                 if (const int id = deps.find(q, 0); id >= 0)
                     known.department[id] = true;
             });
    // The department of the last stock row as read, and its number.
    std::optional<QByteArray> lastDep;
    int stockDep = -1;
    SelectIn(name, QStringLiteral("select PluCode, DepCode from tXtKc where DepCode in"),
             deps.list(), [&](const Row &q) {
                 // The rows come by department: its code is looked up once per run of them.
                 const QByteArrayView depBytes = q.bytes(1);
                 if (!lastDep || depBytes != QByteArrayView(*lastDep)) {
                     lastDep = depBytes.toByteArray();
                     stockDep = deps.find(q, 1);
                 }
                 const int plu = stockDep >= 0 ? plus.find(q, 0) : -1;
                 if (plu >= 0)
                     known.stock.insert(pair(plu, stockDep));
             });
    SelectIn(name,
             QStringLiteral("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                            " where HwCode in"),
             hws.list(), [&](const Row &q) {
                 const int hw = hws.find(q, 0);
                 const int serialNo = q.integer(3);
                 if (hw < 0)
                     return;
                 known.highest[hw] = std::max(known.highest[hw], serialNo);
                 const int plu = plus.find(q, 1);
                 const int dep = deps.find(q, 2);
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

    const QStringList titles
        = {QStringLiteral("货位编码"), QStringLiteral("商品编码"), QStringLiteral("部门编码")};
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
        row.reason = ControlCharacterReason(titles, row.codes);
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
    QHash<Repeat, int> firstRows; // accepted rows by codes and number (0: none)
    firstRows.reserve(total);
    // The accepted rows of the items stored at their location, in file order; an accepted row
    // of any other item is added.
    QHash<Key, QList<int>> byKey;
    std::vector<std::optional<int>> numbers(total);
    for (int r = 0; r < total; ++r) {
        PlanRow &row = plan.rows[r];
        bool serialOk = true;
        numbers[r] = serialOf(row.serialText, &serialOk);
        if (!row.reason.isEmpty()) {
            // refused when read
        } else if (const auto reason = refusal(known, row, keys[r], serialOk)) {
            row.reason = *reason;
        } else if (const auto first = firstRows.constFind({keys[r], numbers[r].value_or(0)});
                   first != firstRows.cend()) {
            row.reason = QStringLiteral("与第%1行重复").arg(plan.rows[*first].line);
        } else {
            firstRows.insert({keys[r], numbers[r].value_or(0)}, r);
            if (known.assigned.contains(keys[r])) {
                byKey[keys[r]].append(r);
            } else {
                row.action = RowAction::Added;
                row.appended = !numbers[r];
                row.serialNo = numbers[r].value_or(0);
                refuseWithoutRight(user, row);
            }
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
