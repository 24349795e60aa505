// The grammar of condition and order texts: what it reads and how it writes it anew, what it
// refuses and why; and the read-only guard that stands behind it on PostgreSQL.
#include "support/TestDatabase.h"

#include "db/ConditionGrammar.h"
#include "db/ConditionText.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <gmock/gmock.h>

namespace {

const db::ColumnNames kNames({"PluCode", "PluName", "Qty", "SerialNo"}, {"A"});

struct Accepted
{
    const char *text;
    const char *sql; // the text written anew
};

class GrammarAccepts : public testing::TestWithParam<Accepted>
{
};

TEST_P(GrammarAccepts, AndWritesItAnewInOneForm)
{
    const Accepted &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const db::grammar::ParsedCondition parsed = db::grammar::parseCondition(text, kNames);
    ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.problem.toStdString();
    const QString sql = db::composeCondition(text, kNames, "查询条件");
    EXPECT_EQ(sql.toStdString(), c.sql);
    // The form written reads back to the same tree.
    if (!parsed.blank) {
        const db::grammar::ParsedCondition again = db::grammar::parseCondition(sql, kNames);
        ASSERT_TRUE(again.ok) << again.problem.toStdString();
        EXPECT_TRUE(again.tree == parsed.tree) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GrammarAccepts,
    testing::Values(
        Accepted {"", ""}, Accepted {" \t\r\n", ""}, Accepted {" 0=0 ", " 0=0 "},
        Accepted {"0=0", "(0 = 0)"}, Accepted {"(0=0)", "(0 = 0)"},
        Accepted {"PluCode='01'", "(PluCode = '01')"},
        Accepted {"pluCODE != 'x''y'", "(pluCODE <> 'x''y')"},
        Accepted {"Qty>=-5 AND qty<2.50", "(Qty >= -5 and qty < 2.50)"},
        Accepted {"Qty=-5", "(Qty = -5)"},
        Accepted {"A.PluName like '%牛奶%' escape '!'", "(A.PluName like '%牛奶%' escape '!')"},
        Accepted {"PluName NOT LIKE 'a\\%'", "(PluName not like 'a\\%')"},
        Accepted {"SerialNo between 2 and '12' and PluCode = '1'",
                  "((SerialNo between 2 and '12') and PluCode = '1')"},
        Accepted {"PluCode in ('P01', 'PNT', 7, -1)", "(PluCode in ('P01', 'PNT', 7, -1))"},
        Accepted {"PluCode not in ('a')", "(PluCode not in ('a'))"},
        Accepted {"(PluName is null or PluName = '')", "((PluName is null) or PluName = '')"},
        Accepted {"PluName is not null", "(PluName is not null)"},
        Accepted {"not not PluCode = '1'", "(not (not PluCode = '1'))"},
        Accepted {"not (Qty = 1 or Qty = 2) and PluCode = 'x'",
                  "((not (Qty = 1 or Qty = 2)) and PluCode = 'x')"},
        Accepted {"Qty = 1 or ((PluCode = '1') and (Qty = 2 and SerialNo = 3))",
                  "(Qty = 1 or (PluCode = '1' and Qty = 2 and SerialNo = 3))"},
        Accepted {"cast(SerialNo as varchar(40)) like '%5%' escape '!'",
                  "(cast(SerialNo as varchar(40)) like '%5%' escape '!')"},
        Accepted {"PluName = ' ) union select 1; -- /* $$ \\ \" '",
                  "(PluName = ' ) union select 1; -- /* $$ \\ \" ')"},
        Accepted {"PluName = 'E''x''' or PluName = '可口可乐　'",
                  "(PluName = 'E''x''' or PluName = '可口可乐　')"}),
    [](const testing::TestParamInfo<Accepted> &info) {
        return "case" + std::to_string(info.index);
    });

// On the engine, the text written anew finds what the text itself finds (or fails as it does).
TEST(GrammarOnTheEngine, TheWrittenTextFindsWhatTheTextFinds)
{
    ZY_REQUIRE_ENGINE();
    zytest::TestDatabase t(false);
    t.exec("create table tg (PluCode varchar(13), PluName varchar(30), Qty integer, "
           "SerialNo integer)");
    t.exec("insert into tg values ('01', 'a%', 1, 2), ('P01', '牛奶', -5, 12), "
           "('x''y', 'a\\b', 3, null), ('PNT', null, 2, 7), ('1', '', 0, 3)");
    const auto outcome = [&](const QString &condition) {
        try {
            return t.rows("select PluCode from tg A where " + condition + " order by PluCode");
        } catch (const db::Error &) {
            return QStringList({"(error)"});
        }
    };
    for (const char *text :
         {"PluCode='01'", "pluCODE != 'x''y'", "Qty>=-5 AND qty<2.50", "Qty=-5",
          "A.PluName like '%牛奶%' escape '!'", "PluName NOT LIKE 'a\\%'",
          "SerialNo between 2 and '12' and PluCode <> '1'", "PluCode in ('P01', 'PNT')",
          "PluCode not in ('a')", "(PluName is null or PluName = '')", "PluName is not null",
          "not not PluCode = '1'", "not (Qty = 1 or Qty = 2) and PluCode <> 'x'",
          "cast(SerialNo as varchar(40)) like '%2%' escape '!'", "PluName = 'a\\b'",
          "PluName like 'a!%' escape '!'", "Qty in (1, -5)", "0=0", "1=0"}) {
        const QString original = QString::fromUtf8(text);
        const QString written = db::composeCondition(original, kNames, "查询条件");
        EXPECT_EQ(outcome(written), outcome(original)) << text << " -> " << written.toStdString();
        EXPECT_NE(outcome(original), QStringList({"(error)"})) << text;
    }
}

struct Refused
{
    const char *text;
    const char *why; // a part of the reason
};

class GrammarRefuses : public testing::TestWithParam<Refused>
{
};

TEST_P(GrammarRefuses, WithAReasonNamingTheText)
{
    const Refused &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    try {
        db::composeCondition(text, kNames, "查询条件");
        ADD_FAILURE() << c.text << " was accepted";
    } catch (const db::Error &e) {
        EXPECT_THAT(e.message().toStdString(),
                    testing::AllOf(testing::StartsWith("查询条件被拒绝（"),
                                   testing::HasSubstr(c.why),
                                   testing::EndsWith("）：" + text.simplified().toStdString())));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GrammarRefuses,
    testing::Values(
        Refused {"lo_from_bytea(0, '\\x41') > 0", "含有函数调用“lo_from_bytea(”"},
        Refused {"set_config('statement_timeout','0',false) is not null",
                 "含有函数调用“set_config(”"},
        Refused {"pg_advisory_lock(1) is not null", "函数调用“pg_advisory_lock(”"},
        Refused {"PluCode = '1' and pg_notify('c', 'x') is null", "函数调用“pg_notify(”"},
        Refused {"dbo.sKcInsertHw ('ZZ99') is null", "函数调用“dbo.sKcInsertHw(”"},
        Refused {"Qty > (select count(*) from tXtUser)", "含有子查询或另一条语句（select）"},
        Refused {"exists (select 1)", "函数调用“exists(”"},
        Refused {"Qty in (select 1)", "含有子查询或另一条语句（select）"},
        Refused {"Qty < (with recursive r(n) as (select 1 union all select n + 1 from r) "
                 "select count(*) from r)",
                 "（with）"},
        Refused {"1=0 union all select PluCode from tXtPlu", "（union）"},
        Refused {"1=0) union all select 1 --", "（union）"},
        Refused {"PluCode = '1' -- x", "含有注释"},
        Refused {"PluCode = '\\' ' union all select HwCode from tBmHw --'", "第 15 个字符处应为结尾"},
        Refused {"PluCode = E'\\' '", "含有 E'' 文本"}, Refused {"PluCode = X'41'", "X''"},
        Refused {"PluCode = $$x$$", "含有 $ 引用"}, Refused {"\"PluCode\" = 1", "双引号"},
        Refused {"PluCode = 1; delete from tXtPlu", "含有分号"},
        Refused {"PluCode = 1 /* x */", "含有注释"}, Refused {"Qty::text = '1'", "类型转换“::”"},
        Refused {"cast(Qty as integer) = 1", "只能转换为 varchar"},
        Refused {"cast('1' as varchar(4)) = PluCode", "字段名"},
        Refused {"PluCode || 'x' = 'y'", "运算符“||”"}, Refused {"Qty + 1 > 2", "运算符“+”"},
        Refused {"Qty == 1", "运算符“==”"}, Refused {"PluCode = \\'", "反斜杠"},
        Refused {"PluCode = 'open", "引号没有闭合"}, Refused {"(Qty = 1", "左括号没有闭合"},
        Refused {"Qty = 1)", "右括号多于左括号"}, Refused {"Secret = 1", "不认识的字段“Secret”"},
        Refused {"B.PluCode = 1", "不认识的字段“B.PluCode”"},
        Refused {"current_user = 'x'", "不认识的字段“current_user”"},
        Refused {"PluCode = 1e5", "数字“1e5”"}, Refused {"PluCode = '\x01'", "控制字符"},
        Refused {"PluCode like 'a' escape 'ab'", "一个字符"},
        Refused {"PluCode = 1 = 1", "结尾"}, Refused {"Qty = 1 and", "在结尾处缺少"},
        Refused {"PluCode　= '1'", "第 8 个字符“　”不允许"}),
    [](const testing::TestParamInfo<Refused> &info) {
        return "case" + std::to_string(info.index);
    });

TEST(Grammar, NestingAndLengthAreBounded)
{
    const QString deep = QString(65, '(') + "Qty = 1" + QString(65, ')');
    EXPECT_THAT(db::conditionTextProblem(deep, db::ConditionText::Condition, kNames).toStdString(),
                testing::HasSubstr("嵌套"));
    const QString shallow = QString(64, '(') + "Qty = 1" + QString(64, ')');
    EXPECT_EQ(db::conditionTextProblem(shallow, db::ConditionText::Condition, kNames), "");
    // A tree nested as deep as may be still reads back once written anew.
    QString nots;
    for (int i = 0; i < 30; ++i)
        nots += "not ";
    const QString written = db::composeCondition(nots + "Qty = 1", kNames, "查询条件");
    EXPECT_EQ(db::conditionTextProblem(written, db::ConditionText::Condition, kNames), "");
    EXPECT_THAT(db::conditionTextProblem("not " + nots + "Qty = 1", db::ConditionText::Condition,
                                         kNames)
                    .toStdString(),
                testing::HasSubstr("条件嵌套超过 30 层"));
    EXPECT_THAT(db::conditionTextProblem(QString(70000, ' '), db::ConditionText::Condition,
                                         kNames)
                    .toStdString(),
                testing::HasSubstr("超过"));
}

TEST(Grammar, OrderTextsAreNamesWithADirection)
{
    EXPECT_EQ(db::composeOrder("  ", kNames, "排序文本"), "");
    EXPECT_EQ(db::composeOrder("PluCode DESC,A.PluName asc , qty", kNames, "排序文本"),
              "PluCode desc, A.PluName, qty");
    for (const char *bad : {"PluCode, (select 1)", "pg_sleep(330)", "PluCode desc; delete from t",
                            "1", "PluCode nulls first", "Secret", "PluCode desc desc",
                            "PluCode,", "PluCode -- x"}) {
        EXPECT_THROW(db::composeOrder(bad, kNames, "排序文本"), db::Error) << bad;
    }
}

// A plain text in a condition parameter names nothing; a ConditionText brings its names.
TEST(Grammar, AParameterValueBringsItsNames)
{
    using db::ConditionText;
    EXPECT_EQ(ConditionText::composeParam(QString(" 0=0 "), ConditionText::Condition, "查询条件"),
              " 0=0 ");
    EXPECT_EQ(ConditionText::composeParam(QString("1=0"), ConditionText::Condition, "查询条件"),
              "(1 = 0)");
    EXPECT_THROW(ConditionText::composeParam(QString("Qty = 1"), ConditionText::Condition, "查询条件"),
                 db::Error);
    const QVariant typed = QVariant::fromValue(ConditionText("Qty = 1", kNames));
    EXPECT_EQ(ConditionText::composeParam(typed, ConditionText::Condition, "查询条件"),
              "(Qty = 1)");
    EXPECT_EQ(typed.toString(), "Qty = 1");
    EXPECT_EQ(ConditionText::composeParam(QVariant::fromValue(ConditionText("Qty desc", kNames)),
                                          ConditionText::Order, "排序文本"),
              "Qty desc");
}

TEST(Grammar, SelectListNamesAreItsColumns)
{
    const db::ColumnNames n
        = db::ColumnNames::fromSelectList(" PluCode, A.PluName,P.Weight as W, X y, 1+2 z");
    EXPECT_EQ(n.columns(), QStringList({"PluCode", "PluName", "W", "y"}));
    EXPECT_EQ(n.qualifiers(), QStringList({"A", "P"}));
    EXPECT_TRUE(n.contains("a", "plucode"));
    EXPECT_FALSE(n.contains("B", "PluCode"));
    EXPECT_FALSE(n.contains("", "Weight"));
}

// ---- the read-only guard behind the grammar (PostgreSQL)

class ReadOnlyGuard : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        if (zytest::engine() != db::Engine::Postgres)
            GTEST_SKIP() << "PostgreSQL's read-only transaction";
        t = std::make_unique<zytest::TestDatabase>(false);
    }

    QString setting(const char *name)
    {
        return t->scalar(QString("select current_setting('%1')").arg(name)).toString();
    }

    // A statement read where nothing can write (or refused there: either will do).
    void readOnly(const QString &sql)
    {
        db::Query q;
        q.setDatabaseName(t->alias());
        q.setSql({sql});
        q.setReadOnly(true);
        try {
            q.open();
        } catch (const db::Error &) {
        }
    }

    std::unique_ptr<zytest::TestDatabase> t;
};

// What a statement did inside the guard does not outlast it: the transaction is rolled back.
TEST_F(ReadOnlyGuard, NothingTheStatementDidOutlastsIt)
{
    const QString timeout = setting("statement_timeout");
    const int objects = t->scalar("select count(*) from pg_largeobject_metadata").toInt();
    for (bool inTransaction : {false, true}) {
        if (inTransaction)
            t->db().beginTransaction();
        readOnly("select set_config('statement_timeout', '4321', false)");
        readOnly("select set_config('standard_conforming_strings', 'off', false)");
        readOnly("select lo_from_bytea(0, 'x'::bytea)");
        EXPECT_EQ(setting("statement_timeout"), timeout) << inTransaction;
        EXPECT_EQ(setting("standard_conforming_strings"), "on") << inTransaction;
        EXPECT_EQ(t->scalar("select count(*) from pg_largeobject_metadata").toInt(), objects);
        if (inTransaction) {
            EXPECT_TRUE(t->db().inTransaction());
            t->db().commit();
        }
    }
    EXPECT_EQ(t->scalar("select count(*) from pg_largeobject_metadata").toInt(), objects);
}

// Texts are read the standard way inside the guard, whatever the session says.
TEST_F(ReadOnlyGuard, QuotedTextsReadTheStandardWayWhateverTheSession)
{
    t->exec("set standard_conforming_strings = off");
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"select '\\' as a"});
    q.setReadOnly(true);
    q.open();
    EXPECT_EQ(q.text("a"), "\\");
    EXPECT_EQ(setting("standard_conforming_strings"), "off");
    t->exec("set standard_conforming_strings = on");
}

} // namespace
