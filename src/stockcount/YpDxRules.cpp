#include "stockcount/YpDxRules.h"

#include "common/UserRights.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"

#include "db/Dialect.h"
#include "db/Query.h"

namespace {

const QString kOne = QStringLiteral("1");

// Opens query over the library's connection with code bound to its one parameter.
void openWith(db::Query &query, const QStringList &lines, const QString &param, const QString &code)
{
    query.setDatabaseName(MainDatabaseName());
    query.setSql(lines);
    query.bind(param, code);
    query.open();
}

bool hasAuxiliaryRow(const QString &pluCode)
{
    db::Query query;
    openWith(query, {QStringLiteral("select PluCode from tXtKcAuxInfor where PluCode=:PluCode")},
             QStringLiteral("PluCode"), pluCode);
    return !query.isEmpty();
}

QString flag(const db::Query &query, const char *field)
{
    return query.text(QString::fromLatin1(field)).trimmed();
}

QString itemTable(const QString &depCode, const char *condition)
{
    return QStringLiteral("tXtPlu where DepCode=") + db::Dialect::quoteLiteral(depCode)
        + QStringLiteral(" and ") + QString::fromLatin1(condition);
}

} // namespace

std::optional<QString> CheckDepartment(const QString &depCode, const QString &parentDepCode,
                                       QString *depName)
{
    db::Query query;
    openWith(query,
             {QStringLiteral("select DepCode,DepName,IsLast,DepType "),
              QStringLiteral("from tBmDept "), QStringLiteral("where DepCode=:DepCode")},
             QStringLiteral("DepCode"), depCode);
    if (query.isEmpty())
        return QStringLiteral("不存在该部门!");
    if (!CanAccessDept(LoginContext::RightsUserCode().trimmed(), depCode))
        return QStringLiteral("本用户无此部门操作权限!");
    if (flag(query, "IsLast") != kOne)
        return QStringLiteral("非末级部门!");
    if (flag(query, "DepType") == QStringLiteral("4"))
        return QStringLiteral("非业务部门!");
    if (depCode.left(parentDepCode.size()) != parentDepCode)
        return QStringLiteral("非选定部门的下级部门!");
    if (depName)
        *depName = query.text(QStringLiteral("DepName"));
    return std::nullopt;
}

std::optional<QString> CheckStockCountItem(const QString &pluCode, QString *pluName)
{
    db::Query query;
    openWith(query,
             {QStringLiteral("select  PluCode,PluName,PluType,IsCount,IsTotal,JyMode from  tXtPlu "
                             " where  PluCode=:PluCode ")},
             QStringLiteral("PluCode"), pluCode);
    if (query.isEmpty())
        return QStringLiteral("商品编号不存在!");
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
    if (!hasAuxiliaryRow(pluCode))
        return QStringLiteral("本部门无此商品!");
    return std::nullopt;
}

std::optional<QString> CheckSalesItem(const QString &pluCode, QString *pluName)
{
    db::Query query;
    openWith(query,
             {QStringLiteral("select  PluCode,PluName,IsCount,IsTotal,JyMode,PluType from  tXtPlu "
                             " where  PluCode=:PluCode ")},
             QStringLiteral("PluCode"), pluCode);
    if (query.isEmpty())
        return QStringLiteral("商品编号不存在!");
    const QString pluType = flag(query, "PluType");
    if (flag(query, "IsCount") == kOne || flag(query, "IsTotal") == kOne
        || flag(query, "JyMode") == QStringLiteral("2") || pluType == kOne
        || pluType == QStringLiteral("3"))
        return QStringLiteral("商品不满足条件!");
    if (pluName)
        *pluName = query.text(QStringLiteral("PluName"));
    if (!hasAuxiliaryRow(pluCode))
        return QStringLiteral("本部门无此商品!");
    return std::nullopt;
}

QString DepartmentPickerTable(const QString &parentDepCode)
{
    // A prefix test by length, so that no character of the code acts as a pattern.
    return QStringLiteral("tBmDept where substr(DepCode,1,%1)=").arg(parentDepCode.size())
        + db::Dialect::quoteLiteral(parentDepCode);
}

QString StockCountPickerTable(const QString &depCode)
{
    return itemTable(depCode, "IsTotal='1' and JyMode<>'2' and PluType in ('0','2')");
}

QString SalesPickerTable(const QString &depCode)
{
    return itemTable(depCode,
                     "IsCount='0' and IsTotal='0' and JyMode<>'2'  and PluType in ('0','2')");
}

QString BatchSalesPickerTable(const QString &depCode)
{
    return itemTable(depCode, "IsCount='0' and IsTotal='0' and JyMode<>'2'");
}
