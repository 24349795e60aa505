// zydb: creates, migrates and fills the suite's databases, and adds login users.

#include "database/lib/Schema.h"
#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

const char kUsage[]
    = "usage:\n"
      "  zydb init ALIAS\n"
      "      create the schema and procedures; on an existing database run the missing\n"
      "      migrations (its rows are kept)\n"
      "  zydb demo ALIAS [--items N] [--assignments M] [--ties K] [--seed S]\n"
      "                  [--password-file FILE]\n"
      "      fill demo data (replaces earlier demo rows): N items (default 2000), about M\n"
      "      items at locations and K stock-count ties (default: about N each). The demo\n"
      "      users' password comes from\n"
      "      FILE (mode 0600); without it a random one is made and printed once on stdout as\n"
      "      \"demo password: ...\"\n"
      "  zydb adduser ALIAS CODE NAME\n"
      "      add a login user, or set the name and password of an existing one; the password\n"
      "      is read from stdin (one line)\n"
      "The alias is looked up in $ZY_ALIASES, $XDG_CONFIG_HOME/zy/aliases.ini or\n"
      "/etc/zy/aliases.ini; a PostgreSQL alias takes its password from its password_file.\n";

struct UsageError
{
    QString text;
};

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

// Connects to the alias; `create` makes a missing SQLite file (init and demo create databases).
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
            if (!f.open(QIODevice::WriteOnly))
                throw db::Error("zydb: cannot create " + config.database + ": " + f.errorString());
        }
    } else if (!config.passwordFile.isEmpty()) {
        database.setPassword(db::AliasRegistry::readPasswordFile(config.passwordFile));
    }
    database.connect(config);
}

QString readSecretFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw db::Error("zydb: password file does not exist: " + path);
    const auto open = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    if (info.permissions() & open)
        throw db::Error("zydb: password file must have mode 0600 (no rights for group or "
                        "others): "
                        + path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::Error("zydb: cannot read " + path + ": " + f.errorString());
    const QString text = QString::fromUtf8(f.readLine()).remove('\n').remove('\r');
    if (text.isEmpty())
        throw db::Error("zydb: password file is empty: " + path);
    return text;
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

int number(const QStringList &args, int &i, const QString &option)
{
    if (i + 1 >= args.size())
        throw UsageError {option + " needs a value"};
    bool ok = false;
    const int value = args.at(++i).toInt(&ok);
    if (!ok || value < 0)
        throw UsageError {option + " needs a number >= 0: " + args.at(i)};
    return value;
}

int runInit(const QStringList &args)
{
    if (args.size() != 1)
        throw UsageError {"init takes one alias"};
    db::Database database(args.at(0));
    connect(database, args.at(0), true);
    const int before = zydb::currentVersion(database);
    zydb::init(database);
    const int after = zydb::currentVersion(database);
    if (before == after)
        out(QString("%1: schema version %2, up to date").arg(args.at(0)).arg(after));
    else
        out(QString("%1: schema version %2 -> %3").arg(args.at(0)).arg(before).arg(after));
    return 0;
}

int runDemo(const QStringList &args)
{
    if (args.isEmpty())
        throw UsageError {"demo needs an alias"};
    zydb::DemoOptions options;
    QString passwordFile;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == "--items") {
            options.items = number(args, i, a);
        } else if (a == "--assignments") {
            options.assignments = number(args, i, a);
        } else if (a == "--ties") {
            options.ties = number(args, i, a);
        } else if (a == "--seed") {
            options.seed = unsigned(number(args, i, a));
        } else if (a == "--password-file") {
            if (i + 1 >= args.size())
                throw UsageError {a + " needs a file"};
            passwordFile = args.at(++i);
        } else {
            throw UsageError {"unknown option " + a};
        }
    }
    if (!passwordFile.isEmpty())
        options.password = readSecretFile(passwordFile);
    options.progress = [](const QString &line) {
        err(line);
    };

    db::Database database(args.at(0));
    connect(database, args.at(0), true);
    QElapsedTimer timer;
    timer.start();
    const QString password = zydb::demo(database, options);
    err(QString("%1: demo data of %2 items in %3 s")
            .arg(args.at(0))
            .arg(options.items)
            .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    if (passwordFile.isEmpty())
        out("demo password: " + password);
    return 0;
}

int runAddUser(const QStringList &args)
{
    if (args.size() != 3)
        throw UsageError {"adduser takes an alias, a user code and a name"};
    db::Database database(args.at(0));
    connect(database, args.at(0), false);
    if (zydb::currentVersion(database) != zydb::latestVersion())
        throw db::Error("zydb: the database is not at the current schema version; run "
                        "\"zydb init "
                        + args.at(0) + "\" first");
    const QString password = readPasswordFromStdin();
    zydb::addUser(database, args.at(1), args.at(2), password);
    out(QString("%1: user %2 (%3) stored").arg(args.at(0), args.at(1), args.at(2)));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    try {
        if (command == "init")
            return runInit(args);
        if (command == "demo")
            return runDemo(args);
        if (command == "adduser")
            return runAddUser(args);
        throw UsageError {"unknown command " + command};
    } catch (const UsageError &e) {
        err("zydb: " + e.text);
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const db::Error &e) {
        err(e.message());
        return 1;
    }
}
