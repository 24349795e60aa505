/*
 * Looks up an administration command in one table and runs it, so dispatch and usage text come
 * from the same rows. The runners defined here check their arguments first, then open the alias's
 * database, pass through connectCurrent, hand the work to the zydb library and print the outcome.
 * Bad arguments leave as UsageError before a database is opened; library errors pass through
 * uncaught. The check and backup rows point at runners from the maintenance commands, which take
 * the alias themselves and do not use connectCurrent.
 */
#include "database/tool/AdminCommands.h"

#include "database/lib/Rights.h"
#include "database/tool/MaintenanceCommands.h"
#include "database/tool/ToolSupport.h"
#include "db/Database.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zydbtool {

namespace {

const char kGroupUsage[]
    = "  zydb group add ALIAS CODE NAME\n"
      "      增加用户组（编码为 1 到 4 个字母或数字），或给它改名\n"
      "  zydb group forbid ALIAS CODE [--allow]\n"
      "      禁用用户组（禁用的组不授予任何权限）；--allow 重新启用\n"
      "  zydb group list ALIAS\n"
      "      列出用户组及其成员\n";
const char kMemberUsage[]
    = "  zydb member ALIAS USER [--add GROUP]... [--remove GROUP]...\n"
      "      把登录用户加入用户组或移出；之后列出该用户所在的组\n";
const char kFuncRightUsage[]
    = "  zydb funcright ALIAS GROUP FUNCODE FLAG... | --all | --none\n"
      "      设定用户组在一个功能（如 Kc0106 货位管理）上的权限，替换原有的。FLAG：--access\n"
      "      --insert --update --delete --query --print --convert --check --extend，以及\n"
      "      --ext CODE 扩展功能（1 到 5，同时设定 --extend）。--all：九项权限和扩展功能 1 到 5；\n"
      "      --none：什么也没有\n";
const char kDeptRightUsage[]
    = "  zydb deptright ALIAS USER [--add PREFIX]... [--remove PREFIX]...\n"
      "      按部门编码前缀授予或收回部门权限（01 的权限包括 0101、0102 ……）；之后列出该用户的\n"
      "      前缀\n";
const char kRightsUsage[]
    = "  zydb rights ALIAS [USER]\n"
      "      谁能做什么：用户组、启用的组的功能权限、部门\n";

// One row of the dispatch table. run receives the arguments after the command name and its return
// value becomes the exit code; failures leave it as exceptions.
struct Command
{
    const char *name;
    const char *usage;
    int (*run)(const QStringList &args);
};

// Connects, then applies the schema requirement at once, so that the runners here reach the
// library only after both steps. A new runner that works on an open database should come through
// here too.
void connectCurrent(db::Database &database, const QString &alias)
{
    connect(database, alias, false);
    requireCurrentSchema(database, alias);
}

// The values of a repeatable option (--add X --add Y); everything else must be known.
QStringList optionValues(const QStringList &args, int from, const QString &option,
                         const QStringList &known)
{
    // Collects the values of one option per call, so a caller with two options scans the same
    // arguments twice. With --add A --remove B --add C the call for --add gives A, C and the call
    // for --remove gives B; the order between the two options is lost.
    QStringList values;
    for (int i = from; i < args.size(); ++i) {
        if (!known.contains(args.at(i)))
            throw UsageError {"未知的参数 " + args.at(i)};
        // Each known option needs a value, including the one this call is not collecting, so a
        // trailing --remove is refused even while --add is being read.
        if (i + 1 >= args.size())
            throw UsageError {args.at(i) + " 后面要有一个值"};
        if (args.at(i) == option)
            values << args.at(i + 1);
        // Steps over the value, which is therefore never tested against the known options: a value
        // that looks like an option is taken as it stands.
        ++i;
    }
    return values;
}

// One group as both group list and rights show it, so that a forbidden group is marked the same
// way in either output.
QString groupText(const zydb::Group &g)
{
    return g.code + " " + g.name + (g.forbidden ? "（已禁用）" : "");
}

int runGroup(const QStringList &args)
{
    // value(0) gives an empty string when there are no arguments, so a bare "group" matches no
    // branch and ends in the usage error. Each branch tests the exact argument count, which
    // includes the subcommand word itself.
    const QString sub = args.value(0);
    if (sub == "add" && args.size() == 4) {
        db::Database database(args.at(1));
        connectCurrent(database, args.at(1));
        zydb::addGroup(database, args.at(2), args.at(3));
        out(QString("%1：已保存用户组 %2（%3）").arg(args.at(1), args.at(2), args.at(3)));
        return 0;
    }
    if (sub == "forbid" && (args.size() == 3 || (args.size() == 4 && args.at(3) == "--allow"))) {
        // The count decides the direction: three arguments forbid the group, and the fourth can
        // only be --allow here, which enables it again.
        const bool forbid = args.size() == 3;
        db::Database database(args.at(1));
        connectCurrent(database, args.at(1));
        zydb::setGroupForbidden(database, args.at(2), forbid);
        out(QString("%1：用户组 %2 %3")
                .arg(args.at(1), args.at(2), forbid ? "已禁用" : "已启用"));
        return 0;
    }
    if (sub == "list" && args.size() == 2) {
        db::Database database(args.at(1));
        connectCurrent(database, args.at(1));
        for (const zydb::Group &g : zydb::groups(database))
            out(groupText(g) + "："
                + (g.members.isEmpty() ? QStringLiteral("没有成员") : g.members.join(' ')));
        return 0;
    }
    throw UsageError {
        "group 的用法：add ALIAS CODE NAME、forbid ALIAS CODE [--allow] 或 list ALIAS"};
}

int runFuncRight(const QStringList &args)
{
    // At least one flag must follow alias, group and function code; with no flag at all the
    // command stops here instead of storing an empty right.
    if (args.size() < 4)
        throw UsageError {"funcright 需要别名、用户组、功能编码和权限"};
    // Starts from a fresh right and fills in only what the command line names. The existing right
    // is not read here, so a flag left out is not carried over.
    zydb::FunctionRight right;
    right.funCode = args.at(2);
    bool none = false;
    for (int i = 3; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool matched = false;
        // Compares the argument with the library's own flag table, so option names live in one
        // place. The index into that table is also the index into right.flags; the two must keep
        // the same order.
        for (int f = 0; f < zydb::kRightFlagCount; ++f) {
            if (a == QString("--") + zydb::rightFlags()[f].option) {
                right.flags[f] = true;
                matched = true;
            }
        }
        if (matched)
            continue;
        if (a == "--all") {
            right.flags.fill(true);
            right.extended << "1" << "2" << "3" << "4" << "5";
        } else if (a == "--none") {
            none = true;
        } else if (a == "--ext") {
            // Takes the next argument as the code, whatever it looks like, and moves i past it so
            // that the loop does not read it again as a flag. The code's range is not checked
            // here.
            if (i + 1 >= args.size())
                throw UsageError {"--ext 后面要有扩展功能编码"};
            right.extended << args.at(++i);
        } else {
            throw UsageError {"未知的参数 " + a};
        }
    }
    // True when something is granted: an extended code or at least one flag. It is worked out from
    // the result, so --all counts as a grant too.
    const bool any = !right.extended.isEmpty()
        || std::find(right.flags.begin(), right.flags.end(), true) != right.flags.end();
    // Exactly one of the two may hold. --none --query sets both and is refused; --none alone gives
    // none = true, any = false and goes on to store the empty right.
    if (none == any)
        throw UsageError {"funcright 要么给权限，要么只给 --all 或 --none"};
    db::Database database(args.at(0));
    connectCurrent(database, args.at(0));
    zydb::setFunctionRight(database, args.at(1), right);
    out(QString("%1：已保存用户组 %2 在 %3 上的权限").arg(args.at(0), args.at(1), args.at(2)));
    return 0;
}

using ListChange = QStringList (*)(db::Database &, const QString &, const QStringList &,
                                   const QStringList &);

// member and deptright: ALIAS USER [--add X]... [--remove X]...; prints the list afterwards.
int runListChange(const QStringList &args, const char *command, ListChange change,
                  const QString &resultText, const QString &emptyText)
{
    // Shared body of member and deptright, which differ only in the library function and the texts
    // passed in. With just ALIAS USER both lists stay empty, and the change function is still
    // called, because its return value is the list to print.
    if (args.size() < 2)
        throw UsageError {QString("%1 需要别名和用户编码").arg(command)};
    const QStringList known {"--add", "--remove"};
    // Both scans come before the database is opened, so a mistyped option changes nothing.
    const QStringList add = optionValues(args, 2, "--add", known);
    const QStringList remove = optionValues(args, 2, "--remove", known);
    db::Database database(args.at(0));
    connectCurrent(database, args.at(0));
    const QStringList values = change(database, args.at(1), add, remove);
    // The texts go in through one arg() call, so a percent sign inside an alias or value is not
    // taken for another placeholder, as it could be with chained calls.
    out(QString("%1：用户 %2 %3")
            .arg(args.at(0), args.at(1),
                 values.isEmpty() ? emptyText : resultText + values.join(' ')));
    return 0;
}

int runMember(const QStringList &args)
{
    return runListChange(args, "member", zydb::changeMembership, "所在的组：", "不在任何组中");
}

int runDeptRight(const QStringList &args)
{
    return runListChange(args, "deptright", zydb::changeDepartmentRights, "可以处理的部门：",
                         "不能处理任何部门");
}

int runRights(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2)
        throw UsageError {"rights 需要别名，可再给一个用户编码"};
    db::Database database(args.at(0));
    connectCurrent(database, args.at(0));
    // value(1) is an empty string when USER is left out. Each user then gives one block: a heading
    // line, the groups, the function rights and the departments, with 无 standing for an empty
    // list.
    for (const zydb::UserRights &u : zydb::userRights(database, args.value(1))) {
        out(u.userCode + (u.userName.isEmpty() ? QString("（不是登录用户）") : " " + u.userName));
        QStringList groups;
        for (const zydb::Group &g : u.groups)
            groups << groupText(g);
        out("  用户组：" + (groups.isEmpty() ? QStringLiteral("无") : groups.join("，")));
        if (u.functions.isEmpty())
            out("  功能权限：无");
        for (const zydb::FunctionRight &f : u.functions) {
            QStringList granted;
            // Reads the flags by the same index that funcright writes them with, and prints the
            // option names without the leading dashes: a right set with --query is shown as
            // "query".
            for (int i = 0; i < zydb::kRightFlagCount; ++i)
                if (f.flags[i])
                    granted << QString::fromLatin1(zydb::rightFlags()[i].option);
            QString line = "  " + f.funCode + "："
                + (granted.isEmpty() ? QStringLiteral("无") : granted.join(' '));
            if (!f.extended.isEmpty())
                line += "；扩展功能 " + f.extended.join(' ');
            out(line);
        }
        out("  部门：" + (u.departments.isEmpty() ? QStringLiteral("无") : u.departments.join(' ')));
    }
    return 0;
}

// The order of the rows is the order of the usage text. A command added here is both dispatched
// and documented; nothing else in the lookup has to change.
const Command kCommands[] = {
    {"group", kGroupUsage, runGroup},
    {"member", kMemberUsage, runMember},
    {"funcright", kFuncRightUsage, runFuncRight},
    {"deptright", kDeptRightUsage, runDeptRight},
    {"rights", kRightsUsage, runRights},
    {"check", kCheckUsage, runCheck},
    {"backup", kBackupUsage, runBackup},
};

} // namespace

const char *adminUsage()
{
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid and callers must not free it.
    static const std::string text = [] {
        std::string t;
        for (const Command &c : kCommands)
            t += c.usage;
        return t;
    }();
    return text.c_str();
}

bool runAdminCommand(const QString &command, const QStringList &args, int *exitCode)
{
    for (const Command &c : kCommands) {
        if (command != QLatin1String(c.name))
            continue;
        // Help is looked for before the runner sees the arguments, so it works without an alias or
        // a valid command line, and gives exit code 0.
        if (wantsHelp(args)) {
            std::fputs(c.usage, stdout);
            *exitCode = 0;
        } else {
            *exitCode = c.run(args);
        }
        return true;
    }
    // exitCode is left untouched here; the caller may read it only after a true result.
    return false;
}

} // namespace zydbtool
