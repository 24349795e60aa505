/*
 * Writes one operation-log row through bound values. The short overload builds an entry without
 * user name or computer and passes it to the full one.
 */
#include "transfer/ImportLog.h"

#include "db/Database.h"
#include "db/Query.h"

#include <QDateTime>
#include <QSysInfo>

namespace transfer {

void WriteImportLog(db::Database &database, const ImportLogEntry &entry)
{
    // Read once, so that date and time belong to the same instant; two readings around midnight
    // could pair the old date with 00:00:00.
    const QDateTime now = QDateTime::currentDateTime();
    db::Query query;
    query.setDatabaseName(database.databaseName());
    query.setSql({QStringLiteral("insert into tXtSysLog (LogDate, LogTime, UserCode, UserName,"
                                 " Computer, SysType, LogPosition, LogContent, LogType)"),
                  QStringLiteral(" values (:d, :t, :u, :n, :c, 'KC', :p, :x, 'P')")});
    query.bind(QStringLiteral("d"), now.toString(QStringLiteral("yyyy-MM-dd")));
    query.bind(QStringLiteral("t"), now.toString(QStringLiteral("HH:mm:ss")));
    query.bind(QStringLiteral("u"), entry.userCode);
    query.bind(QStringLiteral("n"), entry.userName);
    query.bind(QStringLiteral("c"),
               entry.computer.isEmpty() ? QSysInfo::machineHostName() : entry.computer);
    query.bind(QStringLiteral("p"), entry.position);
    query.bind(QStringLiteral("x"), entry.content);
    query.exec();
}

void WriteImportLog(db::Database &database, const QString &userCode, const QString &position,
                    const QString &content)
{
    // Filled by position: all members are strings, so reordering the struct's fields would mix up
    // the columns without a compile error.
    WriteImportLog(database, ImportLogEntry {userCode, position, content});
}

} // namespace transfer
