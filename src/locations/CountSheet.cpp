/*
 * Builds the printable count sheet of a location and supplies the lookups it needs. Item rows come
 * from a stored procedure; bar code, unit and stock quantity come from a second query and are
 * matched to them in memory by ItemKey. BuildCountSheet collects the rows in a map ordered by
 * location code, settles the unit column once all rows are known, and turns each map entry into a
 * section. The functions here keep no state between calls.
 */
#include "locations/CountSheet.h"

#include "common/UserRights.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"

#include "db/AliasRegistry.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/StoredProc.h"

#include <QDate>
#include <QMap>

namespace {

const QString kAll = QStringLiteral("<全部>");

// A location code carries its ancestors as a prefix, so "0102" is under "01", and each code is
// under itself.
bool isUnder(const QString &code, const QString &node)
{
    return node == kAll || code.startsWith(node);
}

} // namespace

QList<LocationEntry> ReadLocations()
{
    db::Query query;
    query.setDatabaseName(MainDatabaseName());
    query.setSql({QStringLiteral("select HwCode, HwName, IsLast from tBmHw order by HwCode")});
    query.open();
    QList<LocationEntry> out;
    for (int r = 0; r < query.recordCount(); ++r) {
        LocationEntry entry;
        entry.code = query.value(r, 0).toString().trimmed();
        entry.name = query.value(r, 1).toString().trimmed();
        entry.leaf = query.value(r, 2).toString().trimmed() == QStringLiteral("1");
        out << entry;
    }
    // Sorted again because the database's collation may order codes differently from QString, and
    // the codes were trimmed after the query. This is also the order of the QMap in
    // BuildCountSheet.
    std::sort(out.begin(), out.end(),
              [](const LocationEntry &a, const LocationEntry &b) { return a.code < b.code; });
    return out;
}

QString ParentLocationName(const QList<LocationEntry> &locations, const QString &code)
{
    const LocationEntry *parent = nullptr;
    // Takes the longest match: with "01" and "0102" present, "010203" gets the name of "0102".
    // Empty codes are skipped because every string starts with the empty one. A top-level code
    // finds no parent and gives an empty name.
    for (const LocationEntry &entry : locations)
        if (entry.code != code && !entry.code.isEmpty() && code.startsWith(entry.code)
            && (!parent || entry.code.size() > parent->code.size()))
            parent = &entry;
    return parent ? parent->name : QString();
}

// Keeps the order of the input, so the result is in code order only when the list is, as
// ReadLocations returns it.
QList<LocationEntry> LeafLocationsUnder(const QList<LocationEntry> &locations, const QString &code)
{
    QList<LocationEntry> out;
    for (const LocationEntry &entry : locations)
        if (entry.leaf && isUnder(entry.code, code))
            out << entry;
    return out;
}

// The separator keeps pairs apart that would otherwise join to the same text, such as "1" with
// "23" and "12" with "3". Trimming lets padded database values match.
QString ItemKey(const QString &pluCode, const QString &depCode)
{
    return pluCode.trimmed() + u'\x1f' + depCode.trimmed();
}

QHash<QString, ItemFacts> ReadItemFacts(const QString &hwCode)
{
    db::Query query;
    query.setDatabaseName(MainDatabaseName());
    // The left joins keep items that have no master or stock record. HasStock tells a missing
    // stock record from one with a quantity of 0, since both read as 0 in KcQty. An item stored in
    // several locations would repeat, hence the distinct.
    query.setSql({QStringLiteral("select distinct H.PluCode, H.DepCode, P.BarCode, K.KcQty,"),
                  QStringLiteral(" case when K.PluCode is null then 0 else 1 end as HasStock,"),
                  QStringLiteral(" P.Unit, P.Price"), QStringLiteral(" from tKcHwPlu H"),
                  QStringLiteral(" left join tXtPlu P on P.PluCode = H.PluCode"),
                  QStringLiteral(" left join tXtKc K on K.PluCode = H.PluCode"
                                 " and K.DepCode = H.DepCode"),
                  QStringLiteral(" where (:All = '1' or substr(H.HwCode, 1, length(:Prefix))"
                                 " = :Code)")});
    // With the flag at '1' the prefix test is bypassed. Otherwise the location code is bound
    // twice, once for its length and once for the comparison, so "01" selects "01" and "0102".
    query.bind(QStringLiteral("All"), hwCode == kAll ? QStringLiteral("1") : QStringLiteral("0"));
    query.bind(QStringLiteral("Prefix"), hwCode);
    query.bind(QStringLiteral("Code"), hwCode);
    query.open();
    QHash<QString, ItemFacts> out;
    for (int r = 0; r < query.recordCount(); ++r) {
        ItemFacts facts;
        facts.barcode = query.value(r, 2).toString().trimmed();
        facts.bookQty = query.value(r, 3).toDouble();
        facts.hasStock = query.value(r, 4).toInt() != 0;
        facts.unit = query.value(r, 5).toString().trimmed();
        facts.price = query.value(r, 6).toDouble();
        out.insert(ItemKey(query.value(r, 0).toString(), query.value(r, 1).toString()), facts);
    }
    return out;
}

QString StoreNameOf(const QString &alias)
{
    // An alias that cannot be looked up and one with an empty store name both fall through to the
    // alias itself, so a header never fails for want of a name.
    try {
        const QString name = db::AliasRegistry::lookup(alias).storeName;
        if (!name.isEmpty())
            return name;
    } catch (const db::Error &) {
        // the alias's name then, as without the key
    }
    return alias;
}

QString CoveredDepartmentsText(const QString &depText, const QString &userCode)
{
    if (!depText.isEmpty() && depText != kAll)
        return depText;
    QStringList prefixes = DepartmentRightCodes(userCode);
    if (prefixes.contains(QString()))
        return kAll; // a blank right grants every department
    if (prefixes.isEmpty())
        return QStringLiteral("无");
    // Sorting puts a code directly before the codes it covers, so comparing with the last one kept
    // is enough: "0101", "03", "01" sorts to "01", "0101", "03" and leaves "01" and "03".
    // Duplicates drop out the same way.
    std::sort(prefixes.begin(), prefixes.end());
    QStringList kept;
    for (const QString &code : std::as_const(prefixes))
        if (kept.isEmpty() || !code.startsWith(kept.last()))
            kept << code;

    db::Query names;
    names.setDatabaseName(MainDatabaseName());
    names.setSql({QStringLiteral("select DepCode, DepName from tBmDept")});
    names.open();
    QHash<QString, QString> nameOf;
    for (int r = 0; r < names.recordCount(); ++r)
        nameOf.insert(names.value(r, 0).toString().trimmed(),
                      names.value(r, 1).toString().trimmed());
    QStringList out;
    for (const QString &code : std::as_const(kept)) {
        // A right may be a prefix without a department record of its own; it is then shown as the
        // bare code.
        const QString name = nameOf.value(code);
        out << (name.isEmpty() ? code : code + u' ' + name);
    }
    return out.join(QStringLiteral("、"));
}

suite::SheetDocument BuildCountSheet(const CountSheetRequest &request)
{
    suite::SheetDocument sheet;
    sheet.title = QStringLiteral("盘点表");
    sheet.rowHeightMm = 8;
    sheet.blankRows = 3; // for what is found there but not listed
    // The order here must match the cells appended to each row below. The unit column is missing
    // on purpose, as it is inserted after the rows have been read.
    sheet.columns = {{QStringLiteral("序号"), 40, true},
                     {QStringLiteral("商品编码"), 90},
                     {QStringLiteral("商品条码"), 110},
                     {QStringLiteral("商品名称"), 200},
                     {QStringLiteral("部门"), 120}};
    if (request.bookQty)
        sheet.columns << suite::SheetColumn {QStringLiteral("账面数量"), 70, true};
    sheet.columns << suite::SheetColumn {QStringLiteral("实盘数量"), 100, true};
    sheet.footLines = {QStringLiteral("盘点人：________________        复核人：________________")};

    // The list's own procedure and arguments, without the query dialog's condition: a count
    // sheet shows every item of the location the user may see.
    db::StoredProc items;
    items.setDatabaseName(MainDatabaseName());
    items.setProcName(QStringLiteral("dbo.sKcShowHwPlu"));
    items.setParam(QStringLiteral("@pDepCode"), request.depCode);
    items.setParam(QStringLiteral("@pHwCode"), request.hwCode);
    items.setParam(QStringLiteral("@pUserCode"), request.userCode);
    items.setParam(QStringLiteral("@pWhereSql"), QString());
    items.setParam(QStringLiteral("@pOrderSql"), QString());
    items.open();
    // Read once for the whole selection and looked up per row, which saves a query for each item.
    const QHash<QString, ItemFacts> facts = ReadItemFacts(request.hwCode);

    struct Location
    {
        QString name;
        QVector<QStringList> rows;
    };
    QMap<QString, Location> byCode; // code order
    const QList<LocationEntry> locations = ReadLocations();
    // Only a selected leaf is entered in advance, so that it gets a section even without items.
    // For a branch or "<全部>" no code equals the request's, and locations appear only through their
    // rows.
    for (const LocationEntry &leaf : LeafLocationsUnder(locations, request.hwCode))
        if (leaf.code == request.hwCode)
            byCode[leaf.code].name = leaf.name;
    // Limits the configured number of decimals to 0 to 6 before it is used for formatting.
    const int decimals = qBound(0, LoginContext::QtyDecimals(), 6);
    bool withUnits = false;
    for (int r = 0; r < items.recordCount(); ++r) {
        items.moveTo(r);
        const QString code = items.text(QStringLiteral("HwCode")).trimmed();
        const QString plu = items.text(QStringLiteral("PluCode")).trimmed();
        const QString dep = items.text(QStringLiteral("DepCode")).trimmed();
        // An item without facts gets a default record: no bar code, no unit, no stock.
        const ItemFacts fact = facts.value(ItemKey(plu, dep));
        Location &location = byCode[code];
        location.name = items.text(QStringLiteral("HwName")).trimmed();
        // Each row carries the unit cell at index 4 for now, because whether any item has a unit
        // is known only after the last row.
        QStringList row = {items.text(QStringLiteral("SerialNo")),
                           plu,
                           fact.barcode,
                           items.text(QStringLiteral("PluName")).trimmed(),
                           fact.unit,
                           dep + u' ' + items.text(QStringLiteral("DepName")).trimmed()};
        withUnits = withUnits || !fact.unit.isEmpty();
        // Without a stock record the cell stays blank instead of claiming 0; with two decimals, a
        // quantity of 12.5 prints as "12.50".
        if (request.bookQty)
            row << (fact.hasStock ? QString::number(fact.bookQty, 'f', decimals) : QString());
        // The empty cell for the counted quantity, which keeps the row as long as the column list.
        row << QString();
        location.rows << row;
    }

    // 单位 only when the item master gives one for an item of the sheet.
    constexpr int kUnitColumn = 4;
    // Header and cells must agree: either the column is inserted at index 4, between name and
    // department, or the cell at that index is removed from every row.
    if (withUnits)
        sheet.columns.insert(kUnitColumn, suite::SheetColumn {QStringLiteral("单位"), 40});
    else
        for (Location &location : byCode)
            for (QStringList &row : location.rows)
                row.removeAt(kUnitColumn);

    // Date and department text are worked out once, so all sections of a sheet carry the same
    // ones.
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString department = CoveredDepartmentsText(request.depText, request.userCode);
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        suite::SheetSection section;
        // The values are passed to arg() together, so a percent sign in a store or location name
        // is not taken for a placeholder.
        section.headLines
            = {QStringLiteral("门店：%1        部门：%2").arg(request.storeName, department),
               QStringLiteral("货位：%1 %2        盘点日期：%3").arg(it.key(), it->name, date)};
        section.rows = it->rows;
        sheet.sections << section;
    }
    return sheet;
}
