#include "database/lib/Schema.h"

#include "database/lib/LoginRoles.h"
#include "database/lib/Rights.h"
#include "database/lib/SqlRun.h"
#include "db/Backend.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Transaction.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringEncoder>

#include <openssl/evp.h>

#include <stdexcept>

namespace zydb {

namespace {

const QString kAlgorithm = QStringLiteral("pbkdf2-sha256");
constexpr int kHashBytes = 32;
constexpr int kSaltBytes = 16;
// A stored count beyond this is treated as damage rather than spent on.
constexpr int kMaximumPasswordIterations = 10000000;

// PBKDF2-HMAC-SHA256 of the password's UTF-8 through libcrypto (several times faster than a
// portable SHA-256: the login waits for it).
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray text = password.toUtf8();
    QByteArray key(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PKCS5_PBKDF2_HMAC failed"); // only without memory
    return key;
}

// Equal in time that depends only on the lengths, never on where the bytes differ.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a.at(i) : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b.at(i) : 0);
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

qsizetype gbkBytes(const QString &text, bool *ok)
{
    QStringEncoder encoder("GBK");
    const QByteArray bytes = encoder.encode(text);
    *ok = !encoder.hasError();
    return bytes.size();
}

// A user of the per-user layout: the server keeps the password (the role's SCRAM verifier),
// the row keeps no hash. The row, the role, its grants and the log entry in one transaction.
void addRoleUser(db::Database &database, const QString &code, const QString &name,
                 const QString &password, bool replace)
{
    requireBlockPassword(password);
    database.ensureOpen();
    db::Transaction transaction(database, db::Transaction::Write, db::Transaction::JoinOpen);
    const QSqlDatabase c = database.connection();
    const bool known
        = detail::scalar(c, "select count(*) from tXtUser where UserCode = ?", {code}).toInt() > 0;
    if (known && !replace)
        refuseExistingUser(database, code);
    if (known)
        detail::run(c,
                    "update tXtUser set UserName = ?, PwdAlgo = 'role', PwdIter = 0, "
                    "PwdSalt = '', PwdHash = '' where UserCode = ?",
                    {name, code});
    else
        detail::run(c,
                    "insert into tXtUser (UserCode, UserName, PwdAlgo, PwdIter, PwdSalt, PwdHash) "
                    "values (?, ?, 'role', 0, '', '')",
                    {code, name});
    ensureLoginRole(c, code, password);
    syncServerRights(c);
    logOperation(c, "adduser",
                 QString("%1用户 %2 %3 及其数据库角色").arg(known ? "重设" : "增加", code, name));
    transaction.commit();
}

} // namespace

bool userExists(db::Database &database, const QString &code)
{
    database.ensureOpen();
    QSqlQuery q = detail::run(database.connection(),
                              "select count(*) from tXtUser where UserCode = ?", {code});
    return q.next() && q.value(0).toInt() > 0;
}

void refuseExistingUser(db::Database &database, const QString &code)
{
    if (userExists(database, code))
        throw db::Error(QString("zydb：用户 %1 已经存在；要重新设置其姓名和口令，请加 "
                                "--reset-password")
                            .arg(code));
}

void addUser(db::Database &database, const QString &code, const QString &name,
             const QString &password, int iterations, bool replace)
{
    // The host hands code and name over in fixed byte fields of the login block (6 and 8
    // bytes of GBK): what does not fit there could never log in under its own name.
    bool ok = false;
    const qsizetype codeBytes = gbkBytes(code, &ok);
    if (code.trimmed() != code || codeBytes == 0 || codeBytes > 6 || !ok)
        throw db::Error("zydb：用户编码为 1 到 6 个字节，前后不能有空格：" + code);
    if (gbkBytes(name, &ok) > 8 || !ok)
        throw db::Error("zydb：用户姓名最多 8 个字节（四个汉字）：" + name);
    if (password.isEmpty())
        throw db::Error("zydb：口令不能是空的");
    if (iterations < kMinimumPasswordIterations || iterations > kMaximumPasswordIterations)
        throw db::Error(QString("zydb：迭代次数 %1 不在 %2..%3 之内")
                            .arg(iterations)
                            .arg(kMinimumPasswordIterations)
                            .arg(kMaximumPasswordIterations));

    if (loginLayout(database) == LoginLayout::PerUser) {
        addRoleUser(database, code, name, password, replace);
        return;
    }

    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QString saltHex = QString::fromLatin1(salt.toHex());
    const QString hashHex = QString::fromLatin1(derive(password, salt, iterations).toHex());

    if (!replace) {
        // The insert below still refuses a code another run stored meanwhile (its key).
        refuseExistingUser(database, code);
        detail::run(database.connection(),
                    "insert into tXtUser (UserCode, UserName, PwdAlgo, PwdIter, PwdSalt, "
                    "PwdHash) values (?, ?, ?, ?, ?, ?)",
                    {code, name, kAlgorithm, iterations, saltHex, hashHex});
        return;
    }
    database.ensureOpen();
    const QSqlDatabase c = database.connection();
    QSqlQuery update = detail::run(
        c,
        "update tXtUser set UserName = ?, PwdAlgo = ?, PwdIter = ?, PwdSalt = ?, PwdHash = ? "
        "where UserCode = ?",
        {name, kAlgorithm, iterations, saltHex, hashHex, code});
    if (update.numRowsAffected() > 0)
        return;
    detail::run(c,
                "insert into tXtUser (UserCode, UserName, PwdAlgo, PwdIter, PwdSalt, PwdHash) "
                "values (?, ?, ?, ?, ?, ?)",
                {code, name, kAlgorithm, iterations, saltHex, hashHex});
}

bool checkPassword(db::Database &database, const QString &code, const QString &password,
                   QString *userName)
{
    database.ensureOpen();
    const bool server = database.backend().access() == db::Backend::Access::ServerRoles;
    // On PostgreSQL the hashes stay in the server: it hands out the salt and compares the
    // derived hash itself (dbo.zyLoginSalt, dbo.zyLoginCheck), so the application's role needs
    // no right to read them.
    QSqlQuery q = detail::run(
        database.connection(),
        server ? QStringLiteral("select null, \"Algo\", \"Iter\", \"Salt\", null "
                                "from dbo.zyLoginSalt(?)")
               : QStringLiteral("select UserName, PwdAlgo, PwdIter, PwdSalt, PwdHash "
                                "from tXtUser where UserCode = ?"),
        {code});
    bool known = q.next();
    QString name;
    QByteArray salt(kSaltBytes, '\0');
    QByteArray stored(kHashBytes, '\0');
    int iterations = kDefaultPasswordIterations;
    if (known) {
        name = q.value(0).toString();
        const int rowIterations = q.value(2).toInt();
        known = q.value(1).toString() == kAlgorithm && rowIterations > 0
            && rowIterations <= kMaximumPasswordIterations;
        if (known) {
            iterations = rowIterations;
            salt = QByteArray::fromHex(q.value(3).toString().toLatin1());
            stored = QByteArray::fromHex(q.value(4).toString().toLatin1());
        }
    }
    q.finish();
    // An unknown code costs the same derivation as a known one, so neither the answer nor
    // its time tells which of code or password was wrong.
    const QByteArray derived = derive(password, salt, iterations);
    bool match = false;
    if (server) {
        const QVariant found
            = detail::scalar(database.connection(), QStringLiteral("select dbo.zyLoginCheck(?, ?)"),
                             {code, QString::fromLatin1(derived.toHex())});
        match = !found.isNull();
        name = found.toString();
    } else {
        match = constantTimeEqual(derived, stored);
    }
    if (!(known && match))
        return false;
    if (userName)
        *userName = name;
    return true;
}

} // namespace zydb
