// Many rows through one statement (db::BatchWriter::runEach): every row's statement runs in
// order, the first that fails or touches other than one row is named, and the connection is
// usable again afterwards; on PostgreSQL the rows go through libpq's pipeline, elsewhere one by
// one, with the same outcome.
#include "support/TestDatabase.h"

#include "db/BatchWriter.h"

#include <gtest/gtest.h>

namespace {

using db::BatchWriter;

// The rows' values into the writer, row by row.
BatchWriter::Outcome runRows(BatchWriter &w, const QList<QVariantList> &rows)
{
    return w.runEach(int(rows.size()), [&](int row) {
        for (int i = 0; i < rows.at(row).size(); ++i)
            w.bind(i, rows.at(row).at(i));
    });
}

// Sends ahead exactly where the engine has a pipeline.
bool sendsAheadAsItsEngine(const BatchWriter &w)
{
    return w.sendsAhead() == (zytest::engine() == db::Engine::Postgres);
}

class PipelineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table t (code varchar(8), qty integer check (qty >= 0), note varchar(20))");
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
    BatchWriter p(t->db(), "update t set qty = ?, note = ? where code = ? and qty = ?");
    QList<QVariantList> rows;
    for (int i = 1; i <= 1200; ++i)
        rows.append({i * 10, i % 2 ? QVariant(QString("它's ?")) : QVariant(), QString::number(i), i});
    const BatchWriter::Outcome out = runRows(p, rows);
    EXPECT_EQ(out.failedRow, -1) << out.error.toStdString();
    EXPECT_EQ(t->scalar("select count(*) from t where qty = cast(code as integer) * 10 and code"
                        " <> 'twice'")
                  .toInt(),
              1200);
    EXPECT_EQ(t->scalar("select count(*) from t where note is null").toInt(), 600);
    EXPECT_EQ(t->scalar("select note from t where code = '1'").toString(), "它's ?");
    EXPECT_TRUE(sendsAheadAsItsEngine(p));
}

// Row counts at and just past a chunk's end: the last row of 501 or 1001 went unsent while the
// run reported every row written.
TEST_F(PipelineTest, TheRowAfterAFullChunkIsWrittenToo)
{
    for (const int rows : {1, 499, 500, 501, 502, 1000, 1001}) {
        SCOPED_TRACE(rows);
        t->exec("update t set note = 'x'");
        BatchWriter p(t->db(), "update t set note = ? where code = ?");
        const BatchWriter::Outcome out = p.runEach(rows, [&](int row) {
            p.bind(0, QString("n%1").arg(rows));
            p.bind(1, QString::number(row + 1));
        });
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
    BatchWriter p(t->db(), "update t set note = $$x?$$ /* ? */ where code = ? -- ?\n and qty = ?");
    ASSERT_TRUE(p.sendsAhead());
    const BatchWriter::Outcome out = runRows(p, {{QString("5"), 5}, {QString("6"), 6}});
    EXPECT_EQ(out.failedRow, -1) << out.error.toStdString();
    EXPECT_EQ(t->scalar("select note from t where code = '5'").toString(), "x?");
    EXPECT_EQ(t->scalar("select count(*) from t where note = 'x?'").toInt(), 2);
}

TEST_F(PipelineTest, NamesTheFirstRowThatMissesFailsOrTouchesTwo)
{
    struct Case
    {
        const char *code;
        QVariant qty;
        int affected;
        bool error;
    };
    QList<Case> cases = {Case {"nothing", 1, 0, false}, Case {"twice", 5, 2, false},
                         Case {"7", -7, 1, true}};
    // SQLite stores a text in an integer column.
    if (zytest::engine() == db::Engine::Postgres)
        cases.append(Case {"7", QString("not a number"), 1, true});
    for (const Case &c : cases) {
        t->exec("begin");
        BatchWriter p(t->db(), "update t set qty = ? where code = ?");
        const BatchWriter::Outcome out
            = runRows(p, {{1, QString("1")}, {c.qty, QString(c.code)}, {3, QString("3")}});
        EXPECT_EQ(out.failedRow, 1) << c.code;
        EXPECT_EQ(!out.error.isEmpty(), c.error) << c.code;
        if (!c.error) {
            EXPECT_EQ(out.affected, c.affected) << c.code;
        }
        t->exec("rollback");
        EXPECT_TRUE(sendsAheadAsItsEngine(p)) << c.code;
        EXPECT_EQ(t->scalar("select qty from t where code = '1'").toInt(), 1) << c.code;
    }
}

} // namespace
