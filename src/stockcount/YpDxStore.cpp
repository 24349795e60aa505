#include "stockcount/YpDxStore.h"

#include "entry/MainDatabase.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Codes per run of the name statement.
constexpr int kNamesPerStatement = 1000;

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
    if (distinct.isEmpty())
        return names;

    db::Database *database = db::Database::find(MainDatabaseName());
    if (!database)
        throw db::Error(QStringLiteral("没有数据库连接“%1”").arg(MainDatabaseName()));
    database->ensureOpen();
    // One prepared statement run once per group of codes: a statement text per group would be
    // parsed anew with all its markers every time, which costs more than the reads themselves.
    QSqlQuery query(database->connection());
    query.setForwardOnly(true);
    qsizetype prepared = 0;
    for (qsizetype start = 0; start < distinct.size(); start += kNamesPerStatement) {
        const qsizetype count = qMin<qsizetype>(kNamesPerStatement, distinct.size() - start);
        if (count != prepared) {
            QStringList markers(count, QStringLiteral("?"));
            if (!query.prepare(
                    QStringLiteral("select PluCode, PluName from tXtPlu where PluCode in (")
                    + markers.join(QLatin1Char(',')) + QLatin1Char(')')))
                throw db::Error(query.lastError().text());
            prepared = count;
        }
        for (qsizetype i = 0; i < count; ++i)
            query.bindValue(int(i), distinct.at(start + i));
        if (!query.exec())
            throw db::Error(query.lastError().text());
        while (query.next())
            names.insert(query.value(0).toString(), query.value(1).toString());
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
