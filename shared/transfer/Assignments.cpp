#include "transfer/Assignments.h"

#include "transfer/ImportLog.h"
#include "transfer/Reads.h"
#include "transfer/Rights.h"

#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QHash>

#include <algorithm>

namespace transfer {

namespace {

const QString kAll = QStringLiteral("<全部>");
// Written rows between two progress calls.
constexpr int kProgressStep = 2000;

// An item at a location: the three codes, shared with the plan's strings (no text is built
// per row).
struct Placed
{
    QString hw;
    QString plu;
    QString dep;
    bool operator==(const Placed &other) const = default;
};

size_t qHash(const Placed &key, size_t seed = 0)
{
    return qHashMulti(seed, key.hw, key.plu, key.dep);
}

// Per location with written rows: its smallest counted-up number (0 for none) and whether
// rows are added there.
struct Touched
{
    int firstAppended = 0;
    bool added = false;
};

// Added rows are checked again once their locations are held: another writer (an import, an
// add on the screen) may have stored the same item there since the preview. A row is refused
// when its item now stands at the location more often than the preview saw, or at the very
// number the file gives it.
void checkAddedRows(db::Database &database, const ImportPlan &plan, const QStringList &locations)
{
    QHash<Placed, QList<int>> stored; // item at a location -> its numbers now
    SelectIn(database.databaseName(),
             QStringLiteral("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                            " where HwCode in"),
             locations, [&](const Row &q) {
                 stored[Placed {q.text(0), q.text(1), q.text(2)}].append(q.integer(3));
             });
    if (stored.isEmpty())
        return; // nothing stands at these locations: no added row can meet a stored one
    for (const PlanRow &row : plan.rows) {
        if (row.action != RowAction::Added)
            continue;
        const auto it
            = stored.constFind(Placed {row.codes.at(0), row.codes.at(1), row.codes.at(2)});
        if (it == stored.cend())
            continue;
        if (it->size() > row.storedCount || (!row.appended && it->contains(row.serialNo)))
            throw db::Error(QStringLiteral("第%1行：货位%2的商品%3已被其他用户增加，请重新导入")
                                .arg(row.line)
                                .arg(row.codes.at(0), row.codes.at(1)));
    }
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
    // The left joins with coalesce keep an assignment whose location, item or department has no
    // master row; its name comes out empty. The "where 1 = 1" lets each filter below be appended
    // as a plain " and ...".
    QStringList lines = {
        QStringLiteral("select K.HwCode as HwCode, K.PluCode as PluCode, K.DepCode as DepCode,"
                       " K.SerialNo as SerialNo, coalesce(H.HwName, '') as HwName,"
                       " coalesce(P.PluName, '') as PluName, coalesce(D.DepName, '') as DepName"),
        QStringLiteral(" from tKcHwPlu K left join tBmHw H on H.HwCode = K.HwCode"),
        QStringLiteral(" left join tXtPlu P on P.PluCode = K.PluCode"),
        QStringLiteral(" left join tBmDept D on D.DepCode = K.DepCode where 1 = 1")};
    // Each flag decides both the SQL condition and its bind further down; the two must stay
    // paired, or a placeholder would lack its value.
    const bool someLocations = !hwCode.isEmpty() && hwCode != kAll;
    const bool someDepartments = !depCode.isEmpty() && depCode != kAll;
    if (someLocations)
        lines << QStringLiteral(" and substr(K.HwCode, 1, %1) = :hw").arg(hwCode.size());
    if (someDepartments)
        lines << QStringLiteral(" and substr(K.DepCode, 1, %1) = :dep").arg(depCode.size());
    // A right covers every department whose code begins with it: a right on "01" admits "0102".
    // rtrim drops the padding of char columns, which would break the prefix comparison. With
    // exists, an assignment matched by several rights still comes out once.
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
    // The order must follow AssignmentColumns(), since cells are matched to the header by position
    // alone; the names are the aliases of the select.
    const QStringList fields
        = {"HwCode", "PluCode", "DepCode", "SerialNo", "HwName", "PluName", "DepName"};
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

void ApplyAssignmentImport(db::Database &database, const ImportPlan &plan, const Progress &progress,
                           const std::optional<ImportLogEntry> &log)
{
    QHash<QString, Touched> touched; // location -> what is written there
    for (const PlanRow &row : plan.rows) {
        if (row.action != RowAction::Added && row.action != RowAction::Updated)
            continue;
        auto it = touched.find(row.codes.at(0));
        if (it == touched.end())
            it = touched.insert(row.codes.at(0), {}); // held, nothing counted up yet
        if (row.action == RowAction::Added)
            it->added = true;
        if (row.appended)
            it->firstAppended
                = it->firstAppended == 0 ? row.serialNo : std::min(it->firstAppended, row.serialNo);
    }
    const int total = plan.writes();
    // Prepared before the transaction begins, so that they are freed after its rollback
    // (a statement cannot be freed inside a failed PostgreSQL transaction). Added rows go out
    // in file order at the engine's own speed (db::BulkInsert: COPY on PostgreSQL unless
    // row-level security narrows the table for the role, which COPY refuses).
    database.ensureOpen();
    db::BulkInsert insert(database, QStringLiteral("tKcHwPlu"),
                          {QStringLiteral("HwCode"), QStringLiteral("PluCode"),
                           QStringLiteral("DepCode"), QStringLiteral("SerialNo")});
    PreparedWrite update(database,
                         QStringLiteral("update tKcHwPlu set SerialNo = ? where HwCode = ?"
                                        " and PluCode = ? and DepCode = ? and SerialNo = ?"));
    db::Transaction transaction(database);
    // Locations in code order, as the screen's saves take them.
    QStringList locations = touched.keys();
    std::sort(locations.begin(), locations.end());
    QHash<QString, int> shift;
    QStringList addedTo; // locations with added rows
    for (const QString &hw : locations) {
        LockLocation(database, hw);
        if (touched.value(hw).added)
            addedTo << hw;
        const int first = touched.value(hw).firstAppended;
        if (first == 0)
            continue;
        db::Query highest;
        highest.setDatabaseName(database.databaseName());
        highest.setSql({QStringLiteral("select max(SerialNo) as SerialNo from tKcHwPlu"
                                       " where HwCode = :h")});
        highest.bind(QStringLiteral("h"), hw);
        highest.open();
        const int now = highest.value(QStringLiteral("SerialNo")).toInt();
        shift.insert(hw, std::max(0, now + 1 - first));
    }
    checkAddedRows(database, plan, addedTo);
    int done = 0;
    // The bulk insert may still hold added rows when an update runs: no update can meet one.
    // An update finds its row by the number the row had, which stands at the location; an
    // added row never takes a number that stands there (counted up past the highest, or
    // refused above).
    for (const PlanRow &row : plan.rows) {
        const QString &hw = row.codes.at(0);
        if (row.action == RowAction::Added) {
            const int serialNo = row.serialNo + (row.appended ? shift.value(hw) : 0);
            insert.text(hw);
            insert.text(row.codes.at(1));
            insert.text(row.codes.at(2));
            insert.integer(serialNo);
            insert.endRow();
        } else if (row.action == RowAction::Updated) {
            if (update.run({row.serialNo, hw, row.codes.at(1), row.codes.at(2), row.oldSerialNo})
                != 1)
                throw db::Error(QStringLiteral("第%1行：货位%2的商品%3已被其他用户修改，"
                                               "请重新导入")
                                    .arg(row.line)
                                    .arg(hw, row.codes.at(1)));
        } else {
            continue;
        }
        if (progress && ++done % kProgressStep == 0 && done < total)
            progress(done, total);
    }
    insert.finish();
    if (log)
        WriteImportLog(database, *log);
    transaction.commit();
    if (progress)
        progress(total, total);
}

} // namespace transfer
