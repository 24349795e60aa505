#pragma once

#include "database/lib/OwnPassword.h"

#include <QString>

namespace os {
class SharedBlock;
}

namespace host {

// What the host hands over to the system in the login block.
struct LoginData
{
    QString alias;
    QString databasePassword; // from the alias's password_file, when it has one
    QString userCode;
    QString userName;
    int qtyDecimals = 2;
    int jPriceDecimals = 4;
    int pfPriceDecimals = 2;
};

// The outcome of checking a login against the suite's user table.
struct LoginCheck
{
    enum Result { Accepted, Refused, DatabaseError } result = DatabaseError;
    QString message; // for Refused the one text that names neither field; else the cause
};

inline const QString RefusedText = QStringLiteral("用户编码或密码错误");

// Connects to the alias over a connection of its own (closed again before it returns), checks
// the user's code and password, and on success fills data's database password and user name.
LoginCheck checkLogin(LoginData &data, const QString &password);

// Writes the block (os::loginblock layout; the rights user code is the user code). Fails with
// a message when a text does not fit its field, rather than handing over a cut password.
bool writeLoginBlock(os::SharedBlock &block, const LoginData &data, QString *error);

// The aliases the registry defines, sorted (for the login dialog).
QStringList knownAliases();

// Changes the logged-in user's own login password over a connection of the host's own, after
// checking the old one (zydb::changeOwnPassword); a database error comes back as NotHere.
zydb::OwnPasswordChange changeOwnPassword(const LoginData &data, const QString &oldPassword,
                                         const QString &newPassword);

// The pause after the given number of refused attempts: short, growing, capped.
int refusalDelayMs(int refusals);

} // namespace host
