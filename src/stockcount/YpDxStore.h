#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The stored ties of stock-count items to sales items (tKcYpDx) and the reads the stock-count
// screens share. Every statement runs on the library's connection with bound values.

// Stores the tie unless one of the stock-count item in the department exists already (that one
// keeps its sales item). True only when a row was inserted; database errors are swallowed.
bool StoreTie(const QString &pdPluCode, const QString &xsPluCode, const QString &depCode);

// Deletes the tie of one stock-count item in one department. True when the statement ran;
// database errors are swallowed.
bool RemoveTie(const QString &pdPluCode, const QString &depCode);

// Deletes every tie whose department equals depCode exactly. Database errors reach the caller.
void RemoveDepartmentTies(const QString &depCode);

// The item names (tXtPlu.PluName) of the codes, read in a few statements for all of them at
// once; a code without an item is absent from the result. Database errors reach the caller.
using ItemNames = QHash<QString, QString>;
ItemNames ReadItemNames(const QStringList &codes);

// The candidate list of the batch screen: the item-master fields in list order for the items of
// the departments beginning with the bound :DepCode that manage quantities or amounts, narrowed
// by whereSql and ordered by orderSql when it is not blank. Both texts come from the query and
// sort dialogs and enter the statement as they are.
QStringList BatchCandidateSql(const QString &whereSql, const QString &orderSql);
