/*
 * Runs the department and item checks through the shared tie rules, with a context built from the
 * current login on each call, and builds the pickers' row sources as text. Each source is a table
 * name followed by a where clause, so callers can only append further conditions to it.
 */
#include "stockcount/YpDxRules.h"

#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"

#include "db/Dialect.h"
#include "transfer/TieRules.h"

namespace {

// The tie rules run on the library's connection for the login's rights user.
transfer::RuleContext loginContext()
{
    return {MainDatabaseName(), LoginContext::RightsUserCode().trimmed()};
}

// The condition is joined without parentheses, so a top-level "or" in it would let in rows of
// other departments.
QString itemTable(const QString &depCode, const char *condition)
{
    return QStringLiteral("tXtPlu where DepCode=") + db::Dialect::quoteLiteral(depCode)
        + QStringLiteral(" and ") + QString::fromLatin1(condition);
}

} // namespace

std::optional<QString> CheckDepartment(const QString &depCode, const QString &parentDepCode,
                                       QString *depName)
{
    return transfer::CheckTieDepartment(loginContext(), depCode, parentDepCode, depName);
}

std::optional<QString> CheckStockCountItem(const QString &pluCode, QString *pluName)
{
    return transfer::CheckTieStockCountItem(loginContext(), pluCode, pluName);
}

std::optional<QString> CheckSalesItem(const QString &pluCode, QString *pluName)
{
    return transfer::CheckTieSalesItem(loginContext(), pluCode, pluName);
}

// Parent 01 compares the first two characters of DepCode, which keeps 01 itself and 0102 but not
// 02.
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

// Unlike SalesPickerTable, this leaves PluType open.
QString BatchSalesPickerTable(const QString &depCode)
{
    return itemTable(depCode, "IsCount='0' and IsTotal='0' and JyMode<>'2'");
}
