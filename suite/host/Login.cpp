#include "host/Login.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/OwnPassword.h"
#include "database/lib/Schema.h"
#include "db/AliasRegistry.h"
#include "db/Backend.h"
#include "db/ConnectProblem.h"
#include "db/Database.h"
#include "db/Error.h"
#include "os/LoginBlock.h"
#include "os/SharedBlock.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <cstring>
#include <vector>

namespace host {

namespace lb = os::loginblock;

namespace {

// Connects a connection of the host's own to the alias (a name of its own, so that it never
// meets the connection the system makes); fills data's database password.
db::AliasConfig connectAlias(LoginData &data, db::Database &connection)
{
    const db::AliasConfig config = db::AliasRegistry::lookup(data.alias);
    data.databasePassword = config.passwordFile.isEmpty()
        ? QString()
        : db::AliasRegistry::readPasswordFile(config.passwordFile);
    connection.setPassword(data.databasePassword);
    connection.connect(config);
    return config;
}

QString connectionName()
{
    return "zyhost-login-" + QUuid::createUuid().toString(QUuid::Id128);
}

LoginCheck refused()
{
    LoginCheck check;
    check.result = LoginCheck::Refused;
    check.message = RefusedText;
    return check;
}

bool fitsBlockPassword(const QString &password)
{
    std::vector<unsigned char> block(lb::Size);
    return !password.isEmpty() && lb::writeText(block.data(), lb::DbPassword, password);
}

// Connects as the user's own role (a per-user database); false when the server refused the
// password. The server names neither whether the role exists nor which half was wrong.
bool connectAsUser(db::Database &connection, const db::AliasConfig &config,
                   const QString &userCode, const QString &password)
{
    connection.setLoginUser(userCode);
    connection.setPassword(password);
    try {
        connection.connect(config);
    } catch (const db::Error &e) {
        if (e.message().contains(QLatin1String("authentication failed"))
            || e.message().contains(QLatin1String("is not permitted to log in")))
            return false;
        throw;
    }
    return true;
}

// A per-user database: the server checks the password of the user's own role; that password
// is then the one the login block hands to the module. A password that cannot travel there
// (over 10 bytes) is no user's password.
LoginCheck checkRoleLogin(LoginData &data, const db::AliasConfig &config,
                          const QString &password)
{
    if (data.userCode.isEmpty() || !fitsBlockPassword(password))
        return refused();
    db::Database connection(connectionName());
    if (!connectAsUser(connection, config, data.userCode, password))
        return refused();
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

// The alias as the user's own role: login=user, no user= and no password file.
db::AliasConfig asUser(db::AliasConfig config)
{
    config.login = db::AliasConfig::Login::User;
    config.user.clear();
    config.passwordFile.clear();
    return config;
}

} // namespace

LoginCheck checkLogin(LoginData &data, const QString &password)
{
    LoginCheck check;
    try {
        const db::AliasConfig aliased = db::AliasRegistry::lookup(data.alias);
        if (db::Backend::of(aliased.engine).access() == db::Backend::Access::ServerRoles
            && aliased.login == db::AliasConfig::Login::User)
            return checkRoleLogin(data, aliased, password);
        db::Database connection(connectionName());
        const db::AliasConfig config = connectAlias(data, connection);
        if (zydb::loginLayout(connection) == zydb::LoginLayout::PerUser) {
            // An alias that names its role (an administrator's) on a per-user database: the
            // server checks the user's own password, the module connects as the alias says.
            connection.close();
            const QString aliasPassword = data.databasePassword;
            const LoginCheck checked = checkRoleLogin(data, asUser(config), password);
            data.databasePassword = aliasPassword;
            return checked;
        }
        // A file this account may read but not write lets the login pass and every save
        // fail: say so now, naming the file and the missing permission.
        if (db::Backend::of(config.engine).access() == db::Backend::Access::OwnFile) {
            const QString access = db::connectproblem::sqliteAccess(config.name, config.database);
            if (!access.isEmpty()) {
                check.message = access;
                return check;
            }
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
    // Cleared first, so nothing of an earlier, longer text remains behind a shorter one.
    std::memset(b, 0, lb::Size);
    // The texts are held by reference, so the table is valid only as long as data is.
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
    return db::AliasRegistry::names();
}

zydb::OwnPasswordChange changeOwnPassword(const LoginData &data, const QString &oldPassword,
                                         const QString &newPassword)
{
    zydb::OwnPasswordChange change;
    try {
        const db::AliasConfig config = db::AliasRegistry::lookup(data.alias);
        LoginData copy = data;
        const bool serverRoles
            = db::Backend::of(config.engine).access() == db::Backend::Access::ServerRoles;
        bool perUser = serverRoles && config.login == db::AliasConfig::Login::User;
        if (!perUser && serverRoles) {
            db::Database probe(connectionName());
            connectAlias(copy, probe);
            perUser = zydb::loginLayout(probe) == zydb::LoginLayout::PerUser;
        }
        if (perUser) {
            // The role's own password: the old one opens the connection, the new one is set
            // as a verifier made here.
            db::Database connection(connectionName());
            if (!fitsBlockPassword(oldPassword)
                || !connectAsUser(connection, asUser(config), data.userCode, oldPassword)) {
                change.result = zydb::OwnPasswordChange::WrongPassword;
                change.message = QStringLiteral("原口令错误，口令没有修改");
                return change;
            }
            try {
                zydb::setOwnRolePassword(connection, newPassword);
            } catch (const db::Error &e) {
                change.result = zydb::OwnPasswordChange::Refused;
                change.message = e.message();
                return change;
            }
            change.result = zydb::OwnPasswordChange::Changed;
            change.message = QStringLiteral("口令已修改，下次登录请用新口令");
            return change;
        }
        db::Database connection(connectionName());
        connectAlias(copy, connection);
        change = zydb::changeOwnPassword(connection, data.userCode, oldPassword, newPassword);
        connection.close();
    } catch (const db::Error &e) {
        change.result = zydb::OwnPasswordChange::NotHere;
        change.message = QStringLiteral("口令没有修改：") + e.message();
    }
    return change;
}

int refusalDelayMs(int refusals)
{
    // 1 refusal gives 500 ms, 3 give 1500, and from 8 on it stays at 4000. A negative count gives
    // 0.
    return qBound(0, refusals, 8) * 500;
}

} // namespace host
