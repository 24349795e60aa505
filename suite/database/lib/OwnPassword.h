#pragma once

#include <QString>

namespace db {
class Database;
}

namespace zydb {

// What became of a user's request to change their own login password.
struct OwnPasswordChange
{
    enum Result {
        Changed,
        WrongPassword, // the old password did not match: nothing changed
        NotHere, // this database's connection may not write passwords: nothing changed
        Refused, // the new password was refused (empty): nothing changed
    };
    Result result = WrongPassword;
    QString message; // Chinese, for the user
};

// Changes the login password of `code` after checking its old one, over the given
// connection. On SQLite and on PostgreSQL when the connecting role may write the hashes the
// new hash is stored; on PostgreSQL under the shared application role, which may not, nothing
// is changed and the message sends the user to the administrator.
OwnPasswordChange changeOwnPassword(db::Database &database, const QString &code,
                                    const QString &oldPassword, const QString &newPassword);

} // namespace zydb
