// Aliases, connections, transactions and plain statements on both engines.
#include "support/TestDatabase.h"

#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Dialect.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    // Whether the variable was set is recorded apart from its value, because qgetenv gives an
    // empty array both for an unset variable and for one set to nothing. The guard changes nothing
    // itself, so it has to be built before the test touches the variable.
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    { }
    ~EnvGuard()
    {
        // A variable that was unset goes back to being unset rather than to an empty value, which
        // code asking whether it is set would take for a setting.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals passed
    // here do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Missing parent directories are made first, and an existing file is replaced whole, which lets a
// test rewrite the same path case after case. The text is on disk on return, since QFile closes in
// its destructor. A failed ASSERT leaves only this helper: the calling test goes on, with the
// failure recorded.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Turns the db::Error that f throws, or one derived from it, into its text for the HasSubstr
// checks. When f throws nothing the result is "(no error)", which holds none of the expected
// pieces, so a missing error fails the check too. An exception of another kind passes through.
std::string messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::Error &e) {
        return e.message().toStdString();
    }
    return "(no error)";
}

// Gives each alias test its own empty directory and redirects the alias search into it.
// XDG_CONFIG_HOME and HOME are guarded but not set in SetUp, so a test that relies on the user's
// file must point one of them at the directory itself.
class AliasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Never the machine's own /etc/zy/aliases.ini, and never the alias file an earlier
        // test of this process pointed ZY_ALIASES at: each case starts from no file at all.
        qputenv("ZY_SYSTEM_ALIASES", dir.filePath("etc/aliases.ini").toLocal8Bit());
        qunsetenv("ZY_ALIASES");
    }
    QTemporaryDir dir;
    // The guards are built with the fixture, before SetUp changes two of these variables, so they
    // hold the values from before the test. They put them back when the fixture object is
    // destroyed, also after a failed assertion.
    EnvGuard aliases {"ZY_ALIASES"}, xdg {"XDG_CONFIG_HOME"}, home {"HOME"},
        system {"ZY_SYSTEM_ALIASES"};
};

// Compares paths only; no file is written. ZY_ALIASES replaces the whole list, otherwise the
// user's file comes before the system's. The variables are removed one after another to show each
// fallback: XDG_CONFIG_HOME gives way to .config under HOME, and ZY_SYSTEM_ALIASES to the fixed
// path under /etc.
TEST_F(AliasTest, SearchPathOrder)
{
    qputenv("ZY_ALIASES", "/x/a.ini");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(db::AliasRegistry::searchPath(), QStringList({"/x/a.ini"}));
    qunsetenv("ZY_ALIASES");
    EXPECT_EQ(db::AliasRegistry::searchPath(),
              QStringList({"/cfg/zy/aliases.ini", dir.filePath("etc/aliases.ini")}));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("ZY_SYSTEM_ALIASES");
    qputenv("HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(db::AliasRegistry::searchPath(),
              QStringList({dir.filePath(".config/zy/aliases.ini"), "/etc/zy/aliases.ini"}));
}

// The user's file and the system's are both read: the user's wins per alias, the system's
// serves the rest; ZY_ALIASES, when set, is the only file.
TEST_F(AliasTest, TheUsersFileWinsPerAliasAndTheSystemsServesTheRest)
{
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    writeFile(dir.filePath("etc/aliases.ini"),
              "[store1]\ndriver=sqlite\ndatabase=/srv/zy/store1.db\n"
              "[shared]\ndriver=sqlite\ndatabase=/srv/zy/shared.db\n");
    // The section is spelled Store1 here and store1 in the system's file and in the lookup: the
    // two count as one alias. It therefore appears once in names(), in the user's spelling.
    writeFile(dir.filePath("zy/aliases.ini"), "[Store1]\ndriver=sqlite\ndatabase=/home/me/s1.db\n"
                                              "[mine]\ndriver=sqlite\ndatabase=/home/me/m.db\n");
    EXPECT_EQ(db::AliasRegistry::lookup("store1").database, "/home/me/s1.db");
    EXPECT_EQ(db::AliasRegistry::lookup("shared").database, "/srv/zy/shared.db");
    EXPECT_EQ(db::AliasRegistry::lookup("mine").database, "/home/me/m.db");
    EXPECT_EQ(db::AliasRegistry::names(), QStringList({"Store1", "mine", "shared"}));

    writeFile(dir.filePath("only.ini"), "[only]\ndriver=sqlite\ndatabase=/o.db\n");
    // The user's and the system's files still exist and the latter still defines "shared", so the
    // failing lookup proves that neither is read any more.
    qputenv("ZY_ALIASES", dir.filePath("only.ini").toLocal8Bit());
    EXPECT_EQ(db::AliasRegistry::names(), QStringList({"only"}));
    EXPECT_THAT(messageOf([] { db::AliasRegistry::lookup("shared"); }), HasSubstr("only.ini"));
}

// A first start, no alias anywhere: the message says how to make one.
TEST_F(AliasTest, WithoutAnyAliasTheMessageExplainsHowToMakeOne)
{
    // The directory holds neither zy/aliases.ini nor etc/aliases.ini, so both candidates are
    // absent. Listing the names then gives an empty list, while a lookup throws; the message has
    // to name both paths although no file is there.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    EXPECT_TRUE(db::AliasRegistry::names().isEmpty());
    const std::string text = messageOf([] { db::AliasRegistry::lookup("store1"); });
    EXPECT_THAT(text, HasSubstr("还没有定义任何数据库别名"));
    EXPECT_THAT(text, HasSubstr(dir.filePath("zy/aliases.ini").toStdString()));
    EXPECT_THAT(text, HasSubstr(dir.filePath("etc/aliases.ini").toStdString()));
    EXPECT_THAT(text, HasSubstr("driver=sqlite"));
    EXPECT_THAT(text, HasSubstr("zydb init"));
}

// One file holds an alias for each engine. The comma in "shop,1.db" must stay part of the value
// instead of splitting it into a list, and "data/shop,1.db" is resolved against the directory of
// the alias file, not the working directory. "Central" is found as "central".
TEST_F(AliasTest, ReadsBothKindsAndTheFirstExistingFileWins)
{
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    writeFile(dir.filePath("zy/aliases.ini"),
              "; comment\n[shop]\ndriver=sqlite\ndatabase=data/shop,1.db\n"
              "[Central]\ndriver=postgres\nhost=db.example\nport=5441\ndbname=zy\nuser=clerk\n"
              "password_file=/run/pw\n");
    const db::AliasConfig s = db::AliasRegistry::lookup("shop");
    EXPECT_EQ(s.engine, db::Engine::Sqlite);
    EXPECT_EQ(s.database, dir.filePath("zy/data/shop,1.db")); // relative to the alias file
    const db::AliasConfig p = db::AliasRegistry::lookup("central");
    EXPECT_EQ(p.engine, db::Engine::Postgres);
    EXPECT_EQ(p.host, "db.example");
    EXPECT_EQ(p.port, 5441);
    EXPECT_EQ(p.dbname, "zy");
    EXPECT_EQ(p.user, "clerk");
    EXPECT_EQ(p.passwordFile, "/run/pw");
}

// Without a setting SQLite gets 5000 ms and PostgreSQL 300000 ms. A zero is kept as zero and not
// replaced by the default, while a value with a unit ("5min") and a negative one are refused by
// key name. The bad sections share the file with good ones, so a bad value troubles only the
// lookup of its own alias.
TEST_F(AliasTest, TimeoutsDefaultAndAreReadInMilliseconds)
{
    qputenv("ZY_ALIASES", dir.filePath("a.ini").toLocal8Bit());
    writeFile(dir.filePath("a.ini"),
              "[s]\ndriver=sqlite\ndatabase=x.db\n[s2]\ndriver=sqlite\ndatabase=x.db\n"
              "busy_timeout=250\n[p]\ndriver=postgres\ndbname=zy\n[p2]\ndriver=postgres\n"
              "dbname=zy\nstatement_timeout=0\n[bad]\ndriver=postgres\ndbname=zy\n"
              "statement_timeout=5min\n[bad2]\ndriver=sqlite\ndatabase=x.db\nbusy_timeout=-1\n");
    EXPECT_EQ(db::AliasRegistry::lookup("s").busyTimeoutMs, 5000);
    EXPECT_EQ(db::AliasRegistry::lookup("s2").busyTimeoutMs, 250);
    EXPECT_EQ(db::AliasRegistry::lookup("p").statementTimeoutMs, 300000);
    EXPECT_EQ(db::AliasRegistry::lookup("p2").statementTimeoutMs, 0);
    EXPECT_THAT(messageOf([] { db::AliasRegistry::lookup("bad"); }),
                HasSubstr("statement_timeout"));
    EXPECT_THAT(messageOf([] { db::AliasRegistry::lookup("bad2"); }), HasSubstr("busy_timeout"));
}

// At first only the system's file exists, yet the message must also name the user's path, where
// the alias could be added. Then the user's file exists but lacks the alias. Last, the alias is
// there with a driver that is not supported, and the message repeats that driver.
TEST_F(AliasTest, UnknownAliasNamesTheAliasAndEveryFileLookedIn)
{
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    writeFile(dir.filePath("etc/aliases.ini"), "[central]\ndriver=sqlite\ndatabase=/c.db\n");
    const std::string missing = messageOf([] { db::AliasRegistry::lookup("nosuch"); });
    EXPECT_THAT(missing, HasSubstr("nosuch"));
    EXPECT_THAT(missing, HasSubstr(dir.filePath("etc/aliases.ini").toStdString()));
    EXPECT_THAT(missing, HasSubstr(dir.filePath("zy/aliases.ini").toStdString()));

    writeFile(dir.filePath("zy/aliases.ini"), "[other]\ndriver=sqlite\ndatabase=/x.db\n");
    const std::string absent = messageOf([] { db::AliasRegistry::lookup("nosuch"); });
    EXPECT_THAT(absent, HasSubstr("nosuch"));
    EXPECT_THAT(absent, HasSubstr(dir.filePath("zy/aliases.ini").toStdString()));

    writeFile(dir.filePath("zy/aliases.ini"), "[odd]\ndriver=oracle\n");
    EXPECT_THAT(messageOf([] { db::AliasRegistry::lookup("odd"); }), HasSubstr("oracle"));
}

// With a service given, dbname may be missing and stays empty, where it is otherwise required. In
// the option string the texts stand in single quotes, so the blank in the certificate's path
// survives and its apostrophe is written as backslash and apostrophe. The statement timeout is not
// among the connect options.
TEST_F(AliasTest, TakesLibpqSettingsAndLeavesDbnameToTheService)
{
    const QString file = dir.filePath("aliases.ini");
    qputenv("ZY_ALIASES", file.toLocal8Bit());
    writeFile(file,
              "[svc]                 ; comments after blanks are comments\n"
              "driver=postgres\n"
              "service=zy-store1     ; pg_service.conf\n"
              "sslmode=verify-full\n"
              "sslrootcert=/etc/zy/it's root.crt\n"
              "connect_timeout=4\n"
              "statement_timeout=30000\n");
    const db::AliasConfig c = db::AliasRegistry::lookup("svc");
    EXPECT_EQ(c.service, "zy-store1");
    EXPECT_EQ(c.dbname, "");
    EXPECT_EQ(c.port, -1) << "the port is the service's";
    EXPECT_EQ(c.sslMode, "verify-full");
    EXPECT_EQ(db::AliasRegistry::connectOptions(c),
              "connect_timeout=4;service='zy-store1';sslmode='verify-full';"
              "sslrootcert='/etc/zy/it\\'s root.crt'");
    // Settings left empty are omitted from the options rather than written as empty values; only
    // the default connect timeout of 10 remains.
    db::AliasConfig plain;
    EXPECT_EQ(db::AliasRegistry::connectOptions(plain), "connect_timeout=10");
}

// Two ports for two hosts do not fit the integer port, so it becomes -1 and "5432,5433" goes into
// the options as one text. A single port 6000 stays in the integer and out of the options. With
// several hosts the session target defaults to read-write; one that is given is kept, in lower
// case.
TEST_F(AliasTest, SeveralHostsReachLibpqAndTakeTheWritingServer)
{
    const QString file = dir.filePath("aliases.ini");
    qputenv("ZY_ALIASES", file.toLocal8Bit());
    writeFile(file, "[ha]\ndriver=postgres\nhost=db1,db2\nport=5432,5433\ndbname=zy\n"
                    "[one]\ndriver=postgres\nhost=db1,db2\nport=6000\ndbname=zy\n"
                    "target_session_attrs=Primary\n");
    const db::AliasConfig ha = db::AliasRegistry::lookup("ha");
    EXPECT_EQ(ha.host, "db1,db2");
    EXPECT_EQ(ha.port, -1) << "the ports go to libpq whole";
    EXPECT_EQ(ha.targetSessionAttrs, "read-write") << "several hosts: never a standby";
    EXPECT_EQ(db::AliasRegistry::connectOptions(ha),
              "connect_timeout=10;port='5432,5433';target_session_attrs='read-write'");
    const db::AliasConfig one = db::AliasRegistry::lookup("one");
    EXPECT_EQ(one.port, 6000) << "one port for every host";
    EXPECT_EQ(db::AliasRegistry::connectOptions(one),
              "connect_timeout=10;target_session_attrs='primary'");
}

TEST_F(AliasTest, UnknownKeysAndBadValuesAreRefusedWithTheLine)
{
    const QString file = dir.filePath("aliases.ini");
    qputenv("ZY_ALIASES", file.toLocal8Bit());
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"[a]\ndriver=postgres\ndbname=zy\npasword_file=/x\n", "第 4 行"},
        {"[a]\ndriver=postgres\ndbname=zy\nsslmode=required\n", "sslmode"},
        {"[a]\ndriver=postgres\n\nhost db1\ndbname=zy\n", "第 4 行"},
        {"[a]\ndriver=postgres\nhost=db1\n", "dbname"},
        {"[a]\ndriver=postgres\ndbname=zy\nconnect_timeout=soon\n", "connect_timeout"},
        {"[a]\ndriver=postgres\nservice=a;host=evil\n", ";"},
        {"[a]\ndriver=postgres\ndbname=zy\ntarget_session_attrs=master\n", "第 4 行"},
        {"[a]\ndriver=postgres\nhost=db1,db2\nport=5432,5433,5434\ndbname=zy\n", "第 4 行"},
        {"[a]\ndriver=postgres\nhost=db1,,db2\ndbname=zy\n", "第 3 行"},
        {"[a]\ndriver=postgres\nhost=db1\nport=5432,x\ndbname=zy\n", "第 4 行"},
        // A clerk's alias logs in as the clerk: it names no role and no password of its own.
        {"[a]\ndriver=postgres\ndbname=zy\nlogin=user\nuser=zyapp\n", "login=user"},
        {"[a]\ndriver=postgres\ndbname=zy\nlogin=user\npassword_file=/x\n", "login=user"},
        {"[a]\ndriver=postgres\ndbname=zy\nlogin=clerk\n", "login"},
    };
    // Each round rewrites the same path, so the loop relies on lookup reading the file anew
    // instead of keeping an earlier result.
    for (const auto &c : cases) {
        writeFile(file, c.text);
        EXPECT_THAT(messageOf([] { db::AliasRegistry::lookup("a"); }), HasSubstr(c.expected))
            << c.text;
    }
    // The accepted counterpart of the refused cases: login=user with neither user nor
    // password_file. Without a login key the alias's own role is used.
    writeFile(file, "[a]\ndriver=postgres\ndbname=zy\nlogin=user\n");
    EXPECT_EQ(db::AliasRegistry::lookup("a").login, db::AliasConfig::Login::User);
    writeFile(file, "[a]\ndriver=postgres\ndbname=zy\nuser=zy\n");
    EXPECT_EQ(db::AliasRegistry::lookup("a").login, db::AliasConfig::Login::Alias);
    // Other sections' lines are not this alias's business.
    writeFile(file, "[b]\nfoo=bar\n[a]\ndriver=sqlite\ndatabase=/x.db\n");
    EXPECT_EQ(db::AliasRegistry::lookup("a").database, "/x.db");
}

// A group-readable or world-readable file is refused before its content is used; only access for
// the owner alone passes. The permissions are set explicitly because a new file gets whatever the
// process's umask allows. Only the first line is returned, without its line break.
TEST_F(AliasTest, PasswordFileMustBePrivate)
{
    const QString path = dir.filePath("pw");
    writeFile(path, "s3cret\nignored\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_THAT(messageOf([&] { db::AliasRegistry::readPasswordFile(path); }), HasSubstr("0600"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_THROW(db::AliasRegistry::readPasswordFile(path), db::Error);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(db::AliasRegistry::readPasswordFile(path), "s3cret");
    EXPECT_THROW(db::AliasRegistry::readPasswordFile(dir.filePath("absent")), db::Error);
}

// SQLite by default creates a database file that does not exist, so a mistyped path would open an
// empty shop. The connection has to fail with the file's name in the message and leave nothing
// behind on disk.
TEST(SqliteConnection, MissingFileFailsAndIsNotCreated)
{
    QTemporaryDir dir;
    db::AliasConfig c;
    c.name = "missingfile";
    c.engine = db::Engine::Sqlite;
    c.database = dir.filePath("nothere.db");
    db::Database database("missingfile");
    EXPECT_THAT(messageOf([&] { database.connect(c); }), HasSubstr("nothere.db"));
    EXPECT_FALSE(database.isConnected());
    EXPECT_FALSE(QFileInfo::exists(c.database));
}

TEST(SqliteConnection, ConnectByAliasFromTheRegistry)
{
    QTemporaryDir dir;
    EnvGuard aliases("ZY_ALIASES");
    writeFile(dir.filePath("a.ini"), "[byname]\ndriver=sqlite\ndatabase=shop.db\n");
    // An empty file is a valid empty database to SQLite. It has to exist, since connecting to a
    // missing file is refused.
    writeFile(dir.filePath("shop.db"), "");
    qputenv("ZY_ALIASES", dir.filePath("a.ini").toLocal8Bit());
    // The name given here serves twice: connect() without a configuration looks it up as an alias,
    // and find() returns the object under it. "notdefined" below has no section in the file, so
    // its connect() throws.
    db::Database database("byname");
    database.connect();
    EXPECT_TRUE(database.isConnected());
    EXPECT_EQ(db::Database::find("byname"), &database);
    EXPECT_EQ(database.aliasName(), "byname");
    EXPECT_EQ(database.databaseName(), "byname");
    database.connect(); // connected already: nothing happens
    EXPECT_TRUE(database.isConnected());
    db::Database unknown("notdefined");
    EXPECT_THROW(unknown.connect(), db::Error);
}

// Runs each case against a fresh table t on the engine under test. The checks count on exactly
// these two rows: quantities 1 and 2, prices 1.5 and 2.25, and a name in both. Changing them
// changes the expected counts and sums further down.
class EngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZY_REQUIRE_ENGINE();
        t = std::make_unique<zytest::TestDatabase>(false);
        t->exec("create table t (code varchar(8) primary key, name varchar(20), qty integer, "
                "price numeric(12,4))");
        t->exec("insert into t values ('01', 'one', 1, 1.5)");
        t->exec("insert into t values ('02', 'two', 2, 2.25)");
    }
    std::unique_ptr<zytest::TestDatabase> t;
};

// The connection carries the alias's timeout: PostgreSQL ends a statement that runs longer,
// SQLite waits that long for another connection's lock.
TEST_F(EngineTest, ConnectionCarriesTheAliasTimeout)
{
    // Both timeouts are set on a copy of the configuration, and each engine uses its own. The
    // first connection keeps the defaults, which the second half of each branch reads back.
    db::AliasConfig config = t->config();
    config.statementTimeoutMs = 300;
    config.busyTimeoutMs = 300;
    db::Database second("timeouts");
    second.setPassword(t->password());
    second.connect(config);
    db::Query q;
    q.setDatabaseName("timeouts");
    if (zytest::engine() == db::Engine::Postgres) {
        q.setSql({"select current_setting('statement_timeout') as statement_timeout"});
        q.open();
        EXPECT_EQ(q.text("statement_timeout"), "300ms");
        // The sleep is far longer than the limit, so it can end early only by the server's
        // cancelling it after 300 ms.
        q.setSql({"select pg_sleep(30)"});
        EXPECT_THAT(messageOf([&] { q.open(); }), HasSubstr("statement timeout"));
        // Connected anew with the unchanged configuration, so that the session shows the default:
        // 300000 ms, which PostgreSQL prints as "5min".
        t->db().close();
        t->db().connect(t->config()); // by default five minutes
        db::Query d;
        d.setDatabaseName(t->alias());
        d.setSql({"select current_setting('statement_timeout') as statement_timeout"});
        d.open();
        EXPECT_EQ(d.text("statement_timeout"), "5min");
    } else {
        q.setSql({"pragma busy_timeout"});
        q.open();
        EXPECT_EQ(q.value(0, 0).toInt(), 300);
        db::Query d;
        d.setDatabaseName(t->alias());
        d.setSql({"pragma busy_timeout"});
        d.open();
        EXPECT_EQ(d.value(0, 0).toInt(), 5000);
    }
}

// A failed connection names the alias the user chose, never the connection's own name, in
// Chinese, with the driver's words only as the last line.
TEST_F(EngineTest, AFailedConnectionNamesTheAliasInChinese)
{
    // The alias in the configuration and the name of the connection are made to differ on purpose:
    // the message must carry the first and not the second. The failure is a role the server does
    // not know on PostgreSQL, and a path in a missing directory on SQLite.
    db::AliasConfig config = t->config();
    config.name = "store1";
    QString expected;
    if (config.engine == db::Engine::Postgres) {
        config.user = "zyt_no_such_role";
        expected = "服务器";
    } else {
        config.database = t->directory() + "/missing/shop.db";
        expected = "不存在";
    }
    db::Database internal("zyhost-login-0123456789abcdef");
    internal.setPassword("not-the-password");
    const std::string text = messageOf([&] { internal.connect(config); });
    EXPECT_THAT(text, HasSubstr("数据库别名“store1”"));
    EXPECT_THAT(text, HasSubstr(expected.toStdString()));
    EXPECT_THAT(text, testing::Not(HasSubstr("zyhost-login-")));
    if (config.engine == db::Engine::Postgres) {
        // The driver's English stands alone on the last line.
        const QString message = QString::fromStdString(text);
        // section('\n', -1) is the last line and section('\n', 0, -2) everything before it, so the
        // server's word FATAL may appear in the last line only.
        EXPECT_TRUE(message.section('\n', -1).startsWith("驱动程序的说明：")) << text;
        EXPECT_FALSE(message.section('\n', 0, -2).contains("FATAL")) << text;
    }
}

// Blanks around the name are ignored, and an unknown name gives a null pointer instead of an
// exception.
TEST_F(EngineTest, FindsTheConnectionByItsAlias)
{
    EXPECT_EQ(db::Database::find(t->alias()), &t->db());
    EXPECT_EQ(db::Database::find("  " + t->alias() + " "), &t->db());
    EXPECT_EQ(db::Database::find("nope"), nullptr);
    EXPECT_EQ(t->db().engine(), zytest::engine());
}

// The names are bound in another case than the statement writes them, and the fields are read in
// another case than they were selected. Of the two rows only "02" meets both conditions. The size
// 20 is that of varchar(20), not the length of the stored text.
TEST_F(EngineTest, QueryBindsByNameAndFindsFieldsWithoutRegardToCase)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"select code, name, qty, price from t", "where Code = :Code and qty >= :MinQty",
              "order by code"});
    q.bind("code", "02");
    q.bind("MINQTY", 1);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("NAME"), "two");
    EXPECT_EQ(q.value("Qty").toLongLong(), 2);
    EXPECT_DOUBLE_EQ(q.value("price").toDouble(), 2.25);
    EXPECT_EQ(q.fieldDef(q.fieldIndex("price")).type, db::FieldType::Fixed);
    EXPECT_EQ(q.fieldDef(q.fieldIndex("qty")).type, db::FieldType::Integer);
    EXPECT_EQ(q.fieldDef(q.fieldIndex("name")).type, db::FieldType::Text);
    EXPECT_EQ(q.fieldDef(q.fieldIndex("name")).size, 20);
}

// A list of codes bound as one value reads back as the same codes in the same order, quotes,
// backslashes, the list's own punctuation and empty codes included.
TEST_F(EngineTest, ACodeListValueReadsBackEveryCodeAsItWas)
{
    const QStringList codes = {"P01", "a\"b", "back\\slash", "\\\"", "", "{x,y}", " 货 位 ",
                               "end\\", "\"", "it's", "null"};
    const db::Dialect dialect = t->db().dialect();
    db::Query q;
    q.setDatabaseName(t->alias());
    // The statement has no "order by", so the list table itself must deliver the codes in the
    // order they were given. The whole list is one bound value, which keeps the statement's text
    // the same for any number of codes.
    q.setSql({"select C.Code from " + dialect.codeListTable(":Codes")});
    q.bind("Codes", dialect.codeListValue(codes));
    q.open();
    QStringList back;
    for (q.first(); !q.isEof(); q.next())
        back << q.value("Code").toString();
    EXPECT_EQ(back, codes);
}

// A null QString is stored as empty text, so a true NULL needs bindNull. The two starting rows
// both have names, hence exactly one row for each count. The same query runs twice with new values
// and no new setSql.
TEST_F(EngineTest, NullStringBindsEmptyTextAndBindNullBindsNull)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"insert into t (code, name, qty) values (:c, :n, 3)"});
    q.bind("c", "03");
    q.bind("n", QString());
    EXPECT_EQ(q.exec(), 1);
    EXPECT_EQ(t->scalar("select count(*) from t where name = ''").toInt(), 1);
    q.bind("c", "04");
    q.bindNull("n");
    EXPECT_EQ(q.exec(), 1);
    EXPECT_EQ(t->scalar("select count(*) from t where name is null").toInt(), 1);
}

// Half a surrogate pair (a broken paste) would be stored as "?" and reported as success: it is
// refused, in a value or in the statement's own text, before the statement runs. A whole pair
// (an emoji) is stored as it is.
TEST_F(EngineTest, AnUnpairedSurrogateIsRefusedBeforeTheStatementRuns)
{
    // Together the two halves are one character: 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600.
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"insert into t (code, name, qty) values (:c, :n, 3)"});
    // The ways a half can stand alone: a high one before a letter, a low one with no high one
    // before it, the pair in the wrong order, and a high one at the end of the text.
    for (const QString &bad : {high + "x", "x" + low, low + high, "ab" + high}) {
        q.bind("c", "05");
        q.bind("n", bad);
        try {
            q.exec();
            ADD_FAILURE() << "stored";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.message().contains("不成对的UTF-16代理项")) << e.message().toStdString();
        }
    }
    db::Query text;
    text.setDatabaseName(t->alias());
    text.setSql({"update t set name = 'y" + high + "' where code = '01'"});
    EXPECT_THROW(text.exec(), db::Error);
    // Still two rows, and below no name beginning with "y": neither the inserts nor the update
    // with the bad text in its own SQL reached the table.
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 2);
    EXPECT_EQ(t->scalar("select count(*) from t where name like 'y%'").toInt(), 0);

    q.bind("c", "06");
    q.bind("n", high + low);
    EXPECT_EQ(q.exec(), 1);
    EXPECT_EQ(t->scalar("select name from t where code = '06'").toString(), high + low);
}

// The first update turns the quantities 1 and 2 into 2 and 3, a sum of 5. After the refused pair
// the sum is still 5, where the first half alone would have left 3, and the count is still 2, so
// neither statement ran.
TEST_F(EngineTest, ExecReportsRowsAffectedAndRefusesTwoStatements)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"update t set qty = qty + 1"});
    EXPECT_EQ(q.exec(), 2);
    EXPECT_EQ(q.rowsAffected(), 2);
    q.setSql({"update t set qty = 0 where code = :c; delete from t"});
    q.bind("c", "01");
    EXPECT_THROW(q.exec(), db::Error);
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 2);
    EXPECT_EQ(t->scalar("select sum(qty) from t").toInt(), 5);
}

// A parameter without a value is reported by its name, and the failed query stays closed. An
// unknown connection name is accepted by setDatabaseName and reported only when the query is
// opened.
TEST_F(EngineTest, UnboundParameterAndBadStatementFailWithTheDriversText)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"select * from t where code = :missing"});
    EXPECT_THAT(messageOf([&] { q.open(); }), HasSubstr("missing"));
    EXPECT_FALSE(q.isOpen());
    q.setSql({"select * from no_such_table"});
    EXPECT_THAT(messageOf([&] { q.open(); }), HasSubstr("no_such_table"));
    db::Query orphan;
    orphan.setDatabaseName("no-such-connection");
    orphan.setSql({"select 1"});
    EXPECT_THAT(messageOf([&] { orphan.open(); }), HasSubstr("no-such-connection"));
}

TEST_F(EngineTest, TransactionCommitsAndRollsBack)
{
    db::Database &d = t->db();
    d.beginTransaction();
    EXPECT_TRUE(d.inTransaction());
    // A transaction inside a transaction is refused, but the refusal leaves the outer one working:
    // the rollback below still brings the deleted row back.
    EXPECT_THROW(d.beginTransaction(), db::Error);
    t->exec("delete from t where code = '01'");
    d.rollback();
    EXPECT_FALSE(d.inTransaction());
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 2);
    d.beginTransaction();
    t->exec("delete from t where code = '01'");
    d.commit();
    EXPECT_EQ(t->scalar("select count(*) from t").toInt(), 1);
    EXPECT_THROW(d.commit(), db::Error);
    d.rollback(); // never throws, also without a transaction
}

TEST_F(EngineTest, WriteTransactionHoldsTheWriteLockFromItsStart)
{
    // BEGIN IMMEDIATE on SQLite: a second writer is kept out before the first statement. On
    // PostgreSQL the transaction's locking read (the dialect's row lock, as the adds take it)
    // keeps a second writer off the row, while the second may still read it. Begun by hand and
    // by the scope guard alike.
    auto second = t->openSecond(t->alias() + "_second");
    auto secondWriterKeptOut = [&] {
        t->exec("select code from t where code = '01'" + t->db().dialect().rowLock());
        QSqlQuery q(second->connection());
        if (zytest::engine() == db::Engine::Sqlite) {
            // Without the zero timeout this connection would wait for the lock before reporting
            // it.
            QSqlQuery(second->connection()).exec("PRAGMA busy_timeout = 0");
            EXPECT_FALSE(q.exec("BEGIN IMMEDIATE"));
            EXPECT_THAT(q.lastError().text().toStdString(), HasSubstr("locked"));
        } else {
            EXPECT_TRUE(q.exec("select count(*) from t"));
            ASSERT_TRUE(q.exec("BEGIN"));
            // Both connections are driven by this one thread, so a plain "for update" would wait
            // for a lock that cannot be released meanwhile; "nowait" fails at once. The failure
            // aborts the second connection's transaction, which is why it is rolled back before
            // the next BEGIN.
            EXPECT_FALSE(q.exec("select code from t where code = '01' for update nowait"));
            EXPECT_EQ(q.lastError().nativeErrorCode(), "55P03"); // lock_not_available
            EXPECT_TRUE(QSqlQuery(second->connection()).exec("ROLLBACK"));
            // Another row stays free.
            ASSERT_TRUE(q.exec("BEGIN"));
            EXPECT_TRUE(q.exec("select code from t where code <> '01' for update nowait"));
            EXPECT_TRUE(QSqlQuery(second->connection()).exec("ROLLBACK"));
        }
    };
    t->db().beginTransaction();
    secondWriterKeptOut();
    // The transaction begun by hand has to end first, because the guard below begins its own on
    // the same connection and a nested begin is refused.
    t->db().rollback();
    db::Transaction transaction(t->db());
    secondWriterKeptOut();
}

TEST_F(EngineTest, ReconnectsALostConnectionButNotInsideATransaction)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "an SQLite connection cannot be lost from outside";
    auto admin = t->openSecond(t->alias() + "_admin");
    auto kill = [&] {
        // The process number is asked for at each call, since a reconnect gives the connection a
        // new server process. The ending comes from a second connection, so the first learns of it
        // only at its next use.
        const int pid = t->scalar("select pg_backend_pid()").toInt();
        QSqlQuery k(admin->connection());
        ASSERT_TRUE(k.exec(QString("select pg_terminate_backend(%1)").arg(pid)));
    };
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"select count(*) as n from t"});

    kill();
    q.open(); // reconnects and runs
    EXPECT_EQ(q.value("n").toInt(), 2);

    // Inside a transaction a silent reconnect would drop the work already done and run the rest
    // outside it. So the query and ensureOpen both throw, and only after the rollback may the
    // connection be opened again.
    t->db().beginTransaction();
    kill();
    EXPECT_THROW(q.open(), db::ConnectionError);
    EXPECT_THROW(t->db().ensureOpen(), db::ConnectionError);
    t->db().rollback();
    q.open(); // the transaction is over: the next statement reconnects
    EXPECT_EQ(q.value("n").toInt(), 2);
}

// A connection that reached a standby (ZY_TEST_STANDBY_PORT, a standby of the test's server on
// the same host; the failover test runs this) refuses every write: it counts as lost, so that
// the next statement connects anew, instead of failing the same way for ever.
TEST_F(EngineTest, AConnectionToAStandbyCountsAsLost)
{
    const QString standbyPort = qEnvironmentVariable("ZY_TEST_STANDBY_PORT");
    if (zytest::engine() != db::Engine::Postgres || standbyPort.isEmpty())
        GTEST_SKIP() << "needs a standby (tests/scripts/failover_test.sh)";
    db::AliasConfig config = t->config();
    config.port = standbyPort.toInt();
    // With "any" libpq accepts a server that cannot write; the other choices for a writing server
    // would turn the standby away.
    config.targetSessionAttrs = "any";
    db::Database standby("onstandby");
    standby.setPassword(t->password());
    // The standby has the database on disk with its creation (synchronous), and replays it a
    // moment later.
    for (int attempt = 0; !standby.isConnected(); ++attempt) {
        // Tries up to 101 times with 50 ms between tries, so about five seconds of waiting, and
        // then lets the last error out.
        try {
            standby.connect(config);
        } catch (const db::Error &) {
            if (attempt == 100)
                throw;
            QThread::msleep(50);
        }
    }
    db::Query q;
    q.setDatabaseName("onstandby");
    q.setSql({"select pg_is_in_recovery() as standby"});
    q.open();
    ASSERT_TRUE(q.value("standby").toBool());
    db::Query write;
    write.setDatabaseName("onstandby");
    write.setSql({"update t set qty = qty + 1"});
    EXPECT_THROW(write.exec(), db::ConnectionError);
    EXPECT_FALSE(standby.isConnected()) << "closed, to be opened anew";

    // The same refused write now raises an error without closing the connection. Counting it as
    // lost would be pointless here, as a new connection would again be read-only.
    config.targetSessionAttrs = "read-only"; // asked for: a standby is what it should be
    db::Database reader("readonly");
    reader.setPassword(t->password());
    reader.connect(config);
    write.setDatabaseName("readonly");
    EXPECT_THAT(messageOf([&] { write.exec(); }), HasSubstr("read-only"));
    EXPECT_TRUE(reader.isConnected());
}

// A connection found lost at BEGIN is opened again: nothing of the transaction had run.
TEST_F(EngineTest, ALostConnectionAtBeginIsOpenedAgain)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "an SQLite connection cannot be lost from outside";
    auto admin = t->openSecond(t->alias() + "_admin");
    // Both kinds of begin must recover. The second round starts on the connection that the first
    // one reopened, so the process number is read afresh, and the rollback at the end lets the
    // next begin succeed.
    for (const bool readOnly : {false, true}) {
        const int pid = t->scalar("select pg_backend_pid()").toInt();
        QSqlQuery k(admin->connection());
        ASSERT_TRUE(k.exec(QString("select pg_terminate_backend(%1)").arg(pid)));
        readOnly ? t->db().beginReadOnlyTransaction() : t->db().beginTransaction();
        EXPECT_TRUE(t->db().inTransaction());
        db::Query q;
        q.setDatabaseName(t->alias());
        q.setSql({"select count(*) as n, pg_backend_pid() as pid from t"});
        q.open();
        EXPECT_EQ(q.value("n").toInt(), 2);
        EXPECT_NE(q.value("pid").toInt(), pid) << "a new connection";
        t->db().rollback();
    }
}

// An alias naming several servers: libpq tries each in turn, here a port nobody listens on
// first, and takes the first that writes.
TEST_F(EngineTest, SeveralHostsConnectToTheFirstThatAnswers)
{
    if (zytest::engine() != db::Engine::Postgres)
        GTEST_SKIP() << "an SQLite alias names one file";
    db::AliasConfig config = t->config();
    config.host = "127.0.0.1," + config.host;
    config.ports = QString("1,%1").arg(config.port);
    config.port = -1;
    config.targetSessionAttrs = "read-write";
    db::Database several("several");
    several.setPassword(t->password());
    several.connect(config);
    db::Query q;
    q.setDatabaseName("several");
    q.setSql({"select count(*) as n, pg_is_in_recovery() as standby from t"});
    q.open();
    EXPECT_EQ(q.value("n").toInt(), 2);
    EXPECT_FALSE(q.value("standby").toBool());

    config.targetSessionAttrs = "standby"; // only a standby would do: there is none
    db::Database standby("standbyonly");
    standby.setPassword(t->password());
    EXPECT_THAT(messageOf([&] { standby.connect(config); }), HasSubstr("standby"));
}

} // namespace

namespace {

// Needs no connection, as a dialect only builds text. The two differ at the start of a write:
// SQLite takes its write lock with BEGIN IMMEDIATE, PostgreSQL locks rows later.
TEST(Dialect, PiecesPerEngine)
{
    const db::Dialect lite(db::Engine::Sqlite), pg(db::Engine::Postgres);
    EXPECT_EQ(lite.name(), "sqlite");
    EXPECT_EQ(pg.name(), "postgres");
    EXPECT_EQ(lite.beginWrite(), "BEGIN IMMEDIATE");
    EXPECT_EQ(pg.beginWrite(), "BEGIN");
    EXPECT_EQ(db::Dialect::quoteLiteral("It's"), "'It''s'");
    EXPECT_EQ(lite.concat("a", "b"), "(a || b)");
}

TEST_F(EngineTest, ColonsInsideTextsAndCastsAreNotParameters)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    // Colons stand in a text, a quoted name, a concatenated text and two comments; only :n and :c
    // are parameters. Taking one of the others for a parameter would demand a value that is never
    // bound.
    q.setSql({"select ':x' as a, \":y\" as b, " + t->db().dialect().concat("name", "':z'")
                  + " as c, " + t->db().dialect().castSmallInt(":n") + " as d",
              "from t where code = :c -- :comment", "/* :other */"});
    EXPECT_THROW(q.exec(), db::Error); // no value for :c
    QStringList lines = q.sql();
    // The quoted name ":y" is no column of t, so it is taken out before the statement really runs;
    // the first attempt stops earlier, at the missing values.
    lines[0].replace("\":y\" as b, ", "");
    q.setSql(lines);
    q.bind("c", "01");
    q.bind("n", "7");
    q.open();
    EXPECT_EQ(q.text("a"), ":x");
    EXPECT_EQ(q.text("c"), "one:z");
    EXPECT_EQ(q.value("d").toInt(), 7);
}

// With the quotes doubled the whole text is compared with the names and matches none, giving 0.
// Were it to end at its first quote, the "or" would hold for each row and the count would be 2.
TEST_F(EngineTest, DialectLiteralKeepsAQuotedValueAValue)
{
    db::Query q;
    q.setDatabaseName(t->alias());
    q.setSql({"select count(*) as n from t where name = "
              + db::Dialect::quoteLiteral("one' or '1'='1")});
    q.open();
    EXPECT_EQ(q.value("n").toInt(), 0);
}

} // namespace
