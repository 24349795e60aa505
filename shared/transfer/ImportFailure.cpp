/*
 * Turns a caught exception into the user's message, wording a lost connection apart from other
 * failures.
 */
#include "transfer/ImportFailure.h"

#include "db/ConnectProblem.h"
#include "db/Error.h"

namespace transfer {

QString ImportFailureText(const std::exception &error, const QString &nothingWritten)
{
    const auto *dbError = dynamic_cast<const db::Error *>(&error);
    const QString message = dbError ? dbError->message() : QString::fromUtf8(error.what());
    // nothingWritten is not added here, as the fixed text already says it.
    if (dynamic_cast<const db::ConnectionError *>(&error))
        return QStringLiteral("与数据库的连接已断开，未写入任何数据")
            + db::connectproblem::detailLine(message);
    return message + nothingWritten;
}

} // namespace transfer
