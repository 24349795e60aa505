#include "stockcount/YpDxStore.h"

#include "entry/MainDatabase.h"

#include "db/ConditionText.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {

db::Query &onMainDatabase(db::Query &query)
{
    query.setDatabaseName(MainDatabaseName());
    return query;
}

// The codes travel as one value bound to :Codes and are read back as a table C(Code), so that
// one statement serves any number of codes: a list of markers would be parsed and planned anew
// for every group of codes, which costs more than the reads themselves. PostgreSQL takes an
// array (whose length the planner sees, so that a long list is hash-joined), SQLite a JSON
// array.
QString codeListTable(db::Engine engine)
{
    return engine == db::Engine::Postgres
        ? QStringLiteral("unnest(cast(:Codes as varchar[])) as C(Code)")
        : QStringLiteral("(select value as Code from json_each(:Codes)) C");
}

QString codeListValue(db::Engine engine, const QStringList &codes)
{
    if (engine != db::Engine::Postgres)
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(codes)).toJson(QJsonDocument::Compact));
    // An array literal: every element quoted, its quotes and backslashes escaped.
    QString text = QStringLiteral("{");
    for (qsizetype i = 0; i < codes.size(); ++i) {
        QString element = codes.at(i);
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        element.replace(QLatin1Char('"'), QLatin1String("\\\""));
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('"') + element + QLatin1Char('"');
    }
    return text + QLatin1Char('}');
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
    // In code order the reads walk the item master's key from one end to the other instead of
    // jumping about in it.
    std::sort(distinct.begin(), distinct.end());
    ItemNames names;
    if (distinct.isEmpty())
        return names;
    names.reserve(distinct.size());

    db::Database *database = db::Database::find(MainDatabaseName());
    if (!database)
        throw db::Error(QStringLiteral("没有数据库连接“%1”").arg(MainDatabaseName()));
    // A fixed statement with one bound value, read once forward straight into the map: a data
    // set would hold every row a second time only to be copied out.
    const QString sql = QStringLiteral("select P.PluCode, P.PluName from ")
                        + codeListTable(database->engine())
                        + QStringLiteral(" join tXtPlu P on P.PluCode = C.Code");
    db::RowReader query(*database, sql,
                        {{QStringLiteral("Codes"), codeListValue(database->engine(), distinct)}});
    while (query.next())
        names.insert(query.value(0).toString(), query.value(1).toString());
    return names;
}

QStringList BatchCandidateSql(const QString &whereSql, const QString &orderSql)
{
    // The texts come from the grid-tools dialogs: they must stay inside " and ..." and
    // " Order by ..." (the statement itself runs read-only, see TfrmBatchSet::LoadBatchPlu).
    db::checkConditionText(whereSql, QStringLiteral("查询条件"));
    db::checkConditionText(orderSql, QStringLiteral("排序文本"));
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
