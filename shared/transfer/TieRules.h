#pragma once

#include <QString>

#include <optional>

namespace transfer {

// Where a rule reads: the connection, and the user whose department rights apply (none: no
// department rights are asked, as for the database tool run without a user).
struct RuleContext
{
    QString databaseName;
    std::optional<QString> rightsUser;
};

// The eligibility rules of a tie (tKcYpDx), one function per code of the tie dialog. Each takes
// the trimmed code, reads the department table or the item master with the code bound, and
// returns the message of the first rule the code breaks, or none when it passes them all.
// Database errors reach the caller.

// Department: it exists, the rights user may work on it, it is a leaf, it is not of type "4",
// and it begins with parentDepCode. On success *depName receives its name.
std::optional<QString> CheckTieDepartment(const RuleContext &context, const QString &depCode,
                                          const QString &parentDepCode, QString *depName = nullptr);

// Stock-count item: it exists, is neither a master code with sub-codes ("1") nor a package
// ("3"), is not sold jointly, manages amounts, and has a tXtKcAuxInfor row. *pluName receives
// its name as soon as the amount rule passed, so a refusal for the missing row can show it.
std::optional<QString> CheckTieStockCountItem(const RuleContext &context, const QString &pluCode,
                                              QString *pluName = nullptr);

// Sales item: it exists; manages neither quantities nor amounts, is not sold jointly and is of
// neither type "1" nor "3"; and has a tXtKcAuxInfor row. *pluName receives its name once the
// second rule passed.
std::optional<QString> CheckTieSalesItem(const RuleContext &context, const QString &pluCode,
                                         QString *pluName = nullptr);

} // namespace transfer
