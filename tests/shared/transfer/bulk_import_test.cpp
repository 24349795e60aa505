// An import's added rows go out through the bulk writer: on PostgreSQL through COPY, or, where
// row-level security narrows the table for the role (a per-user clerk's: COPY FROM refuses such
// a table), through the insert statement. Both ways store the same rows in the same order with
// the same log entry, a failure on either way writes nothing, and a clerk's rows still meet the
// policies.
#include "src/locations/LocationFixture.h"
#include "support/TestDatabase.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Rights.h"
#include "database/lib/Schema.h"
#include "transfer/Assignments.h"

#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using transfer::RowAction;
using zytest::TestDatabase;

// A file of many new rows, counted up and numbered, at two empty locations and at 0102, where
// two stored items are renumbered while added rows of 0102 are still held.
io::Table bigFile()
{
    io::Table t;
    t.header = {"货位编码", "商品编码", "部门编码", "序号"};
    const QStringList locations = {"02", "0301", "0102"};
    const QStringList items = {"P1", "P5"};
    for (int i = 0; i < 3000; ++i) {
        // Counted up once per item and location (a second row without a number would repeat
        // the first).
        const QString number = i < 6 ? QString() : QString::number(100 + i);
        t.rows << QStringList {locations.at(i % 3), items.at((i / 3) % 2), "0101", number};
        if (i == 1501)
            t.rows << QStringList {"0102", "P3", "0102", "9"}; // stored at 5
    }
    t.rows << QStringList {"0102", "P2", "0101", "2"}; // stored at 1
    for (int i = 0; i < t.rows.size(); ++i)
        t.lines << i + 2;
    return t;
}

// The location fixture's rows of tKcHwPlu.
const char *const kStoredRows
    = "insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values "
      "('0101','P1','0101',3),('0101','P2','0101',7),('0101','P3','0102',8),"
      "('0101','P1','0101',12),('0102','P2','0101',1),('0102','P3','0102',5)";

// A per-user clerk of the database, maintainer of every location in departments 01, connected
// as the clerk's own role; the roles are dropped again at the end.
class Clerk
{
public:
    explicit Clerk(TestDatabase &d)
        : m_d(d)
        , m_code("b" + QString::number(getpid() % 10000) + QString::number(++s_made))
        , m_connection("zyt-bulk-" + m_code)
    {
        db::Database &owner = d.db();
        zydb::makePerUser(owner);
        m_roles = {db::Database::loginRole(m_code), zydb::rolePrefix(owner.connection()) + "_grp_HW",
                   zydb::rolePrefix(owner.connection()) + "_clerk"};
        zydb::addUser(owner, m_code, "店员", password());
        zydb::addGroup(owner, "HW", "货位员");
        zydb::FunctionRight all;
        all.funCode = "Kc0106";
        all.flags.fill(true);
        all.extended = {"1"};
        zydb::setFunctionRight(owner, "HW", all);
        zydb::changeMembership(owner, m_code, {"HW"}, {});
        zydb::changeDepartmentRights(owner, m_code, {"01"}, {});
        db::AliasConfig config = d.config();
        config.user.clear();
        config.login = db::AliasConfig::Login::User;
        m_connection.setLoginUser(m_code);
        m_connection.setPassword(password());
        m_connection.connect(config);
    }
    ~Clerk()
    {
        m_connection.close();
        for (const QString &r : std::as_const(m_roles)) {
            QSqlQuery q(m_d.db().connection());
            q.exec(QString("drop owned by \"%1\"").arg(r));
            q.exec(QString("drop role if exists \"%1\"").arg(r));
        }
    }
    QString code() const { return m_code; }
    db::Database &db() { return m_connection; }

private:
    QString password() const { return "Pw" + m_code; }

    static inline int s_made = 0;
    TestDatabase &m_d;
    QString m_code;
    db::Database m_connection;
    QStringList m_roles;
};

class BulkImport : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        if (zytest::engine() != db::Engine::Postgres)
            GTEST_SKIP() << "COPY is PostgreSQL's; SQLite's rows go through its insert";
    }

    // A database of the location fixture that notes how its added rows were stored: by COPY,
    // or by the driver's prepared insert ("EXEC", EXECUTE).
    static std::unique_ptr<TestDatabase> fixture()
    {
        auto d = std::make_unique<TestDatabase>();
        hwtest::fillFixture(*d);
        d->exec("create table zyt_seen (how text)");
        d->exec("create function zyt_note() returns trigger language plpgsql security definer"
                " as $$ begin insert into zyt_seen select left(current_query(), 4)"
                " where not exists (select 1 from zyt_seen where how = left(current_query(), 4));"
                " return new; end $$");
        d->exec("create trigger zyt_note after insert on tKcHwPlu for each row"
                " execute function zyt_note()");
        return d;
    }

    static QStringList stored(TestDatabase &d)
    {
        return d.rows("select HwCode, PluCode, DepCode, SerialNo from tKcHwPlu"
                      " order by HwCode, SerialNo, PluCode, DepCode");
    }
    static QStringList logged(TestDatabase &d)
    {
        return d.rows("select UserCode, LogPosition, LogContent from tXtSysLog"
                      " where LogContent = '导入货位商品' order by 1, 2, 3");
    }

    // Plans the file as the database tool does (every department) and imports it on as.
    static void import(TestDatabase &d, db::Database &as, const io::Table &file,
                       const QString &user)
    {
        transfer::ImportUser planner;
        planner.databaseName = d.db().databaseName();
        const transfer::ImportPlan plan = transfer::PlanAssignmentImport(planner, file);
        ASSERT_EQ(plan.count(RowAction::Added), 3000) << plan.summary().toStdString();
        ASSERT_EQ(plan.count(RowAction::Updated), 2) << plan.summary().toStdString();
        transfer::ApplyAssignmentImport(as, plan, {},
                                        transfer::ImportLogEntry {user, "KC", "导入货位商品"});
    }
};

TEST_F(BulkImport, CopiedAndInsertedRowsAreTheSameRowsInTheSameOrderWithTheSameLog)
{
    auto copied = fixture();
    auto inserted = fixture();
    Clerk clerk(*inserted);
    import(*copied, copied->db(), bigFile(), clerk.code());
    import(*inserted, clerk.db(), bigFile(), clerk.code());
    EXPECT_EQ(copied->rows("select how from zyt_seen"), QStringList {"copy"});
    EXPECT_EQ(inserted->rows("select how from zyt_seen"), QStringList {"EXEC"});
    const QStringList rows = stored(*copied);
    EXPECT_EQ(rows.size(), 6 + 3000);
    EXPECT_TRUE(rows.contains("0102|P3|0102|9"));
    EXPECT_TRUE(rows.contains("0102|P2|0101|2"));
    EXPECT_EQ(rows, stored(*inserted));
    EXPECT_EQ(logged(*copied), QStringList {clerk.code() + "|KC|导入货位商品"});
    EXPECT_EQ(logged(*copied), logged(*inserted));
}

// A row the table refuses near the end of the file: neither way leaves a row or a log entry,
// and the connection goes on.
TEST_F(BulkImport, ARefusedRowOnEitherWayWritesNothing)
{
    for (const bool asClerk : {false, true}) {
        SCOPED_TRACE(asClerk ? "insert" : "copy");
        auto d = fixture();
        std::unique_ptr<Clerk> clerk = asClerk ? std::make_unique<Clerk>(*d) : nullptr;
        db::Database &as = clerk ? clerk->db() : d->db();
        d->exec("alter table tKcHwPlu add constraint zyt_late check (SerialNo <> 3090)");
        const QStringList before = stored(*d);
        try {
            import(*d, as, bigFile(), clerk ? clerk->code() : QString("0001"));
            ADD_FAILURE() << "the refused row was stored";
        } catch (const db::Error &e) {
            // Worded as every statement's failure, naming the statement the way took.
            EXPECT_TRUE(e.message().startsWith("语句执行失败：")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("zyt_late")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(asClerk ? "语句：insert into tKcHwPlu"
                                                     : "语句：copy tKcHwPlu"))
                << e.message().toStdString();
        }
        EXPECT_EQ(stored(*d), before);
        EXPECT_TRUE(logged(*d).isEmpty());
        EXPECT_FALSE(as.inTransaction());
        QSqlQuery q(as.connection());
        EXPECT_TRUE(q.exec("select count(*) from tKcHwPlu") && q.next());
    }
}

// A per-user clerk's connection: row-level security narrows the table, COPY is refused for the
// role, so the rows go through the insert statement and the policies check each; a row of a
// department beyond the clerk's rights fails the import as a whole.
TEST_F(BulkImport, AClerksImportMeetsThePoliciesRowByRow)
{
    auto d = fixture();
    Clerk clerk(*d);
    {
        QSqlQuery q(clerk.db().connection());
        ASSERT_TRUE(q.exec("select current_user, row_security_active('tkchwplu')") && q.next());
        EXPECT_EQ(q.value(0).toString(), db::Database::loginRole(clerk.code()));
        EXPECT_TRUE(q.value(1).toBool());
        EXPECT_FALSE(q.exec("copy tKcHwPlu from stdin"));
        EXPECT_TRUE(q.lastError().text().contains("row-level security"))
            << q.lastError().text().toStdString();
    }

    import(*d, clerk.db(), bigFile(), clerk.code());
    EXPECT_EQ(d->rows("select how from zyt_seen"), QStringList {"EXEC"});
    EXPECT_EQ(d->scalar("select count(*) from tKcHwPlu").toInt(), 6 + 3000);
    EXPECT_EQ(logged(*d), QStringList {clerk.code() + "|KC|导入货位商品"});

    // Department 02 is not the clerk's: the policy refuses the row, nothing of the file stays.
    d->exec("delete from tKcHwPlu");
    d->exec(kStoredRows);
    d->exec("delete from tXtSysLog");
    io::Table beyond = bigFile();
    beyond.rows[2500] = {"0301", "P4", "02", "7777"};
    const QStringList before = stored(*d);
    try {
        import(*d, clerk.db(), beyond, clerk.code());
        ADD_FAILURE() << "a row beyond the clerk's departments was stored";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().contains("row-level security")) << e.message().toStdString();
    }
    EXPECT_EQ(stored(*d), before);
    EXPECT_TRUE(logged(*d).isEmpty());
}

} // namespace
