/*
 * Picks an SQL script by the connection's engine, splits it into statements and runs them in order
 * on that connection. The first failure ends the run with a db::Error, and no transaction is
 * opened here to undo the statements before it.
 */
#include "ReferenceProcedures.h"

#include "database/lib/SqlScript.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace zytest {

QString referenceProceduresFile(db::Database &database)
{
    const char *engine = database.engine() == db::Engine::Postgres ? "postgres" : "sqlite";
    return QStringLiteral(ZY_SOURCE_DIR "/bench/reference/list_procedures.%1.sql")
        .arg(QLatin1String(engine));
}

void installReferenceProcedures(db::Database &database, const QString &grantTo)
{
    QFile f(referenceProceduresFile(database));
    if (!f.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("no reference procedures: ") + f.fileName());
    QStringList statements = zydb::splitStatements(QString::fromUtf8(f.readAll()));
    // The grant goes last because the functions must exist by then. SQLite has no roles, so
    // grantTo is ignored there.
    if (!grantTo.isEmpty() && database.engine() == db::Engine::Postgres)
        statements << QStringLiteral("grant execute on function dbo.zyRefShowHwPlu(varchar, "
                                     "varchar, varchar, text, text), dbo.zyRefShowYpDxPlu("
                                     "varchar, text, text) to \"%1\"")
                          .arg(grantTo);
    for (const QString &sql : statements) {
        QSqlQuery q(database.connection());
        // The error quotes the statement's first 80 characters, enough to find it in the script.
        if (!q.exec(sql))
            throw db::Error(q.lastError().text() + QStringLiteral(" in ") + sql.left(80));
    }
}

} // namespace zytest
