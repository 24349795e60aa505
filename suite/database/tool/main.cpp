// zydb: creates, migrates and fills the suite's databases, and adds login users.

#include "database/lib/Roles.h"
#include "database/lib/Schema.h"
#include "database/tool/AdminCommands.h"
#include "database/tool/MaintenanceCommands.h"
#include "database/tool/MasterData.h"
#include "database/tool/ToolSupport.h"
#include "database/tool/Transfer.h"
#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

using zydbtool::connect;
using zydbtool::err;
using zydbtool::out;
using zydbtool::UsageError;

const char kUsage[]
    = "usage:\n"
      "  zydb init ALIAS\n"
      "      create the schema and procedures; on an existing database run the missing\n"
      "      migrations (its rows are kept)\n"
      "  zydb demo ALIAS [--items N] [--assignments M] [--ties K] [--seed S]\n"
      "                  [--password-file FILE] [--replace]\n"
      "      fill demo data (replaces earlier demo rows): N items (default 2000), about M\n"
      "      items at locations and K stock-count ties (default: about N each). The demo\n"
      "      users' password comes from\n"
      "      FILE (mode 0600); without it a random one is made and printed once on stdout as\n"
      "      \"demo password: ...\"\n"
      "      数据库中有不是演示数据的内容（用户组、权限、组成员、部门、商品等）时拒绝执行，\n"
      "      并列出会删除的内容；--replace 删除它们并生成演示数据\n"
      "  zydb adduser ALIAS CODE NAME [--reset-password]\n"
      "      add a login user; the password is read from stdin (one line). An existing code\n"
      "      is refused unless --reset-password is given, which sets its name and password\n"
      "  zydb create-role ALIAS ROLE\n"
      "      PostgreSQL: create the application's login role (or reset its password and\n"
      "      rights): connect, the table rights and procedures the program uses, no DDL,\n"
      "      no superuser; the role's password is read from stdin (one line). Run it as the\n"
      "      database owner, then name ROLE as the alias's user\n"
      "%s"
      "Every command takes --help. The alias is looked up in $ZY_ALIASES,\n"
      "$XDG_CONFIG_HOME/zy/aliases.ini or /etc/zy/aliases.ini; a PostgreSQL alias takes its\n"
      "password from its password_file.\n";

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
    // The first line only, bounded: a huge file is refused instead of read whole.
    const QByteArray line = f.readLine(db::AliasRegistry::MaxPasswordLine + 2);
    if (line.size() > db::AliasRegistry::MaxPasswordLine + 1
        || (line.size() == db::AliasRegistry::MaxPasswordLine + 1 && !line.endsWith('\n')))
        throw db::Error(QString("zydb: the first line of the password file is longer than %1 "
                                "bytes: %2")
                            .arg(db::AliasRegistry::MaxPasswordLine)
                            .arg(path));
    const QString text = QString::fromUtf8(line).remove('\n').remove('\r');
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
    zydbtool::reportCheck(args.at(0));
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
        } else if (a == "--replace") {
            options.replace = zydb::DemoReplace::Everything;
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
    zydbtool::reportCheck(args.at(0));
    return 0;
}

int runAddUser(QStringList args)
{
    const bool reset = args.removeAll(QStringLiteral("--reset-password")) > 0;
    if (args.size() != 3)
        throw UsageError {"adduser takes an alias, a user code and a name"};
    db::Database database(args.at(0));
    connect(database, args.at(0), false);
    zydbtool::requireCurrentSchema(database, args.at(0));
    // Refused before the password is asked for.
    const bool exists = zydb::userExists(database, args.at(1));
    if (!reset)
        zydb::refuseExistingUser(database, args.at(1));
    const QString password = readPasswordFromStdin();
    zydb::addUser(database, args.at(1), args.at(2), password, zydb::kDefaultPasswordIterations,
                  reset);
    out(QString(exists ? "%1: user %2 (%3) stored, password reset" : "%1: user %2 (%3) stored")
            .arg(args.at(0), args.at(1), args.at(2)));
    return 0;
}

int runCreateRole(const QStringList &args)
{
    if (args.size() != 2)
        throw UsageError {"create-role takes an alias and a role name"};
    db::Database database(args.at(0));
    connect(database, args.at(0), false);
    zydb::createRole(database, args.at(1), readPasswordFromStdin());
    out(QString("%1: role %2 created with the program's rights").arg(args.at(0), args.at(1)));
    return 0;
}

// The PostgreSQL driver's note that it could not free a statement after the connection or
// transaction failed is no news to the user, who is told of that failure itself.
QtMessageHandler g_qtMessages = nullptr;

void quietDriverNotes(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Unable to free statement")))
        return;
    if (g_qtMessages)
        g_qtMessages(type, context, text);
}

} // namespace

int main(int argc, char *argv[])
{
    // A closed pipe on stdout is a write error (reported, exit 1), not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    g_qtMessages = qInstallMessageHandler(quietDriverNotes);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        std::fprintf(args.isEmpty() ? stderr : stdout, kUsage, zydbtool::adminUsage());
        std::fputs(zydb::kTransferUsage, args.isEmpty() ? stderr : stdout);
        std::fputs(zydb::kMasterDataUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    if (zydbtool::wantsHelp(args)
        && QStringList {"init", "demo", "adduser", "create-role"}.contains(command)) {
        std::fprintf(stdout, kUsage, zydbtool::adminUsage());
        return 0;
    }
    if (zydbtool::wantsHelp(args)
        && QStringList {"import-assignments", "import-ties", "export-assignments", "export-ties"}
               .contains(command)) {
        std::fputs(zydb::kTransferUsage, stdout);
        return 0;
    }
    if (zydb::IsMasterDataCommand(command) && zydbtool::wantsHelp(args)) {
        std::fputs(zydb::kMasterDataUsage, stdout);
        return 0;
    }
    try {
        if (command == "init")
            return runInit(args);
        if (command == "demo")
            return runDemo(args);
        if (command == "adduser")
            return runAddUser(args);
        if (command == "create-role")
            return runCreateRole(args);
        if (int code = 0; zydbtool::runAdminCommand(command, args, &code))
            return code;
        if (zydb::IsMasterDataCommand(command))
            return zydb::RunMasterDataCommand(
                command, args,
                [](db::Database &d, const QString &alias) { connect(d, alias, false); });
        const int transferred = zydb::RunTransferCommand(
            command, args, [](db::Database &d, const QString &alias) { connect(d, alias, false); });
        if (transferred >= 0)
            return transferred;
        throw UsageError {"unknown command " + command};
    } catch (const UsageError &e) {
        err("zydb: " + e.text);
        std::fprintf(stderr, kUsage, zydbtool::adminUsage());
        return 2;
    } catch (const db::Error &e) {
        err(e.message());
        return 1;
    }
}
