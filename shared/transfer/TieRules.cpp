/*
 * Checks the three codes of a tie against the database and returns the text of the first broken
 * rule, or nothing when the code passes. Each check reads its one master row, then tests the
 * fields from that row. The two item checks end with a second query for the auxiliary row, while
 * the department check may ask CanAccessDepartment in between. No state is shared, so the checks
 * can run in any order.
 */
#include "transfer/TieRules.h"

#include "transfer/Rights.h"

#include "db/Query.h"

namespace transfer {

namespace {

const QString kOne = QStringLiteral("1");

// Opens query on the context's connection with code bound to its one parameter.
void openWith(db::Query &query, const RuleContext &context, const QStringList &lines,
              const QString &param, const QString &code)
{
    query.setDatabaseName(context.databaseName);
    query.setSql(lines);
    query.bind(param, code);
    query.open();
}

// Tells whether the item has an auxiliary row. The query filters by item code alone and does not
// use a department, although the callers' refusal text speaks of one.
bool hasAuxiliaryRow(const RuleContext &context, const QString &pluCode)
{
    db::Query query;
    openWith(query, context,
             {QStringLiteral("select PluCode from tXtKcAuxInfor where PluCode=:PluCode")},
             QStringLiteral("PluCode"), pluCode);
    return !query.isEmpty();
}

// Reads a field for comparison with a one-character code. Trimming lets a blank-padded "1 " still
// equal "1".
QString flag(const db::Query &query, const char *field)
{
    return query.text(QString::fromLatin1(field)).trimmed();
}

} // namespace

std::optional<QString> CheckTieDepartment(const RuleContext &context, const QString &depCode,
                                          const QString &parentDepCode, QString *depName)
{
    db::Query query;
    openWith(query, context,
             {QStringLiteral("select DepCode,DepName,IsLast,DepType "),
              QStringLiteral("from tBmDept "), QStringLiteral("where DepCode=:DepCode")},
             QStringLiteral("DepCode"), depCode);
    // Existence comes first because the later rules read fields of this row.
    if (query.isEmpty())
        return QStringLiteral("不存在该部门!");
    // Without a rights user the whole rule is skipped; with one, the answer comes from a further
    // query on the same connection.
    if (context.rightsUser
        && !CanAccessDepartment(context.databaseName, *context.rightsUser, depCode))
        return QStringLiteral("本用户无此部门操作权限!");
    if (flag(query, "IsLast") != kOne)
        return QStringLiteral("非末级部门!");
    if (flag(query, "DepType") == QStringLiteral("4"))
        return QStringLiteral("非业务部门!");
    // A plain prefix comparison, exact in case: with parent "01" the codes "01" and "0102" pass,
    // while "0" and "02" fail. An empty parent lets every code pass.
    if (depCode.left(parentDepCode.size()) != parentDepCode)
        return QStringLiteral("非选定部门的下级部门!");
    // Set only after the last rule, so a refused department leaves the caller's text untouched.
    if (depName)
        *depName = query.text(QStringLiteral("DepName"));
    return std::nullopt;
}

std::optional<QString> CheckTieStockCountItem(const RuleContext &context, const QString &pluCode,
                                              QString *pluName)
{
    db::Query query;
    openWith(query, context,
             {QStringLiteral("select  PluCode,PluName,PluType,IsCount,IsTotal,JyMode from  tXtPlu "
                             " where  PluCode=:PluCode ")},
             QStringLiteral("PluCode"), pluCode);
    if (query.isEmpty())
        return QStringLiteral("商品编号不存在!");
    // Kept in a variable because two rules with different messages test it.
    const QString pluType = flag(query, "PluType");
    if (pluType == kOne)
        return QStringLiteral("有分码总码不能设置为盘点商品!");
    if (pluType == QStringLiteral("3"))
        return QStringLiteral("商品包不能设置为盘点商品!");
    if (flag(query, "JyMode") == QStringLiteral("2"))
        return QStringLiteral("联销商品不能设置为盘点商品!");
    if (flag(query, "IsTotal") != kOne)
        return QStringLiteral("不管理金额的商品不能设置为盘点商品!");
    if (pluName)
        *pluName = query.text(QStringLiteral("PluName"));
    // Comes after the name is handed out, and last because it costs a second query that the rules
    // above may spare.
    if (!hasAuxiliaryRow(context, pluCode))
        return QStringLiteral("本部门无此商品!");
    return std::nullopt;
}

std::optional<QString> CheckTieSalesItem(const RuleContext &context, const QString &pluCode,
                                         QString *pluName)
{
    db::Query query;
    openWith(query, context,
             {QStringLiteral("select  PluCode,PluName,IsCount,IsTotal,JyMode,PluType from  tXtPlu "
                             " where  PluCode=:PluCode ")},
             QStringLiteral("PluCode"), pluCode);
    if (query.isEmpty())
        return QStringLiteral("商品编号不存在!");
    const QString pluType = flag(query, "PluType");
    // These five conditions share one message, so the caller cannot tell which one failed.
    // Quantity or amount management alone is enough to refuse, whereas a stock-count item must
    // manage amounts.
    if (flag(query, "IsCount") == kOne || flag(query, "IsTotal") == kOne
        || flag(query, "JyMode") == QStringLiteral("2") || pluType == kOne
        || pluType == QStringLiteral("3"))
        return QStringLiteral("商品不满足条件!");
    if (pluName)
        *pluName = query.text(QStringLiteral("PluName"));
    if (!hasAuxiliaryRow(context, pluCode))
        return QStringLiteral("本部门无此商品!");
    return std::nullopt;
}

} // namespace transfer
