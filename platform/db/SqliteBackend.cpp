#include "db/SqliteBackend.h"

#include "db/AliasRegistry.h"
#include "db/ConnectProblem.h"
#include "db/DriverText.h"
#include "db/Error.h"
#include "db/RowReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QUrl>

#include <sqlite3.h>

namespace db::detail {

namespace {

// A text as a JSON string: quotes, backslashes and control characters escaped (json_each reads
// back the same text whichever escape is used).
void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

} // namespace

QString SqliteBackend::name() const
{
    return QStringLiteral("sqlite");
}

QString SqliteBackend::driverName() const
{
    return QStringLiteral("QSQLITE");
}

void SqliteBackend::open(const std::function<QSqlDatabase()> &connection,
                         const AliasConfig &c, const QString &name, const QString &,
                         const QString &) const
{
    // Opening a missing file would create an empty database in its place.
    const QFileInfo info(c.database);
    if (c.database.isEmpty() || !info.isFile()) {
        // A folder this account may not enter hides the file: say that, not "missing".
        const QString access
            = c.database.isEmpty() ? QString() : connectproblem::sqliteAccess(name, c.database);
        throw Error(access.isEmpty()
                        ? QStringLiteral("数据库别名“%1”的文件“%2”不存在").arg(name, c.database)
                        : access);
    }
    QSqlDatabase con = connection();
    // mode=rw: SQLite itself refuses to create the file should it vanish meanwhile.
    con.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
                        + QStringLiteral("?mode=rw"));
    // A second writer waits this long for the lock instead of failing at once.
    con.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(c.busyTimeoutMs));
    if (!con.open()) {
        const QString why = driverText(con.lastError());
        const QString access = connectproblem::sqliteAccess(name, c.database);
        throw Error((access.isEmpty()
                         ? QStringLiteral("无法打开数据库别名“%1”的文件“%2”").arg(name, c.database)
                         : access)
                    + connectproblem::detailLine(why));
    }
    // SQLite's own page cache is 2 MB: the lists' joins over 100,000 items then read their
    // index pages from the file again on every load. It grows only as far as it is used.
    QSqlQuery(con).exec(QStringLiteral("PRAGMA cache_size = -65536"));
}

QString SqliteBackend::describe(const AliasConfig &config) const
{
    return QStringLiteral("SQLite %1").arg(config.database);
}

bool SqliteBackend::lost(QSqlDatabase, const AliasConfig &, bool) const
{
    return false;
}

QString SqliteBackend::beginWrite() const
{
    return QStringLiteral("BEGIN IMMEDIATE");
}

QString SqliteBackend::beginReadOnly() const
{
    return QStringLiteral("BEGIN");
}

QString SqliteBackend::castSmallInt(const QString &expr) const
{
    return QStringLiteral("CAST(%1 AS integer)").arg(expr);
}

QString SqliteBackend::autoIdColumn() const
{
    return QStringLiteral("integer primary key autoincrement");
}

QString SqliteBackend::codeListTable(const QString &marker) const
{
    // A JSON array, read by json_each.
    return QStringLiteral("(select value as Code from json_each(%1)) C").arg(marker);
}

QString SqliteBackend::codeListValue(const QStringList &codes) const
{
    // Written straight into one text: a JSON document built value by value costs more than
    // the read it feeds.
    qsizetype length = 2;
    for (const QString &code : codes)
        length += code.size() + 3;
    QString text;
    text.reserve(length);
    text += QLatin1Char('[');
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        appendJsonString(text, codes.at(i));
    }
    return text + QLatin1Char(']');
}

QString SqliteBackend::columnRowsTable(const QStringList &, const QStringList &, const QString &,
                                       const QStringList &) const
{
    // Row-by-row statements on SQLite run in process: a set-based form would save nothing.
    return {};
}

QString SqliteBackend::likeIgnoringCase(const QString &text, const QString &pattern) const
{
    // SQLite's like ignores the case of ASCII letters and knows no escape character.
    return QStringLiteral("%1 like %2").arg(text, pattern);
}

QString SqliteBackend::rowLock() const
{
    // BEGIN IMMEDIATE holds the write lock of the whole file.
    return {};
}

QString SqliteBackend::indexHint(Database &database, const QString &index) const
{
    RowReader probe(database,
                    QStringLiteral("select 1 from sqlite_master where type = 'index'"
                                   " and lower(name) = lower(:name)"),
                    {{QStringLiteral("name"), index}});
    return probe.next() ? QStringLiteral(" indexed by ") + index : QString();
}

void SqliteBackend::lockMigrations(Database &) const
{
    // The migration's BEGIN IMMEDIATE holds the write lock of the whole file.
}

Backend::DatabaseCopy SqliteBackend::copyDatabase(const AliasConfig &config,
                                                  const QString &to) const
{
    DatabaseCopy result;
    sqlite3 *source = nullptr;
    sqlite3 *copy = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close(copy);
        sqlite3_close(source);
    };
    const QByteArray fromName = QFile::encodeName(config.database);
    const QByteArray toName = QFile::encodeName(to);
    if (sqlite3_open_v2(fromName.constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_open_v2(toName.constData(), &copy, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK) {
        result.why = QString::fromUtf8(sqlite3_errmsg(copy ? copy : source));
        closeBoth();
        return result;
    }
    result.opened = true;
    sqlite3_busy_timeout(source, 5000);
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
    int rc = SQLITE_ERROR;
    if (backup) {
        // All pages in one step; while another program holds a write lock, wait a little (at
        // most about ten seconds in all) and try again.
        int waits = 0;
        do {
            rc = sqlite3_backup_step(backup, -1);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(50);
        } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 200));
        sqlite3_backup_finish(backup);
    }
    const int written = sqlite3_errcode(copy);
    result.systemErrno = sqlite3_system_errno(copy); // what the system said to SQLite's write
    result.why = QString::fromUtf8(sqlite3_errmsg(copy));
    closeBoth();
    result.done = rc == SQLITE_DONE;
    result.diskFull = rc == SQLITE_FULL || written == SQLITE_FULL;
    result.ioError = !result.done && (written & 0xff) == SQLITE_IOERR;
    // A copy that failed keeps its rollback journal when the full disk refused the rollback
    // too; the copy's own file is the caller's, its journal goes here.
    if (!result.done)
        QFile::remove(to + QStringLiteral("-journal"));
    return result;
}

QString SqliteBackend::passwordVerifier(const QSqlDatabase &, const QString &,
                                        const QString &) const
{
    throw Error(QStringLiteral("zydb: SQLite 数据库没有数据库角色：文件的权限就是它的边界"));
}

sqlite3 *sqliteHandle(const QSqlDatabase &connection)
{
    if (!connection.isOpen() || !connection.driver())
        return nullptr;
    const QVariant h = connection.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

sqlite3_stmt *sqliteStatement(QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return nullptr;
    const QVariant h = result->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

bool sqliteReadOnly(QSqlQuery &query)
{
    sqlite3_stmt *stmt = sqliteStatement(query);
    return stmt && sqlite3_stmt_readonly(stmt) != 0;
}

} // namespace db::detail
