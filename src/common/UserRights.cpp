/*
 * Loads what a user may do with one function into a TZyRight object, and answers questions about
 * the user's departments, all from the main database. The function rights come in two steps: the
 * general flags are summed over the user's enabled groups, and the numbered extension rights are
 * read only if the extension flag came out true. Both statements share one condition and its
 * parameters. One slot holds the current rights object for the whole process.
 */
#include "common/UserRights.h"

#include "db/Query.h"
#include "entry/MainDatabase.h"
#include "transfer/Rights.h"

namespace {

// The condition shared by both rights statements: the user's enabled groups on the function.
const QStringList RightsConditionLines = {
    QStringLiteral(" where R.UGrpCode=S.UGrpCode"), QStringLiteral(" and R.UGrpCode=G.UGrpCode"),
    QStringLiteral(" and G.IsForbid='0'"),          QStringLiteral(" and S.UserCode=:sUCode"),
    QStringLiteral(" and R.FunCode=:sFunCode"),
};

bool flagSum(const db::Query &query, const QString &column)
{
    // The sum is null when no group matches, which means no right. Groups with 1, 0 and 1 add up
    // to 2, so anything above zero means that some group grants it.
    const QVariant value = query.value(column);
    return !value.isNull() && value.toDouble() > 0;
}

} // namespace

// UserCode and FunCode must be set before the call. The IsFunEx flags are only switched on here,
// never off, so they build on the values the object already has; LoadRights calls this on a new
// object.
void TZyRight::ReadRights()
{
    db::Query query;
    query.setDatabaseName(MainDatabaseName());
    // The casts let sum work on flag columns that hold text.
    QStringList lines = {
        QStringLiteral(" select sum(cast(R.IsAccess as smallint)) as IsAccess,"
                       " sum(cast(R.IsInsert as smallint)) as IsInsert,"),
        QStringLiteral("  sum(cast(R.IsUpdate as smallint)) as IsUpdate,"
                       " sum(cast(R.IsDelete as smallint)) as IsDelete,"),
        QStringLiteral("  sum(cast(R.IsQuery as smallint)) as IsQuery,"
                       " sum(cast(R.IsPrint as smallint)) as IsPrint,"),
        QStringLiteral("  sum(cast(R.IsConvert as smallint)) as IsCOnvert,"
                       " sum(cast(R.IsCheck as smallint)) as IsCheck,"),
        QStringLiteral("  sum(cast(R.IsExtend as smallint)) as IsExtend"),
        QStringLiteral(" from tXtRightFunc R, tXtUserSub S, tXtUserGrp G"),
    };
    query.setSql(lines + RightsConditionLines);
    query.bind(QStringLiteral("sUCode"), UserCode);
    query.bind(QStringLiteral("sFunCode"), FunCode);
    query.open();
    if (!query.isEmpty()) {
        query.first();
        IsAccess = flagSum(query, QStringLiteral("IsAccess"));
        IsInsert = flagSum(query, QStringLiteral("IsInsert"));
        IsUpdate = flagSum(query, QStringLiteral("IsUpdate"));
        IsDelete = flagSum(query, QStringLiteral("IsDelete"));
        IsQuery = flagSum(query, QStringLiteral("IsQuery"));
        IsPrint = flagSum(query, QStringLiteral("IsPrint"));
        IsConvert = flagSum(query, QStringLiteral("IsCOnvert"));
        IsCheck = flagSum(query, QStringLiteral("IsCheck"));
        IsExtend = flagSum(query, QStringLiteral("IsExtend"));
    }
    if (!IsExtend)
        return;

    query.close();
    // The shared condition refers to the aliases R, S and G, so each statement using it must name
    // its tables that way.
    query.setSql(QStringList {QStringLiteral(" select R.FunExCode"),
                              QStringLiteral(" from tXtRightFuncEx R, tXtUserSub S, tXtUserGrp G")}
                 + RightsConditionLines);
    query.clearBindings();
    query.bind(QStringLiteral("sUCode"), UserCode);
    query.bind(QStringLiteral("sFunCode"), FunCode);
    query.open();
    // The position in this array stands for the code: "3" matches at i = 2 and sets IsFunEx3.
    // Codes other than "1" to "5" are ignored, and a code granted by several groups just sets its
    // flag again.
    bool *const flags[] = {&IsFunEx1, &IsFunEx2, &IsFunEx3, &IsFunEx4, &IsFunEx5};
    for (query.first(); !query.isEof(); query.next()) {
        const QString code = query.value(QStringLiteral("FunExCode")).toString();
        for (int i = 0; i < 5; ++i) {
            if (code == QString::number(i + 1))
                *flags[i] = true;
        }
    }
}

std::unique_ptr<TZyRight> LoadRights(const QString &userCode, const QString &funCode)
{
    auto rights = std::make_unique<TZyRight>();
    rights->UserCode = userCode;
    rights->FunCode = funCode;
    rights->ReadRights();
    return rights;
}

std::unique_ptr<TZyRight> &CurrentRights()
{
    // Empty until a caller fills it. It is handed out by reference so that it can be replaced;
    // doing so destroys the former object, and pointers to it must not be used afterwards.
    static std::unique_ptr<TZyRight> slot;
    return slot;
}

bool CanAccessDept(const QString &userCode, const QString &depCode)
{
    return transfer::CanAccessDepartment(MainDatabaseName(), userCode, depCode);
}

QStringList DepartmentRightCodes(const QString &userCode)
{
    db::Query rights;
    rights.setDatabaseName(MainDatabaseName());
    rights.setSql({QStringLiteral("select DepCode from tXtRightDept where UserCode = :UserCode")});
    rights.bind(QStringLiteral("UserCode"), userCode);
    rights.open();
    QStringList codes;
    // Reads by row and column number without moving a cursor. Duplicates stay, the statement asks
    // for no order, and a blank code becomes an empty string, which callers must expect: as a
    // prefix it covers every department.
    for (int r = 0; r < rights.recordCount(); ++r)
        codes << rights.value(r, 0).toString().trimmed();
    return codes;
}
