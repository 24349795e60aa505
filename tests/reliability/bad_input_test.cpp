// Hostile and odd texts typed as codes, query values and filter values, through the real paths:
// each one is stored exactly as typed or refused (with a message where the path gives one), and
// none changes what a statement does: every other row of the database stays as it was.
#include "ReliabilityFixture.h"

#include "common/OperationLog.h"
#include "common/UserRights.h"
#include "locations/HwGl.h"
#include "locations/LocationItems.h"
#include "stockcount/YpDx.h"
#include "stockcount/YpDxStore.h"

#include "gridtool/ConditionBuilder.h"
#include "gridtool/FilterBuilder.h"

#include "db/StoredProc.h"

#include <gtest/gtest.h>

namespace {

struct BadText
{
    const char *name;
    QString text;
};

std::ostream &operator<<(std::ostream &out, const BadText &t)
{
    return out << t.name;
}

const BadText Cases[] = {
    {"quote", "O'Brien"},
    {"double_quote", "a\"b"},
    {"percent", "50%"},
    {"underscore", "P_"},
    {"backslash", "a\\b\\"},
    {"semicolon", "x');delete from tKcHwPlu;--"},
    {"line_comment", "P1 --"},
    {"block_comment", "/*P1*/"},
    {"control", QString("P\x01") + QChar(0x7f)},
    {"tab_newline", "P\t1\n"},
    {"chinese", "可乐一号"},
    {"too_long", QString(40, QChar('Z'))},
};

class BadInputTest : public reltest::ReliabilityTest, public testing::WithParamInterface<BadText>
{
protected:
    // Every table the paths below may touch or read, each row flattened, in a fixed order.
    QStringList snapshot()
    {
        QStringList all;
        for (const char *sql :
             {"select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu order by 1, 4, 2, 3",
              "select PdPluCode, DepCode, XsPluCode from tKcYpDx order by 2, 1",
              "select HwCode, HwName, IsLast from tBmHw order by 1",
              "select DepCode, DepName, IsLast from tBmDept order by 1",
              "select PluCode, PluName, BarCode from tXtPlu order by 1",
              "select PluCode, DepCode from tXtKc order by 1, 2",
              "select UserCode, DepCode from tXtRightDept order by 1, 2",
              "select UGrpCode, FunCode, IsAccess, IsInsert from tXtRightFunc order by 1, 2"})
            all << QString::fromLatin1(sql) << database().rows(QString::fromLatin1(sql));
        return all;
    }
    int count(const QString &table, const QString &column, const QString &value)
    {
        db::Database &d = database().db();
        QSqlQuery q(d.connection());
        q.prepare(QString("select count(*) from %1 where %2 = ?").arg(table, column));
        q.addBindValue(value);
        if (!q.exec() || !q.next())
            throw db::Error(q.lastError().text());
        return q.value(0).toInt();
    }
};

TEST_P(BadInputTest, CodesAreStoredAsTypedOrRefusedAndChangeNothingElse)
{
    const QString code = GetParam().text;
    const QStringList before = snapshot();

    // An assignment with the code as item code.
    int next = ReadMaxSerialNo("0101");
    const bool added = AddItemToLocation(code, "0101", "0101", next);
    EXPECT_EQ(count("tKcHwPlu", "PluCode", code), added ? 1 : 0) << "stored exactly as typed";
    // A tie with the code as stock-count item.
    const bool tied = StoreTie(code, "P4", "0101");
    EXPECT_EQ(count("tKcYpDx", "PdPluCode", code), tied ? 1 : 0);
    // The same code as the location and department of a delete: nothing of that name exists.
    EXPECT_TRUE(DeleteLocationItems(code, code, code));
    EXPECT_TRUE(RemoveTie(code, code));
    // Department access with the code: no such department, and no error.
    EXPECT_FALSE(CanAccessDept("0001", code));

    QStringList after = snapshot();
    if (added)
        after.removeAll(QString("0101|%1|0101|%2").arg(code).arg(next));
    if (tied)
        after.removeAll(QString("%1|0101|P4").arg(code));
    EXPECT_EQ(after, before);
    if (zytest::engine() == db::Engine::Postgres && code.size() > 13) {
        EXPECT_FALSE(added || tied) << "the server refuses a code longer than its column";
    }
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
}

TEST_P(BadInputTest, LogTextsAreStoredUnchanged)
{
    const QString text = GetParam().text;
    LogOperation("KC", text.left(100), text);
    EXPECT_EQ(logRows(), QStringList {"P|KC|" + text.left(100) + "|" + text});
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
}

TEST_P(BadInputTest, QueryValuesAreValuesOrRefusedWithAMessage)
{
    const QString value = GetParam().text;
    // The item is stored under that code first where the database takes it.
    int next = ReadMaxSerialNo("0101");
    const bool added = AddItemToLocation(value, "0101", "0101", next);
    const QStringList before = snapshot();

    auto *screen = new TfrmHwGl(application());
    for (auto op : {gridtool::Operator::Equal, gridtool::Operator::BeginsWith,
                    gridtool::Operator::Contains}) {
        gridtool::ConditionTerm term;
        term.field = {"PluCode", "商品编码", gridtool::ValueType::Text};
        term.op = op;
        term.value = value;
        const gridtool::BuiltCondition built = gridtool::buildCondition({term});
        if (!built.ok) {
            EXPECT_FALSE(built.error.isEmpty()) << "a refusal says why";
            continue;
        }
        screen->WhereSql = " " + built.condition + " ";
        screen->LoadLocationItems("<全部>", "0101");
        db::DataSet *list = screen->spShowXcPlu;
        ASSERT_TRUE(list->isOpen());
        // The condition finds the rows of that very code and no other.
        QStringList codes;
        for (int row = 0; row < list->recordCount(); ++row)
            codes << list->value(row, list->fieldIndex("PluCode")).toString();
        EXPECT_EQ(codes, added ? QStringList {value} : QStringList {})
            << gridtool::operatorTitle(op).toStdString() << " " << built.condition.toStdString();
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(boxes().texts().isEmpty()) << boxes().texts().join('\n').toStdString();
    delete screen;
}

TEST_P(BadInputTest, FilterValuesAreValuesOrRefusedWithAMessage)
{
    const QString value = GetParam().text;
    int next = ReadMaxSerialNo("0101");
    const bool added = AddItemToLocation(value, "0101", "0101", next);
    auto *screen = new TfrmHwGl(application());
    screen->LoadLocationItems("<全部>", "0101");
    db::DataSet *list = screen->spShowXcPlu;
    const int all = list->recordCount();

    gridtool::ConditionTerm term;
    term.field = {"PluCode", "商品编码", gridtool::ValueType::Text};
    term.op = gridtool::Operator::Equal;
    term.value = value;
    const gridtool::BuiltCondition built = gridtool::buildFilter({term});
    if (!built.ok) {
        EXPECT_FALSE(built.error.isEmpty()) << "a refusal says why";
    } else {
        try {
            list->setFilter(built.condition);
            list->setFiltered(true);
            // The list shows codes trimmed, as every reader does: a code stored with blanks
            // at its end is found by the text it shows.
            const bool shownAsTyped = value.trimmed() == value;
            EXPECT_EQ(list->recordCount(), added && shownAsTyped ? 1 : 0)
                << built.condition.toStdString();
        } catch (const db::Error &e) {
            ADD_FAILURE() << "a built filter is refused: " << e.message().toStdString();
        }
        list->setFiltered(false);
        EXPECT_EQ(list->recordCount(), all);
    }
    delete screen;
}

INSTANTIATE_TEST_SUITE_P(Texts, BadInputTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<BadText> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
