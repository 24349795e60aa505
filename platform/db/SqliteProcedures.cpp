/*
 * Runs stored procedures kept as rows of SQL text. The statements for a name are loaded first, the
 * call's values go into one table keyed by lower-case name, and each body is then completed with
 * condition and order text and passed to run(), which binds its markers from that table. Plain
 * values are bound, while condition and order text becomes part of the SQL, so such statements are
 * checked once prepared and before they execute. A single statement given directly takes the same
 * check.
 */
#include "db/ConditionText.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/RowStream.h"
#include "db/SqliteBackend.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QHash>

#include <optional>

// SQLite has no procedures of its own: a procedure is its statements in the table zyProc, run
// in order with the call's values (the last one's rows are the result). A statement that holds
// a caller's condition or order text must be one that only reads (sqlite3_stmt_readonly).

namespace db::detail {

namespace {

// One row of zyProc. whereParam and orderParam name the parameters whose values are condition and
// order text, and are empty where the statement takes none; that text replaces {WHERE} and {ORDER}
// in body.
struct CatalogueStmt
{
    QString params;
    QString whereParam;
    QString orderParam;
    QString defaultOrder;
    QString body;
};

// The name matches whatever its case. A name without rows throws, so callers get at least one
// statement.
QVector<CatalogueStmt> loadCatalogue(Database &db, const QString &name)
{
    QSqlQuery q = run(
        db,
        QStringLiteral("SELECT Params, WhereParam, OrderParam, DefaultOrder, Body FROM zyProc "
                       "WHERE lower(ProcName) = lower(:n) ORDER BY StmtNo"),
        [&](const QString &) { return QVariant(name); }, Effect::Reads);
    QVector<CatalogueStmt> out;
    while (q.next()) {
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString()});
    }
    // Ends the read of zyProc before the procedure's own statements run.
    q.finish();
    if (out.isEmpty())
        throw Error(QStringLiteral("存储过程“%1”不存在").arg(name));
    return out;
}

} // namespace

Rows SqliteBackend::callProcedure(Database &db, const QString &name,
                                  const QVector<QPair<QString, QVariant>> &named,
                                  const QVector<QVariant> &positional, bool wantRows,
                                  int firstRows, std::unique_ptr<RowStream> *rest) const
{
    const QVector<CatalogueStmt> stmts = loadCatalogue(db, name);
    QStringList declared;
    // The first statement with a non-blank Params supplies the list, and later lists are ignored.
    // Its order gives the positional values their names.
    for (const CatalogueStmt &s : stmts) {
        if (!s.params.trimmed().isEmpty()) {
            for (const QString &p : s.params.split(QLatin1Char(',')))
                declared << procedureParam(p);
            break;
        }
    }
    QHash<QString, QVariant> values;
    if (positional.size() > declared.size())
        throw Error(QStringLiteral("存储过程“%1”只有 %2 个参数，调用给了 %3 个")
                        .arg(name)
                        .arg(declared.size())
                        .arg(positional.size()));
    for (int i = 0; i < positional.size(); ++i)
        values.insert(declared.at(i).toLower(), positional.at(i));
    // Inserted after the positional values, so a parameter given both ways keeps its named value.
    for (const auto &nv : named)
        values.insert(procedureParam(nv.first).toLower(), nv.second);
    // A marker without a value in the call resolves to an invalid QVariant and is bound as NULL,
    // not reported.
    const Resolver resolve = [&](const QString &p) {
        return values.value(p.toLower());
    };

    // Several statements that write are one unit.
    std::optional<Transaction> unit;
    // The commit below is reached only when every statement has succeeded. A call that wants rows
    // opens no transaction here.
    if (!wantRows && stmts.size() > 1)
        unit.emplace(db, Transaction::Write, Transaction::JoinOpen);
    {
        // The statements end with this block, before the transaction does.
        Rows result;
        for (int i = 0; i < stmts.size(); ++i) {
            const CatalogueStmt &s = stmts.at(i);
            const bool last = i == stmts.size() - 1;
            QString body = s.body;
            const QString where = s.whereParam.isEmpty()
                ? QString()
                : ConditionText::composeParam(values.value(s.whereParam.toLower()),
                                              ConditionText::Condition, QStringLiteral("查询条件"));
            const QString order = s.orderParam.isEmpty()
                ? QString()
                : ConditionText::composeParam(values.value(s.orderParam.toLower()),
                                              ConditionText::Order, QStringLiteral("排序文本"));
            // Only the caller's text counts: defaultOrder comes from the catalogue and does not
            // restrict the statement to reading.
            const bool composed = !where.trimmed().isEmpty() || !order.trimmed().isEmpty();
            // The brackets hold an OR together: a = 1 OR b = 2 is inserted as AND (a = 1 OR b =
            // 2). The body needs a condition of its own before {WHERE}, as the inserted text
            // starts with AND.
            body.replace(QLatin1String("{WHERE}"),
                         where.trimmed().isEmpty() ? QString()
                                                   : QStringLiteral(" AND (%1)").arg(where));
            const QString orderBy = order.trimmed().isEmpty() ? s.defaultOrder : order;
            body.replace(QLatin1String("{ORDER}"),
                         orderBy.trimmed().isEmpty() ? QString()
                                                     : QStringLiteral(" ORDER BY %1").arg(orderBy));
            // A statement holding a caller's condition or order text may only read.
            auto readOnly = [&](QSqlQuery &q) {
                if (composed && !sqliteReadOnly(q))
                    throw Error(
                        QStringLiteral("存储过程“%1”的条件或排序文本只能读取数据").arg(name));
            };
            // Effect::Reads lets run() repeat the statement after a lost connection, so it is
            // given only to the one that yields the rows.
            QSqlQuery q = run(db, body, resolve, wantRows && last ? Effect::Reads : Effect::Writes,
                              readOnly);
            if (wantRows && last && firstRows > 0 && rest) {
                StreamedRows streamed = readStart(q, engine(), firstRows);
                result = std::move(streamed.first);
                *rest = std::move(streamed.rest);
            } else if (wantRows && last)
                result = readAll(q, engine());
            else
                q.finish();
        }
        if (unit)
            unit->commit();
        return result;
    }
}


// The check sees the prepared statement before it executes, so a refused one has changed nothing.
Rows SqliteBackend::readGuarded(Database &db, const QString &sql, const Resolver &valueOf) const
{
    // The statement itself must be one that only reads.
    const auto check = [](QSqlQuery &q) {
        if (!sqliteReadOnly(q))
            throw Error(QStringLiteral("带查询条件或排序文本的语句只能读取数据"));
    };
    QSqlQuery q = run(db, sql, valueOf, Effect::Reads, check);
    return readAll(q, engine());
}

} // namespace db::detail
