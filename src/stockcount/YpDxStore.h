#pragma once

#include "db/ColumnNames.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace db {
class DataSet;
}

// The stored ties of stock-count items to sales items (tKcYpDx) and the reads the stock-count
// screens share. Every statement runs on the library's connection with bound values.

// Stores the tie unless one of the stock-count item in the department exists already (that one
// keeps its sales item). True only when a row was inserted; database errors are swallowed,
// except a lost connection (db::ConnectionError): the tie may not be stored, and the clerk must
// be told.
bool StoreTie(const QString &pdPluCode, const QString &xsPluCode, const QString &depCode);
// The same, with database errors reaching the caller (db::Error): for a batch of ties stored in
// one transaction, which a failed tie must roll back whole. A tie another user stored since the
// probe is skipped, not an error.
bool StoreTieChecked(const QString &pdPluCode, const QString &xsPluCode, const QString &depCode);

// Deletes the tie of one stock-count item in one department. True when the statement ran (then
// *removed, when given, receives the rows it deleted); database errors are swallowed.
bool RemoveTie(const QString &pdPluCode, const QString &depCode, int *removed = nullptr);

// Deletes every tie whose department equals depCode exactly; returns the rows deleted. Database
// errors reach the caller.
int RemoveDepartmentTies(const QString &depCode);

// The ties whose department equals depCode exactly. Database errors reach the caller.
int CountDepartmentTies(const QString &depCode);

// The item names (tXtPlu.PluName) of the codes, read in a few statements for all of them at
// once; a code without an item is absent from the result. Database errors reach the caller.
using ItemNames = QHash<QString, QString>;
ItemNames ReadItemNames(const QStringList &codes);

// The item names of the code fields of a loaded list, read when first asked for rather than
// all at once with the list: a name not known yet reads, in one statement, those of every code
// of the rows around its row, which the rest of a paint or a walk down the list then finds
// ready. The first read takes kFirstRows rows from the row on (a screenful and some), each next
// one twice as many as the last, up to kMostRows, and an eighth of that before the row.
class LazyItemNames
{
public:
    static constexpr int kFirstRows = 256;
    static constexpr int kMostRows = 16384;

    // Forgets every name: the rows of set (read by raw row) are those of a new load.
    void reset(const db::DataSet *set, const QStringList &codeFields);
    // The name of code, a code of raw row `row`: empty for an empty code and for a code without
    // an item. Throws db::Error when the read fails; nothing of it is kept then.
    QString name(int row, const QString &code);
    // Reads the names of every row not read yet, in one statement. Throws db::Error.
    void readAll();
    // Statements run since reset().
    int reads() const { return m_reads; }

private:
    void readRows(int from, int to, const QString &code);

    const db::DataSet *m_set = nullptr;
    QStringList m_fields;
    ItemNames m_names; // a code without an item is held with an empty name
    std::vector<bool> m_read; // per raw row: its codes are in m_names
    int m_reads = 0;
};

// The candidate list of the batch screen: the item-master fields in list order for the items of
// the departments beginning with the bound :DepCode that manage quantities or amounts, narrowed
// by whereSql and ordered by orderSql when it is not blank. Both texts come from the query and
// sort dialogs; the statement gets their parse written anew (db::composeCondition), naming only
// the listed fields, plain or as A.<field>. Throws db::Error for a text the grammar refuses.
QStringList BatchCandidateSql(const QString &whereSql, const QString &orderSql);
// The item-master fields of the candidate list: the names its condition and order may use.
db::ColumnNames CandidateFields();
