/*
 * Writes a master-data plan to its tables in one transaction. The field list from master::kindOf
 * drives both the SQL text and the bound values, so a row's values must be in field order: the
 * keys first, then the other columns, with a stock record's two limits last. ApplyMasterImport
 * prepares its statements, looks for added keys that have appeared since the preview, writes the
 * rows, and then stores the log entry before it commits.
 */
#include "transfer/MasterData.h"
#include "transfer/MasterFields.h"

#include "transfer/ImportLog.h"
#include "transfer/Reads.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"

#include <QSet>

namespace transfer {

using master::Check;
using master::Field;
using master::Kind;

namespace {

constexpr int kProgressStep = 2000;

QString placeholders(int n)
{
    return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
}

// Converts the fields from "from" up to but not including "to", which lets the caller bind keys
// and other columns in whatever order a statement needs.
QVariantList valuesOf(const Kind &kind, const QStringList &values, int from, int to)
{
    QVariantList out;
    for (int i = from; i < to; ++i) {
        // An auxiliary value a stock record never had is written as 0.
        // An empty text is bound as '' (a null string would bind NULL on PostgreSQL).
        const bool number = kind.fields.at(i).check == Check::Number;
        if (values.at(i).isEmpty())
            out << (number ? QStringLiteral("0") : QStringLiteral(""));
        else
            out << values.at(i);
    }
    return out;
}

// The keys of the plan's added rows that are stored now, read inside the write transaction:
// another user may have added them since the preview. Joined by '/' as in the messages.
QSet<QString> addedKeysStored(db::Database &database, const Kind &kind, const ImportPlan &plan)
{
    // The lookup goes by the first key column alone. For stock it therefore also returns the
    // item's records in other departments, which does no harm because the full key is compared
    // later.
    QStringList firsts;
    for (const PlanRow &row : plan.rows) {
        if (row.action == RowAction::Added)
            firsts << row.values.at(0);
    }
    QStringList columns;
    for (int i = 0; i < kind.keys; ++i)
        columns << kind.fields.at(i).column;
    QSet<QString> stored;
    SelectIn(database.databaseName(),
             QStringLiteral("select %1 from %2 where %3 in")
                 .arg(columns.join(QStringLiteral(", ")), kind.table, columns.first()),
             Distinct(firsts), [&](const Row &q) {
                 QStringList key;
                 for (int i = 0; i < kind.keys; ++i)
                     key << q.text(i);
                 // Must be joined exactly as code is in ApplyMasterImport, or the check for a key
                 // stored meanwhile would not match.
                 stored.insert(key.join(u'/'));
             });
    return stored;
}

} // namespace

QStringList MasterColumns(MasterKind kind)
{
    QStringList titles;
    for (const Field &field : master::kindOf(kind).fields)
        titles << field.title;
    return titles;
}

// Takes the first two characters of what, so that noun has to begin with the short name shown to
// the user.
QString MasterImportName(MasterKind kind)
{
    return QStringLiteral("导入") + master::kindOf(kind).what.left(2);
}

// Items have one key, but PlanMasterImport appends the department to their codes, so two titles
// are needed as for stock.
QStringList MasterCodeTitles(MasterKind kind)
{
    if (kind == MasterKind::Items || kind == MasterKind::Stock)
        return {QStringLiteral("商品编码"), QStringLiteral("部门编码")};
    return {MasterColumns(kind).first()};
}

void ApplyMasterImport(db::Database &database, MasterKind which, const ImportPlan &plan,
                       const ImportLogEntry &log, const Progress &progress)
{
    const Kind &kind = master::kindOf(which);
    // The stock record's own columns; the last two are the auxiliary row's.
    const int own = which == MasterKind::Stock ? 4 : int(kind.fields.size());
    QStringList columns, sets;
    for (int i = 0; i < own; ++i)
        columns << kind.fields.at(i).column;
    // Keys are not set, as they select the row in the where clause.
    for (int i = kind.keys; i < own; ++i)
        sets << kind.fields.at(i).column + QStringLiteral(" = ?");
    QStringList where;
    for (int i = 0; i < kind.keys; ++i)
        where << kind.fields.at(i).column + QStringLiteral(" = ?");
    const QString keyText = where.join(QStringLiteral(" and "));

    db::Transaction transaction(database);
    PreparedWrite insert(database,
                         QStringLiteral("insert into %1 (%2) values (%3)")
                             .arg(kind.table, columns.join(QStringLiteral(", ")),
                                  placeholders(int(columns.size()))));
    PreparedWrite update(database,
                         QStringLiteral("update %1 set %2 where %3")
                             .arg(kind.table, sets.join(QStringLiteral(", ")), keyText));
    // Stay null for the other kinds; the row loop tests auxUpdate to see whether there is an
    // auxiliary row to write.
    std::unique_ptr<PreparedWrite> auxUpdate, auxInsert;
    if (which == MasterKind::Stock) {
        auxUpdate = std::make_unique<PreparedWrite>(
            database,
            QStringLiteral("update tXtKcAuxInfor set MinQty = ?, MaxQty = ?"
                           " where PluCode = ? and DepCode = ?"));
        auxInsert = std::make_unique<PreparedWrite>(
            database,
            QStringLiteral("insert into tXtKcAuxInfor (PluCode, DepCode, MinQty,"
                           " MaxQty) values (?, ?, ?, ?)"));
    }
    // Read once before the writing. A key stored after this read is caught by the insert itself,
    // with the engine's message.
    const QSet<QString> stored = addedKeysStored(database, kind, plan);
    const int total = plan.writes();
    int done = 0;
    for (const PlanRow &row : plan.rows) {
        if (row.action != RowAction::Added && row.action != RowAction::Updated)
            continue;
        const QVariantList keys = valuesOf(kind, row.values, 0, kind.keys);
        const QString code = row.values.mid(0, kind.keys).join(u'/');
        if (row.action == RowAction::Added) {
            // Another user's add is named only where it is the cause; any other failure (a
            // right the role lacks, a rule of the table) is given as the engine tells it.
            if (stored.contains(code))
                throw db::Error(QStringLiteral("第%1行：%2%3无法增加（已被其他用户增加），"
                                               "请重新导入")
                                    .arg(row.line)
                                    .arg(kind.what, code));
            try {
                insert.run(valuesOf(kind, row.values, 0, own));
            } catch (const db::Error &error) {
                throw db::Error(QStringLiteral("第%1行：%2%3无法增加：%4")
                                    .arg(row.line)
                                    .arg(kind.what, code, error.message()));
            }
        } else if (update.run(valuesOf(kind, row.values, kind.keys, own) + keys) != 1) {
            throw db::Error(QStringLiteral("第%1行：%2%3已被其他用户删除，请重新导入")
                                .arg(row.line)
                                .arg(kind.what, code));
        }
        // Done for added and updated records alike. Updating first and inserting when no row was
        // hit covers both a record without its auxiliary row and an auxiliary row that was there
        // before its record. The two statements take keys and limits in opposite order.
        if (auxUpdate) {
            const QVariantList limits = valuesOf(kind, row.values, 4, 6);
            if (auxUpdate->run(limits + keys) == 0)
                auxInsert->run(keys + limits);
        }
        // The total is left to the call after the commit: with 4000 rows this reports 2000 and
        // stays silent at 4000.
        if (progress && ++done % kProgressStep == 0 && done < total)
            progress(done, total);
    }
    // Must come before the commit, so that a failing log entry takes the rows back with it.
    WriteImportLog(database, log);
    transaction.commit();
    if (progress)
        progress(total, total);
}

} // namespace transfer
