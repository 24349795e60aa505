#include "host/Login.h"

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
#include <QStringList>
#include <QUuid>

#include <cstring>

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

} // namespace

LoginCheck checkLogin(LoginData &data, const QString &password)
{
    LoginCheck check;
    try {
        db::Database connection(connectionName());
        const db::AliasConfig config = connectAlias(data, connection);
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
    return db::AliasRegistry::names();
}

zydb::OwnPasswordChange changeOwnPassword(const LoginData &data, const QString &oldPassword,
                                         const QString &newPassword)
{
    zydb::OwnPasswordChange change;
    try {
        LoginData copy = data;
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
    return qBound(0, refusals, 8) * 500;
}

} // namespace host
