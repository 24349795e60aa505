// The preview plan of a master-data import: each cell checked by its column's rule, the key
// looked up, the codes referred to read in a few statements, the hierarchy's leaves settled.
#include "transfer/MasterData.h"
#include "transfer/MasterFields.h"

#include "transfer/CodeNames.h"
#include "transfer/Reads.h"

#include "db/Query.h"

#include <QHash>
#include <QSet>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace transfer {

using master::Check;
using master::Field;
using master::Kind;

namespace {

constexpr int kProgressStep = 2000;

QString keyOf(const QStringList &values, int keys)
{
    return values.mid(0, keys).join(QChar(0x1f));
}

// A number as stored and compared: at most four places, no trailing zeros.
std::optional<QString> normalNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) >= 1e14)
        return std::nullopt;
    QString out = QString::number(value, 'f', 4);
    while (out.endsWith(u'0'))
        out.chop(1);
    if (out.endsWith(u'.'))
        out.chop(1);
    return out == QLatin1String("-0") ? QStringLiteral("0") : out;
}

QString choiceList(const QString &choices)
{
    QStringList parts;
    for (const QChar c : choices)
        parts << QString(c);
    const QString last = parts.takeLast();
    return parts.join(u'、') + QStringLiteral("或") + last;
}

bool lettersAndDigits(const QString &code)
{
    for (const QChar c : code) {
        if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z') && !(c >= u'a' && c <= u'z'))
            return false;
    }
    return true;
}

// The cell as stored, or the reason it is refused. An empty cell stays empty.
// A control character but TAB in a code, or a NUL in any cell, refuses the row before any of
// its cells reaches a statement (a NUL breaks the PostgreSQL driver's statement).
QString controlRefusal(const Kind &kind, const io::Table &table, const QList<int> &columns, int r)
{
    QStringList titles, codes;
    for (int i = 0; i < kind.fields.size(); ++i) {
        const QString cell = table.cell(r, columns.at(i));
        if (i < kind.keys) {
            titles << kind.fields.at(i).title;
            codes << cell;
        } else if (cell.contains(QChar(0))) {
            return QStringLiteral("%1含有控制字符（U+0000）").arg(kind.fields.at(i).title);
        }
    }
    return ControlCharacterReason(titles, codes);
}

std::optional<QString> checkCell(const Field &field, const QString &cell, QString *normal)
{
    *normal = cell;
    if (cell.isEmpty())
        return std::nullopt;
    switch (field.check) {
    case Check::Code:
        if (!lettersAndDigits(cell))
            return QStringLiteral("%1“%2”只能由字母和数字组成").arg(field.title, cell);
        if (cell.size() > field.width)
            return QStringLiteral("%1“%2”超过%3位").arg(field.title, cell).arg(field.width);
        return std::nullopt;
    case Check::Text: {
        QStringEncoder gbk("GBK");
        const QByteArray bytes = gbk.encode(cell);
        if (gbk.hasError())
            return QStringLiteral("%1含有GBK以外的字符").arg(field.title);
        if (bytes.size() > field.width)
            return QStringLiteral("%1超过%2个字节（一个汉字占2个字节）")
                .arg(field.title)
                .arg(field.width);
        return std::nullopt;
    }
    case Check::Flag:
        if (cell == QLatin1String("1") || cell == QStringLiteral("是"))
            *normal = QStringLiteral("1");
        else if (cell == QLatin1String("0") || cell == QStringLiteral("否"))
            *normal = QStringLiteral("0");
        else
            return QStringLiteral("%1“%2”应为1或0").arg(field.title, cell);
        return std::nullopt;
    case Check::Choice:
        if (cell.size() != 1 || !field.choices.contains(cell))
            return QStringLiteral("%1“%2”应为%3").arg(field.title, cell, choiceList(field.choices));
        return std::nullopt;
    case Check::Number:
        if (const auto n = normalNumber(cell)) {
            *normal = *n;
            return std::nullopt;
        }
        return QStringLiteral("%1“%2”不是有效的数字").arg(field.title, cell);
    }
    return std::nullopt;
}

// The stored rows of the file's keys, their values in field order (numbers normalised).
QHash<QString, QStringList> readStored(const Kind &kind, MasterKind which,
                                       const QString &databaseName, const QStringList &firstKeys)
{
    QHash<QString, QStringList> stored;
    const auto normalise = [&](QStringList &values) {
        for (int i = 0; i < values.size() && i < kind.fields.size(); ++i) {
            if (kind.fields.at(i).check == Check::Number)
                values[i] = normalNumber(values.at(i)).value_or(values.at(i));
        }
    };
    if (which == MasterKind::Stock) {
        // The stock row and the auxiliary row, by department (the second key).
        SelectIn(databaseName,
                 QStringLiteral("select PluCode, DepCode, KcQty, KcAmount from tXtKc"
                                " where DepCode in"),
                 firstKeys, [&](const Row &r) {
                     QStringList values = {r.text(0), r.text(1), r.text(2), r.text(3), {}, {}};
                     normalise(values);
                     stored.insert(keyOf(values, 2), values);
                 });
        SelectIn(databaseName,
                 QStringLiteral("select PluCode, DepCode, MinQty, MaxQty from tXtKcAuxInfor"
                                " where DepCode in"),
                 firstKeys, [&](const Row &r) {
                     const QString key = keyOf({r.text(0), r.text(1)}, 2);
                     auto it = stored.find(key);
                     if (it == stored.end())
                         return; // no stock row: the import adds one
                     (*it)[4] = normalNumber(r.text(2)).value_or(r.text(2));
                     (*it)[5] = normalNumber(r.text(3)).value_or(r.text(3));
                 });
        return stored;
    }
    QStringList columns;
    for (const Field &field : kind.fields)
        columns << field.column;
    SelectIn(databaseName,
             QStringLiteral("select %1 from %2 where %3 in")
                 .arg(columns.join(QStringLiteral(", ")), kind.table, columns.first()),
             firstKeys, [&](const Row &r) {
                 QStringList values;
                 for (int i = 0; i < columns.size(); ++i)
                     values << r.text(i);
                 normalise(values);
                 stored.insert(values.first(), values);
             });
    return stored;
}

// Departments by code: whether each is a leaf ("1"), for the codes given.
QHash<QString, QString> readDepartments(const QString &databaseName, const QStringList &codes)
{
    QHash<QString, QString> leaf;
    SelectIn(databaseName, QStringLiteral("select DepCode, IsLast from tBmDept where DepCode in"),
             codes, [&](const Row &r) { leaf.insert(r.text(0), r.text(1)); });
    return leaf;
}

std::optional<QString> departmentRefusal(const QHash<QString, QString> &departments,
                                         const QString &code)
{
    const auto it = departments.constFind(code);
    if (it == departments.cend())
        return QStringLiteral("部门%1不存在").arg(code);
    if (it.value() != QLatin1String("1"))
        return QStringLiteral("部门%1不是末级部门").arg(code);
    return std::nullopt;
}

// The leaves of a coded hierarchy: a code's parent is the longest other code that begins it.
// A leaf may have no codes below it, a parent must not be a leaf; an empty 末级 becomes "0"
// for a code with codes below it, else the stored value or "1". A leaf with rows of its own
// (stock records, items at a location) does not become a branch.
void settleTree(const Kind &kind, const QString &databaseName, ImportPlan &plan,
                QList<QStringList> &values, const QHash<QString, QStringList> &stored)
{
    const int leafField = master::fieldIndex(kind, QStringLiteral("IsLast"));
    const QString &codeColumn = kind.fields.first().column;
    QHash<QString, QString> storedLeaf; // every stored code with its 末级
    db::Query all;
    all.setDatabaseName(databaseName);
    all.setSql({QStringLiteral("select %1, IsLast from %2").arg(codeColumn, kind.table)});
    all.open();
    for (all.first(); !all.isEof(); all.next())
        storedLeaf.insert(all.text(codeColumn).trimmed(),
                          all.text(QStringLiteral("IsLast")).trimmed());
    const bool locations = kind.table == QLatin1String("tBmHw");
    // A refusal can take a parent or a child away from the others: settle again until none.
    for (;;) {
        QHash<QString, QString> leaf = storedLeaf; // as far as known; empty: worked out below
        QHash<QString, int> rowOf;
        for (int r = 0; r < plan.rows.size(); ++r) {
            if (plan.rows.at(r).action == RowAction::Refused)
                continue;
            rowOf.insert(values.at(r).first(), r);
            leaf.insert(values.at(r).first(), values.at(r).at(leafField));
        }
        QStringList codes = leaf.keys();
        std::sort(codes.begin(), codes.end());
        const auto hasChildren = [&](const QString &code) {
            const auto it = std::upper_bound(codes.cbegin(), codes.cend(), code);
            return it != codes.cend() && it->startsWith(code);
        };
        const auto parentOf = [&](const QString &code) -> QString {
            for (int n = int(code.size()) - 1; n > 0; --n) {
                if (leaf.contains(code.left(n)))
                    return code.left(n);
            }
            return {};
        };
        bool refused = false;
        const auto refuse = [&](int r, const QString &reason) {
            plan.rows[r].action = RowAction::Refused;
            plan.rows[r].reason = reason;
            refused = true;
        };
        // A refusal changes what the others see: each kind of refusal starts the round again.
        for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
            if (values.at(it.value()).at(leafField) == QLatin1String("1") && hasChildren(it.key()))
                refuse(it.value(),
                       QStringLiteral("%1%2有下级%1，不能是末级").arg(kind.what, it.key()));
        }
        if (refused)
            continue;
        for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
            const QString parent = parentOf(it.key());
            if (!parent.isEmpty() && leaf.value(parent) == QLatin1String("1"))
                refuse(
                    it.value(),
                    QStringLiteral("上级%1%2是末级%1（把它的末级改为0）").arg(kind.what, parent));
        }
        if (refused)
            continue;
        QHash<int, QString> settled; // row -> its 末级
        QStringList turning; // stored leaves that become branches
        for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
            const QString &code = it.key();
            const QString given = values.at(it.value()).at(leafField);
            const auto s = stored.constFind(code);
            const QString value = !given.isEmpty() ? given
                : hasChildren(code)                ? QStringLiteral("0")
                : s != stored.cend()               ? s->at(leafField)
                                                   : QStringLiteral("1");
            settled.insert(it.value(), value);
            if (s != stored.cend() && s->at(leafField) == QLatin1String("1")
                && value == QLatin1String("0"))
                turning << code;
        }
        QSet<QString> used;
        SelectIn(databaseName,
                 locations ? QStringLiteral("select distinct HwCode from tKcHwPlu where HwCode in")
                           : QStringLiteral("select distinct DepCode from tXtKc where DepCode in"),
                 turning, [&](const Row &r) { used.insert(r.text(0)); });
        for (const QString &code : std::as_const(used)) {
            refuse(rowOf.value(code),
                   locations ? QStringLiteral("货位%1已有商品，不能改为非末级货位").arg(code)
                             : QStringLiteral("部门%1已有库存记录，不能改为非末级部门").arg(code));
        }
        if (refused)
            continue;
        for (auto it = settled.cbegin(); it != settled.cend(); ++it)
            values[it.key()][leafField] = it.value();
        return;
    }
}

} // namespace

ImportPlan PlanMasterImport(MasterKind which, const QString &databaseName, const io::Table &table,
                            const Progress &progress)
{
    const Kind &kind = master::kindOf(which);
    QList<int> columns;
    for (int i = 0; i < kind.fields.size(); ++i) {
        const QString &title = kind.fields.at(i).title;
        columns << (i < kind.keys ? table.requiredColumn(title) : table.column(title));
    }
    const int total = int(table.rows.size());
    ImportPlan plan;
    plan.rows.reserve(total);
    QList<QStringList> values; // per row, in field order: the cells, normalised
    QStringList lookupKeys; // the first key of tree and item kinds, the department of stock
    QStringList departments; // items and stock: the departments referred to
    QStringList items; // stock: the items referred to
    QHash<QString, int> seen; // key -> the row that had it first
    // Items and stock refer to departments; for departments the code is the key itself.
    const bool refersToDepartments = which == MasterKind::Items || which == MasterKind::Stock;
    const int depField
        = refersToDepartments ? master::fieldIndex(kind, QStringLiteral("DepCode")) : -1;
    for (int r = 0; r < total; ++r) {
        PlanRow row;
        row.line = table.lines.value(r, r + 2);
        row.reason = controlRefusal(kind, table, columns, r);
        QStringList cells;
        for (int i = 0; i < kind.fields.size(); ++i) {
            QString normal;
            const QString cell = table.cell(r, columns.at(i));
            if (!row.reason.isEmpty()) {
                cells << ShownCodes({cell}).first(); // read for and shown, never raw
                continue;
            }
            if (i < kind.keys && cell.isEmpty())
                row.reason = QStringLiteral("缺少") + kind.fields.at(i).title;
            else if (const auto refusal = checkCell(kind.fields.at(i), cell, &normal))
                row.reason = *refusal;
            cells << normal;
        }
        row.codes = cells.mid(0, kind.keys);
        if (which == MasterKind::Items)
            row.codes << cells.at(depField); // the department, shown beside the item
        if (row.reason.isEmpty()) {
            const QString key = keyOf(cells, kind.keys);
            const auto earlier = seen.constFind(key);
            if (earlier != seen.cend())
                row.reason = QStringLiteral("与第%1行重复").arg(plan.rows.at(earlier.value()).line);
            else
                seen.insert(key, r);
        }
        lookupKeys << cells.at(which == MasterKind::Stock ? 1 : 0);
        if (depField >= 0)
            departments << cells.at(depField);
        if (which == MasterKind::Stock)
            items << cells.at(0);
        values << cells;
        plan.rows << row;
        if (progress && (r + 1) % kProgressStep == 0 && r + 1 < total)
            progress(r + 1, total);
    }
    lookupKeys = Distinct(lookupKeys);
    const QHash<QString, QStringList> stored = readStored(kind, which, databaseName, lookupKeys);

    // The departments and items referred to.
    const QHash<QString, QString> depLeaf = readDepartments(databaseName, Distinct(departments));
    QSet<QString> knownItems;
    SelectIn(databaseName, QStringLiteral("select PluCode from tXtPlu where PluCode in"),
             Distinct(items), [&](const Row &r) { knownItems.insert(r.text(0)); });
    for (int r = 0; r < total; ++r) {
        PlanRow &row = plan.rows[r];
        QStringList &cells = values[r];
        const auto s = stored.constFind(keyOf(cells, kind.keys));
        const bool isNew = s == stored.cend();
        if (row.reason.isEmpty() && isNew) {
            for (int i = kind.keys; i < kind.fields.size(); ++i) {
                if (kind.fields.at(i).requiredForNew && cells.at(i).isEmpty()) {
                    row.reason
                        = QStringLiteral("新%1缺少%2").arg(kind.what, kind.fields.at(i).title);
                    break;
                }
            }
        }
        if (row.reason.isEmpty() && which == MasterKind::Stock && !knownItems.contains(cells.at(0)))
            row.reason = QStringLiteral("商品%1不存在").arg(cells.at(0));
        if (row.reason.isEmpty() && depField >= 0 && !cells.at(depField).isEmpty()) {
            if (const auto refusal = departmentRefusal(depLeaf, cells.at(depField)))
                row.reason = *refusal;
        }
        // Empty cells keep what is stored; a new row takes the defaults.
        for (int i = kind.keys; i < kind.fields.size(); ++i) {
            if (cells.at(i).isEmpty())
                cells[i] = isNew ? kind.fields.at(i).fallback : s->at(i);
        }
        row.action = row.reason.isEmpty() ? RowAction::Added : RowAction::Refused;
    }
    if (kind.tree)
        settleTree(kind, databaseName, plan, values, stored);

    for (int r = 0; r < total; ++r) {
        PlanRow &row = plan.rows[r];
        row.values = values.at(r);
        if (kind.tree || which == MasterKind::Items)
            row.names = {row.values.at(1)};
        if (row.action == RowAction::Refused)
            continue;
        const auto s = stored.constFind(keyOf(row.values, kind.keys));
        if (s == stored.cend())
            continue; // added
        QStringList changes;
        for (int i = kind.keys; i < kind.fields.size(); ++i) {
            if (s->at(i) != row.values.at(i))
                changes << QStringLiteral("%1：%2→%3")
                               .arg(kind.fields.at(i).title, s->at(i), row.values.at(i));
        }
        // A stock record without its auxiliary row gets one.
        const bool auxMissing = which == MasterKind::Stock && s->at(4).isNull();
        if (auxMissing && changes.isEmpty())
            changes << QStringLiteral("补上库存辅助信息");
        row.action = changes.isEmpty() ? RowAction::Unchanged : RowAction::Updated;
        row.reason = changes.join(QStringLiteral("；"));
    }
    if (which == MasterKind::Items)
        DescribeItemCodes(databaseName, plan);
    if (which == MasterKind::Stock)
        DescribeStockCodes(databaseName, plan);
    if (progress)
        progress(total, total);
    return plan;
}

} // namespace transfer
