#pragma once

#include "transfer/ImportPlan.h"

#include <functional>

namespace transfer {

// One code of a plan's rows as a preview describes it: where its name is read, how wide the
// code may be, and the refusal text an unknown code of that kind gets.
struct CodeColumn
{
    int index = 0; // into PlanRow::codes
    // "select Code, Name from tTable where Code in": the code and its name, by the codes.
    QString selectHead;
    int width = 0; // the column's width: leading zeros are tried up to it
    std::function<QString(const QString &code)> missing; // e.g. "货位X不存在"
};

// Fills each row's names from the database, and adds a hint to each refusal of an unknown
// numeric code that exists once leading zeros are put back ("（是否为 01010101？表格程序可能去
// 掉了前导零）"), as spreadsheet programs drop them from codes they take for numbers. Codes are
// bound values only. Errors reach the caller as db::Error.
void DescribeCodes(const QString &databaseName, ImportPlan &plan, const QList<CodeColumn> &columns);

// The hint added to a refusal: "（是否为 CODE？表格程序可能去掉了前导零）".
QString LeadingZeroHint(const QString &code);

// The preview's description of an assignment import (location, item, department) and of a
// tie import (department, stock-count item, sales item).
void DescribeAssignmentCodes(const QString &databaseName, ImportPlan &plan);
void DescribeTieCodes(const QString &databaseName, ImportPlan &plan);
// Master data: the department of an item row (the second code), the item and the department of
// a stock row.
void DescribeItemCodes(const QString &databaseName, ImportPlan &plan);
void DescribeStockCodes(const QString &databaseName, ImportPlan &plan);

} // namespace transfer
