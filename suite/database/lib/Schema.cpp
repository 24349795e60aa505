#include "database/lib/Schema.h"

#include "database/lib/SqlRun.h"
#include "database/lib/SqlScript.h"
#include "db/Backend.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace zydb {

namespace {

// The migrations are the resource files "NNN_name.sql" (both engines) and
// "NNN_name.<engine>.sql" (one engine); a migration runs its files in name order.
const QString kResourceDir = QStringLiteral(":/zydb");

// Every migration's number, with its files for both engines and those of the engine named own
// (Backend::name(); empty: none of one engine).
QMap<int, QStringList> migrationFiles(const QString &own)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{3})_[^.]+(\\.(\\w+))?\\.sql$"));
    QMap<int, QStringList> out;
    const QStringList names = QDir(kResourceDir).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const auto m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const QString forEngine = m.captured(3);
        QStringList &files = out[m.captured(1).toInt()]; // a migration exists on both engines
        if (forEngine.isEmpty() || forEngine == own)
            files << kResourceDir + "/" + name;
    }
    return out;
}

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::Error("程序中缺少数据库结构文件：" + path);
    return QString::fromUtf8(f.readAll());
}

// The few words of table definitions that differ between the engines.
QString forEngine(QString sql, const db::Dialect &dialect)
{
    sql.replace(QStringLiteral("{AUTOID}"), dialect.autoIdColumn());
    return sql;
}

bool hasVersionTable(db::Database &database)
{
    const QStringList tables = database.connection().tables(QSql::Tables);
    for (const QString &t : tables) {
        if (t.compare(QLatin1String("zySchemaVersion"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void applyMigration(db::Database &database, int version, const QStringList &files)
{
    const QSqlDatabase c = database.connection();
    for (const QString &file : files) {
        const QStringList statements
            = splitStatements(forEngine(readResource(file), database.dialect()));
        for (const QString &sql : statements) {
            try {
                detail::run(c, sql);
            } catch (const db::Error &e) {
                throw db::Error(QString("升级 %1（%2）失败：%3")
                                    .arg(version, 3, 10, QChar('0'))
                                    .arg(QFileInfo(file).fileName(), e.message()));
            }
        }
    }
    detail::run(c, "insert into zySchemaVersion (Version, AppliedAt) values (?, ?)",
                {version, QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss")});
}

} // namespace

int latestVersion()
{
    const auto files = migrationFiles(QString());
    return files.isEmpty() ? 0 : files.lastKey();
}

int currentVersion(db::Database &database)
{
    database.ensureOpen();
    if (!hasVersionTable(database))
        return 0;
    return detail::scalar(database.connection(), "select max(Version) from zySchemaVersion")
        .toInt();
}

void migrateTo(db::Database &database, int version)
{
    const auto all = migrationFiles(database.dialect().name());
    for (auto it = all.begin(); it != all.end() && it.key() <= version; ++it) {
        if (currentVersion(database) >= it.key())
            continue;
        if (database.inTransaction())
            throw db::Error("zydb：升级不能在进行中的事务里执行");
        // Each migration in a transaction of its own: PostgreSQL and SQLite both roll DDL back,
        // so a failed migration leaves the database at the version before it. The version is
        // read again under the lock, as another program may have migrated meanwhile.
        db::Transaction transaction(database);
        database.backend().lockMigrations(database);
        if (currentVersion(database) < it.key())
            applyMigration(database, it.key(), it.value());
        transaction.commit();
    }
}

void init(db::Database &database)
{
    const int current = currentVersion(database);
    if (current > latestVersion())
        throw db::Error(QString("zydb：数据库结构版本 %1 比本程序的 %2 新，请安装新版程序")
                            .arg(current)
                            .arg(latestVersion()));
    migrateTo(database, latestVersion());
}

} // namespace zydb
