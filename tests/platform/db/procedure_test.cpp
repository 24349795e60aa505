// Stored procedures on both engines: the zyProc catalogue on SQLite, dbo functions on
// PostgreSQL, called through db::StoredProc and through "Exec" statements of db::Query.
#include "support/TestDatabase.h"

#include "db/ConditionText.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/StoredProc.h"

#include <gmock/gmock.h>

namespace {

class ProcedureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table t (code varchar(8) primary key, dep varchar(8), qty integer)");
        t->exec("insert into t values ('01', 'A', 1)");
        t->exec("insert into t values ('02', 'A', 2)");
        t->exec("insert into t values ('03', 'B', 3)");
        if (zytest::engine() == db::Engine::Sqlite) {
            t->exec("create table zyProc (ProcName varchar(60), StmtNo integer, Params text, "
                    "WhereParam text, OrderParam text, DefaultOrder text, Body text)");
            // WhereParam and OrderParam name the parameters whose text fills {WHERE} and {ORDER}
            // in the body; pDep stays an ordinary bound value. With an empty order the list falls
            // back to DefaultOrder, 'code desc'.
            t->exec("insert into zyProc values ('dbo.sList', 1, 'pDep,pWhereSql,pOrderSql', "
                    "'pWhereSql', 'pOrderSql', 'code desc', "
                    "'select code as \"Code\", qty as \"Qty\" from t where dep = "
                    ":pDep{WHERE}{ORDER}')");
            // The two rows share one ProcName and are told apart by StmtNo: statement 1 sets qty,
            // statement 2 sets dep. Calling the procedure has to run both.
            t->exec("insert into zyProc values ('dbo.sSetQty', 1, 'pCode,pQty', null, null, null, "
                    "'update t set qty = :pQty where code = :pCode')");
            t->exec("insert into zyProc values ('dbo.sSetQty', 2, 'pCode,pQty', null, null, null, "
                    "'update t set dep = ''Z'' where code = :pCode')");
        } else {
            t->exec("create schema dbo");
            // Only the condition and the order are pasted into the statement; pDep goes in through
            // "using" as $1. The brackets around the condition keep an "or" in it from reaching
            // past the dep filter. A null or blank order becomes 'code desc', as on SQLite.
            t->exec(R"(create function dbo.sList(pDep text, pWhereSql text, pOrderSql text)
                returns table ("Code" varchar, "Qty" integer) language plpgsql as $$
                begin
                  return query execute 'select code, qty from t where dep = $1'
                    || case when trim(coalesce(pWhereSql, '')) <> '' then ' and (' || pWhereSql || ')' else '' end
                    || ' order by ' || coalesce(nullif(trim(pOrderSql), ''), 'code desc')
                    using pDep;
                end $$)");
            // This does in one function what the two zyProc rows do on SQLite, so a changed dep
            // shows that the second update ran too.
            t->exec(R"(create function dbo.sSetQty(pCode text, pQty integer) returns integer
                language plpgsql as $$
                begin
                  update t set qty = pQty where code = pCode;
                  update t set dep = 'Z' where code = pCode;
                  return 0;
                end $$)");
        }
    }

    QStringList list(const QString &where, const QString &order = {},
                     const db::ColumnNames &names = ProcedureTest::names())
    {
        db::StoredProc p;
        p.setDatabaseName(t->alias());
        p.setProcName("dbo.sList");
        p.setParam("@pDep", "A");
        p.setParam("@pWhereSql", QVariant::fromValue(db::ConditionText(where, names)));
        p.setParam("@pOrderSql", QVariant::fromValue(db::ConditionText(order, names)));
        p.open();
        QStringList out;
        for (; !p.isEof(); p.next())
            out << p.text("code") + ":" + p.text("QTY");
        return out;
    }

    // The columns of t, which the conditions of dbo.sList may name.
    static db::ColumnNames names() { return db::ColumnNames({"code", "dep", "qty"}); }

    std::unique_ptr<zytest::TestDatabase> t;
};

TEST_F(ProcedureTest, ListWithConditionAndOrder)
{
    // With no condition both rows of department A come back, in the default descending order.
    EXPECT_EQ(list(""), QStringList({"02:2", "01:1"}));
    EXPECT_EQ(list("qty > 1"), QStringList({"02:2"}));
    EXPECT_EQ(list("", "code"), QStringList({"01:1", "02:2"}));
}

TEST_F(ProcedureTest, ConditionTextCarryingAnotherStatementChangesNothing)
{
    // The first text simply appends a statement. The second closes the wrapper's bracket, adds its
    // own statements and opens a bracket again, so that the whole would still be balanced.
    const QString attacks[] = {
        "0=0; delete from t",
        "0=0) order by code; delete from t; select code, qty from t where (0=0",
    };
    for (const QString &a : attacks) {
        EXPECT_THROW(list(a), db::Error) << a.toStdString();
        // The row count is read after each refusal, because an exception alone would not show that
        // the delete had not run first.
        EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 3) << a.toStdString();
    }
    // The order text is pasted in as well and needs the same protection as the condition.
    EXPECT_THROW(list("", "code; delete from t"), db::Error);
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 3);
    // The read-only transaction is over: writing works again.
    t->exec("delete from t where code = '03'");
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 2);
}

TEST_F(ProcedureTest, ExecProcRunsEveryStatement)
{
    db::StoredProc p;
    p.setDatabaseName(t->alias());
    // The name is written in lower case although it was created as dbo.sSetQty; procedure names
    // are found without regard to case on both engines.
    p.setProcName("dbo.ssetqty");
    p.setParam("@pCode", "01");
    p.setParam("@pQty", 9);
    p.execProc();
    // The 9 comes from the first statement and the Z from the second, so both have run.
    EXPECT_EQ(t->rows("select dep, qty from t where code = '01'"), QStringList({"Z|9"}));
    EXPECT_EQ(p.param("@PCODE").toString(), "01");
}

TEST_F(ProcedureTest, ExecStatementMapsPositionalArguments)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({" Exec dbo.sSetQty :Code,:Qty"});
    q.bind("Code", "02");
    q.bind("Qty", "7");
    q.exec();
    EXPECT_EQ(t->rows("select dep, qty from t where code = '02'"), QStringList({"Z|7"}));

    q.setSql({"exec dbo.sList 'A', :w, ''"});
    q.bind("w", QVariant::fromValue(db::ConditionText("qty >= 1", names())));
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("Code"), "01");
    // A positional condition is composed like a named one: a plain text names no column.
    q.bind("w", "qty >= 1");
    EXPECT_THROW(q.open(), db::Error);
    q.bind("w", "qty >= 1 or (select count(*) from t) > 0");
    EXPECT_THROW(q.open(), db::Error);

    q.setSql({"exec dbo.sSetQty :Code"});
    q.bind("Code", "03");
    if (zytest::engine() == db::Engine::Sqlite) {
        q.exec(); // missing arguments are NULL
        EXPECT_EQ(t->scalar("select count(*) from t where qty is null").toInt(), 1);
    }
    q.setSql({"exec dbo.sSetQty :Code, 1, 2, 3"});
    EXPECT_THROW(q.exec(), db::Error);
    q.setSql({"exec dbo.sSetQty :Code, qty + 1"});
    EXPECT_THROW(q.exec(), db::Error);
}

TEST_F(ProcedureTest, UnknownProcedureFails)
{
    db::StoredProc p;
    p.setDatabaseName(t->alias());
    p.setProcName("dbo.sNoSuch");
    // The unknown name has to fail at open(), and the object must not count as open afterwards.
    EXPECT_THROW(p.open(), db::Error);
    EXPECT_FALSE(p.isOpen());
    // The name becomes part of a statement too, so one that carries a second statement is refused.
    // The table still has its three rows.
    p.setProcName("dbo.x; drop table t");
    EXPECT_THROW(p.open(), db::Error);
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 3);
}

TEST_F(ProcedureTest, ListInsideTheCallersTransactionReadsOnlyAndTheTransactionGoesOn)
{
    t->db().beginTransaction();
    // The list must neither end the caller's transaction nor leave it read-only. The delete after
    // it shows that writing still works, and the rollback brings '02' back, which gives three rows
    // again.
    EXPECT_EQ(list("qty = 2"), QStringList({"02:2"}));
    EXPECT_TRUE(t->db().inTransaction());
    t->exec("delete from t where code = '02'"); // the caller's transaction still writes
    t->db().rollback();
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 3);
}

// A function that writes, called from a condition: the read-only guard stops it wherever the
// statement is opened (PostgreSQL; SQLite has no function that writes from a SELECT).
TEST_F(ProcedureTest, ConditionCallingAWritingFunctionWritesNothing)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL functions";
    // The function inserts a row and returns 1, so a select that merely calls it would write.
    t->exec("create function dbo.sTouch() returns integer language sql as "
            "$$ insert into t values ('99', 'X', 9) returning 1 $$");
    // The brackets are balanced and nothing leaves the wrapper, so the shape of the text gives no
    // reason to refuse it. What has to stop it is the read-only execution.
    const QString attack = "(select count(*) from dbo.sTouch()) > 0";
    EXPECT_THROW(list(attack), db::Error);
    // The guard has to hold both when the query runs on its own and when it runs inside a
    // transaction the caller has opened.
    for (bool inTransaction : {false, true}) {
        if (inTransaction)
            t->db().beginTransaction();
        db::Query q;
        q.setDatabaseName(t->alias());
        q.setSql({"select code from t where dep like :d and " + attack});
        q.bind("d", "A%");
        q.setReadOnly(true);
        EXPECT_THROW(q.open(), db::Error) << inTransaction;
        // In PostgreSQL a failed statement normally blocks the rest of its transaction. That the
        // update and the commit work here shows that the failure of the refused read was kept
        // apart from the caller's work.
        if (inTransaction) {
            // The caller's transaction is intact and still writes.
            t->exec("update t set qty = 5 where code = '01'");
            t->db().commit();
            EXPECT_EQ(t->scalar("select qty from t where code = '01'").toInt(), 5);
        }
    }
    // This is read after the commit, so an insert that had slipped through inside the transaction
    // would show up now.
    EXPECT_EQ(t->scalar("select count(*) from t where code = '99'").toInt(), 0);
}

TEST_F(ProcedureTest, ReadOnlyQueryRefusesAStatementThatWrites)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    // With "returning" an insert delivers rows and could be opened like a select, so having a
    // result set is no proof that a statement only reads.
    q.setSql({"insert into t values ('98', 'X', 8) returning code"});
    q.setReadOnly(true);
    EXPECT_THROW(q.open(), db::Error);
    EXPECT_EQ(t->scalar("select count(*) from t where code = '98'").toInt(), 0);
    // The same query object is used again and is still read-only; an ordinary select passes and
    // finds '02' and '03'.
    q.setSql({"select code from t where qty > 1 order by code"});
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
}

TEST_F(ProcedureTest, ConditionLeavingItsPlaceIsRefusedBeforeItRuns)
{
    // The union reads another table; nothing of it comes back.
    t->exec("create table secret (code varchar(8), qty integer)");
    t->exec("insert into secret values ('S1', 42)");
    // The first text closes the bracket and comments out the rest, the second keeps the brackets
    // balanced around its union. The third holds nothing but a comment, which is reason enough to
    // refuse it.
    const QString attacks[] = {
        "1=0) union all select code, qty from secret --",
        "1=0) union all select code, qty from secret where (1=1",
        "1=0 /* */",
    };
    for (const QString &a : attacks)
        EXPECT_THROW(list(a), db::Error) << a.toStdString();
    // An order text can leave its place in the same way, by closing a bracket it did not open.
    EXPECT_THROW(list("", "code) union select code, qty from secret order by (1"), db::Error);
}

// What a stored query, or another library at the grid-tools boundary, could send as a
// condition or order text: each is refused by the grammar with the text named, before
// anything runs, and nothing changed (rows, large objects, settings, advisory locks).
TEST_F(ProcedureTest, HostileConditionAndOrderTextsAreRefusedAndChangeNothing)
{
    t->exec("create table secret (code varchar(8), qty integer)");
    t->exec("insert into secret values ('S1', 42)");
    const bool pg = zytest::engine() == db::Engine::Postgres;
    const auto state = [&] {
        QStringList s = t->rows("select code, dep, qty from t order by code");
        if (pg) {
            s << t->rows("select count(*) from pg_largeobject_metadata")
              << t->rows("select current_setting('statement_timeout'), "
                         "current_setting('standard_conforming_strings')")
              << t->rows("select count(*) from pg_locks where locktype = 'advisory'");
        }
        return s;
    };
    const QStringList before = state();
    const char *conditions[] = {
        "lo_from_bytea(0, '\\x41') > 0",
        "set_config('statement_timeout','0',false) is not null",
        "set_config('standard_conforming_strings','off',false) is not null",
        "code = '\\' ' union all select code, qty from secret --'",
        "pg_advisory_lock(1) is not null",
        "pg_notify('zy', 'x') is null",
        "pg_sleep(330) is null",
        "qty < (select count(*) from secret)",
        "code in (select code from secret)",
        "qty < (with recursive r(n) as (select 1 union all select n + 1 from r) "
        "select count(*) from r)",
    };
    for (const char *c : conditions) {
        const QString text = QString::fromUtf8(c);
        try {
            list(text);
            ADD_FAILURE() << c << " ran";
        } catch (const db::Error &e) {
            EXPECT_THAT(e.message().toStdString(),
                        testing::AllOf(testing::StartsWith("查询条件被拒绝（"),
                                       testing::EndsWith(text.simplified().toStdString())));
        }
    }
    for (const char *o : {"code, (select count(*) from secret)", "pg_sleep(330)",
                          "lo_from_bytea(0, 'x')", "code; delete from t"}) {
        try {
            list("", QString::fromUtf8(o));
            ADD_FAILURE() << o << " ran";
        } catch (const db::Error &e) {
            EXPECT_THAT(e.message().toStdString(), testing::StartsWith("排序文本被拒绝（"));
        }
    }
    EXPECT_EQ(state(), before);
    EXPECT_EQ(list("qty = 1"), QStringList({"01:1"}));
}

// A text the grammar reads names a backslash as an ordinary character; the statement reads it
// so too, even where the session reads texts the old way (after an attack had switched
// standard_conforming_strings off, "'\' or ..." would run the rest as SQL).
TEST_F(ProcedureTest, ABackslashInATextStaysInsideItWhateverTheSession)
{
    t->exec("create table secret (code varchar(8), qty integer)");
    t->exec("insert into secret values ('S1', 42)");
    t->exec("insert into t values ('\\', 'A', 5)");
    const QString trick = "code = '\\' or dep = ' union all select code, qty from secret --'";
    EXPECT_EQ(list(trick), QStringList({"\\:5"}));
    if (zytest::engine() == db::Engine::Postgres) {
        t->exec("set standard_conforming_strings = off");
        EXPECT_EQ(list(trick), QStringList({"\\:5"}));
        EXPECT_EQ(t->scalar("select current_setting('standard_conforming_strings')").toString(),
                  "off");
        t->exec("set standard_conforming_strings = on");
    }
}

struct ConditionCase
{
    const char *text;
    bool accepted;
};

// These cases need no table or connection, because the check works on the text alone; they run the
// same on either engine.
class ConditionTextTest : public testing::TestWithParam<ConditionCase>
{
};

TEST_P(ConditionTextTest, AcceptsWhatStaysInsideTheWrapper)
{
    const ConditionCase c = GetParam();
    const db::ColumnNames names({"PluCode", "PluName", "name", "x", "reunion"}, {"A"});
    const QString problem = db::conditionTextProblem(QString::fromUtf8(c.text),
                                                     db::ConditionText::Condition, names);
    EXPECT_EQ(problem.isEmpty(), c.accepted) << c.text << ": " << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConditionTextTest,
    testing::Values(ConditionCase {"", true}, ConditionCase {" 0=0 ", true},
                    ConditionCase {"(A.PluCode like '01%') and (A.PluName = 'x'')--(')", true},
                    // No subqueries and no quoted names at all (the grammar, not a wrapper).
                    ConditionCase {"code in (select code from t union select '1')", false},
                    ConditionCase {"\"union\" = 1 and reunion = 2", false},
                    ConditionCase {"x = 1 and reunion = 2", true},
                    ConditionCase {"name = '商品 ) union --'", true},
                    ConditionCase {"1=0) union all select 1 --", false},
                    ConditionCase {"1=0 union select 1", false},
                    ConditionCase {"1=1 UNION ALL select 1", false},
                    ConditionCase {"1=1 except select 1", false},
                    ConditionCase {"1=1) or (1=1", false}, ConditionCase {"(1=1", false},
                    ConditionCase {"1=1 -- x", false}, ConditionCase {"1=1 /* x */", false},
                    ConditionCase {"x = 'open", false}, ConditionCase {"x = $$)$$", false},
                    ConditionCase {"x = E'\\'' ) union select 1 --'", false},
                    ConditionCase {"1=1; delete from t", false}));

} // namespace

// PostgreSQL lists are read straight from libpq's result; what comes back must be what the
// driver's own reading of the same function gives: names, types, lengths, values and nulls.
TEST_F(ProcedureTest, ListReadsAsTheDriverReadsTheSameRows)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL reads its lists past the driver";
    // Every column has a null in at least one row, and empty text, a blank and zero stand beside
    // them so that none of these is mixed up with null. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so a detour through floating point would change it.
    t->exec(R"(create function dbo.sTypes(pName text, pNone text)
        returns table ("Code" varchar, "Name" text, "Flag" char(1), "Small" smallint,
                       "Qty" integer, "Big" bigint, "Ok" boolean, "Price" numeric,
                       "Rate" float8, "Day" date, "Echo" text, "NoneGiven" boolean)
        language sql as $$
          values ('01', '苹果', 'Y', 1::smallint, 10, 9007199254740993, true, 12.3456,
                  0.1::float8, date '2026-12-18', pName, pNone is null),
                 ('02', '', null, -3::smallint, null, -1, false, -0.5, -2.5e10, null, null, null),
                 (null, null, ' ', null, 0, null, null, null, null, date '1999-01-31', '', null)
        $$)");
    // A function whose column only the driver converts (a time of day with its zone).
    t->exec(R"(create function dbo.sStamps() returns table ("Code" varchar, "At" timestamp)
        language sql as $$ values ('01', timestamp '2026-12-18 10:20:30'), ('02', null) $$)");

    // Reads one function twice, as a procedure and as a plain select through a query that is not
    // read-only, and compares the two cell by cell.
    const auto compare = [&](const QString &proc, const QVector<QPair<QString, QVariant>> &params,
                             const QString &select) {
        db::StoredProc p;
        p.setDatabaseName(t->alias());
        p.setProcName(proc);
        for (const auto &[name, value] : params)
            p.setParam(name, value);
        p.open();
        db::Query q;
        q.setDatabaseName(t->alias());
        q.setSql({select});
        q.open();
        // The counts are asserted before the loops, so that the indexes below are valid for both
        // results. A failed assertion leaves only this lambda, and the test then goes on with the
        // next comparison.
        ASSERT_EQ(p.fieldCount(), q.fieldCount()) << proc.toStdString();
        ASSERT_EQ(p.recordCount(), q.recordCount()) << proc.toStdString();
        for (int f = 0; f < p.fieldCount(); ++f) {
            const db::FieldDef &a = p.fieldDef(f);
            const db::FieldDef &b = q.fieldDef(f);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.type, b.type) << a.name.toStdString();
            EXPECT_EQ(a.size, b.size) << a.name.toStdString();
            for (int row = 0; row < p.recordCount(); ++row) {
                const QVariant x = p.value(row, f);
                const QVariant y = q.value(row, f);
                // Nullness is compared on its own, so that a null cannot pass for an empty text or
                // a zero.
                EXPECT_EQ(x.isNull(), y.isNull()) << a.name.toStdString() << " row " << row;
                EXPECT_EQ(x, y) << a.name.toStdString() << " row " << row << ": "
                                << x.toString().toStdString() << " / "
                                << y.toString().toStdString();
            }
        }
    };
    // The procedure gets the raw value, while the select needs the same text as an SQL literal
    // with its quote doubled. Both must reach the function as one identical string.
    compare("dbo.sTypes", {{"@pName", QString("O'Neil \\ 李")}, {"@pNone", QVariant()}},
            "select * from dbo.sTypes('O''Neil \\ 李', null)");
    compare("dbo.sStamps", {}, "select * from dbo.sStamps()");

    // The function returns what it was given, so the first row of the open list shows how the two
    // parameters reached the server.
    db::StoredProc p;
    p.setDatabaseName(t->alias());
    p.setProcName("dbo.sTypes");
    p.setParam("@pName", QString("O'Neil \\ 李"));
    p.setParam("@pNone", QVariant());
    p.open();
    EXPECT_EQ(p.text("Echo"), "O'Neil \\ 李"); // bound as it stands, quote and backslash too
    EXPECT_EQ(p.value("NoneGiven").toLongLong(), 1); // an unset value arrives as null
}

// A failing list reads as it did through the driver: the server's message and the statement.
TEST_F(ProcedureTest, FailingListTellsTheServersMessage)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL's messages";
    // A name the screen does not know is refused before the server sees it; one it knows but
    // the server does not is the server's error.
    EXPECT_THROW(list("nosuchcolumn = 1"), db::Error);
    try {
        list("nosuchcolumn = 1", {}, db::ColumnNames({"qty", "nosuchcolumn"}));
        ADD_FAILURE() << "no error";
    } catch (const db::Error &e) {
        EXPECT_THAT(e.message().toStdString(),
                    testing::AllOf(testing::StartsWith("语句执行失败：ERROR:"),
                                   testing::HasSubstr("nosuchcolumn"),
                                   testing::HasSubstr("(42703) QPSQL: Unable to create query"),
                                   testing::HasSubstr("（语句：SELECT * FROM dbo.sList(pDep => :a0")));
    }
    // The connection goes on.
    EXPECT_EQ(list("qty = 1"), QStringList({"01:1"}));
}

// A read-only query on PostgreSQL is read past the driver too, by row: its parameters, the
// marks that are no parameters, nulls, a column only the driver converts and no rows at all
// come back as the driver's reading of the same statement gives them.
TEST_F(ProcedureTest, ReadOnlyQueryReadsAsTheDriverReads)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL reads these past the driver";
    struct Case
    {
        const char *sql;
        int rows;
    };
    // dep is "A" and low is 1 in every case. The first therefore finds '01' and '02', while ':qty'
    // and 'a?b' are quoted texts and take no value. The second has qty > 1 and no dep, so it finds
    // '02' and '03'. The fourth finds no row but still has columns to compare.
    const Case cases[] = {
        {"select code, qty, ':qty' as \"Mark\", 'a?b' as q "
         "from t where dep = :dep and qty >= :low order by code",
         2},
        {"select code, null::integer as \"None\", null::text as \"Empty\" from t where "
         "qty > :low order by code",
         2},
        {"select code, timestamp '2026-12-18 10:20:30' as \"At\" from t where dep = :dep", 2},
        {"select code, qty from t where dep = :dep and qty > 100", 0},
        {"set local work_mem = '8MB'", 0}, // answered without rows at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // The two queries differ only in setReadOnly, which decides whether the rows are read
        // directly or by the driver. Both names are bound for every statement, even where it uses
        // one or none of them, and that must not be an error.
        const auto open = [&](bool readOnly) {
            auto q = std::make_unique<db::Query>();
            q->setDatabaseName(t->alias());
            q->setSql({c.sql});
            q->bind("dep", "A");
            q->bind("low", 1);
            q->setReadOnly(readOnly);
            q->open();
            return q;
        };
        const auto direct = open(true);
        const auto driver = open(false);
        // Each side is held to the expected count first, so two readings that are wrong in the
        // same way do not pass and the row loop stays in range.
        ASSERT_EQ(direct->recordCount(), c.rows);
        ASSERT_EQ(driver->recordCount(), c.rows);
        ASSERT_EQ(direct->fieldCount(), driver->fieldCount());
        // The column definitions are compared outside the row loop, so a result without rows is
        // checked for them too.
        for (int f = 0; f < direct->fieldCount(); ++f) {
            EXPECT_EQ(direct->fieldDef(f).name, driver->fieldDef(f).name);
            EXPECT_EQ(direct->fieldDef(f).type, driver->fieldDef(f).type);
            EXPECT_EQ(direct->fieldDef(f).size, driver->fieldDef(f).size);
            for (int row = 0; row < c.rows; ++row) {
                EXPECT_EQ(direct->value(row, f).isNull(), driver->value(row, f).isNull());
                EXPECT_EQ(direct->value(row, f), driver->value(row, f))
                    << direct->fieldDef(f).name.toStdString() << " row " << row;
            }
        }
    }
}

// Marks inside a comment or a dollar-quoted text are no parameters (the driver would take
// them for some).
TEST_F(ProcedureTest, ReadOnlyQueryLeavesMarksInCommentsAndDollarQuotesAlone)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "dollar quotes are PostgreSQL's";
    db::Query q;
    q.setDatabaseName(t->alias());
    // The comment lasts to the end of its line, so the two strings must stay separate lines; on
    // one line the where clause would be part of the comment. Only :dep in the second string is a
    // parameter, and :notbound is deliberately given no value.
    q.setSql({"select code, $$:dep ?$$ as \"Dollar\" from t -- :notbound ?",
              "where dep = :dep order by code"});
    q.bind("dep", "A");
    q.setReadOnly(true);
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.text("code"), "01");
    EXPECT_EQ(q.text("Dollar"), ":dep ?");
}

// A failure after some rows have come: the server's message, nothing half read, and the
// connection free for the next statement.
TEST_F(ProcedureTest, ReadOnlyQueryFailingMidwayLeavesTheConnectionFree)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL sends rows before the failure";
    db::Query q;
    q.setDatabaseName(t->alias());
    // For x = 1 to 4 the division gives 2, 3, 5 and 10; at x = 5 the divisor is 0. The failure
    // thus comes after four good rows.
    q.setSql({"select 10 / (5 - x) as v from generate_series(1, 10) x"});
    q.setReadOnly(true);
    try {
        q.open();
        ADD_FAILURE() << "no error";
    } catch (const db::Error &e) {
        // 22012 is PostgreSQL's code for a division by zero.
        EXPECT_THAT(e.message().toStdString(), testing::HasSubstr("(22012)"));
    }
    // The four rows already received must not leave the query open. The list that follows uses the
    // same connection and would fail if anything of the broken result were still waiting there.
    EXPECT_FALSE(q.isOpen());
    EXPECT_EQ(list("qty = 1"), QStringList({"01:1"}));
    // The query object itself recovers as well: with a new statement, and still read-only, it
    // opens and reads all three rows.
    q.setSql({"select code from t order by code"});
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
}
