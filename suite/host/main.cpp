// zyhost: logs the user in, fills the login block, loads the stock-control module and opens its
// screens, from a launcher or as the command line asks.
#include "host/Environment.h"
#include "host/Login.h"
#include "host/LoginDialog.h"
#include "host/Session.h"

#include "boundary/Screens.h"
#include "db/AliasRegistry.h"
#include "db/Error.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <cstdio>

namespace {

const QString Title = QStringLiteral("天枢商业信息管理系统");

using host::fail;
using host::LoginFailed;
using host::Ok;
using host::Usage;

// Returns false only for a bad value. An option that was not given leaves *value alone, so the
// default already in the login data stands. "0" and "8" pass; "9", "-1", "2.5" and an empty text
// do not.
bool readDecimals(const QCommandLineParser &parser, const QString &name, int *value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int v = parser.value(name).toInt(&ok);
    // ok has to be tested as well as the range: toInt gives 0 for text it cannot read, and 0 is a
    // valid number of decimals.
    if (!ok || v < 0 || v > 8)
        return false;
    *value = v;
    return true;
}

// Shared by the help path and the normal start in main, so the help lists the same options that a
// run accepts.
void declareOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription("登录并打开库存管理界面（货位管理、以盘定销）。");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"alias", "数据库别名（aliases.ini 中的一节）。", "NAME"},
        {"user", "用户编码。", "CODE"},
        {"password-file", "存放用户登录口令的文件（权限 0600）。", "FILE"},
        {"screen", "直接打开的界面：" + suite::screenCommandNames(" 或 ") + "。", "SCREEN"},
        {"screenshot", "显示界面，稍候存为 PNG 后退出（需 --screen、--user、--password-file）。",
         "FILE"},
        {"qty-decimals", "数量的小数位数（默认 2）。", "N"},
        {"jprice-decimals", "进价的小数位数（默认 4）。", "N"},
        {"pfprice-decimals", "批发价的小数位数（默认 2）。", "N"},
        {"workdir", "工作目录（错误日志 zyError.Log 所在；默认 $XDG_STATE_HOME/zy）。", "DIR"},
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (host::asksForHelpOrVersion(argc, argv)) {
        // Answered without a display: the QApplication below would need one.
        QCoreApplication core(argc, argv);
        host::identifyApplication();
        // Qt's own words of the help ("用法", "选项") come from its Chinese catalogue too.
        QString missing;
        if (!host::loadQtTranslations(&core, &missing))
            std::fprintf(stderr, "zyhost: %s\n", missing.toLocal8Bit().constData());
        QCommandLineParser parser;
        declareOptions(parser);
        parser.process(core); // prints and exits
    }
    QApplication app(argc, argv);
    host::identifyApplication();
    QApplication::setApplicationDisplayName(Title);
    QApplication::setQuitOnLastWindowClosed(false); // Host decides, screens and launcher alike
    ui::setupIconTheme();
    QString error;
    if (!host::loadQtTranslations(&app, &error))
        std::fprintf(stderr, "zyhost: %s\n", error.toLocal8Bit().constData());

    QCommandLineParser parser;
    declareOptions(parser);
    parser.process(app);

    // --user with --password-file makes a run scripted; --user alone only fills in the dialog.
    // --screenshot counts by itself here, but the check further down rejects it without the other
    // two. Past that check, scripted therefore means that a password file was named, which the
    // login loop relies on.
    const bool scripted
        = (parser.isSet("user") && parser.isSet("password-file")) || parser.isSet("screenshot");
    const QString screenKind = parser.value("screen");
    if (!screenKind.isEmpty() && !suite::screenNamed(screenKind))
        return fail(true,
                    QString("--screen 应为 %1，而不是“%2”")
                        .arg(suite::screenCommandNames(" 或 "), screenKind),
                    Usage);
    if (parser.isSet("screenshot")
        && (screenKind.isEmpty() || !parser.isSet("user") || !parser.isSet("password-file")))
        return fail(true, "--screenshot 需要 --screen、--user 和 --password-file", Usage);
    // The login block and the system's error log carry GBK text.
    if (!QStringDecoder("GBK").isValid())
        return fail(scripted, "本机的 Qt 不支持 GBK 编码", Usage);

    host::LoginData data;
    data.alias = parser.value("alias").trimmed();
    data.userCode = parser.value("user").trimmed();
    // Stops at the first bad option, and the message covers all three. It goes to stderr only,
    // even when the run is interactive.
    if (!readDecimals(parser, "qty-decimals", &data.qtyDecimals)
        || !readDecimals(parser, "jprice-decimals", &data.jPriceDecimals)
        || !readDecimals(parser, "pfprice-decimals", &data.pfPriceDecimals))
        return fail(true, "小数位数应为 0 到 8 的整数", Usage);
    // Without --alias the first known one is taken. With none known the alias stays empty: a
    // scripted login then fails with the first-start help, while the dialog is opened with it
    // empty.
    if (data.alias.isEmpty()) {
        const QStringList aliases = host::knownAliases();
        if (!aliases.isEmpty())
            data.alias = aliases.first();
    }

    // Filled once and reused for every login of the loop, so a screen named on the command line
    // opens again after a logout.
    host::SessionOptions session;
    session.scripted = scripted;
    session.screenKind = screenKind;
    // Paths of the command line are taken from where the host was started.
    if (parser.isSet("screenshot"))
        session.screenshot = QFileInfo(parser.value("screenshot")).absoluteFilePath();
    if (parser.isSet("workdir"))
        session.workDir = QFileInfo(parser.value("workdir")).absoluteFilePath();

    // A scripted login once; after 注销, and without a script, the login dialog.
    for (bool first = true;; first = false) {
        if (scripted && first) {
            if (data.alias.isEmpty())
                return fail(true, db::AliasRegistry::firstStartHelp(), LoginFailed);
            QString password;
            // The file reader reports trouble by throwing, which becomes an exit code here. The
            // password is declared outside the try block because the login check below needs it.
            try {
                password = db::AliasRegistry::readPasswordFile(parser.value("password-file"));
            } catch (const db::Error &e) {
                return fail(true, e.message(), LoginFailed);
            }
            const host::LoginCheck check = host::checkLogin(data, password);
            // Only a refused login waits; other failures return at once. The wait blocks the
            // thread before the message is written, and no window is open yet that it could
            // freeze.
            if (check.result == host::LoginCheck::Refused)
                QThread::msleep(ulong(host::refusalDelayMs(1)));
            if (check.result != host::LoginCheck::Accepted)
                return fail(true, check.message, LoginFailed);
        } else {
            // Starts from the data gathered so far: the command line's the first time, the
            // previous login's after a logout. Cancelling is a normal end with exit code 0.
            host::LoginDialog dialog(data);
            if (dialog.exec() != QDialog::Accepted)
                return Ok;
            data = dialog.data();
        }
        // Fresh for each login: a true left over from an earlier round would bring the dialog back
        // after the user had quit.
        bool loggedOut = false;
        const int code = host::runSession(session, data, &loggedOut);
        if (!loggedOut)
            return code;
        // The name and the database password of the finished login are dropped before the next
        // one; alias, user code and decimals stay for the dialog.
        data.userName.clear();
        data.databasePassword.clear();
    }
}
