/*
 * Fills a database with made-up shop data: departments, locations, rights, users, items, stock,
 * shelf assignments and stock-count ties. demo() checks that the run may go ahead, then opens one
 * transaction in which DemoBuilder empties the demo tables and refills them, and gathers fresh
 * statistics after the commit. The builder's steps depend on their order, because fillItems
 * records each item in m_items and the assignments and ties are chosen from that list, not read
 * back from the database. Random choices in the data come from one seeded generator shared by the
 * steps, so adding, dropping or moving a single draw changes what follows it for the same seed.
 */
#include "database/lib/BulkInsert.h"
#include "database/lib/DemoCatalog.h"
#include "database/lib/Schema.h"
#include "database/lib/LoginRoles.h"
#include "database/lib/Rights.h"
#include "database/lib/SqlRun.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "os/System.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <random>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace zydb {

using namespace demodata;
using detail::BulkInsert;

namespace {

// Deterministic for a seed on every platform (std distributions are not).
class Rng
{
public:
    explicit Rng(unsigned seed)
        : m_engine(seed)
    { }
    // Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing, so the engine does not
    // advance and an empty range does not divide by zero.
    int below(int n) { return n <= 1 ? 0 : int(m_engine() % unsigned(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // The engine yields 32-bit values, so dividing by 2 to the power of 32 gives a fraction from 0
    // up to but not including 1.
    double between(double lo, double hi) { return lo + (hi - lo) * (m_engine() / 4294967296.0); }

private:
    std::mt19937 m_engine;
};

// Decimal text with exactly that many places and no locale influence: fixed(5, 4) gives "5.0000".
QString fixed(double value, int places)
{
    return QString::number(value, 'f', places);
}

// Pads with a leading zero to two digits, so 7 becomes "07". A longer number is not cut.
QString two(int n)
{
    return QString("%1").arg(n, 2, 10, QChar('0'));
}

// What an item is, as far as the tie dialog's rules and the stock tables care.
struct Kind
{
    char pluType; // "0" ordinary, "1" master code with sub-codes, "2" sub-code, "3" package
    char jyMode; // "1" own purchase, "2" joint sales, "3" consignment
    // With isCount '1' fillItems gives the item a stock quantity; with isTotal '1' alone it gives
    // an amount and quantity 0. With both '0' the item gets no stock row, and so no shelf
    // assignment either.
    char isCount;
    char isTotal;
    bool aux; // has auxiliary stock information
};

// The first items of every demo: one of each kind the tie dialog tells apart, in the fruit
// counter, so that even a small demo offers every case.
const Kind kFixedKinds[] = {
    {'0', '1', '1', '1', true}, // ordinary stocked item: a stock-count item
    {'0', '1', '0', '1', true}, // counted by amount only: the usual stock-count item
    {'0', '1', '0', '0', true}, // not managed: a sales item
    {'1', '1', '1', '1', true}, // master code with sub-codes
    {'2', '1', '1', '1', true}, // its sub-code
    {'3', '1', '1', '1', true}, // item package
    {'0', '2', '1', '1', true}, // joint sales
    {'0', '1', '1', '0', true}, // quantities only
    {'2', '1', '0', '0', true}, // sub-code sales item
    {'3', '1', '0', '0', true}, // package, not managed
    {'1', '1', '0', '0', true}, // master code, not managed
    {'0', '2', '0', '0', true}, // joint sales, not managed
    {'0', '3', '1', '1', true}, // consignment
    {'0', '1', '0', '1', false}, // stock-count item without auxiliary information
    {'0', '1', '0', '0', false}, // sales item without auxiliary information
};
// Item i below this count takes row i of the table, so a demo with fewer items gets only the first
// rows. New kinds can be appended without touching the loop in fillItems.
constexpr int kFixedCount = int(sizeof(kFixedKinds) / sizeof(kFixedKinds[0]));
const char *const kFixedDepartment = "01030101";

// What fillItems keeps of each item, so that fillAssignments and fillTies can choose by department
// and kind without querying the database.
struct ItemInfo
{
    QString code;
    int department; // index into departments()
    Kind kind;
};

// build() empties these tables completely, in this order: rows that name items, departments or
// locations go before the tables that define them. tXtUser is absent because only the demo users'
// own rows are deleted there.
const char *const kDemoTables[]
    = {"tKcHwPlu",       "tKcYpDx",      "tXtKcAuxInfor", "tXtKc",      "tXtPlu", "tXtRightDept",
       "tXtRightFuncEx", "tXtRightFunc", "tXtUserSub",    "tXtUserGrp", "tBmHw",  "tBmDept"};
// tXtUser is listed here although it is not emptied, since the demo adds users to it.
const char *const kAnalyzed[]
    = {"tKcHwPlu",     "tKcYpDx",    "tXtKcAuxInfor", "tXtKc",   "tXtPlu",
       "tXtRightDept", "tXtUserSub", "tBmHw",         "tBmDept", "tXtUser"};

// build() deletes and recreates exactly these codes. fillItems writes 0001 and 1001 with their
// names as literals into the item rows, so a change here must be repeated there.
const DemoUser kUsers[] = {{"0001", "管理员"}, {"1001", "张伟"}, {"1002", "李娜"},
                           {"1003", "王芳"},   {"2001", "刘洋"}, {"9001", "赵敏"}};

// Draws from the system's random source and not from the seeded Rng, so a password cannot be
// worked out from the seed and does not shift the demo data.
QString randomPassword(int length)
{
    // Leaves out I, O, l, o, 0 and 1, which are easily misread. All characters are ASCII, so a
    // length in characters is also the length in bytes, which matters for the 10-byte limit in
    // demo().
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    // The upper bound is exclusive, and the - 1 leaves out the string's terminating zero.
    for (int i = 0; i < length; ++i)
        out += QChar(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// Builds the data set in one build() call. It keeps references to the database and the options, so
// both must outlive it; demo() uses it as a temporary for that reason.
class DemoBuilder
{
public:
    DemoBuilder(db::Database &database, const DemoOptions &options)
        : m_db(database)
        , m_c(database.connection())
        , m_options(options)
        , m_rng(options.seed)
    {
        int n = 0;
        const Department *d = departments(&n);
        for (int i = 0; i < n; ++i) {
            // A category of 0 or more marks a department that sells goods. Only these are drawn
            // for random items, because the category is used as an index into categories().
            if (d[i].category >= 0)
                m_businessLeaves.push_back(i);
            if (QLatin1String(d[i].code) == QLatin1String(kFixedDepartment))
                m_fixedDepartment = i;
            // Used for additional stock rows only. If the code is not in the table, m_warehouse
            // stays -1 and fillItems skips those rows.
            if (QLatin1String(d[i].code) == QLatin1String("0902"))
                m_warehouse = i;
        }
    }

    // Deletes first, then fills. It opens no transaction of its own and relies on the one demo()
    // holds, so that a failure halfway does not leave emptied tables behind.
    void build(const QString &password)
    {
        progress("清除旧的演示数据");
        // There is no condition: rows that are not demo data go too. demo() therefore looks for
        // such rows before it gets here.
        for (const char *table : kDemoTables)
            detail::run(m_c, QString("delete from %1").arg(QLatin1String(table)));
        int userCount = 0;
        const DemoUser *users = demoUsers(&userCount);
        // Other users keep their rows in tXtUser, but their group memberships and department
        // rights went with the tables emptied above.
        for (int i = 0; i < userCount; ++i)
            detail::run(m_c, "delete from tXtUser where UserCode = ?", {users[i].code});

        progress("部门、货位、用户与权限");
        fillDepartments();
        fillLocations();
        fillRights();
        for (int i = 0; i < userCount; ++i)
            addUser(m_db, users[i].code, users[i].name, password, m_options.passwordIterations);

        // Must come before the next two calls, which choose from the m_items it fills; with an
        // empty list they would write nothing.
        fillItems();
        fillAssignments();
        fillTies();
        progress(QString("演示数据完成：%1 个商品").arg(m_items.size()));
    }

private:
    void progress(const QString &line)
    {
        if (m_options.progress)
            m_options.progress(line);
    }

    void fillDepartments()
    {
        BulkInsert rows(m_c, "tBmDept", {"DepCode", "DepName", "IsLast", "DepType"});
        int n = 0;
        const Department *d = departments(&n);
        // The flags are single characters and are turned into strings first. A bare char would
        // enter the QVariant as a number, '1' as 49.
        for (int i = 0; i < n; ++i)
            rows.add(
                {d[i].code, d[i].name, QString(QChar(d[i].isLast)), QString(QChar(d[i].depType))});
        rows.finish();
    }

    void fillLocations()
    {
        BulkInsert rows(m_c, "tBmHw",
                        {"HwCode", "HwName", "IsLast", "Remark", "HwArea", "HwWeight"});
        int n = 0;
        const Location *l = locations(&n);
        for (int i = 0; i < n; ++i)
            rows.add({l[i].code, l[i].name, QString(QChar(l[i].isLast)), l[i].remark,
                      fixed(l[i].area, 4), fixed(l[i].weight, 4)});
        rows.finish();
    }

    // Writes groups, memberships, function rights, extended rights and department rights. The same
    // n serves all five loops, and each table function sets it anew just before its loop.
    void fillRights()
    {
        int n = 0;
        BulkInsert groupRows(m_c, "tXtUserGrp", {"UGrpCode", "UGrpName", "IsForbid"});
        const demodata::Group *g = groups(&n);
        for (int i = 0; i < n; ++i)
            groupRows.add({g[i].code, g[i].name, g[i].forbidden});
        groupRows.finish();

        BulkInsert members(m_c, "tXtUserSub", {"UserCode", "UGrpCode"});
        const CodePair *m = memberships(&n);
        for (int i = 0; i < n; ++i)
            members.add({m[i].first, m[i].second});
        members.finish();

        BulkInsert funcs(m_c, "tXtRightFunc",
                         {"UGrpCode", "FunCode", "IsAccess", "IsInsert", "IsUpdate", "IsDelete",
                          "IsQuery", "IsPrint", "IsConvert", "IsCheck", "IsExtend"});
        const FuncRight *f = funcRights(&n);
        for (int i = 0; i < n; ++i) {
            QVariantList row {f[i].group, f[i].function};
            // The flags stand in the order of the nine columns after FunCode, so flags[0] is
            // IsAccess and flags[4] is IsQuery. Reordering the column list alone would grant the
            // wrong rights.
            for (int k = 0; k < 9; ++k)
                row << QString(QChar(f[i].flags[k]));
            funcs.add(row);
        }
        funcs.finish();

        BulkInsert ex(m_c, "tXtRightFuncEx", {"UGrpCode", "FunCode", "FunExCode"});
        const ExtendedRight *e = extendedRights(&n);
        for (int i = 0; i < n; ++i)
            ex.add({e[i].group, e[i].function, e[i].code});
        ex.finish();

        BulkInsert depts(m_c, "tXtRightDept", {"UserCode", "DepCode"});
        const CodePair *d = departmentRights(&n);
        for (int i = 0; i < n; ++i)
            depts.add({d[i].first, d[i].second});
        depts.finish();
    }

    // Draws trade mode, stock management and item type for one item. It never returns the sub-code
    // type '2', since only the caller knows whether there is a master code to belong to.
    Kind randomKind(const Category &c, const Department &d)
    {
        // Starts as an ordinary, fully managed item of own purchase; 92 of 100 get auxiliary stock
        // information.
        Kind k {'0', '1', '1', '1', m_rng.below(100) >= 8};
        // The department type sets the likely mode: type '2' gives 85 percent joint sales, type
        // '3' 70 percent consignment. Elsewhere 3 percent are joint sales and 5 percent of the
        // remainder consignment, about 4.9 percent overall.
        if (d.depType == '2')
            k.jyMode = m_rng.chance(85) ? '2' : '1';
        else if (d.depType == '3')
            k.jyMode = m_rng.chance(70) ? '3' : '1';
        else
            k.jyMode = m_rng.chance(3) ? '2' : (m_rng.chance(5) ? '3' : '1');
        // One roll decides both flags, so the shares are exclusive. Fresh goods: 40 percent amount
        // only, 35 unmanaged, 5 quantity only, 20 both. Other goods: 5 percent for each of the
        // three exceptions, 85 both.
        const int roll = m_rng.below(100);
        if (c.fresh) {
            // Loose fresh goods are counted by amount and sold under codes of their own.
            if (roll < 40)
                k.isCount = '0';
            else if (roll < 75)
                k.isCount = k.isTotal = '0';
            else if (roll < 80)
                k.isTotal = '0';
        } else if (roll < 5) {
            k.isTotal = '0';
        } else if (roll < 10) {
            k.isCount = '0';
        } else if (roll < 15) {
            k.isCount = k.isTotal = '0';
        }
        // Clothing becomes a master code in 35 of 100 cases, other goods in 4. The next 6 are
        // packages in either case, so a roll of 38 is a package for clothing and an ordinary item
        // elsewhere.
        const int type = m_rng.below(100);
        if (type < (c.clothing ? 35 : 4))
            k.pluType = '1';
        else if (type < (c.clothing ? 35 : 4) + 6)
            k.pluType = '3';
        return k;
    }

    void fillItems()
    {
        // The values in items.add below follow this list position by position. A column added,
        // removed or moved here needs the same change there.
        const QStringList columns {
            "PluCode",   "PluName",   "PluAbbrName", "PluMN",      "BarCode",    "Unit",
            "Spec",      "Weight",    "ColorCode",   "ColorName",  "SizeCode",   "SizeName",
            "DepCode",   "CargoNo",   "Produce",     "Grade",      "Season",     "BzDays",
            "SupCode",   "HtCode",    "JsCode",      "ClsCode",    "BrandCode",  "TjCode",
            "HJPrice",   "WJPrice",   "Price",       "HyPrice",    "PfPrice",    "JTaxRate",
            "XTaxRate",  "JxCj",      "DkRate",      "JyMode",     "IsCount",    "IsTotal",
            "PluType",   "IsColor",   "IsSize",      "PrePluCode", "PrePluName", "IsWeight",
            "IsDecimal", "PluOrigin", "CgyCode",     "CgyName",    "PrnTimes",   "LrDate",
            "UserCode",  "UserName",  "PluStatus",   "ZxDate",     "ZxUserCode", "ZxUserName"};
        BulkInsert items(m_c, "tXtPlu", columns);
        BulkInsert stock(m_c, "tXtKc", {"PluCode", "DepCode", "KcQty", "KcAmount"});
        BulkInsert aux(m_c, "tXtKcAuxInfor", {"PluCode", "DepCode", "MinQty", "MaxQty", "HwCode"});

        int catCount = 0, placeCount = 0, buyerCount = 0, colourCount = 0, sizeCount = 0;
        int depCount = 0;
        const Category *cats = categories(&catCount);
        const Department *deps = departments(&depCount);
        const char *const *origin = places(&placeCount);
        const Named *buyer = buyers(&buyerCount);
        const char *const *colour = colours(&colourCount);
        const char *const *size = sizes(&sizeCount);
        static const char *const grades[] = {"合格品", "一级", "优等品"};

        // A master code is followed by its sub-codes, which share its department and product.
        struct Master
        {
            QString code, name;
            // left is the number of sub-codes still to be made for this master. At 0 the next item
            // starts a product of its own.
            int department = -1, brand = 0, product = 0, spec = 0, left = 0;
        } master;

        const int total = qMax(0, m_options.items);
        m_items.reserve(size_t(total));
        for (int i = 0; i < total; ++i) {
            if (i > 0 && i % 10000 == 0)
                progress(QString("商品 %1/%2").arg(i).arg(total));
            Kind kind;
            int dep;
            bool sub = false;
            if (i < kFixedCount) {
                kind = kFixedKinds[i];
                dep = m_fixedDepartment;
                // A fixed sub-code belongs to the latest master before it. Rows 4 and 8 of the
                // table, counted from 0, thus both go to the master in row 3, which has code
                // 10000004.
                sub = kind.pluType == '2' && !master.code.isEmpty() && master.department == dep;
            } else if (master.left > 0) {
                // While sub-codes are due they stay in the master's department. The other
                // properties are still drawn at random, but the type is forced to '2', so a
                // sub-code cannot replace the master it belongs to.
                dep = master.department;
                kind = randomKind(cats[deps[dep].category], deps[dep]);
                kind.pluType = '2';
                sub = true;
                --master.left;
            } else {
                // Needs at least one department with a category, otherwise there is no element to
                // take.
                dep = m_businessLeaves[size_t(m_rng.below(int(m_businessLeaves.size())))];
                kind = randomKind(cats[deps[dep].category], deps[dep]);
            }
            const Category &cat = cats[deps[dep].category];
            int brand = master.brand, product = master.product, spec = master.spec;
            // Adds 1 to 5 modulo 6, so the result never equals the master's own: from 4 it gives
            // 5, 0, 1, 2 or 3. Clothing keeps the master's specification and varies in colour and
            // size instead.
            if (sub && !cat.clothing)
                spec = (master.spec + 1 + m_rng.below(5)) % 6; // a variant of the master
            if (!sub) {
                // Each category's tables must hold at least 8 brands, 8 products and 6
                // specifications, since these draws index them directly.
                brand = m_rng.below(8);
                product = m_rng.below(8);
                spec = m_rng.below(6);
                if (kind.pluType == '2')
                    kind.pluType = '0'; // no master code to belong to
            }
            const Product &p = cat.products[product];
            const Named &b = cat.brands[brand];
            // Follows from the position alone, so codes are unique within a run and item 0 is
            // 10000001.
            const QString code = QString::number(10000001 + i);
            QString name = cat.fresh ? QString("%1%2%3").arg(cat.specs[spec], b.name, p.name)
                                     : QString("%1%2%3").arg(b.name, p.name, cat.specs[spec]);
            QString colourCode, colourName, sizeCode, sizeName;
            if (sub && cat.clothing) {
                const int c = m_rng.below(colourCount), s = m_rng.below(sizeCount);
                colourCode = two(c + 1);
                colourName = colour[c];
                sizeCode = two(s + 1);
                sizeName = size[s];
                name += colourName + sizeName;
            }
            QString prePluCode, prePluName;
            if (sub) {
                prePluCode = master.code;
                prePluName = master.name;
            }
            if (kind.pluType == '1') {
                // Fixed masters announce no sub-codes, because the fixed table lists its own.
                // Random ones are followed by 1 to 4 for clothing and 1 or 2 otherwise, unless the
                // item count ends first.
                const int subs = i < kFixedCount ? 0 : 1 + m_rng.below(cat.clothing ? 4 : 2);
                master = Master {code, name, dep, brand, product, spec, subs};
            }

            // Rounded to one decimal: a base price of 10 and a factor of 1.034 give 103.4, then
            // 103, then 10.3.
            const double price = qRound(p.price * m_rng.between(0.85, 1.25) * 10) / 10.0;
            const double hj = price * m_rng.between(0.62, 0.85);
            const bool food = deps[dep].category <= 2 || cat.fresh;
            // A whole percentage. HJPrice includes the tax and WJPrice is worked back from it:
            // 11.30 at 13 percent gives 10.00.
            const int tax = food ? 9 : 13;
            // Depends only on category and brand, so items of one brand in a category share a
            // supplier: category 2 and brand 4 give "G035".
            const QString sup = QString("G%1%2").arg(two(deps[dep].category + 1)).arg(brand + 1);
            const int by = (deps[dep].category + brand) % buyerCount;
            // Days stop at 28 so that the date exists in every month.
            const QString day
                = QString("2024-%1-%2").arg(two(1 + m_rng.below(12)), two(1 + m_rng.below(28)));
            const bool admin = m_rng.chance(30);
            const QString barPrefix = cat.fresh ? "20" : "69";
            // A two-digit prefix and the item's number padded to ten digits make the 12 digits
            // that the check digit below needs. The running number keeps the codes distinct.
            QString bar = barPrefix + QString("%1").arg(i + 1, 10, 10, QChar('0'));
            // EAN-13 check digit: digits at even positions, counted from 0, weigh 1 and the others
            // 3. For 690000000001 the sum is 6 + 27 + 3 = 36, so the digit is 4.
            int sum = 0;
            for (int d = 0; d < 12; ++d)
                sum += (bar.at(d).unicode() - '0') * (d % 2 ? 3 : 1);
            // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
            bar += QChar('0' + (10 - sum % 10) % 10);

            // The texts are cut to 30, 10 and 15 characters. The values in the braces are
            // evaluated from left to right, so moving an entry that draws a random number also
            // changes the entries after it.
            items.add({code,
                       name.left(30),
                       (QString(p.name) + cat.specs[spec]).left(10),
                       (QString(b.mn) + p.mn).left(15),
                       bar,
                       p.unit,
                       cat.specs[spec],
                       fixed(cat.fresh ? 1.0 : m_rng.between(0.05, 5.0), 2),
                       colourCode,
                       colourName,
                       sizeCode,
                       sizeName,
                       deps[dep].code,
                       QString(b.mn).left(4) + QString::number(100000 + i % 900000),
                       origin[m_rng.below(placeCount)],
                       grades[m_rng.below(3)],
                       cat.clothing ? QString(cat.specs[spec]).left(1) + "季" : QString("四季"),
                       int(cat.shelfDays),
                       sup,
                       "HT" + sup,
                       kind.jyMode == '2' ? "02" : "01",
                       QString(cat.code) + two(product + 1),
                       QString("B%1%2").arg(two(deps[dep].category + 1)).arg(brand + 1),
                       QString(cat.code),
                       fixed(hj, 4),
                       fixed(hj / (1 + tax / 100.0), 4),
                       fixed(price, 4),
                       fixed(price * 0.95, 4),
                       fixed(price * 0.88, 4),
                       tax,
                       tax,
                       fixed(price - hj, 4),
                       fixed(kind.jyMode == '2' ? m_rng.between(15, 30) : 0, 2),
                       QString(QChar(kind.jyMode)),
                       QString(QChar(kind.isCount)),
                       QString(QChar(kind.isTotal)),
                       QString(QChar(kind.pluType)),
                       cat.clothing ? "1" : "0",
                       cat.clothing ? "1" : "0",
                       prePluCode,
                       prePluName.left(30),
                       cat.fresh ? "1" : "0",
                       cat.fresh ? "1" : "0",
                       m_rng.chance(20) ? "1" : "0",
                       QString("C%1").arg(two(by + 1)),
                       buyer[by].name,
                       m_rng.below(4),
                       day,
                       admin ? "0001" : "1001",
                       admin ? "管理员" : "张伟",
                       m_rng.chance(5) ? "1" : "0",
                       day,
                       admin ? "0001" : "1001",
                       admin ? "管理员" : "张伟"});

            const bool stocked = kind.isCount == '1' || kind.isTotal == '1';
            if (stocked) {
                // A counted item gets 0 to 599 pieces valued at its purchase price. An item
                // managed by amount only has quantity 0 and a freely drawn amount.
                const double qty = kind.isCount == '1' ? m_rng.below(600) : 0;
                const double amount = kind.isCount == '1' ? qty * hj : m_rng.between(200, 5000);
                stock.add({code, deps[dep].code, fixed(qty, 4), fixed(amount, 4)});
                // One stocked item in ten also lies in the warehouse, with three times the
                // quantity and amount, as a second row under another department.
                if (m_warehouse >= 0 && m_rng.chance(10))
                    stock.add(
                        {code, deps[m_warehouse].code, fixed(qty * 3, 4), fixed(amount * 3, 4)});
            }
            if (kind.aux)
                aux.add({code, deps[dep].code, fixed(5, 4), fixed(200, 4), shelfFor(dep)});
            // Pushed for each item, stocked or not, so an item's index in m_items equals its
            // number in this loop.
            m_items.push_back({code, dep, kind});
        }
        items.finish();
        stock.finish();
        aux.finish();
    }

    // The sales-floor location that keeps a department's goods, or an empty code.
    QString shelfFor(int dep) const
    {
        int n = 0, depCount = 0;
        const Location *l = locations(&n);
        const Department *d = departments(&depCount);
        // The first match in table order wins, so all items of a department get the same location.
        for (int i = 0; i < n; ++i) {
            // holds is a bit set with one bit per goods category, and the shift binds tighter than
            // the &. A value of 6 keeps categories 1 and 2.
            if (QLatin1String(l[i].code).startsWith(QLatin1String("03")) && l[i].isLast == '1'
                && (l[i].holds >> d[dep].category & 1u))
                return l[i].code;
        }
        return {};
    }

    // Stocked items a leaf location can keep (its own department's stock record), per leaf.
    std::vector<std::pair<int, std::vector<int>>> locationPools() const
    {
        int n = 0, depCount = 0;
        const Location *l = locations(&n);
        const Department *d = departments(&depCount);
        // Each entry pairs an index into locations() with indexes into m_items. An item appears in
        // the pool of every leaf that keeps its category, so it may be assigned to several
        // locations.
        std::vector<std::pair<int, std::vector<int>>> pools;
        for (int i = 0; i < n; ++i) {
            if (l[i].isLast != '1')
                continue;
            std::vector<int> pool;
            for (int k = 0; k < int(m_items.size()); ++k) {
                const ItemInfo &item = m_items[size_t(k)];
                const bool stocked = item.kind.isCount == '1' || item.kind.isTotal == '1';
                if (stocked && (l[i].holds >> d[item.department].category & 1u))
                    pool.push_back(k);
            }
            // Locations without suitable items are left out, so the callers can rely on at least
            // one item per pool.
            if (!pool.empty())
                pools.emplace_back(i, std::move(pool));
        }
        return pools;
    }

    // Splits total over the pools in proportion to their weights, none above its pool's size;
    // what a full pool cannot take goes to the others.
    static std::vector<int> shares(const std::vector<double> &weights,
                                   const std::vector<int> &capacity, int total)
    {
        std::vector<int> out(weights.size(), 0);
        int left = total;
        // With weights 3 and 1, capacities 3 and 10 and a total of 8, the first round wants 6 and
        // 2 but gives 3 and 2. The second offers the remaining 3 to the second pool alone, ending
        // at 3 and 5.
        for (int round = 0; round < 8 && left > 0; ++round) {
            double weight = 0;
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i] < capacity[i])
                    weight += weights[i];
            // No pool with room is left, so the result adds up to less than total. The callers
            // report that shortfall.
            if (weight <= 0)
                break;
            int given = 0;
            for (size_t i = 0; i < out.size() && given < left; ++i) {
                if (out[i] >= capacity[i])
                    continue;
                // At least 1, because a small share would round down to 0 and a round could pass
                // without giving anything.
                const int want = qMax(1, int(double(left) * weights[i] / weight));
                // Bounded by the room in the pool and by what is left of this round, so neither a
                // capacity nor the total is exceeded.
                const int take = std::min({want, capacity[i] - out[i], left - given});
                out[i] += take;
                given += take;
            }
            left -= given;
        }
        return out;
    }

    // About m_options.assignments rows (default: one per item), spread over the leaf locations
    // by how many kinds of goods each keeps; the returns area takes only a few.
    void fillAssignments()
    {
        // A negative option means one row per item; 0 is a real request for none.
        const int wanted = m_options.assignments < 0 ? int(m_items.size()) : m_options.assignments;
        progress(QString("货位商品 0/%1").arg(wanted));
        BulkInsert rows(m_c, "tKcHwPlu", {"HwCode", "PluCode", "DepCode", "SerialNo"});
        int n = 0, depCount = 0;
        const Location *l = locations(&n);
        const Department *d = departments(&depCount);
        auto pools = locationPools();
        std::vector<double> weights;
        std::vector<int> capacity;
        for (const auto &[location, pool] : pools) {
            // A location that keeps all kinds has the largest pool, so its weight is cut to a
            // hundredth; otherwise it would draw the most rows.
            weights.push_back(l[location].holds == kHoldsAll ? 0.01 * double(pool.size())
                                                             : double(pool.size()));
            capacity.push_back(int(pool.size()));
        }
        const std::vector<int> take = shares(weights, capacity, qMax(0, wanted));
        bool duplicated = false;
        for (size_t p = 0; p < pools.size(); ++p) {
            const Location &location = l[pools[p].first];
            std::vector<int> &pool = pools[p].second;
            // Only the first location with at least three rows gets the repeated item, and only
            // once in the whole run.
            const bool duplicate = !duplicated && take[p] >= 3;
            int serial = 0;
            QVariantList first;
            // One row fewer when a duplicate follows, so that the location still ends at take[p]
            // rows.
            for (int t = 0; t < take[p] - (duplicate ? 1 : 0); ++t) {
                // A partial shuffle: it brings a random item from the places not yet used to place
                // t, so no item is drawn twice. With 5 items and t = 2 it picks from places 2 to
                // 4.
                std::swap(pool[size_t(t)], pool[size_t(t + m_rng.below(int(pool.size()) - t))]);
                const ItemInfo &item = m_items[size_t(pool[size_t(t)])];
                serial += m_rng.chance(15) ? 2 + m_rng.below(2) : 1; // gaps from deletions
                const QVariantList row {location.code, item.code, d[item.department].code, serial};
                if (t == 0)
                    first = row;
                rows.add(row);
                if (rows.total() % 20000 == 0)
                    progress(QString("货位商品 %1/%2").arg(rows.total()).arg(wanted));
            }
            // The same item and department once more at a later place of one location.
            if (duplicate) {
                // Index 3 is SerialNo. The number lies beyond the last one used, so the two rows
                // differ only there.
                first[3] = serial + 1;
                rows.add(first);
                duplicated = true;
            }
        }
        rows.finish();
        if (rows.total() < wanted)
            progress(QString("货位商品 %1 条（库存商品只够这么多）").arg(rows.total()));
    }

    // About m_options.ties ties (default: one per item) in the business departments: each
    // stock-count item of a department at most once, tied to one of that department's sales
    // items in turn (several counted items share a sales item, as the batch screen makes them).
    void fillTies()
    {
        // As with the assignments, a negative option means one tie per item.
        const int wanted = m_options.ties < 0 ? int(m_items.size()) : m_options.ties;
        progress(QString("以盘定销商品 0/%1").arg(wanted));
        BulkInsert rows(m_c, "tKcYpDx", {"PdPluCode", "DepCode", "XsPluCode"});
        int depCount = 0;
        const Department *d = departments(&depCount);
        using Items = std::vector<const ItemInfo *>;
        // Indexed by department, so both lists cover the whole table even though many entries stay
        // empty. They hold pointers into m_items, which must not grow while they are in use.
        std::vector<Items> counted(static_cast<size_t>(depCount));
        std::vector<Items> sold(static_cast<size_t>(depCount));
        for (const ItemInfo &item : m_items) {
            // Leaves out items without auxiliary information, joint sales, master codes and
            // packages, on either side of a tie.
            if (!item.kind.aux || item.kind.jyMode == '2'
                || (item.kind.pluType != '0' && item.kind.pluType != '2'))
                continue;
            // Managed by amount makes a counted item, managed in neither way a sales item. An item
            // managed by quantity only falls in neither list.
            if (item.kind.isTotal == '1')
                counted[size_t(item.department)].push_back(&item);
            else if (item.kind.isCount == '0')
                sold[size_t(item.department)].push_back(&item);
        }
        std::vector<int> deps, capacity;
        std::vector<double> weights;
        for (int dep : m_businessLeaves) {
            // A tie needs both sides in the same department. An empty sales list would also make
            // the modulo below divide by zero.
            if (counted[size_t(dep)].empty() || sold[size_t(dep)].empty())
                continue;
            deps.push_back(dep);
            capacity.push_back(int(counted[size_t(dep)].size()));
            weights.push_back(double(capacity.back()));
        }
        const std::vector<int> take = shares(weights, capacity, qMax(0, wanted));
        for (size_t i = 0; i < deps.size(); ++i) {
            const auto &pd = counted[size_t(deps[i])];
            const auto &xs = sold[size_t(deps[i])];
            for (int t = 0; t < take[i]; ++t) {
                // Counted items are used in order, each once, while the sales items repeat: five
                // counted and two sales items give sales items 0, 1, 0, 1, 0.
                rows.add({pd[size_t(t)]->code, d[deps[i]].code, xs[size_t(t) % xs.size()]->code});
                if (rows.total() % 20000 == 0)
                    progress(QString("以盘定销商品 %1/%2").arg(rows.total()).arg(wanted));
            }
        }
        rows.finish();
        if (rows.total() < wanted)
            progress(QString("以盘定销商品 %1 条（盘点商品只够这么多）").arg(rows.total()));
    }

    db::Database &m_db;
    // A QSqlDatabase is a handle, so this copy uses the same connection as m_db and its statements
    // run inside the transaction opened by demo().
    QSqlDatabase m_c;
    const DemoOptions &m_options;
    Rng m_rng;
    std::vector<int> m_businessLeaves;
    int m_fixedDepartment = 0;
    int m_warehouse = -1;
    std::vector<ItemInfo> m_items;
};

// Writes one log entry that names what was removed, or says that nothing but demo data was there.
// It is called before the commit, and after build(), so the text is only written once the data
// exist.
void logDemoReplace(const QSqlDatabase &c, const QStringList &removed)
{
    logOperation(c, QStringLiteral("demo"),
                 removed.isEmpty()
                     ? QStringLiteral("--replace：没有删除非演示数据，已生成演示数据")
                     : QStringLiteral("--replace 删除%1，已生成演示数据")
                           .arg(removed.join(QStringLiteral("，"))));
}

} // namespace

// Returns the static table itself and stores its length in count, which must not be null. The
// caller does not own the array.
const DemoUser *demoUsers(int *count)
{
    *count = int(sizeof(kUsers) / sizeof(kUsers[0]));
    return kUsers;
}

// Creates the demo data and returns the password given to the demo users, which the caller needs
// because a generated one cannot be repeated from the seed. Throws db::Error for a negative item
// count, or if other data are present and replacing them was not asked for.
QString demo(db::Database &database, const DemoOptions &options)
{
    if (options.items < 0)
        throw db::Error("zydb：演示商品的数量不能是负数");
    // Runs before the transaction below is opened, so its work is not part of it.
    init(database);
    if (options.replace == DemoReplace::OnlyDemoRows) {
        const QStringList foreign = foreignRows(database);
        if (!foreign.isEmpty())
            throw db::Error(
                QStringLiteral("zydb：数据库中有不是演示数据的内容，生成演示数据会删除或替换："
                               "\n  %1\n加上 --replace 才会删除它们并生成演示数据。")
                    .arg(foreign.join(QStringLiteral("\n  "))));
    }
    // A per-user database's passwords are its roles' and travel in the login block: 10 bytes.
    const QString password = !options.password.isEmpty() ? options.password
        : randomPassword(loginLayout(database) == LoginLayout::PerUser ? 10 : 14);
    // Covers everything from the first delete to the log entry. The commit is reached only if no
    // step has thrown.
    db::Transaction transaction(database);
    // A replacing demo removes a store's own rows: what it removed goes to the operation log
    // in the same transaction, so that neither stays without the other.
    const QStringList removed = options.replace == DemoReplace::Everything
        ? foreignCounts(database)
        : QStringList();
    // The removed rows were counted above because build() deletes them; afterwards there would be
    // nothing left to count.
    DemoBuilder(database, options).build(password);
    if (options.replace == DemoReplace::Everything)
        logDemoReplace(database.connection(), removed);
    transaction.commit();
    // Fresh statistics, so that the lists' plans fit the rows just made: of the demo's own
    // tables only (the owner of a PostgreSQL database may not analyze the system catalogues).
    for (const char *table : kAnalyzed)
        detail::run(database.connection(), QStringLiteral("analyze %1").arg(QLatin1String(table)));
    return password;
}

} // namespace zydb
