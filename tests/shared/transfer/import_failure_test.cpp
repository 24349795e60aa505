// The text of an import that wrote nothing: a lost connection leads in Chinese and keeps the
// driver's words as one last line; other failures keep their own words first.
#include "transfer/ImportFailure.h"

#include "db/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportFailureText, ALostConnectionLeadsInChineseAndEndsWithTheDriversWords)
{
    const db::ConnectionError lost(
        "server closed the connection unexpectedly\n\tThis probably means the server terminated"
        " abnormally\n");
    EXPECT_EQ(transfer::ImportFailureText(lost, "\nzydb：未写入任何数据").toStdString(),
              "与数据库的连接已断开，未写入任何数据\n驱动程序的说明：server closed the connection"
              " unexpectedly This probably means the server terminated abnormally");
    const db::Error other("第2行：部门03无法增加：permission denied for table tbmdept");
    EXPECT_EQ(transfer::ImportFailureText(other, "\nzydb：未写入任何数据").toStdString(),
              "第2行：部门03无法增加：permission denied for table tbmdept\nzydb：未写入任何数据");
}

} // namespace
