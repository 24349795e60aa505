/*
 * Turns an alias name into checked connection settings, by reading the INI files in the order
 * searchPath gives and stopping at the first one with a section for it. lookup drives this:
 * readSection collects the section's raw texts with their line numbers, then the branch for the
 * driver converts and checks them, and a bad value is thrown as db::Error instead of being
 * returned. For PostgreSQL, connectOptions writes part of that result as one option text and
 * relies on the checks lookup has made. File contents are not kept between calls: files and
 * environment variables are read afresh each time.
 */
#include "db/AliasRegistry.h"

#include "db/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>

#include <functional>

#include <sys/stat.h>

namespace db {

namespace {

using Section = QHash<QString, QString>; // keys lower-cased

// The keys an alias may hold; statement_timeout and busy_timeout are read by the connection.
const QStringList kKnownKeys = {
    QStringLiteral("driver"),        QStringLiteral("database"),      QStringLiteral("host"),
    QStringLiteral("port"),          QStringLiteral("dbname"),        QStringLiteral("user"),
    QStringLiteral("password_file"), QStringLiteral("service"),       QStringLiteral("sslmode"),
    QStringLiteral("sslrootcert"),   QStringLiteral("connect_timeout"),
    QStringLiteral("statement_timeout"), QStringLiteral("busy_timeout"),
    QStringLiteral("store_name"), QStringLiteral("target_session_attrs"), QStringLiteral("login"),
};
// Compared exactly as written, since lookup does not lower-case sslmode: "Require" is refused.
const QStringList kSslModes = {QStringLiteral("disable"), QStringLiteral("allow"),
                               QStringLiteral("prefer"),  QStringLiteral("require"),
                               QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// libpq's target_session_attrs.
const QStringList kSessionAttrs = {QStringLiteral("any"),       QStringLiteral("read-write"),
                                   QStringLiteral("read-only"), QStringLiteral("primary"),
                                   QStringLiteral("standby"),   QStringLiteral("prefer-standby")};

[[noreturn]] void refuseLine(const QString &alias, const QString &path, int line,
                             const QString &why)
{
    // Throws on every path, so callers go on as if the bad line had been ruled out.
    throw Error(QStringLiteral("数据库别名“%1”（%2 第 %3 行）：%4").arg(alias, path).arg(line).arg(why));
}

// A small INI reader: "[name]" starts a section, "key=value" lines fill it, lines starting
// with ";" or "#" are comments. QSettings would turn a value holding a comma into a list.
// Inside the alias's section an unknown key or a line that is no key=value is refused: a
// misspelt setting would otherwise be silently ignored.
bool readSection(const QString &path, const QString &alias, Section *out,
                 QHash<QString, int> *lineOf)
{
    // False means either that the file could not be opened or that it has no such section; lookup
    // treats both alike and goes on to the next file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool inside = false;
    bool found = false;
    int number = 0;
    while (!in.atEnd()) {
        // Values and section names end at a comment after blanks ("port=5432   ; default").
        static const QRegularExpression comment(QStringLiteral("\\s+[;#].*$"));
        // The pattern needs a blank before the mark, so "a;b" stays whole while "a ;b" becomes
        // "a".
        const QString line = in.readLine().remove(comment).trimmed();
        // Counted before blank and comment lines are skipped, so that the number in a message is
        // the line's real place in the file, from 1.
        ++number;
        // A comment mark in the first column has no blank before it and survives the pattern
        // above; it is caught here.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // Alias names match without regard to case: [Store1] answers a lookup of "store1".
            inside = name.compare(alias, Qt::CaseInsensitive) == 0;
            if (inside) {
                if (found)
                    break; // the first section of that name wins
                found = true;
            }
            continue;
        }
        // Lines of other sections are passed over unchecked, so a mistake in one alias does not
        // stop the others from being used.
        if (!inside)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Covers both a line without "=" (-1) and one with nothing before it (0).
        if (eq <= 0)
            refuseLine(alias, path, number, QStringLiteral("应为“键=值”：%1").arg(line));
        const QString key = line.left(eq).trimmed().toLower();
        if (!kKnownKeys.contains(key))
            refuseLine(alias, path, number, QStringLiteral("未知的设置“%1”").arg(key));
        // Cut at the first "=", so a value may itself contain one. A key given twice keeps its
        // last value, and lineOf then points at that last line.
        out->insert(key, line.mid(eq + 1).trimmed());
        lineOf->insert(key, number);
    }
    return found;
}

// host=db1,db2 and port=5432,5433 (or one port for every host), as libpq reads them: a port
// list goes to libpq whole (the driver's port is then left out).
void readHostsAndPorts(AliasConfig *c, const QString &port,
                       const std::function<void(const char *, const QString &)> &refuse)
{
    // An empty host still splits into one empty entry, so hosts.size() is 1 and the count check
    // below then accepts one port but not two.
    const QStringList hosts = c->host.split(QLatin1Char(','));
    for (const QString &h : hosts) {
        if (c->host.isEmpty())
            break;
        // Blanks around a comma are refused, not trimmed, because the text is passed on as it
        // stands: "db1, db2" fails. refuse has to throw; the code after each call does not handle
        // a bad value.
        if (h.trimmed().isEmpty() || h.trimmed() != h || h.contains(QLatin1Char(' ')))
            refuse("host", QStringLiteral("主机列表无效：%1（应为以逗号分隔、无空格的主机名）")
                               .arg(c->host));
    }
    // Leaves the port at the default of AliasConfig, 5432, unless lookup then hands it to the
    // service.
    if (port.isEmpty())
        return;
    const QStringList ports = port.split(QLatin1Char(','));
    for (const QString &p : ports) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v <= 0 || v > 65535 || p.trimmed() != p)
            refuse("port", QStringLiteral("端口无效：%1").arg(port));
    }
    // One port serves however many hosts there are, and goes into the numeric field; ports stays
    // empty.
    if (ports.size() == 1) {
        c->port = port.toInt();
        return;
    }
    if (ports.size() != hosts.size())
        refuse("port", QStringLiteral("端口数（%1）与主机数（%2）不符：%3")
                           .arg(ports.size())
                           .arg(hosts.size())
                           .arg(port));
    // With db1,db2 and 5432,5433 the number becomes -1 and the whole list goes into ports, which
    // connectOptions writes as port='5432,5433'.
    c->port = -1;
    c->ports = port;
}

} // namespace

QStringList AliasRegistry::searchPath()
{
    // An empty variable counts as unset, here and in the functions below.
    const QString explicitFile = qEnvironmentVariable("ZY_ALIASES");
    if (!explicitFile.isEmpty())
        return {explicitFile};
    return {userFile(), systemFile()};
}

QString AliasRegistry::userFile()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QDir(xdg).filePath(QStringLiteral("zy/aliases.ini"));
    return QDir::home().filePath(QStringLiteral(".config/zy/aliases.ini"));
}

QString AliasRegistry::systemFile()
{
    const QString other = qEnvironmentVariable("ZY_SYSTEM_ALIASES");
    return other.isEmpty() ? QStringLiteral("/etc/zy/aliases.ini") : other;
}

QStringList AliasRegistry::names()
{
    QStringList all;
    // Files that cannot be opened are skipped without an error, so an empty result can also mean
    // that none could be read.
    for (const QString &path : searchPath()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        while (!in.atEnd()) {
            static const QRegularExpression comment(QStringLiteral("\\s+[;#].*$"));
            const QString line = in.readLine().remove(comment).trimmed();
            if (!line.startsWith(QLatin1Char('[')) || !line.endsWith(QLatin1Char(']')))
                continue;
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // The first spelling met is kept: with [Store1] in the user's file and [store1] in the
            // system's, only "Store1" is listed.
            if (!name.isEmpty() && !all.contains(name, Qt::CaseInsensitive))
                all << name;
        }
    }
    return all;
}

QString AliasRegistry::firstStartHelp()
{
    const QString explicitFile = qEnvironmentVariable("ZY_ALIASES");
    // Names the one file that would be read when ZY_ALIASES is set, otherwise both candidates, so
    // that the advice fits what searchPath returns.
    const QString where = !explicitFile.isEmpty()
        ? QStringLiteral("请在别名文件 %1（ZY_ALIASES）中").arg(explicitFile)
        : QStringLiteral("请建立别名文件 %1（只给自己用）或 %2（本机所有用户共用，由管理员建立），")
              .arg(userFile(), systemFile());
    return QStringLiteral("还没有定义任何数据库别名。%1每个数据库写一节，例如：\n"
               "[store1]\ndriver=sqlite\ndatabase=/srv/zy/store1.db\n"
               "然后用“zydb init store1”建立数据库、“zydb adduser store1 用户编码 姓名”建立用户。"
               "PostgreSQL 的别名见 /usr/share/doc/zykc/postgresql.md。")
        .arg(where);
}

AliasConfig AliasRegistry::lookup(const QString &alias)
{
    const QStringList files = searchPath();
    QStringList looked;
    for (const QString &path : files) {
        if (!QFileInfo::exists(path)) {
            looked << QStringLiteral("%1（不存在）").arg(path);
            continue;
        }
        // Fresh for each file: a section is taken whole from one file, and settings are not merged
        // across files.
        Section s;
        QHash<QString, int> lineOf;
        // The user's file wins for the aliases it defines; /etc/zy's serve the rest.
        if (alias.trimmed().isEmpty() || !readSection(path, alias.trimmed(), &s, &lineOf)) {
            looked << QStringLiteral("%1（无此别名）").arg(path);
            continue;
        }
        AliasConfig c;
        c.name = alias.trimmed();
        c.storeName = s.value(QStringLiteral("store_name")).trimmed();
        // Milliseconds, a whole number from 0 to a day.
        auto milliseconds = [&](const char *key, int *value) {
            // A key that is missing or empty leaves the default already in the config, such as
            // 300000 for statement_timeout.
            const QString text = s.value(QString::fromLatin1(key));
            if (text.isEmpty())
                return;
            bool ok = false;
            const int v = text.toInt(&ok);
            if (!ok || v < 0 || v > 86400000)
                throw Error(QStringLiteral("数据库别名“%1”（%2）的 %3 无效：%4（应为 0 到 86400000 的毫秒数）")
                                .arg(alias, path, QString::fromLatin1(key), text));
            *value = v;
        };
        // A missing driver gives an empty text here and ends in the last branch, which refuses it.
        const QString driver = s.value(QStringLiteral("driver")).toLower();
        if (driver == QLatin1String("sqlite")) {
            c.engine = Engine::Sqlite;
            c.database = s.value(QStringLiteral("database"));
            if (c.database.isEmpty())
                throw Error(
                    QStringLiteral("数据库别名“%1”（%2）缺少 database=文件路径").arg(alias, path));
            // A relative file is taken relative to the alias file.
            if (QFileInfo(c.database).isRelative())
                c.database = QFileInfo(path).absoluteDir().filePath(c.database);
            milliseconds("busy_timeout", &c.busyTimeoutMs);
        } else if (driver == QLatin1String("postgres") || driver == QLatin1String("postgresql")) {
            c.engine = Engine::Postgres;
            c.host = s.value(QStringLiteral("host"));
            const QString port = s.value(QStringLiteral("port"));
            // Turns a key into the line it stood on. The key is in lineOf whenever this runs,
            // since only a host or port that is not empty can be refused.
            readHostsAndPorts(&c, port, [&](const char *key, const QString &why) {
                refuseLine(alias, path, lineOf.value(QString::fromLatin1(key)), why);
            });
            c.dbname = s.value(QStringLiteral("dbname"));
            c.user = s.value(QStringLiteral("user"));
            c.passwordFile = s.value(QStringLiteral("password_file"));
            milliseconds("statement_timeout", &c.statementTimeoutMs);
            const QString login = s.value(QStringLiteral("login"));
            if (login == QLatin1String("user")) {
                c.login = AliasConfig::Login::User;
                // Checked after user and password_file are read, because login=user takes both
                // from the person logging in and a fixed one would contradict it.
                if (!c.user.isEmpty() || !c.passwordFile.isEmpty())
                    throw Error(QStringLiteral("数据库别名“%1”（%2）的 login=user 以登录的用户连接，"
                                               "不能再写 user= 或 password_file=")
                                    .arg(alias, path));
            } else if (!login.isEmpty() && login != QLatin1String("alias")) {
                throw Error(QStringLiteral("数据库别名“%1”（%2）的 login 无效：%3（应为 user 或 alias）")
                                .arg(alias, path, login));
            }
            c.service = s.value(QStringLiteral("service"));
            c.sslMode = s.value(QStringLiteral("sslmode"));
            c.sslRootCert = s.value(QStringLiteral("sslrootcert"));
            // Has to follow readHostsAndPorts, which leaves 5432 when no port is given; that
            // default would otherwise stand in for the service's own port. A port written in the
            // alias is kept.
            if (!c.service.isEmpty() && port.isEmpty())
                c.port = -1; // the service's
            if (c.dbname.isEmpty() && c.service.isEmpty())
                throw Error(QStringLiteral("数据库别名“%1”（%2）缺少 dbname=（或 service=）")
                                .arg(alias, path));
            if (!c.sslMode.isEmpty() && !kSslModes.contains(c.sslMode))
                throw Error(QStringLiteral("数据库别名“%1”（%2）的 sslmode 无效：%3（应为 %4）")
                                .arg(alias, path, c.sslMode, kSslModes.join(QLatin1Char(' '))));
            c.targetSessionAttrs = s.value(QStringLiteral("target_session_attrs")).toLower();
            if (!c.targetSessionAttrs.isEmpty() && !kSessionAttrs.contains(c.targetSessionAttrs))
                refuseLine(alias, path, lineOf.value(QStringLiteral("target_session_attrs")),
                           QStringLiteral("target_session_attrs 无效：%1（应为 %2）")
                               .arg(c.targetSessionAttrs, kSessionAttrs.join(QLatin1Char(' '))));
            // Set only after the check above, and only when the alias says nothing: host=db1,db2
            // gets read-write, while a single host leaves the setting empty.
            if (c.targetSessionAttrs.isEmpty() && c.host.contains(QLatin1Char(',')))
                c.targetSessionAttrs = QStringLiteral("read-write");
            const QString timeout = s.value(QStringLiteral("connect_timeout"));
            if (!timeout.isEmpty()) {
                bool ok = false;
                c.connectTimeout = timeout.toInt(&ok);
                // Zero is accepted and passed on; a negative number is refused, so the file cannot
                // select the -1 that makes connectOptions leave the setting out.
                if (!ok || c.connectTimeout < 0)
                    throw Error(QStringLiteral("数据库别名“%1”（%2）的 connect_timeout 无效：%3")
                                    .arg(alias, path, timeout));
            }
            // These two are free text. The other settings from the file that connectOptions writes
            // are limited above to fixed words or numbers and commas, so none of them can hold a
            // ";".
            for (const QString &v : {c.service, c.sslRootCert})
                if (v.contains(QLatin1Char(';')))
                    throw Error(QStringLiteral("数据库别名“%1”（%2）的设置含有“;”：%3")
                                    .arg(alias, path, v));
        } else {
            throw Error(
                QStringLiteral("数据库别名“%1”（%2）的驱动“%3”未知：应为 sqlite 或 postgres")
                    .arg(alias, path, driver));
        }
        // The first file that defines the alias decides: a faulty section there throws and does
        // not fall back to the next file.
        return c;
    }
    // Reads the files once more to tell a first start, where set-up help is useful, from a
    // mistyped name, where the list of files searched is.
    if (names().isEmpty())
        throw Error(QStringLiteral("数据库别名“%1”未定义。").arg(alias) + firstStartHelp());
    throw Error(QStringLiteral("数据库别名“%1”未定义；查找过的文件：%2")
                    .arg(alias, looked.join(QStringLiteral("，"))));
}

QString AliasRegistry::connectOptions(const AliasConfig &config)
{
    // libpq's quoting: the value in single quotes, backslash and quote escaped. The Qt driver
    // turns ";" into the blank between settings (values holding one are refused above).
    const auto quoted = [](QString v) {
        // Backslashes go first: a'b becomes a\'b, whereas in the other order the backslash added
        // for the quote would be doubled as well.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    QStringList options;
    if (config.connectTimeout >= 0)
        options << QStringLiteral("connect_timeout=%1").arg(config.connectTimeout);
    if (!config.service.isEmpty())
        options << QStringLiteral("service=") + quoted(config.service);
    if (!config.sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + quoted(config.sslMode);
    if (!config.sslRootCert.isEmpty())
        options << QStringLiteral("sslrootcert=") + quoted(config.sslRootCert);
    if (!config.applicationName.isEmpty())
        options << QStringLiteral("application_name=") + quoted(config.applicationName);
    if (!config.ports.isEmpty())
        options << QStringLiteral("port=") + quoted(config.ports);
    if (!config.targetSessionAttrs.isEmpty())
        options << QStringLiteral("target_session_attrs=") + quoted(config.targetSessionAttrs);
    // An alias with two hosts, ports 5432,5433 and otherwise defaults gives
    // connect_timeout=10;port='5432,5433';target_session_attrs='read-write'. Host, dbname, user
    // and a single port are not part of this text.
    return options.join(QLatin1Char(';'));
}

QString AliasRegistry::readPasswordFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // stat follows symbolic links, so the type and mode checked below are those of the target.
    if (::stat(native.constData(), &st) != 0)
        throw Error(QStringLiteral("密码文件“%1”不存在或无法访问").arg(path));
    // Tested before the file is opened, since opening a named pipe for reading can block until a
    // writer appears.
    if (!S_ISREG(st.st_mode))
        throw Error(QStringLiteral("密码文件“%1”不是普通文件").arg(path));
    // One bit for group or others is enough to refuse: 0600 and 0400 pass, 0640 does not.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw Error(QStringLiteral("密码文件“%1”允许组或其他用户访问；权限应为 u=rw (0600) 或更少")
                        .arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("密码文件“%1”无法读取：%2").arg(path, file.errorString()));
    // Only the first line counts, and a password is short: never read more than that, so
    // that a huge file (or a device) cannot take the memory and time of a whole read.
    QByteArray data = file.read(MaxPasswordLine + 2);
    // The two bytes read beyond the limit leave room for a line end: 1024 bytes plus CR LF fill
    // the 1026 read and come out as 1024, which passes.
    const qsizetype nl = data.indexOf('\n');
    if (nl >= 0)
        data.truncate(nl);
    if (data.endsWith('\r'))
        data.chop(1);
    // A longer line shows up as 1025 or 1026 bytes here, however long it really is.
    if (data.size() > MaxPasswordLine)
        throw Error(QStringLiteral("密码文件“%1”的第一行超过 %2 字节，不是口令文件")
                        .arg(path)
                        .arg(MaxPasswordLine));
    // An empty file or first line gives an empty password without an error; blanks are kept as
    // part of it.
    return QString::fromUtf8(data);
}

} // namespace db
