// zydb: creates, migrates and fills the suite's databases, and adds login users.

#include "database/lib/LoginRoles.h"
#include "database/lib/Roles.h"
#include "database/lib/Schema.h"
#include "database/tool/AdminCommands.h"
#include "database/tool/MaintenanceCommands.h"
#include "database/tool/MasterData.h"
#include "database/tool/SharedDatabase.h"
#include "database/tool/ToolSupport.h"
#include "database/tool/Transfer.h"
#include "db/AliasRegistry.h"
#include "db/Backend.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

using zydbtool::connect;
using zydbtool::err;
using zydbtool::out;
using zydbtool::UsageError;

const char kInitUsage[]
    = "  zydb init ALIAS [--group GROUP]\n"
      "      建立数据库结构和存储过程；对已有的数据库只补做缺少的升级（数据保留）。\n"
      "      --group GROUP：SQLite 数据库给本机这个组的几个账户共用：文件夹 2770、文件 0660，\n"
      "      都属于该组（SQLite 在其中建立的 -journal、-wal、-shm 文件也一样）\n";
const char kDemoUsage[]
    = "  zydb demo ALIAS [--items N] [--assignments M] [--ties K] [--seed S]\n"
      "                  [--password-file FILE] [--replace]\n"
      "      填入演示数据（替换以前的演示数据）：N 个商品（默认 2000），约 M 条货位商品和\n"
      "      K 条以盘定销（默认各约 N 条；以盘定销以盘点商品为限，约为商品的一半）；\n"
      "      --seed S 定下随机数。演示用户的口令取自 FILE（权限 0600）；不给时随机生成，\n"
      "      在标准输出上打印一次：“演示口令：...”\n"
      "      数据库中有不是演示数据的内容（用户组、权限、组成员、部门、商品等）时拒绝执行，\n"
      "      并列出会删除的内容；--replace 删除它们并生成演示数据\n";
const char kAddUserUsage[]
    = "  zydb adduser ALIAS CODE NAME [--reset-password]\n"
      "      增加登录用户；口令从标准输入读一行（从终端输入时问两遍）。已有的用户编码被拒绝，\n"
      "      除非给出 --reset-password：那样会重新设置其姓名和口令\n";
const char kCreateRoleUsage[]
    = "  zydb create-role ALIAS ROLE\n"
      "      PostgreSQL：建立程序连接用的登录角色（或重设其口令和权限）：连接、程序用到的表权限\n"
      "      和存储过程，不能改表结构，不是超级用户；角色的口令从标准输入读一行（从终端输入时\n"
      "      问两遍）。以数据库属主的身份执行，然后把 ROLE 写进别名的 user=\n";
const char kPasswdUsage[]
    = "  zydb passwd ALIAS CODE\n"
      "      PostgreSQL（每用户角色）：设置用户的数据库角色口令，从标准输入读一行（从终端输入时\n"
      "      问两遍），至多 10 字节；服务器只收到客户端算好的 SCRAM 校验值\n";
const char kPerUserUsage[]
    = "  zydb per-user ALIAS\n"
      "      PostgreSQL：改为每个登录用户以自己的数据库角色登录（zy_ 加小写的用户编码），\n"
      "      服务器按组和部门权限管住每一行；之后用 zydb passwd 为每个用户设置口令\n";
const char kHelpTail[]
    = "每个命令都接受 --help。别名在 $ZY_ALIASES 中查找；没有设置时在用户自己的\n"
      "$XDG_CONFIG_HOME/zy/aliases.ini 和本机共用的 /etc/zy/aliases.ini 中查找（同名时用户自己的\n"
      "优先）；PostgreSQL 别名的数据库口令取自其 password_file。\n"
      "zydb --version 显示版本。\n";

// The format has one %s for each of the seven texts, so a new usage text needs both another
// argument and another %s. The caller picks the stream: stdout for requested help, stderr after a
// mistake.
void printUsage(FILE *stream)
{
    std::fprintf(stream, "用法：\n%s%s%s%s%s%s%s", kInitUsage, kDemoUsage, kAddUserUsage,
                 kCreateRoleUsage, kPasswdUsage, kPerUserUsage, zydbtool::adminUsage());
    std::fputs(zydb::kTransferUsage, stream);
    std::fputs(zydb::kMasterDataUsage, stream);
    std::fputs(kHelpTail, stream);
}

QString readSecretFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw db::Error("zydb：口令文件不存在：" + path);
    // Every permission bit of the group and of others. A file with mode 0640 shares ReadGroup with
    // this mask and is refused, while 0600 and 0400 pass.
    const auto open = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    if (info.permissions() & open)
        throw db::Error("zydb：口令文件的权限必须是 0600（组和其他用户不能有任何权限）：" + path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::Error("zydb：无法读取 " + path + "：" + f.errorString());
    // The first line only, bounded: a huge file is refused instead of read whole.
    const QByteArray line = f.readLine(db::AliasRegistry::MaxPasswordLine + 2);
    // The read allows two bytes more than the limit so that a line that is too long can be told
    // from one that just fits. With a limit of 10, ten bytes and a newline make 11 and pass;
    // eleven bytes without a newline are also 11 and are refused, as is anything that fills all
    // 12.
    if (line.size() > db::AliasRegistry::MaxPasswordLine + 1
        || (line.size() == db::AliasRegistry::MaxPasswordLine + 1 && !line.endsWith('\n')))
        throw db::Error(QString("zydb：口令文件的第一行超过 %1 字节：%2")
                            .arg(db::AliasRegistry::MaxPasswordLine)
                            .arg(path));
    // Line ends are not part of the password. A file whose first line is blank therefore counts as
    // empty, even if text follows below.
    const QString text = QString::fromUtf8(line).remove('\n').remove('\r');
    if (text.isEmpty())
        throw db::Error("zydb：口令文件是空的：" + path);
    return text;
}

// A new password: from a terminal asked twice (a typing error is caught before it is stored);
// from a pipe or a file its first line.
QString readNewPassword()
{
    const QString password = zydbtool::readHiddenLine("新口令：");
    // isatty() is tested first, so with a pipe or a file no second line is consumed.
    if (isatty(STDIN_FILENO) && zydbtool::readHiddenLine("再输入一遍新口令：") != password)
        throw db::Error("zydb：两次输入的口令不同，什么也没有改");
    return password;
}

// Reads the value after the option at i and leaves i on it, so the caller's loop goes on with the
// next option. Zero is accepted; a negative number, text such as "12x" and a value too large for
// int are refused.
int number(const QStringList &args, int &i, const QString &option)
{
    if (i + 1 >= args.size())
        throw UsageError {option + " 后面要有一个值"};
    bool ok = false;
    const int value = args.at(++i).toInt(&ok);
    if (!ok || value < 0)
        throw UsageError {option + " 后面要有一个不小于 0 的数：" + args.at(i)};
    return value;
}

int runInit(const QStringList &given)
{
    QStringList args = given;
    QString group;
    // The option may stand before or after the alias: from "--group g A" the two entries are
    // removed and A remains. A second --group stays in the list and fails the count below.
    if (const qsizetype at = args.indexOf(QStringLiteral("--group")); at >= 0) {
        if (at + 1 >= args.size())
            throw UsageError {"--group 后面要有组名"};
        group = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.size() != 1)
        throw UsageError {"init 只接受一个别名（和 --group GROUP）"};
    // Has to precede connect(), which would create a missing file with rights for its owner alone.
    // Once the shared file is there, connect() finds it and leaves its rights as they are.
    if (!group.isEmpty())
        zydbtool::prepareSharedSqlite(args.at(0), group);
    db::Database database(args.at(0));
    connect(database, args.at(0), true);
    // Read before init() changes it. Version 0 stands for a database without a schema, and the
    // value decides on the per-user layout and on the wording of the report.
    const int before = zydb::currentVersion(database);
    // Refused before anything is made: the per-user layout creates roles.
    if (before == 0 && database.backend().access() == db::Backend::Access::ServerRoles)
        zydb::requireCreateRole(database);
    zydb::init(database);
    // A new server database starts with every clerk on a login role of their own.
    if (before == 0 && database.backend().access() == db::Backend::Access::ServerRoles) {
        // Follows init(), in keeping with runPerUser(), which demands the current schema before it
        // makes the same call. Databases that already had a schema are not converted here; that is
        // left to the per-user command.
        zydb::makePerUser(database);
        out(QString("%1：每个登录用户以自己的数据库角色登录（login=user）").arg(args.at(0)));
    }
    const int after = zydb::currentVersion(database);
    // Equal versions mean that init() had no upgrade to make; otherwise both are shown, so going
    // from 5 to 7 prints "5 -> 7".
    if (before == after)
        out(QString("%1：数据库结构版本 %2，已是最新").arg(args.at(0)).arg(after));
    else
        out(QString("%1：数据库结构版本 %2 -> %3").arg(args.at(0)).arg(before).arg(after));
    if (!group.isEmpty())
        out(QString("%1：数据库由组 %2 共用（文件夹 2770、文件 0660）").arg(args.at(0), group));
    zydbtool::reportCheck(args.at(0));
    return 0;
}

int runDemo(const QStringList &args)
{
    if (args.isEmpty())
        throw UsageError {"demo 需要一个别名"};
    zydb::DemoOptions options;
    QString passwordFile;
    // Starts at 1 because the alias is at 0. The helpers and the file option move i past their
    // values, so each round begins at an option name.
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
            // number() has already refused negative input, so the conversion to unsigned keeps the
            // value.
            options.seed = unsigned(number(args, i, a));
        } else if (a == "--password-file") {
            if (i + 1 >= args.size())
                throw UsageError {a + " 后面要有一个文件"};
            passwordFile = args.at(++i);
        } else {
            throw UsageError {"未知的选项 " + a};
        }
    }
    // Read before connecting, so an unusable password file ends the command before a database is
    // created or changed.
    if (!passwordFile.isEmpty())
        options.password = readSecretFile(passwordFile);
    // Progress goes to stderr, which keeps it apart from the password line on stdout that a script
    // may want to capture.
    options.progress = [](const QString &line) {
        err(line);
    };

    db::Database database(args.at(0));
    connect(database, args.at(0), true);
    QElapsedTimer timer;
    timer.start();
    const QString password = zydb::demo(database, options);
    err(QString("%1：%2 个商品的演示数据，用时 %3 秒")
            .arg(args.at(0))
            .arg(options.items)
            .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    // Shown only when the password was generated; one that came from a file is known to the user
    // and is not repeated.
    if (passwordFile.isEmpty())
        out("演示口令：" + password);
    zydbtool::reportCheck(args.at(0));
    return 0;
}

int runAddUser(const QStringList &given)
{
    QStringList args = given;
    // Taken out wherever it stands, and however often, so that the three remaining arguments can
    // be counted and read by position.
    const bool reset = args.removeAll(QStringLiteral("--reset-password")) > 0;
    if (args.size() != 3)
        throw UsageError {"adduser 需要别名、用户编码和姓名"};
    db::Database database(args.at(0));
    connect(database, args.at(0), false);
    zydbtool::requireCurrentSchema(database, args.at(0));
    // Refused before the password is asked for.
    const bool exists = zydb::userExists(database, args.at(1));
    // With --reset-password an existing code is allowed through, and exists then only selects the
    // wording of the final message.
    if (!reset)
        zydb::refuseExistingUser(database, args.at(1));
    const QString password = readNewPassword();
    // The last argument lets addUser() replace the name and password of an existing user; without
    // the option it is false.
    zydb::addUser(database, args.at(1), args.at(2), password, zydb::kDefaultPasswordIterations,
                  reset);
    out(QString(exists ? "%1：已保存用户 %2（%3），口令已重设" : "%1：已保存用户 %2（%3）")
            .arg(args.at(0), args.at(1), args.at(2)));
    return 0;
}

int runCreateRole(const QStringList &args)
{
    if (args.size() != 2)
        throw UsageError {"create-role 需要别名和角色名"};
    db::Database database(args.at(0));
    connect(database, args.at(0), false);
    // The argument is evaluated before createRole() starts, so two differing entries throw while
    // the server is still unchanged. Connecting comes first, so an unreachable database is
    // reported without asking for a new password.
    zydb::createRole(database, args.at(1), readNewPassword());
    out(QString("%1：已建立角色 %2，具有程序所需的权限").arg(args.at(0), args.at(1)));
    return 0;
}

int runPasswd(const QStringList &args)
{
    if (args.size() != 2)
        throw UsageError {"passwd 需要别名和用户编码"};
    db::Database database(args.at(0));
    connect(database, args.at(0), false);
    zydbtool::requireCurrentSchema(database, args.at(0));
    // As in runCreateRole(), the password is complete before the call begins. On a login=user
    // alias the connection password has already taken the first line of standard input, and the
    // new one is the next.
    zydb::setRolePassword(database, args.at(1), readNewPassword());
    out(QString("%1：用户 %2 的口令已设置").arg(args.at(0), args.at(1)));
    return 0;
}

int runPerUser(const QStringList &args)
{
    if (args.size() != 1)
        throw UsageError {"per-user 需要一个别名"};
    db::Database database(args.at(0));
    connect(database, args.at(0), false);
    zydbtool::requireCurrentSchema(database, args.at(0));
    zydb::makePerUser(database);
    // The text holds %1 twice, and the single arg() fills both places with the alias.
    out(QString("%1：每个登录用户以自己的数据库角色登录；用 zydb passwd %1 用户编码 设置各自的口令，"
                "再把店员电脑的别名改为 login=user")
            .arg(args.at(0)));
    return 0;
}

// One command of this file. run receives the arguments after the command name, so the alias is
// expected at 0, and it returns the exit code; failures are thrown and turned into exit codes by
// main().
struct Command
{
    const char *name;
    const char *usage;
    int (*run)(const QStringList &args);
};

// main() uses this table both to run a command and to answer its --help. printUsage() does not
// read it, so the usage of a new entry has to be added there separately.
const Command kCommands[] = {
    {"init", kInitUsage, runInit},
    {"demo", kDemoUsage, runDemo},
    {"adduser", kAddUserUsage, runAddUser},
    {"create-role", kCreateRoleUsage, runCreateRole},
    {"passwd", kPasswdUsage, runPasswd},
    {"per-user", kPerUserUsage, runPerUser},
};

// The PostgreSQL driver's note that it could not free a statement after the connection or
// transaction failed is no news to the user, who is told of that failure itself.
QtMessageHandler g_qtMessages = nullptr;

// Drops a message only if it is a warning and begins with this exact text; all others go to the
// handler that was installed before.
void quietDriverNotes(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Unable to free statement")))
        return;
    // Still null until qInstallMessageHandler() has returned in main().
    if (g_qtMessages)
        g_qtMessages(type, context, text);
}

} // namespace

// Help and version requests are answered first, without connecting to a database. Otherwise the
// command name is tried in turn against kCommands, the admin commands, the master data commands
// and the transfer commands, and the first match supplies the exit code. Errors thrown on the way
// end in one of the two catch blocks: 2 for a wrong command line, 1 for work that failed.
int main(int argc, char *argv[])
{
    // A closed pipe on stdout is a write error (reported, exit 1), not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before the application object exists, so that messages from its construction pass
    // through the filter too.
    g_qtMessages = qInstallMessageHandler(quietDriverNotes);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zydb");
    QCoreApplication::setApplicationVersion(ZY_VERSION);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        // A bare "zydb" is a mistake and gets the usage on stderr with exit code 2; asking for
        // help succeeds and prints it on stdout.
        printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == "--version" || args.first() == "-v") {
        out(QStringLiteral("zydb %1").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    // From here on args holds only what follows the command, which is the layout that the run
    // functions expect.
    const QString command = args.takeFirst();
    for (const Command &c : kCommands) {
        // Help wins wherever it stands among the arguments, so it works even when the alias or
        // other required arguments are absent.
        if (command == QLatin1String(c.name) && zydbtool::wantsHelp(args)) {
            std::fputs(c.usage, stdout);
            return 0;
        }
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
        for (const Command &c : kCommands)
            if (command == QLatin1String(c.name))
                return c.run(args);
        // The return value says whether the command was recognised and code carries its result, so
        // an exit code of 0 is not mistaken for "not mine".
        if (int code = 0; zydbtool::runAdminCommand(command, args, &code))
            return code;
        // A clerk's alias (login=user) connects as the --user of the command.
        if (const qsizetype at = args.indexOf(QStringLiteral("--user")); at >= 0)
            zydbtool::loginUser() = args.value(at + 1);
        // Both kinds of command below connect with create set to false: a mistyped alias or path
        // is then reported instead of leaving an empty database behind.
        if (zydb::IsMasterDataCommand(command))
            return zydb::RunMasterDataCommand(
                command, args,
                [](db::Database &d, const QString &alias) { connect(d, alias, false); });
        const int transferred = zydb::RunTransferCommand(
            command, args, [](db::Database &d, const QString &alias) { connect(d, alias, false); });
        if (transferred >= 0)
            return transferred;
        // Thrown inside the try block so that an unknown command gets the same message, usage text
        // and exit code as any other wrong command line.
        throw UsageError {"未知的命令 " + command};
    } catch (const UsageError &e) {
        err("zydb：" + e.text);
        printUsage(stderr);
        return 2;
    } catch (const db::Error &e) {
        // The command line was in order here, so only the message is printed and the usage is left
        // out.
        err(e.message());
        return 1;
    }
}
