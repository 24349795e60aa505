#include "database/lib/OwnPassword.h"

#include "database/lib/Schema.h"
#include "database/lib/SqlRun.h"
#include "db/Backend.h"
#include "db/Database.h"

namespace zydb {

OwnPasswordChange changeOwnPassword(db::Database &database, const QString &code,
                                    const QString &oldPassword, const QString &newPassword)
{
    OwnPasswordChange change;
    QString name;
    if (!checkPassword(database, code, oldPassword, &name)) {
        change.result = OwnPasswordChange::WrongPassword;
        change.message = QStringLiteral("原口令错误，口令没有修改");
        return change;
    }
    if (newPassword.isEmpty()) {
        change.result = OwnPasswordChange::Refused;
        change.message = QStringLiteral("新口令不能是空的");
        return change;
    }
    if (database.backend().access() == db::Backend::Access::ServerRoles) {
        // A per-user database changes the role's own password instead (the host's
        // changeOwnPassword, through zydb::setOwnRolePassword) and never comes here. Under the
        // shared application role the hashes are out of the program's reach (it may not even
        // read them): the administrator sets the password, the role's rights stay as they are.
        const bool mayWrite
            = detail::scalar(database.connection(),
                             QStringLiteral("select has_column_privilege(current_user, "
                                            "'txtuser', 'pwdhash', 'UPDATE')"))
                  .toBool();
        if (!mayWrite) {
            change.result = OwnPasswordChange::NotHere;
            change.message
                = QStringLiteral(
                      "这个数据库的程序连接不能修改登录口令，口令没有修改。请管理员为您设置新口令"
                      "（zydb passwd，或 zydb adduser 别名 %1 姓名 --reset-password）。")
                      .arg(code);
            return change;
        }
    }
    addUser(database, code, name, newPassword, kDefaultPasswordIterations, true);
    change.result = OwnPasswordChange::Changed;
    change.message = QStringLiteral("口令已修改，下次登录请用新口令");
    return change;
}

} // namespace zydb
