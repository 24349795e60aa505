// zyhost: logs the user in, fills the login block, loads the stock-control module and opens its
// screens, from a launcher or as the command line asks.
#include "host/Environment.h"
#include "host/Host.h"
#include "host/HostBlock.h"
#include "host/Launcher.h"
#include "host/Login.h"
#include "host/LoginDialog.h"

#include "boundary/Screens.h"
#include "db/AliasRegistry.h"
#include "db/Error.h"
#include "ui/Icons.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QPixmap>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

const QString Title = QStringLiteral("天枢商业信息管理系统");

enum ExitCode { Ok = 0, Usage = 1, LoginFailed = 2, LoadFailed = 3, ScreenFailed = 4 };

// Every failure goes to stderr; an interactive session also sees it in a message box.
int fail(bool scripted, const QString &text, int code)
{
    std::fprintf(stderr, "zyhost: %s\n", text.toLocal8Bit().constData());
    if (!scripted)
        ui::messageBox(nullptr, text, Title, ui::MbIconError);
    return code;
}

bool readDecimals(const QCommandLineParser &parser, const QString &name, int *value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int v = parser.value(name).toInt(&ok);
    if (!ok || v < 0 || v > 8)
        return false;
    *value = v;
    return true;
}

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
    if (!readDecimals(parser, "qty-decimals", &data.qtyDecimals)
        || !readDecimals(parser, "jprice-decimals", &data.jPriceDecimals)
        || !readDecimals(parser, "pfprice-decimals", &data.pfPriceDecimals))
        return fail(true, "小数位数应为 0 到 8 的整数", Usage);
    if (data.alias.isEmpty()) {
        const QStringList aliases = host::knownAliases();
        if (!aliases.isEmpty())
            data.alias = aliases.first();
    }

    if (scripted) {
        if (data.alias.isEmpty())
            return fail(true, "没有定义任何数据库别名：请用 --alias 指定", LoginFailed);
        QString password;
        try {
            password = db::AliasRegistry::readPasswordFile(parser.value("password-file"));
        } catch (const db::Error &e) {
            return fail(true, e.message(), LoginFailed);
        }
        const host::LoginCheck check = host::checkLogin(data, password);
        if (check.result == host::LoginCheck::Refused)
            QThread::msleep(ulong(host::refusalDelayMs(1)));
        if (check.result != host::LoginCheck::Accepted)
            return fail(true, check.message, LoginFailed);
    } else {
        host::LoginDialog dialog(data);
        if (dialog.exec() != QDialog::Accepted)
            return Ok;
        data = dialog.data();
    }

    // Removed on every way out of main(), and on SIGTERM, SIGINT and SIGHUP.
    host::HostBlock block;
    if (!block.create(&error))
        return fail(scripted, "无法建立登录块：" + error, LoginFailed);
    block.watchSignals();
    QObject::connect(&block, &host::HostBlock::signalled, &app,
                     [](int signal) { QCoreApplication::exit(128 + signal); });
    if (!host::writeLoginBlock(block.block(), data, &error))
        return fail(scripted, error, LoginFailed);
    // Paths of the command line are taken from where the host was started.
    const QString screenshot = QFileInfo(parser.value("screenshot")).absoluteFilePath();
    if (!host::enterWorkDir(parser.value("workdir"), &error))
        return fail(scripted, error, Usage);

    host::Launcher launcher(
        QString("用户：%1 %2    数据库：%3").arg(data.userCode, data.userName, data.alias));
    host::Host host;
    host.setApplicationObject(&launcher);
    if (!host.loadSystem(&error))
        return fail(scripted, "无法加载库存模块：" + error, LoadFailed);
    // The system has connected: the database password is needed no longer.
    block.wipePassword();

    QObject::connect(&launcher, &host::Launcher::closed, &host, &host::Host::checkQuit);
    QObject::connect(&launcher, &host::Launcher::screenRequested, &host, [&](const QString &kind) {
        QString why;
        if (!host.openScreen(kind, &why))
            fail(false, why, ScreenFailed);
    });

    if (screenKind.isEmpty()) {
        launcher.show();
    } else {
        QWidget *screen = host.openScreen(screenKind, &error);
        if (!screen)
            return fail(scripted, error, ScreenFailed);
        if (parser.isSet("screenshot")) {
            const QString file = screenshot;
            // Let layouts and the first loads settle before the picture is taken.
            QTimer::singleShot(300, &app, [screen = QPointer<QWidget>(screen), file] {
                int code = ScreenFailed;
                if (!screen) {
                    fail(true, "界面在截图前已关闭", code);
                } else if (!screen->grab().save(file, "PNG")) {
                    fail(true, QString("无法写入截图“%1”").arg(file), code);
                } else {
                    code = Ok;
                }
                if (screen)
                    screen->close();
                QCoreApplication::exit(code);
            });
        }
    }

    const int code = app.exec();
    host.shutdown();
    return code;
}
