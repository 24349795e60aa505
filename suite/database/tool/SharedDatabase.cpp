/*
 * Prepares the folder and file of an SQLite alias so that the members of one system group can
 * share them. It first checks the engine, the group and the folder's content, and only then
 * changes the disk: folder, database file, then modes. Each failure throws db::Error, and steps
 * already done are not undone. A repeated run is possible, since an existing folder and file are
 * kept and only get their group and mode again.
 */
#include "database/tool/SharedDatabase.h"

#include "db/AliasRegistry.h"
#include "db/Backend.h"
#include "db/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zydbtool {

namespace {

// Reads errno, so it must be called right after the failed system call, before another one can
// overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void giveToGroup(const QString &path, gid_t gid, mode_t mode, const QString &group)
{
    const QByteArray native = QFile::encodeName(path);
    // uid_t(-1) leaves the owner as it is; only the group changes. The mode is set second, since a
    // change of group can clear the set-group-ID bit.
    if (::chown(native.constData(), uid_t(-1), gid) != 0)
        throw db::Error(QStringLiteral("zydb：无法把“%1”交给组 %2：%3（只有 root 或该组的成员"
                                       "能这样做）")
                            .arg(path, group, systemError()));
    if (::chmod(native.constData(), mode) != 0)
        throw db::Error(QStringLiteral("zydb：无法设置“%1”的权限 %2：%3")
                            .arg(path, QString::number(mode, 8), systemError()));
}

} // namespace

void prepareSharedSqlite(const QString &alias, const QString &group)
{
    const db::AliasConfig config = db::AliasRegistry::lookup(alias);
    if (db::Backend::of(config.engine).access() != db::Backend::Access::OwnFile)
        throw db::Error(QStringLiteral("zydb：--group 只用于 SQLite 数据库；别名“%1”是 "
                                       "PostgreSQL 数据库，其用户与权限由服务器管理")
                            .arg(alias));
    const struct group *entry = ::getgrnam(group.toLocal8Bit().constData());
    if (!entry)
        throw db::Error(QStringLiteral("zydb：组“%1”不存在（先用 addgroup %1 建立，再用 "
                                       "adduser 账户 %1 把共用数据库的账户加入该组）")
                            .arg(group));
    // Copied out at once, because getgrnam returns a pointer to static storage that a later lookup
    // may overwrite.
    const gid_t gid = entry->gr_gid;
    const QFileInfo file(config.database);
    const QString folder = file.absolutePath();
    const QString name = file.fileName();
    if (QFileInfo(folder).isDir()) {
        // The database and its SQLite side files may already be there. Anything else, hidden files
        // included, stops the work, because the whole folder is about to become writable for the
        // group.
        const QStringList mine = {name, name + "-journal", name + "-wal", name + "-shm"};
        QStringList others;
        for (const QString &f : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                       | QDir::Hidden | QDir::System))
            if (!mine.contains(f))
                others << f;
        if (!others.isEmpty())
            throw db::Error(QStringLiteral("zydb：文件夹“%1”中还有别的文件（%2）：共用的数据库"
                                           "要放在一个只属于它的文件夹里（改别名的 database=）")
                                .arg(folder, others.mid(0, 5).join(QStringLiteral("、"))));
    } else if (!QDir().mkpath(folder)) {
        throw db::Error(QStringLiteral("zydb：无法建立文件夹“%1”").arg(folder));
    }
    // Mode 2770. Members need write access to the folder itself, since SQLite creates its journal
    // files there, and the set-group-ID bit makes new files take the folder's group instead of
    // their creator's.
    giveToGroup(folder, gid, S_ISGID | S_IRWXU | S_IRWXG, group);
    if (!file.exists()) {
        const QByteArray native = QFile::encodeName(file.absoluteFilePath());
        // O_EXCL makes this fail if the file has appeared since the test, so an existing one is
        // never opened here. The umask still cuts the mode, 022 turning 0660 into 0640, which the
        // loop below puts right. SQLite accepts the empty file as a new database.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP);
        if (fd < 0)
            throw db::Error(QStringLiteral("zydb：无法建立“%1”：%2")
                                .arg(file.absoluteFilePath(), systemError()));
        ::close(fd);
    }
    // The file and the side files SQLite left: the group's, 0660 (umask set aside).
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        // The empty suffix is the database file itself. Side files that do not exist are skipped
        // and not created.
        const QString path = file.absoluteFilePath() + QLatin1String(suffix);
        if (QFileInfo::exists(path))
            giveToGroup(path, gid, S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP, group);
    }
}

} // namespace zydbtool
