/*
 * Gathers what the commands share: writing lines to the two output streams, opening an alias and
 * reading secrets from standard input. connect() looks the alias up, prepares what its engine
 * needs (an existing file, or a role and a password) and only then opens the Database. For a
 * login=user alias it takes the user from loginUser(), which must therefore be set before
 * connect() runs. Failures that end a command leave here as db::Error.
 */
#include "database/tool/ToolSupport.h"

#include "database/lib/Schema.h"
#include "db/AliasRegistry.h"
#include "db/Backend.h"
#include "db/ConnectProblem.h"
#include "db/Database.h"
#include "db/Error.h"
#include "io/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <string>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace zydbtool {

void err(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void out(const QString &line)
{
    // A report that cannot be written whole (a full disk, a closed stdout or pipe) is an error.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    // Cleared so that a value left by an earlier call is not reported as the cause; if the failing
    // write sets none, EIO stands in.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        const int errnum = errno ? errno : EIO;
        std::clearerr(stdout);
        throw db::Error(QStringLiteral("zydb：无法写入标准输出：")
                        + io::AtomicFile::reason(errnum));
    }
}

// The static lives as long as the process, so the returned reference stays valid and one
// assignment is seen by every later connect(). It is empty until set.
QString &loginUser()
{
    static QString code;
    return code;
}

void connect(db::Database &database, const QString &alias, bool create)
{
    const db::AliasConfig config = db::AliasRegistry::lookup(alias);
    switch (db::Backend::of(config.engine).access()) {
    case db::Backend::Access::OwnFile: {
        QFileInfo file(config.database);
        if (!file.exists()) {
            // A folder this account may not enter hides an existing file.
            if (const QString hidden = db::connectproblem::sqliteFolderAccess(alias,
                                                                              config.database);
                !hidden.isEmpty())
                throw db::Error(hidden);
            if (!create)
                throw db::Error("zydb：数据库别名“" + alias + "”的文件不存在：" + config.database
                                + "（用 zydb init " + alias + " 建立）");
            QDir().mkpath(file.absolutePath());
            // This makes an empty file, which SQLite accepts as a new database. f closes it at the
            // end of this block, before database.connect() opens it.
            QFile f(config.database);
            // The file holds the users' password hashes: the owner's alone.
            if (!f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
                throw db::Error("zydb：无法建立 " + config.database + "：" + f.errorString());
        }
        break;
    }
    case db::Backend::Access::ServerRoles:
        if (config.login == db::AliasConfig::Login::User) {
            // A clerk's alias: zydb connects as the clerk's own role, with the clerk's password.
            if (loginUser().isEmpty())
                throw db::Error("zydb：别名 " + alias
                                + " 以登录的用户连接（login=user）：加 --user 用户编码，口令从标准输入读");
            database.setLoginUser(loginUser());
            database.setPassword(readPasswordFromStdin());
        } else if (!config.passwordFile.isEmpty()) {
            database.setPassword(db::AliasRegistry::readPasswordFile(config.passwordFile));
        }
        break;
    }
    database.connect(config);
}

// The test is for equality, so a database newer than this build is turned away as well as an older
// one.
void requireCurrentSchema(db::Database &database, const QString &alias)
{
    if (zydb::currentVersion(database) != zydb::latestVersion())
        throw db::Error("zydb：数据库结构不是最新版本；请先执行“zydb init " + alias + "”");
}

bool wantsHelp(const QStringList &args)
{
    return args.contains("--help") || args.contains("-h");
}

QString readPasswordFromStdin()
{
    return readHiddenLine("口令：");
}

QString readHiddenLine(const char *prompt)
{
    const bool tty = isatty(STDIN_FILENO);
    termios saved {};
    if (tty) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo is switched off. The Enter key is then not shown either, so a newline is
        // printed after the line has been read.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // At the end of input the line stays empty, so a caller cannot tell that from an empty line.
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // getline strips only the newline; a line ending in CR LF would otherwise leave a carriage
    // return in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace zydbtool
