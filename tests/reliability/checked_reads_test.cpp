// The loads that read rows straight from the driver (the code tree, the tie list's item names,
// the picker) run on the data layer's checked path: a text with a second statement is refused,
// and a read whose connection was lost reconnects and runs once more, never inside a
// transaction. One table of the three places; every case runs for each.
#include "ReliabilityFixture.h"

#include "gridtool/PickerDialog.h"
#include "gridtool/PickerModel.h"
#include "src/trees/TreeHelpers.h"
#include "stockcount/YpDxStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace {

using testing::HasSubstr;

struct Place
{
    const char *name;
    const char *table; // the table its statement reads
    QString rows;      // what a good read gives, as text
    // Reads; a failure throws db::Error.
    std::function<QString(QWidget *application)> read;
    // A read with a second statement put into whatever text the place takes from its caller;
    // returns the error it reported (empty when it reported none).
    std::function<QString(QWidget *application)> readHostile;
};

void PrintTo(const Place &place, std::ostream *out)
{
    *out << place.name;
}

QString loadTree(const QString &condition)
{
    ui::TreeView tree;
    LoadCodeTree(&tree, MainDatabaseName(), "tBmHw", "HwCode", "HwName", "IsLast", "IsLast",
                 condition);
    return zyt::flatten(tree);
}

QString pickItems(QWidget *application, const QString &tableText)
{
    gridtool::PickerDialog picker(application, {"编码", "名称"}, false, 2);
    QString error;
    if (!picker.load(MainDatabaseName(), tableText, {"PluCode", "PluName"}, &error))
        throw db::Error(error);
    QStringList rows;
    for (int r = 0; r < picker.model()->loadedRows(); ++r)
        rows << picker.model()->values(r).join('+');
    rows.sort();
    return rows.join(' ');
}

QString errorOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const db::Error &e) {
        return e.message();
    }
    return {};
}

const Place Places[] = {
    {"CodeTree", "tBmHw", "*(01(0101 0102))", [](QWidget *) { return loadTree({}); },
     [](QWidget *) {
         return errorOf([] { loadTree("where 1=1; delete from tBmHw"); });
     }},
    {"ItemNames", "tXtPlu", "P1=可乐 P3=薯片 P4=白糖",
     [](QWidget *) {
         const ItemNames names = ReadItemNames({"P4", "P1", "P3", "P9"});
         QStringList rows;
         for (auto it = names.cbegin(); it != names.cend(); ++it)
             rows << it.key() + '=' + it.value();
         rows.sort();
         return rows.join(' ');
     },
     // Its statement is fixed: a caller's text reaches it only as a bound value.
     [](QWidget *) {
         return errorOf([] {
             const ItemNames names = ReadItemNames(
                 {"P1'); delete from tXtPlu; --", "x\"}'; delete from tXtPlu; --"});
             if (!names.isEmpty())
                 throw db::Error("a hostile code found a name");
         });
     }},
    {"Picker", "tXtPlu", "P1+可乐 P2+雪碧 P3+薯片 P4+白糖",
     [](QWidget *application) { return pickItems(application, "tXtPlu"); },
     [](QWidget *application) {
         return errorOf([application] { pickItems(application, "tXtPlu; delete from tXtPlu"); });
     }},
};

class CheckedReads
    : public reltest::ReliabilityTest
    , public testing::WithParamInterface<Place>
{
protected:
    QString read() { return GetParam().read(application()); }
    QString readError()
    {
        return errorOf([this] { read(); });
    }
    int tableRows()
    {
        return database().scalar(QString("select count(*) from %1").arg(GetParam().table)).toInt();
    }

    // PostgreSQL: every read of the place's table counts itself, and the first `drops` reads
    // end their own connection, as a server going away in the middle of a statement does.
    void dropConnectionOnRead(int drops)
    {
        const QString table = GetParam().table;
        database().exec("create sequence zyrel_reads");
        database().exec(QString("create function zyrel_read() returns boolean language plpgsql "
                                "volatile as $$ begin if nextval('zyrel_reads') <= %1 then "
                                "perform pg_terminate_backend(pg_backend_pid()); end if; "
                                "return true; end $$")
                            .arg(drops));
        database().exec(QString("alter table %1 rename to %1_rows").arg(table));
        // A one-time condition: the function runs once per statement, not per row.
        database().exec(
            QString("create view %1 as select * from %1_rows where (select zyrel_read())")
                .arg(table));
    }
    int reads()
    {
        return database()
            .scalar("select case when is_called then last_value else 0 end from zyrel_reads")
            .toInt();
    }
};

TEST_P(CheckedReads, ReadsItsRows)
{
    EXPECT_EQ(read(), GetParam().rows);
}

TEST_P(CheckedReads, ASecondStatementNeverRuns)
{
    const int before = tableRows();
    const QString error = GetParam().readHostile(application());
    if (QString(GetParam().name) != "ItemNames")
        EXPECT_THAT(error.toStdString(), HasSubstr("一次只能执行一条语句"));
    else
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(tableRows(), before);
    EXPECT_EQ(read(), GetParam().rows);
}

TEST_P(CheckedReads, AConnectionLostBeforeTheReadIsOpenedAgain)
{
    // PostgreSQL: the server ends the backend, and the read's first run finds it gone.
    // SQLite: a connection cannot be lost from outside; it is closed, as a lost one is.
    if (isPostgres())
        reltest::Outage(database()).terminate(reltest::Outage::systemBackend());
    else
        MainDatabase()->close();
    EXPECT_EQ(read(), GetParam().rows);
}

TEST_P(CheckedReads, WhileTheDatabaseIsGoneTheReadFailsAndOnceBackItReadsAgain)
{
    reltest::Outage outage(database());
    outage.begin();
    EXPECT_FALSE(readError().isEmpty());
    outage.end();
    EXPECT_EQ(read(), GetParam().rows);
}

TEST_P(CheckedReads, AReadThatLosesItsConnectionRunsOnceMore)
{
    if (!isPostgres())
        GTEST_SKIP() << "an SQLite connection cannot be lost in the middle of a statement";
    dropConnectionOnRead(1);
    EXPECT_EQ(read(), GetParam().rows);
    EXPECT_EQ(reads(), 2);
}

TEST_P(CheckedReads, AReadLosingItsConnectionEveryTimeRunsTwiceAndReportsIt)
{
    if (!isPostgres())
        GTEST_SKIP() << "an SQLite connection cannot be lost in the middle of a statement";
    dropConnectionOnRead(1000);
    EXPECT_THAT(readError().toStdString(), HasSubstr("连接已断开"));
    EXPECT_EQ(reads(), 2) << "one run and one more, no further";
}

TEST_P(CheckedReads, InsideATransactionALostConnectionIsReportedNotRunAgain)
{
    if (!isPostgres())
        GTEST_SKIP() << "an SQLite connection cannot be lost in the middle of a statement";
    dropConnectionOnRead(1);
    MainDatabase()->beginTransaction();
    EXPECT_THAT(readError().toStdString(), HasSubstr("连接已断开"));
    EXPECT_EQ(reads(), 1);
    MainDatabase()->rollback();
    EXPECT_EQ(read(), GetParam().rows) << "the next statement opens the connection again";
    EXPECT_EQ(reads(), 2);
}

INSTANTIATE_TEST_SUITE_P(Places, CheckedReads, testing::ValuesIn(Places),
                         [](const testing::TestParamInfo<Place> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
