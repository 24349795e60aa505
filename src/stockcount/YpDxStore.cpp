#include "stockcount/YpDxStore.h"

#include "entry/MainDatabase.h"

#include "db/Error.h"
#include "db/Query.h"

#include <QSet>

#include <algorithm>

namespace {

// Codes per name statement: well under the bound-value limits of both engines.
constexpr int kNamesPerStatement = 2000;

db::Query &onMainDatabase(db::Query &query)
{
    query.setDatabaseName(MainDatabaseName());
    return query;
}

} // namespace

bool StoreTie(const QString &pdPluCode, const QString &xsPluCode, const QString &depCode)
{
    try {
        db::Query probe;
        onMainDatabase(probe).setSql(
            {QStringLiteral("select * from tKcYpDx"),
             QStringLiteral(" Where PdPluCode =:PluCode and DepCode =:DepCode")});
        probe.bind(QStringLiteral("PluCode"), pdPluCode);
        probe.bind(QStringLiteral("DepCode"), depCode);
        probe.open();
        if (!probe.isEmpty())
            return false;
        probe.close();

        db::Query insert;
        onMainDatabase(insert).setSql(
            {QStringLiteral(" Insert Into tKcYpDx(PdPluCode,DepCode, XsPluCode) "),
             QStringLiteral(" values(:PdPluCode,:DepCode,:XsPluCode)")});
        insert.bind(QStringLiteral("PdPluCode"), pdPluCode);
        insert.bind(QStringLiteral("DepCode"), depCode);
        insert.bind(QStringLiteral("XsPluCode"), xsPluCode);
        insert.exec();
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

bool RemoveTie(const QString &pdPluCode, const QString &depCode)
{
    try {
        db::Query query;
        onMainDatabase(query).setSql(
            {QStringLiteral(" delete  from tKcYpDx"),
             QStringLiteral(" Where PdPluCode =:PdPluCode and DepCode =:DepCode")});
        query.bind(QStringLiteral("PdPluCode"), pdPluCode);
        query.bind(QStringLiteral("DepCode"), depCode);
        query.exec();
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

void RemoveDepartmentTies(const QString &depCode)
{
    db::Query query;
    onMainDatabase(query).setSql(
        {QStringLiteral(" delete  from tKcYpDx"), QStringLiteral(" Where DepCode =:DepCode")});
    query.bind(QStringLiteral("DepCode"), depCode);
    query.exec();
}

ItemNames ReadItemNames(const QStringList &codes)
{
    QStringList distinct;
    {
        QSet<QString> seen;
        seen.reserve(codes.size());
        for (const QString &code : codes) {
            if (!code.isEmpty() && !seen.contains(code)) {
                seen.insert(code);
                distinct.append(code);
            }
        }
    }
    // In code order each statement reads one stretch of the item master's key, not pages all
    // over it.
    std::sort(distinct.begin(), distinct.end());
    ItemNames names;
    names.reserve(distinct.size());
    db::Query query;
    onMainDatabase(query);
    for (qsizetype start = 0; start < distinct.size(); start += kNamesPerStatement) {
        const qsizetype count = qMin<qsizetype>(kNamesPerStatement, distinct.size() - start);
        QStringList markers;
        markers.reserve(count);
        query.close();
        query.clearBindings();
        for (qsizetype i = 0; i < count; ++i) {
            const QString name = QStringLiteral("c") + QString::number(i);
            markers.append(QLatin1Char(':') + name);
            query.bind(name, distinct.at(start + i));
        }
        query.setSql({QStringLiteral("select PluCode, PluName from tXtPlu"),
                      QStringLiteral(" where PluCode in (") + markers.join(QLatin1Char(','))
                          + QLatin1Char(')')});
        query.open();
        for (int row = 0; row < query.recordCount(); ++row)
            names.insert(query.value(row, 0).toString(), query.value(row, 1).toString());
    }
    return names;
}

QStringList BatchCandidateSql(const QString &whereSql, const QString &orderSql)
{
    QStringList lines = {
        QStringLiteral(" select "),
        QStringLiteral(" PluCode,PluName,PluAbbrName,PluMN,BarCode,Unit,Spec,Weight,ColorCode,"
                       "ColorName,SizeCode,SizeName,"),
        QStringLiteral(" DepCode,CargoNo,Produce,Grade,Season,BzDays,SupCode,HtCode,JsCode,"
                       "ClsCode,BrandCode,TjCode,"),
        QStringLiteral(" HJPrice,WJPrice,Price,HyPrice,PfPrice,JTaxRate,XTaxRate,JxCj,DkRate,"
                       "JyMode,IsCount,IsTotal,"),
        QStringLiteral(" PluType,IsColor,IsSize,PrePluCode,PrePluName,IsWeight,IsDecimal,"
                       "PluOrigin,CgyCode,CgyName,"),
        QStringLiteral(" PrnTimes,LrDate,UserCode,UserName,PluStatus,ZxDate,ZxUserCode,"
                       "ZxUserName"),
        QStringLiteral(" from tXtPlu A "),
        QStringLiteral(" Where DepCode Like :DepCode"),
        QStringLiteral(" and (IsCount='1' Or IsTotal='1')"),
        QStringLiteral(" and ") + whereSql,
    };
    if (!orderSql.trimmed().isEmpty())
        lines.append(QStringLiteral(" Order by ") + orderSql);
    return lines;
}
