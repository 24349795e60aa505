/*
 * Parses the command lines that administer users' groups and rights, and routes these commands,
 * along with check and backup, through one table of name, usage text and handler. runAdminCommand
 * looks the name up there and either prints that usage or calls the handler, whose return value
 * becomes the exit code. The handlers defined here reject a bad command line with UsageError
 * before any database is opened, so a mistyped command changes nothing. They then connect, insist
 * on the current schema, let the zydb library do the work and print its outcome.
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

// Each usage text is printed alone for --help and also joined to the others by adminUsage without
// a separator, so it has to end with a newline.
const char kGroupUsage[]
    = "  zydb group add ALIAS CODE NAME\n"
      "      add a user group (code of 1 to 4 letters or digits), or rename one\n"
      "  zydb group forbid ALIAS CODE [--allow]\n"
      "      forbid a group (it grants nothing then); --allow enables it again\n"
      "  zydb group list ALIAS\n"
      "      the groups with their members\n";
const char kMemberUsage[]
    = "  zydb member ALIAS USER [--add GROUP]... [--remove GROUP]...\n"
      "      put a login user into groups or take it out; prints the user's groups\n";
const char kFuncRightUsage[]
    = "  zydb funcright ALIAS GROUP FUNCODE FLAG... | --all | --none\n"
      "      set what a group may do on a function (e.g. Kc0106, 货位管理), replacing what it\n"
      "      had. FLAG: --access --insert --update --delete --query --print --convert --check\n"
      "      --extend, and --ext CODE for an extended function (1 to 5; sets --extend).\n"
      "      --all: the nine flags and extended functions 1 to 5; --none: nothing\n";
const char kDeptRightUsage[]
    = "  zydb deptright ALIAS USER [--add PREFIX]... [--remove PREFIX]...\n"
      "      grant or withdraw departments by code prefix (a right on 01 covers 0101, 0102\n"
      "      ...); prints the user's prefixes\n";
const char kRightsUsage[]
    = "  zydb rights ALIAS [USER]\n"
      "      who may do what: groups, function rights of the enabled groups, departments\n";

// One row of kCommands. The handler gets the arguments after the command's name and returns the
// exit code; it reports a wrong command line by throwing, not by a code.
struct Command
{
    const char *name;
    const char *usage;
    int (*run)(const QStringList &args);
};

// Passes false for create, so a missing SQLite file is an error instead of a new empty database.
// The schema test has to come second because it reads the version through the open connection.
void connectCurrent(db::Database &database, const QString &alias)
{
    connect(database, alias, false);
    requireCurrentSchema(database, alias);
}

// The values of a repeatable option (--add X --add Y); everything else must be known.
QStringList optionValues(const QStringList &args, int from, const QString &option,
                         const QStringList &known)
{
    // The arguments are walked in pairs of option and value. From "--add A --remove B --add C"
    // this collects A and C for --add, and a second call collects B for --remove.
    QStringList values;
    for (int i = from; i < args.size(); ++i) {
        // Only the option position is tested, so a value may look like an option: "--add --remove"
        // yields the value "--remove".
        if (!known.contains(args.at(i)))
            throw UsageError {"unknown argument " + args.at(i)};
        if (i + 1 >= args.size())
            throw UsageError {args.at(i) + " needs a value"};
        if (args.at(i) == option)
            values << args.at(i + 1);
        // Together with the loop's own step this moves past the value to the next option.
        ++i;
    }
    return values;
}

// Shared by the group list and the rights report, so a forbidden group is marked the same way in
// both.
QString groupText(const zydb::Group &g)
{
    return g.code + " " + g.name + (g.forbidden ? " (forbidden)" : "");
}

int runGroup(const QStringList &args)
{
    // value() gives an empty string when there are no arguments, so a bare "group" falls through
    // to the usage error at the end, where at() would assert.
    const QString sub = args.value(0);
    if (sub == "add" && args.size() == 4) {
        db::Database database(args.at(1));
        connectCurrent(database, args.at(1));
        zydb::addGroup(database, args.at(2), args.at(3));
        out(QString("%1: group %2 (%3) stored").arg(args.at(1), args.at(2), args.at(3)));
        return 0;
    }
    // Three arguments forbid the group; a fourth is accepted only if it is --allow, which turns
    // the same call into lifting the ban.
    if (sub == "forbid" && (args.size() == 3 || (args.size() == 4 && args.at(3) == "--allow"))) {
        const bool forbid = args.size() == 3;
        db::Database database(args.at(1));
        connectCurrent(database, args.at(1));
        zydb::setGroupForbidden(database, args.at(2), forbid);
        out(QString("%1: group %2 %3")
                .arg(args.at(1), args.at(2), forbid ? "forbidden" : "allowed"));
        return 0;
    }
    if (sub == "list" && args.size() == 2) {
        db::Database database(args.at(1));
        connectCurrent(database, args.at(1));
        for (const zydb::Group &g : zydb::groups(database))
            out(groupText(g) + ": "
                + (g.members.isEmpty() ? QStringLiteral("no members") : g.members.join(' ')));
        return 0;
    }
    throw UsageError {
        "group takes add ALIAS CODE NAME, forbid ALIAS CODE [--allow] or list ALIAS"};
}

// Gathers all options into one FunctionRight before connecting. The stored right is replaced by it
// and not added to, so a flag left out of the command line is withdrawn.
int runFuncRight(const QStringList &args)
{
    if (args.size() < 4)
        throw UsageError {"funcright takes an alias, a group, a function code and flags"};
    zydb::FunctionRight right;
    right.funCode = args.at(2);
    bool none = false;
    for (int i = 3; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool matched = false;
        // right.flags and zydb::rightFlags() share their index: the option text found at position
        // f switches on the flag at position f. The report in runRights relies on the same order.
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
            if (i + 1 >= args.size())
                throw UsageError {"--ext needs a code"};
            // The increment takes the code out of the loop's path, otherwise it would be examined
            // as an option next.
            right.extended << args.at(++i);
        } else {
            throw UsageError {"unknown argument " + a};
        }
    }
    const bool any = !right.extended.isEmpty()
        || std::find(right.flags.begin(), right.flags.end(), true) != right.flags.end();
    // At least one option was parsed, and each one either grants something or sets none, so the
    // two are equal only when both are true. "--none" alone gives true and false and passes;
    // "--none --query" gives true and true and is refused.
    if (none == any)
        throw UsageError {"funcright takes flags, --all, or --none alone"};
    db::Database database(args.at(0));
    connectCurrent(database, args.at(0));
    zydb::setFunctionRight(database, args.at(1), right);
    out(QString("%1: rights of group %2 on %3 stored").arg(args.at(0), args.at(1), args.at(2)));
    return 0;
}

using ListChange = QStringList (*)(db::Database &, const QString &, const QStringList &,
                                   const QStringList &);

// member and deptright: ALIAS USER [--add X]... [--remove X]...; prints the list afterwards.
int runListChange(const QStringList &args, const char *command, ListChange change,
                  const QString &resultText, const QString &emptyText)
{
    if (args.size() < 2)
        throw UsageError {QString("%1 takes an alias and a user code").arg(command)};
    // Both passes get the full list of options, because each pass walks over the other's options
    // too and would otherwise reject them as unknown.
    const QStringList known {"--add", "--remove"};
    const QStringList add = optionValues(args, 2, "--add", known);
    const QStringList remove = optionValues(args, 2, "--remove", known);
    db::Database database(args.at(0));
    connectCurrent(database, args.at(0));
    // The change runs even when both lists are empty, so "member ALIAS USER" without options just
    // prints what it returns.
    const QStringList values = change(database, args.at(1), add, remove);
    out(QString("%1: user %2 %3")
            .arg(args.at(0), args.at(1),
                 values.isEmpty() ? emptyText : resultText + " " + values.join(' ')));
    return 0;
}

// The two texts complete the sentence "ALIAS: user CODE ...", the first followed by the group
// codes, the second standing alone when there are none.
int runMember(const QStringList &args)
{
    return runListChange(args, "member", zydb::changeMembership, "is in group", "is in no group");
}

int runDeptRight(const QStringList &args)
{
    return runListChange(args, "deptright", zydb::changeDepartmentRights,
                         "may work on departments", "may work on no department");
}

int runRights(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2)
        throw UsageError {"rights takes an alias and an optional user code"};
    // The user code is optional: args.value(1) below turns a missing one into an empty string,
    // which is handed to userRights as it is.
    db::Database database(args.at(0));
    connectCurrent(database, args.at(0));
    for (const zydb::UserRights &u : zydb::userRights(database, args.value(1))) {
        // An entry may come without a user name; it is still listed, since rights can be held
        // under a code that has no login.
        out(u.userCode + (u.userName.isEmpty() ? QString(" (no login user)") : " " + u.userName));
        QStringList groups;
        for (const zydb::Group &g : u.groups)
            groups << groupText(g);
        out("  groups: " + (groups.isEmpty() ? QStringLiteral("none") : groups.join(", ")));
        if (u.functions.isEmpty())
            out("  functions: none");
        for (const zydb::FunctionRight &f : u.functions) {
            QStringList granted;
            // Prints the option names without their dashes, so a line reads like the flags that
            // funcright would take to set it.
            for (int i = 0; i < zydb::kRightFlagCount; ++i)
                if (f.flags[i])
                    granted << QString::fromLatin1(zydb::rightFlags()[i].option);
            QString line = "  " + f.funCode + ": "
                + (granted.isEmpty() ? QStringLiteral("nothing") : granted.join(' '));
            if (!f.extended.isEmpty())
                line += "; ext " + f.extended.join(' ');
            out(line);
        }
        out("  departments: "
            + (u.departments.isEmpty() ? QStringLiteral("none") : u.departments.join(' ')));
    }
    return 0;
}

// The single place where a command is registered: a row here makes it callable and adds its text
// to the usage, in this order. Names must be unique, as the first match wins.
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
    // Built on the first call and kept for the life of the program, which is what keeps the
    // returned c_str() pointer valid for the caller.
    static const std::string text = [] {
        std::string t;
        for (const Command &c : kCommands)
            t += c.usage;
        return t;
    }();
    return text.c_str();
}

// exitCode is written only when a command matched and its handler returned; after false or an
// exception it still holds the caller's value.
bool runAdminCommand(const QString &command, const QStringList &args, int *exitCode)
{
    for (const Command &c : kCommands) {
        if (command != QLatin1String(c.name))
            continue;
        // Help is looked for before the handler sees the arguments, so "group add --help" prints
        // the usage instead of failing on the missing ones.
        if (wantsHelp(args)) {
            std::fputs(c.usage, stdout);
            *exitCode = 0;
        } else {
            *exitCode = c.run(args);
        }
        return true;
    }
    return false;
}

} // namespace zydbtool
