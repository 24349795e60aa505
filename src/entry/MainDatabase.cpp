#include "entry/MainDatabase.h"

#include "entry/LoginContext.h"

#include "db/Database.h"
#include "db/Error.h"

#include <memory>

namespace {

std::unique_ptr<db::Database> &mainDatabase()
{
    static std::unique_ptr<db::Database> database;
    return database;
}

} // namespace

db::Database *MainDatabase()
{
    return mainDatabase().get();
}

QString MainDatabaseName()
{
    const auto &database = mainDatabase();
    return database ? database->databaseName() : LoginContext::DbAlias();
}

void ConnectDatabase(db::Database &database, const QString &alias, const QString &password)
{
    // The connection is named by the alias when it is made (db::Database); what remains to set
    // is the password, and to connect unless connected.
    if (database.aliasName() != alias)
        throw db::Error(
            QStringLiteral("数据库连接“%1”不能改用别名“%2”").arg(database.aliasName(), alias));
    database.setPassword(password);
    if (!database.isConnected())
        database.connect();
}

void CreateMainDatabase()
{
    DestroyMainDatabase();
    const QString alias = LoginContext::DbAlias();
    auto database = std::make_unique<db::Database>(alias);
    // On a per-user database (alias login=user) the module connects as the logged-in user.
    database->setLoginUser(LoginContext::UserCode());
    ConnectDatabase(*database, alias, LoginContext::DbPassword());
    mainDatabase() = std::move(database);
}

void DestroyMainDatabase()
{
    mainDatabase().reset();
}
