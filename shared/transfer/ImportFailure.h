#pragma once

#include <QString>

#include <exception>

namespace transfer {

// The text of an import that failed and wrote nothing, for the box or the terminal: a lost
// connection leads with "与数据库的连接已断开，未写入任何数据" and keeps the driver's words as
// its last detail line; any other failure is what (its own words) with nothingWritten after it.
QString ImportFailureText(const std::exception &error, const QString &nothingWritten);

} // namespace transfer
