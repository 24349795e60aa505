/*
 * Supplies the list of fields, each with title and type, for a query key. Two keys have lists
 * built in here; for any other key the list is parsed from the text stored under that key as
 * "Fields". formatFieldDefinition writes the same text form that parseFieldDefinition reads, so
 * the two must change together. An example of the form is "PluCode:商品编码:text|Price:零售价:number".
 */
#include "QueryDefinitions.h"

#include "SettingsStore.h"

#include <QRegularExpression>

namespace gridtool {

namespace {

using T = ValueType;

// SerialNo is the only integer here; the codes are text, which keeps leading zeros and letters.
QList<QueryField> locationFields()
{
    return {
        {QStringLiteral("HwCode"), QStringLiteral("货位编码"), T::Text},
        {QStringLiteral("HwName"), QStringLiteral("货位名称"), T::Text},
        {QStringLiteral("SerialNo"), QStringLiteral("序号"), T::Integer},
        {QStringLiteral("PluCode"), QStringLiteral("商品编码"), T::Text},
        {QStringLiteral("PluName"), QStringLiteral("商品名称"), T::Text},
        {QStringLiteral("DepCode"), QStringLiteral("部门编码"), T::Text},
        {QStringLiteral("DepName"), QStringLiteral("部门名称"), T::Text},
    };
}

// The item master as the batch screen lists it; a two-level title reads as "upper title".
QList<QueryField> itemFields()
{
    struct Row
    {
        const char *name;
        const char *title;
        T type;
    };
    // Plain literals in a static table, turned into QStrings on each call. The titles are read as
    // UTF-8, so the literals must be encoded that way; the names are plain ASCII. The dates LrDate
    // and ZxDate are listed as text, as ValueType is used here with text, integer and number only.
    static const Row rows[] = {
        {"PluCode", "商品编码", T::Text},
        {"PluName", "商品名称", T::Text},
        {"PluAbbrName", "商品简称", T::Text},
        {"PluMN", "商品助记符", T::Text},
        {"BarCode", "商品条码", T::Text},
        {"Unit", "单位", T::Text},
        {"Spec", "规格", T::Text},
        {"Weight", "重量", T::Number},
        {"ColorCode", "颜色编码", T::Text},
        {"ColorName", "颜色名称", T::Text},
        {"SizeCode", "尺寸编码", T::Text},
        {"SizeName", "尺寸名称", T::Text},
        {"DepCode", "部门编码", T::Text},
        {"CargoNo", "货号", T::Text},
        {"Produce", "产地", T::Text},
        {"Grade", "级别", T::Text},
        {"Season", "季节", T::Text},
        {"BzDays", "保质期", T::Integer},
        {"SupCode", "供应商编号", T::Text},
        {"HtCode", "合同编码", T::Text},
        {"JsCode", "结算方式", T::Text},
        {"ClsCode", "类别编码", T::Text},
        {"BrandCode", "品牌编码", T::Text},
        {"TjCode", "统计码", T::Text},
        {"HJPrice", "含税进价", T::Number},
        {"WJPrice", "无税进价", T::Number},
        {"Price", "零售价", T::Number},
        {"HyPrice", "会员价", T::Number},
        {"PfPrice", "批发价", T::Number},
        {"JTaxRate", "进项税率", T::Integer},
        {"XTaxRate", "销项税率", T::Integer},
        {"JxCj", "进销差价", T::Number},
        {"DkRate", "倒扣率", T::Number},
        {"JyMode", "经营方式", T::Text},
        {"IsCount", "管理数量", T::Text},
        {"IsTotal", "管理金额", T::Text},
        {"PluType", "商品类型", T::Text},
        {"IsColor", "管理颜色", T::Text},
        {"IsSize", "管理尺寸", T::Text},
        {"PrePluCode", "商品总码编码", T::Text},
        {"PrePluName", "商品总码名称", T::Text},
        {"IsWeight", "称重销售", T::Text},
        {"IsDecimal", "小数库存", T::Text},
        {"PluOrigin", "商品来源", T::Text},
        {"CgyCode", "采购员编号", T::Text},
        {"CgyName", "采购员名称", T::Text},
        {"PrnTimes", "打印次数", T::Integer},
        {"LrDate", "录入日期", T::Text},
        {"UserCode", "操作员编号", T::Text},
        {"UserName", "操作员名称", T::Text},
        {"PluStatus", "商品状态", T::Text},
        {"ZxDate", "执行日期", T::Text},
        {"ZxUserCode", "执行人编号", T::Text},
        {"ZxUserName", "执行人名称", T::Text},
    };
    QList<QueryField> fields;
    for (const Row &r : rows)
        fields.append({QString::fromLatin1(r.name), QString::fromUtf8(r.title), r.type});
    return fields;
}

// These words are stored, and parseFieldDefinition compares against them; a changed word would
// make stored fields of that type read back as text.
QString typeName(ValueType type)
{
    switch (type) {
    case T::Integer:
        return QStringLiteral("integer");
    case T::Number:
        return QStringLiteral("number");
    case T::Text:
        break;
    }
    return QStringLiteral("text");
}

} // namespace

// The built-in keys are decided before the store is looked at, so they work with a null store, and
// a definition stored under them is not used. Any other key without a store gives an empty list.
QList<QueryField> queryFields(const QString &key, const SettingsStore *store)
{
    if (key == QStringLiteral("KcHwGl"))
        return locationFields();
    if (key == QStringLiteral("JhPlu"))
        return itemFields();
    if (!store)
        return {};
    return parseFieldDefinition(store->text(key, QStringLiteral("Fields")));
}

// Nothing is escaped, so names and titles must hold neither ':' nor '|'. A title "A:B" would read
// back as "A", with "B" taken for the type.
QString formatFieldDefinition(const QList<QueryField> &fields)
{
    QStringList parts;
    for (const QueryField &f : fields)
        parts << f.name + u':' + f.title + u':' + typeName(f.type);
    return parts.join(u'|');
}

// Skips parts it cannot use instead of refusing the whole text, and keeps the rest in order,
// duplicates included. "PluCode:商品编码|9x:foo|Price:零售价:NUMBER" gives PluCode as text and Price as
// number; 9x is dropped because a name may not start with a digit.
QList<QueryField> parseFieldDefinition(const QString &text)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QList<QueryField> fields;
    for (const QString &part : text.split(u'|', Qt::SkipEmptyParts)) {
        const QStringList bits = part.split(u':');
        if (bits.size() < 2 || !name.match(bits[0].trimmed()).hasMatch())
            continue;
        QueryField f {bits[0].trimmed(), bits[1].trimmed(), T::Text};
        // value(2) is empty when the part has no type, and an absent or unknown type leaves the
        // field as text.
        const QString type = bits.value(2).trimmed().toLower();
        if (type == QStringLiteral("integer"))
            f.type = T::Integer;
        else if (type == QStringLiteral("number"))
            f.type = T::Number;
        fields << f;
    }
    return fields;
}

} // namespace gridtool
