/*
 * Explains in Chinese why a database cannot be opened. For SQLite it tests the rights on the
 * folders, the file, its side files and the containing folder in turn and returns the first
 * obstacle, or an empty string. For PostgreSQL it picks an explanation by phrases in the driver's
 * text and appends that text.
 */
#include "db/ConnectProblem.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db::connectproblem {

namespace {

QString account()
{
    // An account without a passwd entry gives null and is shown by its number.
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

// "0660，属主 root，组 zy" for the message.
QString modeText(const struct stat &st)
{
    const passwd *pw = ::getpwuid(st.st_uid);
    const group *gr = ::getgrgid(st.st_gid);
    // The mask strips the file type bits: 0100660 becomes 660 in octal, padded to "0660".
    return QStringLiteral("%1，属主 %2，组 %3")
        .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')),
             pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid),
             gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid));
}

// The rights `wanted` (R_OK, W_OK, X_OK) this account lacks on path, as Chinese words.
QString lacking(const QByteArray &path, int wanted, bool folder)
{
    // Asks for each right separately, since one access() call with several rights tells only that
    // something is missing, not what. access() also accounts for what the mode bits alone do not
    // show, such as root's rights.
    QStringList missing;
    if ((wanted & R_OK) && ::access(path.constData(), R_OK) != 0)
        missing << QStringLiteral("读");
    if ((wanted & W_OK) && ::access(path.constData(), W_OK) != 0)
        missing << QStringLiteral("写");
    if ((wanted & X_OK) && ::access(path.constData(), X_OK) != 0)
        missing << (folder ? QStringLiteral("进入") : QStringLiteral("执行"));
    return missing.join(QStringLiteral("、"));
}

QString refusal(const QString &alias, const QString &what, const QString &path,
                const QString &missing, const struct stat &st, const QString &why)
{
    // One arg() call for all values, so a "%" and digit in a path stay as they are.
    return QStringLiteral("数据库别名“%1”：本用户（%2）没有%3“%4”的%5权限（现为 %6）；%7")
        .arg(alias, account(), what, path, missing, modeText(st), why);
}

} // namespace

QString sqliteFolderAccess(const QString &alias, const QString &file)
{
    struct stat st;
    // Every folder on the way must be enterable.
    QString parent = QFileInfo(file).absolutePath();
    // Climbs from the file's folder to the root: /srv/zy, /srv, / for /srv/zy/data.db.
    while (!parent.isEmpty()) {
        const QByteArray p = QFile::encodeName(parent);
        // Below a folder that cannot be entered stat() fails as well, so those levels are passed
        // over and the climb reaches the folder that really blocks. Folders that do not exist are
        // skipped the same way.
        if (::stat(p.constData(), &st) == 0 && ::access(p.constData(), X_OK) != 0)
            return refusal(alias, QStringLiteral("文件夹"), parent, QStringLiteral("进入"), st,
                           QStringLiteral("请管理员把本用户加入能进入它的组"));
        const QString up = QFileInfo(parent).absolutePath();
        // The root is its own parent; without this test the loop would not end.
        if (up == parent)
            break;
        parent = up;
    }
    return {};
}

QString sqliteAccess(const QString &alias, const QString &file)
{
    // Must come first: behind a closed folder stat() fails on the file too, and it would be
    // reported as not existing.
    if (QString folders = sqliteFolderAccess(alias, file); !folders.isEmpty())
        return folders;
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QByteArray folderPath = QFile::encodeName(folder);
    struct stat st;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    if (::stat(path.constData(), &st) != 0)
        return QStringLiteral("数据库别名“%1”的文件“%2”不存在").arg(alias, file);
    const QString onFile = lacking(path, R_OK | W_OK, false);
    if (!onFile.isEmpty())
        return refusal(alias, QStringLiteral("数据库文件"), info.absoluteFilePath(), onFile, st,
                       QStringLiteral("几个账户共用的数据库用“zydb init --group 组名”建立，"
                                      "并把这些账户加入该组"));
    // SQLite writes its -journal, -wal and -shm files beside the database.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray side = path + suffix;
        // A side file that is absent is no problem and is skipped; only an existing one needs read
        // and write rights.
        if (::stat(side.constData(), &st) == 0) {
            const QString missing = lacking(side, R_OK | W_OK, false);
            if (!missing.isEmpty())
                return refusal(alias, QStringLiteral("数据库的附属文件"), QFile::decodeName(side),
                               missing, st, QStringLiteral("它应与数据库文件同组、权限 0660"));
        }
    }
    ::stat(folderPath.constData(), &st);
    // st was refilled for the folder just before, because the loop above used it for the side
    // files and the message shows its mode.
    const QString onFolder = lacking(folderPath, W_OK | X_OK, true);
    if (!onFolder.isEmpty())
        return refusal(alias, QStringLiteral("数据库所在的文件夹"), folder, onFolder, st,
                       QStringLiteral("SQLite 要在其中建立 -journal、-wal 和 -shm 文件"));
    return {};
}

QString postgres(const QString &alias, const QString &where, const QString &driverText)
{
    // The phrases are compared in lower case. They are English, so a driver text in another
    // language ends in the general reason, with the driver's own words still attached.
    const QString t = driverText.toLower();
    // The first match wins, so the order matters: the server's "no pg_hba.conf entry" message may
    // itself mention SSL and has to be tested before the short word "ssl". Likewise a text with
    // both "timeout expired" and "could not connect" counts as a timeout.
    QString why;
    if (t.contains(QLatin1String("password authentication failed"))
        || t.contains(QLatin1String("no password supplied")))
        why = QStringLiteral("服务器拒绝了登录：用户不存在或口令错误（口令取自别名的 "
                             "password_file 或 ~/.pgpass）");
    else if (t.contains(QLatin1String("no pg_hba.conf entry")))
        why = QStringLiteral("服务器的 pg_hba.conf 不允许从本机以此用户连接此数据库");
    else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("database")))
        why = QStringLiteral("服务器上没有这个数据库（dbname=）");
    else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("role")))
        why = QStringLiteral("服务器上没有这个用户（user=）");
    else if (t.contains(QLatin1String("timeout expired")))
        why = QStringLiteral("连接超时（connect_timeout）：服务器没有应答");
    else if (t.contains(QLatin1String("connection refused"))
             || t.contains(QLatin1String("no such file or directory"))
             || t.contains(QLatin1String("could not connect")))
        why = QStringLiteral("服务器未运行，或主机、端口不对，或被防火墙挡住");
    else if (t.contains(QLatin1String("could not translate host name")))
        why = QStringLiteral("主机名无法解析（host=）");
    else if (t.contains(QLatin1String("ssl")) || t.contains(QLatin1String("certificate")))
        why = QStringLiteral("SSL 连接失败（sslmode=、sslrootcert=）");
    else if (t.contains(QLatin1String("too many")))
        why = QStringLiteral("服务器的连接数已满");
    else
        why = QStringLiteral("连接失败");
    return QStringLiteral("无法连接数据库别名“%1”（%2）：%3").arg(alias, where, why)
        + detailLine(driverText);
}

QString detailLine(const QString &driverText)
{
    // One line, however many the driver's text has.
    const QString t = driverText.simplified();
    // The line break and heading come only with a text, so an empty one adds nothing to the
    // message.
    return t.isEmpty() ? QString() : QStringLiteral("\n驱动程序的说明：") + t;
}

} // namespace db::connectproblem
