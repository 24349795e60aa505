/*
 * Builds a throwaway database for each TestDatabase object and makes it findable by alias. The
 * engine is read from the environment; the constructor then creates an SQLite file or a PostgreSQL
 * database, writes the alias file, points ZY_ALIASES at it and only then opens the test's own
 * connection. Statements about whole PostgreSQL databases go through short-lived admin
 * connections, since a database cannot be created or dropped from within itself. The name counter,
 * the template name and the result of the server probe are kept for the whole process and shared
 * by its tests.
 */
#include "support/TestDatabase.h"

#include "database/lib/Schema.h"
#include "db/Error.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <unistd.h>

namespace zytest {

namespace {

// A variable that is set but empty counts as unset and yields the fallback.
QString pgEnv(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

db::AliasConfig serverConfig()
{
    db::AliasConfig c;
    c.engine = db::Engine::Postgres;
    c.host = pgEnv("PGHOST", "localhost");
    // Several servers of a cluster (PGHOST=a,b PGPORT=5432,5433): the ports go to libpq whole.
    const QString port = pgEnv("PGPORT", "5432");
    // Either port or ports carries the value: "5432" gives port 5432 and empty ports, while
    // "5432,5433" gives port -1 and the whole list in ports. The constructor tests ports to decide
    // which one it writes to the alias file.
    c.port = port.contains(',') ? -1 : port.toInt();
    c.ports = port.contains(',') ? port : QString();
    c.targetSessionAttrs = qEnvironmentVariable("PGTARGETSESSIONATTRS");
    c.user = pgEnv("PGUSER", "postgres");
    c.dbname = pgEnv("PGDATABASE", "postgres");
    return c;
}

// A connection to the server's maintenance database, under a name of its own.
QSqlDatabase adminConnection(const QString &name)
{
    QSqlDatabase c = QSqlDatabase::addDatabase("QPSQL", name);
    const auto cfg = serverConfig();
    c.setHostName(cfg.host);
    // With a port list this is -1, which Qt's driver leaves out of the connection string, so libpq
    // takes the list from PGPORT itself.
    c.setPort(cfg.port);
    c.setUserName(cfg.user);
    c.setPassword(qEnvironmentVariable("PGPASSWORD"));
    c.setDatabaseName(cfg.dbname);
    if (!c.open())
        throw db::Error("PostgreSQL server not reachable: " + c.lastError().text());
    return c;
}

// The returned query is still active and stands before its first row, so callers read results with
// next(). A failure becomes a db::Error that carries the statement.
QSqlQuery execOn(const QSqlDatabase &c, const QString &sql)
{
    QSqlQuery q(c);
    if (!q.exec(sql))
        throw db::Error(q.lastError().text() + " in: " + sql);
    return q;
}

// Runs one statement on a short-lived admin connection to the server's maintenance database.
void adminExec(const QString &sql)
{
    const QString name = "zytest-admin-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase c = adminConnection(name);
        execOn(c, sql);
    }
    // Qt requires that no QSqlDatabase or query still uses a connection when it is removed; the
    // block above ends the handle first.
    QSqlDatabase::removeDatabase(name);
}

// PostgreSQL test databases are copied from a template that holds this build's schema, made
// once for all test programs: its name carries a digest of the migrations, so a changed schema
// gets a template of its own. It is built under another name and renamed when complete, under
// an advisory lock, so parallel programs neither build it twice nor copy a half-made one.
QString schemaTemplate()
{
    // Set only at the very end, so a build that threw is tried again at the next call.
    static QString made;
    if (!made.isEmpty())
        return made;
    QCryptographicHash digest(QCryptographicHash::Sha1);
    // Sorting by name keeps the digest independent of listing order. File names are hashed along
    // with contents, so renaming a migration also changes the template.
    const QStringList files = QDir(":/zydb").entryList(QDir::Files, QDir::Name);
    for (const QString &f : files) {
        QFile file(":/zydb/" + f);
        file.open(QIODevice::ReadOnly);
        digest.addData(f.toUtf8());
        digest.addData(file.readAll());
    }
    const QString name = "zyt_tpl_" + QString::fromLatin1(digest.result().toHex().left(12));
    const QString connection = "zytest-template-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase c = adminConnection(connection);
        // The lock belongs to this session and blocks until another holder releases it, so c must
        // stay open throughout the build.
        execOn(c, "select pg_advisory_lock(72011301)");
        try {
            // Leftovers of an interrupted build; only the lock holder builds.
            QSqlQuery stale = execOn(c,
                                     "select datname from pg_database where datname like "
                                     "'zyt\\_tpl\\_%\\_b%'");
            // The escaped underscores match literally: a name such as zyt_tpl_0123456789ab_b4711
            // is dropped, while the finished zyt_tpl_0123456789ab has no underscore after its
            // digest and stays.
            QStringList drop;
            while (stale.next())
                drop << stale.value(0).toString();
            for (const QString &d : drop)
                execOn(c, QString("drop database if exists %1 with (force)").arg(d));
            QSqlQuery found
                = execOn(c, QString("select 1 from pg_database where datname = '%1'").arg(name));
            // Looked up under the lock, so a program that had to wait finds the template its
            // predecessor finished and skips the build.
            if (!found.next()) {
                const QString building = QString("%1_b%2").arg(name).arg(getpid());
                execOn(c, QString("create database %1").arg(building));
                {
                    db::AliasConfig cfg = serverConfig();
                    cfg.name = "zytest-template-build";
                    cfg.dbname = building;
                    // The block ends d before the rename below, because PostgreSQL refuses to
                    // rename a database while other sessions are connected to it.
                    db::Database d(cfg.name);
                    d.setPassword(qEnvironmentVariable("PGPASSWORD"));
                    d.connect(cfg);
                    zydb::init(d);
                }
                execOn(c, QString("alter database %1 rename to %2").arg(building, name));
            }
        } catch (...) {
            // Run without execOn, so that a failing unlock cannot replace the error being passed
            // on.
            QSqlQuery(c).exec("select pg_advisory_unlock(72011301)");
            throw;
        }
        execOn(c, "select pg_advisory_unlock(72011301)");
    }
    QSqlDatabase::removeDatabase(connection);
    made = name;
    return made;
}

// Numbers the databases within this process; joined with the process id, it keeps names of
// parallel test programs apart.
QAtomicInt counter;

} // namespace

db::Engine engine()
{
    return engineName() == "postgres" ? db::Engine::Postgres : db::Engine::Sqlite;
}

QString engineName()
{
    const QString e = qEnvironmentVariable("ZY_TEST_ENGINE", "sqlite");
    // The comparison is exact and case-sensitive; every value other than "postgres" selects
    // SQLite.
    return e == "postgres" ? e : QStringLiteral("sqlite");
}

bool TestDatabase::unavailable(QString *why)
{
    if (engine() != db::Engine::Postgres)
        return false;
    // The server is probed once per process and the answer kept, so later tests neither wait for a
    // connection again nor notice a server that comes up afterwards.
    static int state = -1; // -1 unknown, 0 reachable, 1 not
    static QString reason;
    if (state < 0) {
        try {
            adminExec("select 1");
            state = 0;
        } catch (const db::Error &e) {
            state = 1;
            reason = e.message();
        }
    }
    if (state == 1 && qEnvironmentVariableIsSet("ZY_REQUIRE_POSTGRES")) {
        // Ends the whole test program, not just the current test.
        qFatal("PostgreSQL required but not reachable: %s", qPrintable(reason));
    }
    // The text is filled in even when the server was reached, so it means something only when the
    // result is true.
    if (why)
        *why = "PostgreSQL not reachable, test SKIPPED: " + reason;
    return state == 1;
}

TestDatabase::TestDatabase(bool withSchema, const QString &alias)
{
    const int n = counter.fetchAndAddRelaxed(1);
    m_config.name = alias.isEmpty() ? QString("zyt%1_%2").arg(getpid()).arg(n) : alias;
    if (engine() == db::Engine::Sqlite) {
        m_config.engine = db::Engine::Sqlite;
        m_config.database = m_dir.filePath("test.db");
        QFile f(m_config.database); // the alias must name an existing file
        f.open(QIODevice::WriteOnly);
    } else {
        if (unavailable())
            throw db::Error("PostgreSQL not reachable");
        // This replaces the whole struct, the name set above included, which is why the name is
        // assigned again.
        m_config = serverConfig();
        m_config.name = alias.isEmpty() ? QString("zyt%1_%2").arg(getpid()).arg(n) : alias;
        m_config.dbname = QString("zyt_%1_%2").arg(getpid()).arg(n);
        m_password = qEnvironmentVariable("PGPASSWORD");
        // Process ids are reused, so an earlier run that ended without its destructor may have
        // left a database of this name.
        adminExec(QString("drop database if exists %1 with (force)").arg(m_config.dbname));
        adminExec(
            withSchema
                ? QString("create database %1 template %2").arg(m_config.dbname, schemaTemplate())
                : QString("create database %1").arg(m_config.dbname));
    }

    QFile ini(aliasesFile());
    ini.open(QIODevice::WriteOnly);
    QString text = QString("[%1]\n").arg(m_config.name);
    if (m_config.engine == db::Engine::Sqlite) {
        text += "driver=sqlite\ndatabase=" + m_config.database + "\n";
    } else {
        text += QString("driver=postgres\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n")
                    .arg(m_config.host,
                         m_config.ports.isEmpty() ? QString::number(m_config.port)
                                                  : m_config.ports,
                         m_config.dbname, m_config.user);
        if (!m_config.targetSessionAttrs.isEmpty())
            text += "target_session_attrs=" + m_config.targetSessionAttrs + "\n";
        // The password stays out of aliases.ini, which names only the path of this file.
        QFile pw(m_dir.filePath("password"));
        pw.open(QIODevice::WriteOnly);
        pw.write(m_password.toUtf8());
        pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        text += "password_file=" + pw.fileName() + "\n";
    }
    ini.write(text.toUtf8());
    ini.close();
    // The variable is process-wide: with several TestDatabase objects, the one constructed last
    // decides which alias file is found.
    qputenv("ZY_ALIASES", aliasesFile().toLocal8Bit());

    m_db = std::make_unique<db::Database>(m_config.name);
    m_db->setPassword(m_password);
    m_db->connect(m_config);
    // Runs for both engines; a PostgreSQL copy already holds the template's schema at this point.
    if (withSchema)
        zydb::init(*m_db);
}

TestDatabase::~TestDatabase()
{
    // The test's own connection has to go before its database is dropped. The SQLite file needs no
    // step here, as it disappears with m_dir.
    m_db.reset();
    if (m_config.engine == db::Engine::Postgres) {
        try {
            // An exception leaving a destructor would end the program, so a failed drop is ignored
            // and the database stays on the server.
            adminExec(QString("drop database if exists %1 with (force)").arg(m_config.dbname));
        } catch (...) { }
    }
}

// The caller owns the result. Only the connection name differs; the configuration, alias name
// included, is that of db().
std::unique_ptr<db::Database> TestDatabase::openSecond(const QString &connectionName) const
{
    auto second = std::make_unique<db::Database>(connectionName);
    second->setPassword(m_password);
    second->connect(m_config);
    return second;
}

QString TestDatabase::aliasesFile() const
{
    return m_dir.filePath("aliases.ini");
}

void TestDatabase::exec(const QString &sql)
{
    QSqlQuery q(m_db->connection());
    if (!q.exec(sql))
        throw db::Error(q.lastError().text() + " in: " + sql);
}

// No row gives an invalid QVariant, whereas an SQL null in the first row gives a valid one that is
// null.
QVariant TestDatabase::scalar(const QString &sql)
{
    QSqlQuery q(m_db->connection());
    if (!q.exec(sql))
        throw db::Error(q.lastError().text() + " in: " + sql);
    return q.next() ? q.value(0) : QVariant();
}

// Rows (1, a) and (2, null) become "1|a" and "2|". Null and empty text look alike, and a "|"
// inside a value is not escaped.
QStringList TestDatabase::rows(const QString &sql)
{
    QSqlQuery q(m_db->connection());
    if (!q.exec(sql))
        throw db::Error(q.lastError().text() + " in: " + sql);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join('|');
    }
    return out;
}

} // namespace zytest
