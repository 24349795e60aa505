#include "stockcount/YpDxStore.h"

#include "entry/MainDatabase.h"

#include "db/Backend.h"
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

} // namespace

bool StoreTieChecked(const QString &pdPluCode, const QString &xsPluCode, const QString &depCode)
{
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

    // Another clerk may store the same tie between the probe and the insert: the unique
    // index then keeps theirs, and this tie is skipped as when the probe had found it (no
    // error, so a batch of ties in one transaction goes on).
    db::Query insert;
    onMainDatabase(insert).setSql(
        {QStringLiteral(" Insert Into tKcYpDx(PdPluCode,DepCode, XsPluCode) "),
         QStringLiteral(" values(:PdPluCode,:DepCode,:XsPluCode)"),
         QStringLiteral(" on conflict do nothing")});
    insert.bind(QStringLiteral("PdPluCode"), pdPluCode);
    insert.bind(QStringLiteral("DepCode"), depCode);
    insert.bind(QStringLiteral("XsPluCode"), xsPluCode);
    return insert.exec() > 0;
}

bool StoreTie(const QString &pdPluCode, const QString &xsPluCode, const QString &depCode)
{
    try {
        return StoreTieChecked(pdPluCode, xsPluCode, depCode);
    } catch (const db::ConnectionError &) {
        throw;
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
    // set would hold every row a second time only to be copied out. The codes travel as one
    // value bound to :Codes, so that one statement serves any number of codes: a list of
    // markers would be parsed and planned anew for every group of codes, which costs more than
    // the reads themselves. SQLite probes the item master by its key and reads every wide row
    // for the name; the index of code and name answers the read alone, but the planner takes
    // the unique key first (a database made before that index is read the plain way).
    const db::Dialect dialect = database->dialect();
    const QString sql = QStringLiteral("select P.PluCode, P.PluName from ")
                        + dialect.codeListTable(QStringLiteral(":Codes"))
                        + QStringLiteral(" join tXtPlu P")
                        + database->backend().indexHint(*database, QStringLiteral("ixXtPluName"))
                        + QStringLiteral(" on P.PluCode = C.Code");
    db::RowReader query(*database, sql,
                        {{QStringLiteral("Codes"), dialect.codeListValue(distinct)}});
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

namespace {

// The item-master fields of the candidate list, in list order.
QStringList CandidateFieldLines()
{
    return {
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
    };
}

} // namespace

db::ColumnNames CandidateFields()
{
    return db::ColumnNames::fromSelectList(CandidateFieldLines().join(QString()));
}

QStringList BatchCandidateSql(const QString &whereSql, const QString &orderSql)
{
    QStringList lines = QStringList {QStringLiteral(" select ")} + CandidateFieldLines();
    lines << QStringLiteral(" from tXtPlu A ") << QStringLiteral(" Where DepCode Like :DepCode")
          << QStringLiteral(" and (IsCount='1' Or IsTotal='1')");
    // The texts come from the grid-tools dialogs: the statement gets their parse written anew,
    // naming only the columns it lists (the statement itself runs read-only as well, see
    // TfrmBatchSet::LoadBatchPlu).
    const db::ColumnNames names(CandidateFields().columns(), {QStringLiteral("A")});
    lines.append(QStringLiteral(" and ")
                 + db::composeCondition(whereSql, names, QStringLiteral("查询条件")));
    const QString order = db::composeOrder(orderSql, names, QStringLiteral("排序文本"));
    if (!order.isEmpty())
        lines.append(QStringLiteral(" Order by ") + order);
    return lines;
}
