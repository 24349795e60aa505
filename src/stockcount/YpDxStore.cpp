#include "stockcount/YpDxStore.h"

#include "entry/MainDatabase.h"

#include "db/ConditionText.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowReader.h"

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

// A text as a JSON string: quotes, backslashes and control characters escaped (json_each reads
// back the same text whichever escape is used).
void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

QString codeListValue(db::Engine engine, const QStringList &codes)
{
    // Both forms are written straight into one text: a JSON document built value by value
    // costs more than the read it feeds.
    qsizetype length = 2;
    for (const QString &code : codes)
        length += code.size() + 3;
    QString text;
    text.reserve(length);
    if (engine != db::Engine::Postgres) {
        text += QLatin1Char('[');
        for (qsizetype i = 0; i < codes.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            appendJsonString(text, codes.at(i));
        }
        return text + QLatin1Char(']');
    }
    // An array literal: every element quoted, its quotes and backslashes escaped.
    text += QLatin1Char('{');
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('"');
        for (const QChar c : codes.at(i)) {
            if (c == u'"' || c == u'\\')
                text += QLatin1Char('\\');
            text += c;
        }
        text += QLatin1Char('"');
    }
    return text + QLatin1Char('}');
}

// SQLite probes the item master by its key and reads every wide row for the name; the index of
// code and name answers the read alone, but the planner takes the unique key first. A database
// made before that index is read the plain way.
QString itemNameIndex(db::Database &database)
{
    if (database.engine() == db::Engine::Postgres)
        return {};
    db::RowReader probe(database,
                        QStringLiteral("select 1 from sqlite_master where type = 'index'"
                                       " and lower(name) = 'ixxtpluname'"));
    return probe.next() ? QStringLiteral(" indexed by ixXtPluName") : QString();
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

bool RemoveTie(const QString &pdPluCode, const QString &depCode, int *removed)
{
    try {
        db::Query query;
        onMainDatabase(query).setSql(
            {QStringLiteral(" delete  from tKcYpDx"),
             QStringLiteral(" Where PdPluCode =:PdPluCode and DepCode =:DepCode")});
        query.bind(QStringLiteral("PdPluCode"), pdPluCode);
        query.bind(QStringLiteral("DepCode"), depCode);
        const int rows = query.exec();
        if (removed)
            *removed = rows;
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

int RemoveDepartmentTies(const QString &depCode)
{
    db::Query query;
    onMainDatabase(query).setSql(
        {QStringLiteral(" delete  from tKcYpDx"), QStringLiteral(" Where DepCode =:DepCode")});
    query.bind(QStringLiteral("DepCode"), depCode);
    return query.exec();
}

int CountDepartmentTies(const QString &depCode)
{
    db::Query query;
    onMainDatabase(query).setSql({QStringLiteral("select count(*) from tKcYpDx"),
                                  QStringLiteral(" where DepCode = :DepCode")});
    query.bind(QStringLiteral("DepCode"), depCode);
    query.open();
    return query.isEmpty() ? 0 : query.value(0, 0).toInt();
}

ItemNames ReadItemNames(const QStringList &codes)
{
    // In code order the reads walk the item master's key from one end to the other instead of
    // jumping about in it; sorted, the repeats sit side by side.
    QStringList distinct;
    distinct.reserve(codes.size());
    for (const QString &code : codes) {
        if (!code.isEmpty())
            distinct.append(code);
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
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
                        + QStringLiteral(" join tXtPlu P") + itemNameIndex(*database)
                        + QStringLiteral(" on P.PluCode = C.Code");
    db::RowReader query(*database, sql,
                        {{QStringLiteral("Codes"), codeListValue(database->engine(), distinct)}});
    while (query.next())
        names.insert(query.value(0).toString(), query.value(1).toString());
    return names;
}

void LazyItemNames::reset(const db::DataSet *set, const QStringList &codeFields)
{
    m_set = set;
    m_fields = codeFields;
    m_names = {};
    m_read.assign(size_t(set ? set->rawRowCount() : 0), false);
    m_reads = 0;
}

QString LazyItemNames::name(int row, const QString &code)
{
    if (code.isEmpty())
        return {};
    auto it = m_names.constFind(code);
    if (it != m_names.constEnd())
        return *it;
    // A small first read answers the first paint at once; a walk over many rows soon reads
    // large blocks, few statements for the whole list.
    const int after = m_reads >= 6 ? kMostRows : std::min(kMostRows, kFirstRows << m_reads);
    readRows(row - after / 8, row + after, code);
    return m_names.value(code);
}

void LazyItemNames::readAll()
{
    readRows(0, int(m_read.size()), QString());
}

void LazyItemNames::readRows(int from, int to, const QString &code)
{
    from = std::max(from, 0);
    to = std::min(to, int(m_read.size()));
    QStringList codes;
    if (!code.isEmpty())
        codes.append(code);
    QVector<int> rows;
    for (int row = from; row < to; ++row) {
        if (m_read[size_t(row)])
            continue;
        rows.append(row);
        for (const QString &field : std::as_const(m_fields)) {
            QString value = m_set->rawValue(row, field).toString();
            if (!value.isEmpty() && !m_names.contains(value))
                codes.append(std::move(value));
        }
    }
    if (!codes.isEmpty()) {
        ++m_reads;
        const ItemNames found = ReadItemNames(codes);
        m_names.insert(found);
        for (const QString &c : std::as_const(codes)) {
            if (!m_names.contains(c))
                m_names.insert(c, QString());
        }
    }
    for (int row : std::as_const(rows))
        m_read[size_t(row)] = true;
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
