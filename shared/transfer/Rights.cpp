/*
 * Answers two permission questions from the rights tables, each with one statement run on the
 * connection the caller names. The department question is settled by whether a joined row comes
 * back at all, the function question by aggregating the flags of the user's groups that are not
 * forbidden. Codes travel as bound parameters, and no answer is kept, so each call reads the
 * tables again.
 */
#include "transfer/Rights.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"

namespace transfer {

bool CanAccessDepartment(const QString &databaseName, const QString &userCode,
                         const QString &depCode)
{
    // Looked up first because the dialect of this connection decides how the concatenation and the
    // case-blind match are spelled in the SQL.
    const db::Database *database = db::Database::find(databaseName);
    if (!database)
        throw db::Error(QStringLiteral("数据库“%1”没有打开").arg(databaseName));
    const db::Dialect dialect = database->dialect();
    // A right's code is a prefix of the departments it covers, letters in any case.
    const QString pattern
        = dialect.concat(QStringLiteral("ltrim(rtrim(R.DepCode))"), QStringLiteral("'%'"));
    db::Query query;
    query.setDatabaseName(databaseName);
    query.setSql({
        QStringLiteral(" select distinct D.DepCode"),
        QStringLiteral(" from tXtRightDept R,tBmDept D"),
        QStringLiteral(" where ") + dialect.likeIgnoringCase(QStringLiteral("D.DepCode"), pattern),
        QStringLiteral(" and R.UserCode=:sUserCode"),
        QStringLiteral(" and D.DepCode=:sDepCode"),
        QStringLiteral(" "),
    });
    query.bind(QStringLiteral("sUserCode"), userCode);
    query.bind(QStringLiteral("sDepCode"), depCode);
    query.open();
    return !query.isEmpty();
}

WriteRights ReadWriteRights(const QString &databaseName, const QString &userCode,
                            const QString &funCode)
{
    db::Query query;
    query.setDatabaseName(databaseName);
    query.setSql({QStringLiteral("select max(R.IsInsert) as IsInsert, max(R.IsUpdate) as IsUpdate"),
                  QStringLiteral(" from tXtRightFunc R, tXtUserSub S, tXtUserGrp G"),
                  QStringLiteral(" where R.UGrpCode=S.UGrpCode and R.UGrpCode=G.UGrpCode"),
                  QStringLiteral(" and G.IsForbid='0' and S.UserCode=:u and R.FunCode=:f")});
    query.bind(QStringLiteral("u"), userCode);
    query.bind(QStringLiteral("f"), funCode);
    query.open();
    WriteRights rights;
    // An aggregate without "group by" yields a row even when no group matches, with null in both
    // columns, so a row alone proves no right; the comparison with "1" decides. For groups holding
    // 0 and 1 the maximum is 1: one granting group is enough.
    if (!query.isEmpty()) {
        rights.insert = query.text(QStringLiteral("IsInsert")).trimmed() == QLatin1String("1");
        rights.update = query.text(QStringLiteral("IsUpdate")).trimmed() == QLatin1String("1");
    }
    return rights;
}

} // namespace transfer
