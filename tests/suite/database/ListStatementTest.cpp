// The list procedures against the statements shipped before migration 009 (bench/reference), over
// a generated data set of 20,000 assignments and 8,000 ties: for every case of rights, node,
// department, condition and order the screens can hand over, both give the same rows with the
// same values in the same order. Run through the data layer on each engine.

#include "support/ReferenceProcedures.h"
#include "support/TestDatabase.h"

#include "db/ColumnNames.h"
#include "db/ConditionText.h"
#include "db/Query.h"
#include "db/StoredProc.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using zytest::TestDatabase;

const char *const kAll = "<全部>";

// Codes with LIKE's pattern characters, codes without a master row, items without a master row.
const char *const kDepartments[][2] = {
    {"01", "超市部"},   {"0101", "食品课"}, {"010101", "休闲食品组"}, {"010102", "粮油组"},
    {"0102", "日化课"}, {"02", "百货部"},   {"0201", "家电课"},       {"0_1", "下划线部"},
    {"0%2", "百分部"},  {"03", "生鲜部"}};
const char *const kOrphanDepartments[] = {"09", "0X1", "0101 9", "0_"};
const char *const kLocations[][2] = {{"01", "一号仓库"}, {"0101", "A区"},    {"010101", "A区1排"},
                                     {"010102", "A区2排"}, {"02", "二号仓库"}, {"0201", "冷藏间"},
                                     {"0_1", "过道"}};
const char *const kOrphanLocations[] = {"03", "0_", "0%1"};

// Rights: overlapping prefixes, trailing blanks, blank (everything), pattern characters.
const char *const kRights[][2] = {{"U1", "01"},     {"U1", "09  "},  {"U2", "010101"},
                                  {"U4", "   "},    {"U5", "0_"},    {"U6", "0%"},
                                  {"U7", "01"},     {"U7", "0101"},  {"U8", "01  "},
                                  {"U8", "0201"},   {"U9", "0X"},    {"U9", "02"},
                                  {"UA", "010101"}, {"UA", "0101 "}, {"UA", "0"}};

QString pick(std::mt19937 &rng, const QStringList &from)
{
    return from.at(int(rng() % unsigned(from.size())));
}

void insertRows(TestDatabase &t, const QString &head, const QStringList &rows)
{
    for (qsizetype i = 0; i < rows.size(); i += 500)
        t.exec(head + rows.mid(i, 500).join(QLatin1Char(',')));
}

QString quote(const QString &s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QLatin1String("''"))
        + QLatin1Char('\'');
}

void fill(TestDatabase &t)
{
    std::mt19937 rng(20240611);
    QStringList deps, depAll, hws, hwAll, rows;
    for (const auto &d : kDepartments) {
        rows << QString("(%1, %2, '1')").arg(quote(d[0]), quote(QString::fromUtf8(d[1])));
        deps << d[0];
    }
    insertRows(t, "insert into tBmDept (DepCode, DepName, IsLast) values ", rows);
    depAll = deps;
    for (const char *d : kOrphanDepartments)
        depAll << d;
    rows.clear();
    for (const auto &l : kLocations) {
        rows << QString("(%1, %2, '1')").arg(quote(l[0]), quote(QString::fromUtf8(l[1])));
        hws << l[0];
    }
    insertRows(t, "insert into tBmHw (HwCode, HwName, IsLast) values ", rows);
    hwAll = hws;
    for (const char *l : kOrphanLocations)
        hwAll << l;
    rows.clear();
    QStringList items;
    for (int i = 0; i < 3000; ++i) {
        const QString code = QString::number(10000001 + i * 7);
        items << code;
        if (i % 50 == 7)
            continue; // an item without a master row
        rows << QString("(%1, %2, %3, '%4', '%5')")
                    .arg(quote(code), quote(QStringLiteral("商品%1").arg(i % 400)),
                         QString::number(double(i % 13) / 4.0, 'f', 2), QChar('0' + i % 2),
                         QChar('0' + i % 3 / 2));
    }
    insertRows(t, "insert into tXtPlu (PluCode, PluName, Weight, IsCount, IsTotal) values ", rows);
    rows.clear();
    for (int i = 0; i < 20000; ++i) {
        rows << QString("(%1, %2, %3, %4)")
                    .arg(quote(pick(rng, hwAll)), quote(pick(rng, items)), quote(pick(rng, depAll)),
                         QString::number(int(rng() % 400)));
    }
    insertRows(t, "insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values ", rows);
    rows.clear();
    for (const auto &r : kRights)
        rows << QString("(%1, %2)").arg(quote(r[0]), quote(r[1]));
    insertRows(t, "insert into tXtRightDept (UserCode, DepCode) values ", rows);
    rows.clear();
    // Ties: unique per department and stock-count item.
    for (int i = 0; i < 8000; ++i) {
        const QString dep = depAll.at(i % depAll.size());
        rows << QString("(%1, %2, %3)")
                    .arg(quote(items.at((i / depAll.size() * 5 + i % 3) % items.size())), quote(dep),
                         quote(pick(rng, items)));
    }
    rows.removeDuplicates();
    insertRows(t, "insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values ", rows);
}

// Every value of every row, in order.
QStringList flatten(db::DataSet &set)
{
    QStringList out;
    for (set.first(); !set.isEof(); set.next()) {
        QStringList cells;
        for (const QString &f : set.fieldNames())
            cells << set.text(f);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QVariant screenText(const QString &text, const db::ColumnNames &names)
{
    return QVariant::fromValue(db::ConditionText(text, names));
}

const db::ColumnNames kHwNames(
    {"HwCode", "HwName", "PluCode", "PluName", "DepCode", "DepName", "SerialNo"});

QStringList hwList(TestDatabase &t, const char *proc, const QString &dep, const QString &hw,
                   const QString &user, const QString &where, const QString &order)
{
    db::StoredProc p;
    p.setDatabaseName(t.alias());
    p.setProcName(QString::fromLatin1(proc));
    p.setParam("@pDepCode", dep);
    p.setParam("@pHwCode", hw);
    p.setParam("@pUserCode", user);
    p.setParam("@pWhereSql", screenText(where, kHwNames));
    p.setParam("@pOrderSql", screenText(order, kHwNames));
    p.open();
    return flatten(p);
}

class ListStatementTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        m_db = std::make_unique<TestDatabase>();
        fill(*m_db);
        zytest::installReferenceProcedures(m_db->db());
    }
    std::unique_ptr<TestDatabase> m_db;
};

TEST_F(ListStatementTest, LocationListGivesTheReferenceRowsInOrder)
{
    const QStringList hws = {kAll, "", "01", "0101", "010101", "02", "03", "0_", "0%", "ZZ"};
    const QStringList deps = {kAll, "", "01", "0101", "0_", "09", "0%", "0101 "};
    const QStringList users = {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "UA"};
    // The query dialog's conditions and total orders (a tie of two rows would leave their
    // order to the engine).
    const QList<QPair<QString, QString>> texts = {
        {"", ""},
        {" 0=0 ", ""},
        {"PluName like '%1%'", ""},
        {"HwName = '' or DepName = ''", ""},
        {"", "SerialNo desc, HwCode, PluCode, DepCode"},
        {"DepCode like '01%'", "PluName, PluCode desc, HwCode, SerialNo, DepCode"},
    };
    int cases = 0, withRows = 0;
    long rows = 0;
    // Per user: the root with every text, every node, every department (and two mixed).
    QList<std::tuple<QString, QString, QString, QString>> combos;
    for (const auto &[where, order] : texts)
        combos.append({kAll, kAll, where, order});
    for (const QString &hw : hws)
        combos.append({hw, kAll, "", ""});
    for (const QString &dep : deps)
        combos.append({kAll, dep, "", ""});
    combos.append({"0101", "01", "", ""});
    combos.append({"01", "0_", "", ""});
    for (const QString &user : users) {
        for (const auto &[hw, dep, where, order] : combos) {
            SCOPED_TRACE(QString("user %1 hw [%2] dep [%3] where [%4] order [%5]")
                             .arg(user, hw, dep, where, order)
                             .toStdString());
            const QStringList expected
                = hwList(*m_db, "dbo.zyRefShowHwPlu", dep, hw, user, where, order);
            const QStringList got = hwList(*m_db, "dbo.sKcShowHwPlu", dep, hw, user, where, order);
            ASSERT_EQ(got.size(), expected.size());
            ASSERT_EQ(got, expected);
            ++cases;
            withRows += expected.isEmpty() ? 0 : 1;
            rows += expected.size();
        }
    }
    // The data set reaches every branch: most cases list rows, the blank right all 20,000.
    EXPECT_GT(withRows, cases / 2);
    EXPECT_EQ(hwList(*m_db, "dbo.sKcShowHwPlu", kAll, kAll, "U4", "", "").size(), 20000);
    EXPECT_GT(rows, 500000);
}

// PostgreSQL: the location list reads its item names by one index-only probe per row into the
// byte-compared index of migration 010 (a probe under the database's collation costs a C
// library comparison per key step), still from the ordered index with no sort, so that a
// cursor hands out the first rows at once.
TEST_F(ListStatementTest, LocationListProbesItemNamesByteCompared)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL plans only";
    m_db->exec("vacuum analyze tXtPlu");
    m_db->exec("vacuum analyze tKcHwPlu");
    const QStringList plan
        = m_db->rows("explain (costs off) select * from dbo.sKcShowHwPlu('<全部>', '<全部>', 'U4')");
    const QString text = plan.join(QLatin1Char('\n'));
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.contains("Index Only Scan using ixxtplucodename on txtplu"));
    EXPECT_TRUE(text.contains("Index Only Scan using ixkchwpluorder on tkchwplu k"));
    EXPECT_FALSE(text.contains("Sort"));
}

QStringList tieList(TestDatabase &t, const char *proc, const QString &dep, const QString &where,
                    const QString &order, const db::ColumnNames &names)
{
    db::StoredProc p;
    p.setDatabaseName(t.alias());
    p.setProcName(QString::fromLatin1(proc));
    p.setParam("@pDepCode", dep);
    p.setParam("@pWhereSql", screenText(where, names));
    p.setParam("@pOrderSql", screenText(order, names));
    p.open();
    return flatten(p);
}

TEST_F(ListStatementTest, TieListGivesTheReferenceRowsInOrder)
{
    // The tie list's fields and the item master's columns, as the batch screen names them.
    db::Query q;
    q.setDatabaseName(m_db->alias());
    q.setSql({"select * from tXtPlu where 0 = 1"});
    q.open();
    db::ColumnNames names(q.fieldNames());
    names += db::ColumnNames({"DepCode", "DepName", "PdPluCode", "XsPluCode"});
    const QStringList deps = {kAll, "", "01", "0101", "010101", "0_", "0%", "09", "ZZ"};
    const QList<QPair<QString, QString>> texts = {
        {"", ""},
        {" 0=0 ", ""},
        {"XsPluCode like '%3%'", ""},
        {"PluName like '%1%'", ""},
        {"(IsCount='1' Or IsTotal='1') and PluCode <> '10000008'", ""},
        {"PluName is null", ""},
        {"", "PdPluCode desc, DepCode"},
        {" 0=0 ", "Weight, PdPluCode desc, DepCode"},
    };
    int withRows = 0, cases = 0;
    for (const QString &dep : deps) {
        for (const auto &[where, order] : texts) {
            SCOPED_TRACE(QString("dep [%1] where [%2] order [%3]")
                             .arg(dep, where, order)
                             .toStdString());
            const QStringList expected
                = tieList(*m_db, "dbo.zyRefShowYpDxPlu", dep, where, order, names);
            const QStringList got = tieList(*m_db, "dbo.sKcShowYpDxPlu", dep, where, order, names);
            ASSERT_EQ(got.size(), expected.size());
            ASSERT_EQ(got, expected);
            ++cases;
            withRows += expected.isEmpty() ? 0 : 1;
        }
    }
    EXPECT_GT(withRows, cases / 2);
    EXPECT_GT(tieList(*m_db, "dbo.sKcShowYpDxPlu", kAll, "", "", names).size(), 7000);
}

} // namespace
