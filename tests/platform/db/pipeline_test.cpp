// PostgreSQL's pipelined writes: every row's statement runs in order, the first that fails or
// touches other than one row is named, and the connection is usable again afterwards.
#include "support/TestDatabase.h"

#include "db/PgPipeline.h"

#include <gtest/gtest.h>

namespace {

using db::detail::PgPipeline;

class PipelineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table t (code varchar(8), qty integer, note varchar(20))");
        t->exec("begin");
        for (int i = 1; i <= 1200; ++i)
            t->exec(QString("insert into t values ('%1', %2, 'x')").arg(i).arg(i));
        t->exec("insert into t values ('twice', 0, 'x')");
        t->exec("insert into t values ('twice', 0, 'x')");
        t->exec("commit");
    }

    std::unique_ptr<zytest::TestDatabase> t;
};

TEST_F(PipelineTest, RunsEveryRowInOrderOverSeveralChunks)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL only";
    PgPipeline p(t->db().connection(), "update t set qty = ?, note = ? where code = ? and qty = ?");
    for (int i = 1; i <= 1200; ++i)
        p.add({i * 10, i % 2 ? QVariant(QString("它's ?")) : QVariant(), QString::number(i), i});
    const PgPipeline::Outcome out = p.run();
    EXPECT_EQ(out.failedRow, -1) << out.error.toStdString();
    EXPECT_EQ(t->scalar("select count(*) from t where qty = cast(code as integer) * 10 and code"
                        " <> 'twice'")
                  .toInt(),
              1200);
    EXPECT_EQ(t->scalar("select count(*) from t where note is null").toInt(), 600);
    EXPECT_EQ(t->scalar("select note from t where code = '1'").toString(), "它's ?");
    EXPECT_TRUE(PgPipeline::usable(t->db().connection()));
}

// Row counts at and just past a chunk's end: the last row of 501 or 1001 went unsent while the
// run reported every row written.
TEST_F(PipelineTest, TheRowAfterAFullChunkIsWrittenToo)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL only";
    for (const int rows : {1, 499, 500, 501, 502, 1000, 1001}) {
        SCOPED_TRACE(rows);
        t->exec("update t set note = 'x'");
        PgPipeline p(t->db().connection(), "update t set note = ? where code = ?");
        for (int i = 1; i <= rows; ++i)
            p.add({QString("n%1").arg(rows), QString::number(i)});
        const PgPipeline::Outcome out = p.run();
        EXPECT_EQ(out.failedRow, -1) << out.error.toStdString();
        EXPECT_EQ(t->scalar(QString("select count(*) from t where note = 'n%1'").arg(rows)).toInt(),
                  rows);
    }
}

// A "?" in a comment or a dollar-quoted text is no parameter, as in every other statement.
TEST_F(PipelineTest, MarksInCommentsAndDollarQuotesAreNoParameters)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL only";
    PgPipeline p(t->db().connection(),
                 "update t set note = $$x?$$ /* ? */ where code = ? -- ?\n and qty = ?");
    p.add({QString("5"), 5});
    p.add({QString("6"), 6});
    const PgPipeline::Outcome out = p.run();
    EXPECT_EQ(out.failedRow, -1) << out.error.toStdString();
    EXPECT_EQ(t->scalar("select note from t where code = '5'").toString(), "x?");
    EXPECT_EQ(t->scalar("select count(*) from t where note = 'x?'").toInt(), 2);
}

TEST_F(PipelineTest, NamesTheFirstRowThatMissesFailsOrTouchesTwo)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "PostgreSQL only";
    struct Case
    {
        const char *code;
        QVariant qty;
        int affected;
        bool error;
    };
    for (const Case &c : {Case {"nothing", 1, 0, false}, Case {"twice", 5, 2, false},
                          Case {"7", QString("not a number"), 1, true}}) {
        t->exec("begin");
        PgPipeline p(t->db().connection(), "update t set qty = ? where code = ?");
        p.add({1, QString("1")});
        p.add({c.qty, QString(c.code)});
        p.add({3, QString("3")});
        const PgPipeline::Outcome out = p.run();
        EXPECT_EQ(out.failedRow, 1) << c.code;
        EXPECT_EQ(!out.error.isEmpty(), c.error) << c.code;
        if (!c.error) {
            EXPECT_EQ(out.affected, c.affected) << c.code;
        }
        t->exec("rollback");
        EXPECT_TRUE(PgPipeline::usable(t->db().connection())) << c.code;
        EXPECT_EQ(t->scalar("select qty from t where code = '1'").toInt(), 1) << c.code;
    }
}

} // namespace
