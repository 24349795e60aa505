#include "transfer/Assignments.h"

#include "transfer/Reads.h"
#include "transfer/Rights.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"

#include <QSqlQuery>

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <limits>

namespace transfer {

namespace {

const QString kAll = QStringLiteral("<全部>");
constexpr int kProgressStep = 2000;

QString key(const QString &hw, const QString &plu, const QString &dep)
{
    return hw + QChar(u'\x1f') + plu + QChar(u'\x1f') + dep;
}

// A code column as the screens compare codes: blanks around it removed (char columns pad).
QString text(const QSqlQuery &q, int column)
{
    return q.value(column).toString().trimmed();
}

// What the database holds for the codes of a file, read in a few statements for all rows.
struct Known
{
    QHash<QString, bool> locations; // code -> leaf
    QSet<QString> items;
    QSet<QString> departments;
    QSet<QString> stock; // key("", plu, dep)
    QHash<QString, QList<int>> assigned; // key(hw, plu, dep) -> its numbers, ascending
    QHash<QString, int> highest; // location -> highest number
    QHash<QString, bool> rights; // department -> the user may work on it
};

Known readKnown(const ImportUser &user, const QStringList &hws, const QStringList &plus,
                const QStringList &deps)
{
    Known known;
    const QString &name = user.databaseName;
    SelectIn(name, QStringLiteral("select HwCode, IsLast from tBmHw where HwCode in"), hws,
             [&](const QSqlQuery &q) {
                 known.locations.insert(text(q, 0), text(q, 1) == u'1');
             });
    SelectIn(name, QStringLiteral("select PluCode from tXtPlu where PluCode in"), plus,
             [&](const QSqlQuery &q) { known.items.insert(text(q, 0)); });
    SelectIn(name, QStringLiteral("select DepCode from tBmDept where DepCode in"), deps,
             [&](const QSqlQuery &q) {
                 known.departments.insert(text(q, 0));
             });
    SelectIn(name, QStringLiteral("select PluCode, DepCode from tXtKc where DepCode in"), deps,
             [&](const QSqlQuery &q) {
                 known.stock.insert(key({}, text(q, 0), text(q, 1)));
             });
    SelectIn(name,
             QStringLiteral("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                            " where HwCode in"),
             hws, [&](const QSqlQuery &q) {
                 const QString hw = text(q, 0);
                 const int serialNo = q.value(3).toInt();
                 known.assigned[key(hw, text(q, 1), text(q, 2))]
                     .append(serialNo);
                 int &highest = known.highest[hw];
                 highest = std::max(highest, serialNo);
             });
    for (auto &numbers : known.assigned)
        std::sort(numbers.begin(), numbers.end());
    if (user.rightsUser) {
        for (const QString &dep : deps) {
            if (known.departments.contains(dep))
                known.rights.insert(dep,
                                    CanAccessDepartment(name, *user.rightsUser, dep));
        }
    }
    return known;
}

// The 序号 cell: empty, or a whole number from 1 up; nullopt for anything else.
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

std::optional<QString> refusal(const ImportUser &user, const Known &known, const PlanRow &row,
                               bool serialOk)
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
    const auto location = known.locations.constFind(hw);
    if (location == known.locations.cend())
        return QStringLiteral("货位%1不存在").arg(hw);
    if (!location.value())
        return QStringLiteral("货位%1不是末级货位").arg(hw);
    if (!known.items.contains(plu))
        return QStringLiteral("商品%1不存在").arg(plu);
    if (!known.departments.contains(dep))
        return QStringLiteral("部门%1不存在").arg(dep);
    if (user.rightsUser && !known.rights.value(dep))
        return QStringLiteral("本用户无部门%1的操作权限").arg(dep);
    if (!known.stock.contains(key({}, plu, dep)))
        return QStringLiteral("部门%1没有商品%2的库存记录").arg(dep, plu);
    return std::nullopt;
}

} // namespace

QStringList AssignmentColumns()
{
    return {QStringLiteral("货位编码"), QStringLiteral("商品编码"), QStringLiteral("部门编码"),
            QStringLiteral("序号"),     QStringLiteral("货位名称"), QStringLiteral("商品名称"),
            QStringLiteral("部门名称")};
}

io::Table ExportAssignments(const QString &databaseName, const QString &hwCode,
                            const QString &depCode, const std::optional<QString> &rightsUser)
{
    QStringList lines = {
        QStringLiteral("select K.HwCode as HwCode, K.PluCode as PluCode, K.DepCode as DepCode,"
                       " K.SerialNo as SerialNo, coalesce(H.HwName, '') as HwName,"
                       " coalesce(P.PluName, '') as PluName, coalesce(D.DepName, '') as DepName"),
        QStringLiteral(" from tKcHwPlu K left join tBmHw H on H.HwCode = K.HwCode"),
        QStringLiteral(" left join tXtPlu P on P.PluCode = K.PluCode"),
        QStringLiteral(" left join tBmDept D on D.DepCode = K.DepCode where 1 = 1")};
    const bool someLocations = !hwCode.isEmpty() && hwCode != kAll;
    const bool someDepartments = !depCode.isEmpty() && depCode != kAll;
    if (someLocations)
        lines << QStringLiteral(" and substr(K.HwCode, 1, %1) = :hw").arg(hwCode.size());
    if (someDepartments)
        lines << QStringLiteral(" and substr(K.DepCode, 1, %1) = :dep").arg(depCode.size());
    if (rightsUser)
        lines << QStringLiteral(" and exists (select 1 from tXtRightDept R where R.UserCode = :u"
                                " and substr(K.DepCode, 1, length(rtrim(R.DepCode)))"
                                " = rtrim(R.DepCode))");
    lines << QStringLiteral(" order by K.HwCode, K.SerialNo, K.PluCode, K.DepCode");
    db::Query query;
    query.setDatabaseName(databaseName);
    query.setSql(lines);
    if (someLocations)
        query.bind(QStringLiteral("hw"), hwCode);
    if (someDepartments)
        query.bind(QStringLiteral("dep"), depCode);
    if (rightsUser)
        query.bind(QStringLiteral("u"), *rightsUser);
    query.open();

    io::Table table;
    table.header = AssignmentColumns();
    const QStringList fields = {"HwCode",  "PluCode", "DepCode", "SerialNo",
                                "HwName",  "PluName", "DepName"};
    for (query.first(); !query.isEof(); query.next()) {
        QStringList row;
        row.reserve(fields.size());
        for (const QString &field : fields)
            row << query.text(field).trimmed();
        table.rows << row;
        table.lines << int(table.rows.size()) + 1;
    }
    return table;
}

ImportPlan PlanAssignmentImport(const ImportUser &user, const io::Table &table,
                                const Progress &progress)
{
    const int hwColumn = table.column(QStringLiteral("货位编码"));
    const int pluColumn = table.column(QStringLiteral("商品编码"));
    const int depColumn = table.column(QStringLiteral("部门编码"));
    const int serialColumn = table.column(QStringLiteral("序号"));
    for (const auto &[column, title] : {std::pair {hwColumn, "货位编码"},
                                        {pluColumn, "商品编码"},
                                        {depColumn, "部门编码"}}) {
        if (column < 0)
            throw io::FileError(QStringLiteral("文件缺少“%1”列").arg(QString::fromUtf8(title)));
    }

    ImportPlan plan;
    QStringList hws, plus, deps;
    plan.rows.reserve(table.rows.size());
    for (int r = 0; r < table.rows.size(); ++r) {
        PlanRow row;
        row.line = table.lines.value(r, r + 2);
        row.codes = {table.cell(r, hwColumn), table.cell(r, pluColumn), table.cell(r, depColumn)};
        row.serialText = table.cell(r, serialColumn);
        hws << row.codes.at(0);
        plus << row.codes.at(1);
        deps << row.codes.at(2);
        plan.rows << row;
    }
    const Known known = readKnown(user, Distinct(hws), Distinct(plus), Distinct(deps));

    // Checks and repeats: a row is repeated when an earlier accepted row has its codes and its
    // 序号 (an item may stand at a location more than once, at different numbers).
    QHash<QString, int> firstLine; // key + number -> line of the first accepted row
    QHash<QString, QList<int>> byKey; // key -> accepted rows, in file order
    QList<std::optional<int>> numbers(plan.rows.size());
    const int total = int(plan.rows.size());
    for (int r = 0; r < total; ++r) {
        PlanRow &row = plan.rows[r];
        bool serialOk = true;
        numbers[r] = serialOf(row.serialText, &serialOk);
        if (const auto reason = refusal(user, known, row, serialOk)) {
            row.reason = *reason;
        } else {
            const QString k = key(row.codes.at(0), row.codes.at(1), row.codes.at(2));
            const QString repeat
                = k + QChar(u'\x1f') + (numbers[r] ? QString::number(*numbers[r]) : QString());
            const auto earlier = firstLine.constFind(repeat);
            if (earlier != firstLine.cend()) {
                row.reason = QStringLiteral("与第%1行重复").arg(earlier.value());
            } else {
                firstLine.insert(repeat, row.line);
                byKey[k].append(r);
            }
        }
        if (progress && (r + 1) % kProgressStep == 0)
            progress(r + 1, total);
    }
    // The stored positions of an item are matched to its rows: the same number first, then the
    // rest in file order to the lowest numbers left (updated); rows beyond them are added.
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        QList<int> left = known.assigned.value(it.key());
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
                row.appended = !numbers[r];
                row.serialNo = numbers[r].value_or(0);
            }
            if (row.action == RowAction::Added && !user.mayInsert) {
                row.action = RowAction::Refused;
                row.reason = QStringLiteral("本用户无增加权限");
            } else if (row.action == RowAction::Updated && !user.mayUpdate) {
                row.action = RowAction::Refused;
                row.reason = QStringLiteral("本用户无修改权限");
            }
        }
    }
    QHash<QString, int> top; // location -> highest number stored or given by the file
    for (int r = 0; r < total; ++r) {
        const PlanRow &row = plan.rows[r];
        if (row.action != RowAction::Refused && numbers[r]) {
            int &highest = top[row.codes.at(0)];
            highest = std::max(highest, *numbers[r]);
        }
    }
    // Rows without a number follow the location's highest, stored or given, in file order.
    for (PlanRow &row : plan.rows) {
        if (row.action != RowAction::Added || !row.appended)
            continue;
        const QString &hw = row.codes.at(0);
        int &highest = top[hw];
        highest = std::max(highest, known.highest.value(hw));
        row.serialNo = ++highest;
    }
    if (progress)
        progress(total, total);
    return plan;
}

void ApplyAssignmentImport(db::Database &database, const ImportPlan &plan,
                           const Progress &progress)
{
    QMap<QString, int> firstAppended; // location -> its smallest counted-up number
    for (const PlanRow &row : plan.rows) {
        if (row.action != RowAction::Added && row.action != RowAction::Updated)
            continue;
        const QString &hw = row.codes.at(0);
        if (row.appended) {
            auto it = firstAppended.find(hw);
            if (it == firstAppended.end())
                firstAppended.insert(hw, row.serialNo);
            else
                it.value() = std::min(it.value(), row.serialNo);
        } else if (!firstAppended.contains(hw)) {
            firstAppended.insert(hw, 0); // held, nothing counted up
        }
    }
    const int total = plan.writes();
    database.beginTransaction();
    try {
        // Locations in code order, as the screen's saves take them.
        QHash<QString, int> shift;
        for (auto it = firstAppended.cbegin(); it != firstAppended.cend(); ++it) {
            LockLocation(database, it.key());
            if (it.value() == 0)
                continue;
            db::Query highest;
            highest.setDatabaseName(database.databaseName());
            highest.setSql({QStringLiteral("select max(SerialNo) as SerialNo from tKcHwPlu"
                                           " where HwCode = :h")});
            highest.bind(QStringLiteral("h"), it.key());
            highest.open();
            const int now = highest.value(QStringLiteral("SerialNo")).toInt();
            shift.insert(it.key(), std::max(0, now + 1 - it.value()));
        }
        PreparedWrite insert(database,
                             QStringLiteral("insert into tKcHwPlu (HwCode, PluCode, DepCode,"
                                            " SerialNo) values (?, ?, ?, ?)"));
        PreparedWrite update(database,
                             QStringLiteral("update tKcHwPlu set SerialNo = ? where HwCode = ?"
                                            " and PluCode = ? and DepCode = ? and SerialNo = ?"));
        int done = 0;
        for (const PlanRow &row : plan.rows) {
            const QString &hw = row.codes.at(0);
            if (row.action == RowAction::Added) {
                const int serialNo = row.serialNo + (row.appended ? shift.value(hw) : 0);
                insert.run({hw, row.codes.at(1), row.codes.at(2), serialNo});
            } else if (row.action == RowAction::Updated) {
                if (update.run({row.serialNo, hw, row.codes.at(1), row.codes.at(2),
                                row.oldSerialNo})
                    != 1)
                    throw db::Error(QStringLiteral("第%1行：货位%2的商品%3已被其他用户修改，"
                                                   "请重新导入")
                                        .arg(row.line)
                                        .arg(hw, row.codes.at(1)));
            } else {
                continue;
            }
            if (progress && ++done % kProgressStep == 0)
                progress(done, total);
        }
        database.commit();
    } catch (...) {
        database.rollback();
        throw;
    }
    if (progress)
        progress(total, total);
}

} // namespace transfer
