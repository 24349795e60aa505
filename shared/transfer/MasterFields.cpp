/*
 * Builds the column descriptions that drive master-data imports, one fixed Kind for each of
 * departments, locations, items and stock. Small helpers turn a title, a column name and a few
 * limits into a Field, and kindOf assembles those into tables that callers share by reference. The
 * order of fields carries meaning, because the first ones make up the key and fieldIndex reports
 * positions in that same list.
 */
#include "transfer/MasterFields.h"

namespace transfer::master {

namespace {

Field code(const char16_t *title, const char *column, int width, bool required = true)
{
    // The values are positional and must follow the member order of Field; the two empty braces
    // leave choices and fallback empty.
    return {QString::fromUtf16(title),
            QString::fromLatin1(column),
            Check::Code,
            width,
            {},
            {},
            required};
}

Field text(const char16_t *title, const char *column, int width, bool required = false)
{
    return {QString::fromUtf16(title),
            QString::fromLatin1(column),
            Check::Text,
            width,
            {},
            {},
            required};
}

Field number(const char16_t *title, const char *column)
{
    // The list stops at the fallback, so requiredForNew keeps its default of false: an empty
    // number cell becomes 0 in a new row.
    return {QString::fromUtf16(title), QString::fromLatin1(column), Check::Number, 0, {},
            QStringLiteral("0")};
}

// The fallback should be one of the characters in choices, as "1" is in "1234".
Field choice(const char16_t *title, const char *column, const char *choices, const char *fallback)
{
    return {QString::fromUtf16(title),    QString::fromLatin1(column),  Check::Choice, 1,
            QString::fromLatin1(choices), QString::fromLatin1(fallback)};
}

Field flag(const char16_t *title, const char *column, const char *fallback)
{
    return {QString::fromUtf16(title),    QString::fromLatin1(column), Check::Flag, 1, {},
            QString::fromLatin1(fallback)};
}

} // namespace

// The function-local statics are all built on the first call that reaches them and live until the
// program ends, so the returned reference stays valid.
const Kind &kindOf(MasterKind kind)
{
    // 末级 has no fallback: an empty cell is worked out from the codes below it.
    static const Kind departments {
        QStringLiteral("tBmDept"),
        {code(u"部门编码", "DepCode", 8), text(u"部门名称", "DepName", 20, true),
         flag(u"末级", "IsLast", ""), choice(u"部门类型", "DepType", "1234", "1")},
        1,
        true,
        QStringLiteral("部门")};
    static const Kind locations {QStringLiteral("tBmHw"),
                                 {code(u"货位编码", "HwCode", 8),
                                  text(u"货位名称", "HwName", 20, true),
                                  flag(u"末级", "IsLast", ""), text(u"备注", "Remark", 200),
                                  number(u"面积", "HwArea"), number(u"承重", "HwWeight")},
                                 1,
                                 true,
                                 QStringLiteral("货位")};
    static const Kind items {
        QStringLiteral("tXtPlu"),
        {code(u"商品编码", "PluCode", 13), text(u"商品名称", "PluName", 30, true),
         code(u"商品条码", "BarCode", 13, false), code(u"部门编码", "DepCode", 8),
         text(u"单位", "Unit", 6), text(u"规格", "Spec", 20), number(u"零售价", "Price"),
         choice(u"商品类型", "PluType", "0123", "0"), flag(u"管理数量", "IsCount", "1"),
         flag(u"管理金额", "IsTotal", "1"), choice(u"经营方式", "JyMode", "123", "1")},
        1,
        false,
        QStringLiteral("商品")};
    // With keys at 2, PluCode and DepCode together identify a row, so they must stay first.
    static const Kind stock {QStringLiteral("tXtKc"),
                             {code(u"商品编码", "PluCode", 13), code(u"部门编码", "DepCode", 8),
                              number(u"库存数量", "KcQty"), number(u"库存金额", "KcAmount"),
                              number(u"库存下限", "MinQty"), number(u"库存上限", "MaxQty")},
                             2,
                             false,
                             QStringLiteral("库存记录")};
    switch (kind) {
    case MasterKind::Departments:
        return departments;
    case MasterKind::Locations:
        return locations;
    case MasterKind::Items:
        return items;
    case MasterKind::Stock:
        // Stock leaves the switch for the final return, which also serves a value with no case.
        break;
    }
    return stock;
}

// The match is exact and case-sensitive, and an index holds only for its own kind: DepCode is 0 in
// departments, 3 in items and 1 in stock.
int fieldIndex(const Kind &kind, const QString &column)
{
    for (int i = 0; i < kind.fields.size(); ++i) {
        if (kind.fields.at(i).column == column)
            return i;
    }
    return -1;
}

} // namespace transfer::master
