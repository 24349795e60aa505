/*
 * Adds one entry to the operation log with a single insert, stamped with the local time and the
 * name of this computer.
 */
#include "transfer/ImportLog.h"

#include "db/Database.h"
#include "db/Query.h"

#include <QDateTime>
#include <QSysInfo>

namespace transfer {

void WriteImportLog(db::Database &database, const QString &userCode, const QString &position,
                    const QString &content)
{
    // Taken once for both columns: two readings around midnight could pair the old date with the
    // new time.
    const QDateTime now = QDateTime::currentDateTime();
    db::Query query;
    query.setDatabaseName(database.databaseName());
    // The user name is stored empty, as the caller passes just the code; the system and entry type
    // are fixed in the text.
    query.setSql({QStringLiteral("insert into tXtSysLog (LogDate, LogTime, UserCode, UserName,"
                                 " Computer, SysType, LogPosition, LogContent, LogType)"),
                  QStringLiteral(" values (:d, :t, :u, '', :c, 'KC', :p, :x, 'P')")});
    query.bind(QStringLiteral("d"), now.toString(QStringLiteral("yyyy-MM-dd")));
    query.bind(QStringLiteral("t"), now.toString(QStringLiteral("HH:mm:ss")));
    query.bind(QStringLiteral("u"), userCode);
    query.bind(QStringLiteral("c"), QSysInfo::machineHostName());
    query.bind(QStringLiteral("p"), position);
    query.bind(QStringLiteral("x"), content);
    query.exec();
}

} // namespace transfer
