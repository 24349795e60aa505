/*
 * Creates a login role on the test database's server, appends an alias for it to the aliases file,
 * then connects through that alias to probe what the role can do. Setup runs over the owner's
 * connection and the probes over the role's own. A failed probe is only added to the problem list,
 * while a file that cannot be opened throws. The role outlives the call, so the caller drops it.
 */
#include "LoadSetup.h"

#include "support/TestDatabase.h"

#include "database/lib/Roles.h"
#include "database/lib/Schema.h"

#include "db/AliasRegistry.h"
#include "db/Database.h"

#include <QFile>
#include <QSqlQuery>

#include <stdexcept>

namespace loadtest {

QString prepareRole(zytest::TestDatabase &d, const QString &role, const QString &dir,
                    QStringList *problems)
{
    // At most 10 bytes: the password travels in the login block.
    const QString password = QStringLiteral("r%1").arg(quint32(getpid()) % 100000000u, 8, 10,
                                                       QLatin1Char('0'));
    // Process id 4321 gives "r00004321": nine bytes, zero-padded so that the length never varies.
    zydb::createRole(d.db(), role, password);
    QFile pw(dir + "/role.pw");
    if (!pw.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error(("cannot write " + pw.fileName()).toStdString());
    pw.write(password.toUtf8() + "\n");
    pw.close();
    const db::AliasConfig c = d.config();
    const QString alias = d.alias() + "_app";
    QFile ini(d.aliasesFile());
    if (!ini.open(QIODevice::Append))
        throw std::runtime_error(("cannot extend " + ini.fileName()).toStdString());
    ini.write(QString("\n[%1]\ndriver=postgres\nhost=%2\nport=%3\ndbname=%4\nuser=%5\n"
                      "password_file=%6\n")
                  .arg(alias, c.host)
                  .arg(c.port)
                  .arg(c.dbname, role, pw.fileName())
                  .toUtf8());
    // Closing flushes the buffered section, which must be in the file before the lookup below asks
    // for the alias.
    ini.close();

    zydb::addUser(d.db(), "R1", "角色", "role-login", zydb::kMinimumPasswordIterations);
    db::Database as(alias + "_check");
    as.setPassword(password);
    as.connect(db::AliasRegistry::lookup(alias));
    // Both halves matter: a check that accepts everything fails the second, one that refuses
    // everything the first.
    if (!zydb::checkPassword(as, "R1", "role-login") || zydb::checkPassword(as, "R1", "wrong"))
        *problems << "the role's login check does not tell right from wrong";
    const char *refused[] = {
        "select PwdHash from tXtUser",
        "select * from tXtUser",
        "create table zyEvil (x integer)",
        "alter table tKcYpDx add column x integer",
        "drop table tXtSysLog",
        "delete from tXtSysLog",
        "update tXtUser set UserName = 'x'",
        "create function dbo.zyEvil() returns integer language sql as $$ select 1 $$",
    };
    for (const char *sql : refused) {
        QSqlQuery q(as.connection());
        // Success is the bad outcome here; the loop goes on, so each permitted statement is
        // reported.
        if (q.exec(QString::fromLatin1(sql)))
            *problems << QString("the application's role may run: %1").arg(sql);
    }
    as.close();
    return alias;
}

} // namespace loadtest
