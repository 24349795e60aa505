#include "database/tool/ToolSupport.h"

#include "database/lib/Schema.h"
#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString &loginUser()
{
    static QString code;
    return code;
}

void connect(db::Database &database, const QString &alias, bool create)
{
    const db::AliasConfig config = db::AliasRegistry::lookup(alias);
    if (config.engine == db::Engine::Sqlite) {
        QFileInfo file(config.database);
        if (!file.exists()) {
            if (!create)
                throw db::Error("zydb: database file does not exist: " + config.database);
            QDir().mkpath(file.absolutePath());
            QFile f(config.database);
            // The file holds the users' password hashes: the owner's alone.
            if (!f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
                throw db::Error("zydb: cannot create " + config.database + ": " + f.errorString());
        }
    } else if (config.login == db::AliasConfig::Login::User) {
        // A clerk's alias: zydb connects as the clerk's own role, with the clerk's password.
        if (loginUser().isEmpty())
            throw db::Error("zydb: 别名 " + alias
                            + " 以登录的用户连接（login=user）：加 --user 用户编码，口令从标准输入读");
        database.setLoginUser(loginUser());
        database.setPassword(readPasswordFromStdin());
    } else if (!config.passwordFile.isEmpty()) {
        database.setPassword(db::AliasRegistry::readPasswordFile(config.passwordFile));
    }
    database.connect(config);
}

void requireCurrentSchema(db::Database &database, const QString &alias)
{
    if (zydb::currentVersion(database) != zydb::latestVersion())
        throw db::Error("zydb: the database is not at the current schema version; run "
                        "\"zydb init "
                        + alias + "\" first");
}

bool wantsHelp(const QStringList &args)
{
    return args.contains("--help") || args.contains("-h");
}

QString readPasswordFromStdin()
{
    const bool tty = isatty(STDIN_FILENO);
    termios saved {};
    if (tty) {
        std::fprintf(stderr, "password: ");
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace zydbtool
