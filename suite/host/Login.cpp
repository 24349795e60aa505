#include "host/Login.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Schema.h"
#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "db/Error.h"
#include "os/LoginBlock.h"
#include "os/SharedBlock.h"

#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <cstring>
#include <vector>

namespace host {

namespace lb = os::loginblock;

namespace {

LoginCheck refused()
{
    LoginCheck check;
    check.result = LoginCheck::Refused;
    check.message = RefusedText;
    return check;
}

// A per-user database: the server checks the password of the user's own role; that password
// is then the one the login block hands to the module. A password that cannot travel there
// (over 10 bytes) is no user's password.
LoginCheck checkRoleLogin(LoginData &data, const db::AliasConfig &config,
                          const QString &password)
{
    std::vector<unsigned char> block(lb::Size);
    if (data.userCode.isEmpty() || password.isEmpty()
        || !lb::writeText(block.data(), lb::DbPassword, password))
        return refused();
    db::Database connection("zyhost-login-" + QUuid::createUuid().toString(QUuid::Id128));
    connection.setLoginUser(data.userCode);
    connection.setPassword(password);
    try {
        connection.connect(config);
    } catch (const db::Error &e) {
        // The server names neither whether the role exists nor which half was wrong.
        if (e.message().contains(QLatin1String("authentication failed"))
            || e.message().contains(QLatin1String("is not permitted to log in")))
            return refused();
        throw;
    }
    QSqlQuery q(connection.connection());
    q.prepare(QStringLiteral("select UserName from tXtUser where UserCode = ?"));
    q.addBindValue(data.userCode);
    if (!q.exec())
        throw db::Error(q.lastError().text());
    if (!q.next())
        return refused();
    data.userName = q.value(0).toString();
    q = QSqlQuery();
    connection.close();
    data.databasePassword = password;
    LoginCheck check;
    check.result = LoginCheck::Accepted;
    return check;
}

} // namespace

LoginCheck checkLogin(LoginData &data, const QString &password)
{
    LoginCheck check;
    try {
        const db::AliasConfig config = db::AliasRegistry::lookup(data.alias);
        if (config.engine == db::Engine::Postgres && config.login == db::AliasConfig::Login::User)
            return checkRoleLogin(data, config, password);
        data.databasePassword = config.passwordFile.isEmpty()
            ? QString()
            : db::AliasRegistry::readPasswordFile(config.passwordFile);
        // A name of its own, so that it never meets the connection the system makes later.
        db::Database connection("zyhost-login-" + QUuid::createUuid().toString(QUuid::Id128));
        connection.setPassword(data.databasePassword);
        connection.connect(config);
        if (zydb::loginLayout(connection) == zydb::LoginLayout::PerUser) {
            // An alias that names its role (an administrator's) on a per-user database: the
            // server checks the user's own password, the module connects as the alias says.
            connection.close();
            db::AliasConfig asUser = config;
            asUser.login = db::AliasConfig::Login::User;
            asUser.user.clear();
            asUser.passwordFile.clear();
            const QString aliasPassword = data.databasePassword;
            const LoginCheck checked = checkRoleLogin(data, asUser, password);
            data.databasePassword = aliasPassword;
            return checked;
        }
        QString userName;
        const bool ok = zydb::checkPassword(connection, data.userCode, password, &userName);
        connection.close();
        if (!ok) {
            check.result = LoginCheck::Refused;
            check.message = RefusedText;
            return check;
        }
        data.userName = userName;
        check.result = LoginCheck::Accepted;
    } catch (const db::Error &e) {
        check.message = e.message();
    } catch (const std::exception &e) {
        check.message = QString::fromUtf8(e.what());
    }
    return check;
}

bool writeLoginBlock(os::SharedBlock &block, const LoginData &data, QString *error)
{
    unsigned char *b = block.data();
    if (!b) {
        *error = "登录块未打开";
        return false;
    }
    std::memset(b, 0, lb::Size);
    const struct
    {
        lb::Field field;
        const QString &text;
        const char *what;
    } texts[] = {{lb::DbPassword, data.databasePassword, "数据库口令"},
                 {lb::DbAlias, data.alias, "数据库别名"},
                 {lb::UserCode, data.userCode, "用户编码"},
                 {lb::UserName, data.userName, "用户名称"},
                 {lb::RightsUserCode, data.userCode, "用户编码"}};
    for (const auto &t : texts) {
        if (!lb::writeText(b, t.field, t.text)) {
            *error = QString("%1超过登录块的 %2 字节，无法交给库存模块")
                         .arg(t.what)
                         .arg(t.field.width);
            std::memset(b, 0, lb::Size); // no half-written password stays behind
            return false;
        }
    }
    lb::writeInt(b, lb::QtyDecimals, data.qtyDecimals);
    lb::writeInt(b, lb::JPriceDecimals, data.jPriceDecimals);
    lb::writeInt(b, lb::PfPriceDecimals, data.pfPriceDecimals);
    lb::writeInt(b, lb::HostFlag, 1);
    return true;
}

QStringList knownAliases()
{
    for (const QString &path : db::AliasRegistry::searchPath()) {
        if (QFileInfo(path).isFile())
            return QSettings(path, QSettings::IniFormat).childGroups();
    }
    return {};
}

int refusalDelayMs(int refusals)
{
    return qBound(0, refusals, 8) * 500;
}

} // namespace host
