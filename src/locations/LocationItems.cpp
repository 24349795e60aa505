#include "locations/LocationItems.h"

#include "common/MsgBox.h"
#include "common/TextUtils.h"
#include "entry/MainDatabase.h"

#include "db/Database.h"
#include "db/Dialect.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "transfer/Reads.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

int readMaxSerialNo(const QString &databaseName, const QString &hwCode)
{
    db::Query query;
    query.setDatabaseName(databaseName);
    query.setSql({QStringLiteral("select Max(SerialNo) SerialNo from tKcHwPlu  "),
                  QStringLiteral("where HwCOde=:HwCode ")});
    query.bind(QStringLiteral("HwCode"), hwCode);
    query.open();
    // Max over no rows still returns one row, holding null, so both an empty result and a null
    // value are covered. Either gives 0, which makes the first number at a location 1.
    const QVariant highest = query.isEmpty() ? QVariant() : query.value(QStringLiteral("SerialNo"));
    return highest.isNull() ? 0 : highest.toInt();
}

bool assignmentExists(const QString &pluCode, const QString &depCode, const QString &hwCode)
{
    db::Query query;
    query.setDatabaseName(MainDatabaseName());
    query.setSql({QStringLiteral(" select * from tKcHwPlu"),
                  QStringLiteral(" Where PluCode =:PluCode and DepCode =:DepCode"),
                  QStringLiteral("   and HwCode =:HwCode")});
    query.bind(QStringLiteral("PluCode"), pluCode);
    query.bind(QStringLiteral("DepCode"), depCode);
    query.bind(QStringLiteral("HwCode"), hwCode);
    query.open();
    return !query.isEmpty();
}

// Holds the location against other writers until the transaction ends. SQLite's BEGIN IMMEDIATE
// has taken the database's write lock already; PostgreSQL locks the location's own row, as an
// aggregate cannot be read FOR UPDATE.
void lockLocation(db::Database &database, const QString &hwCode)
{
    transfer::LockLocation(database, hwCode);
}

// A row's location, item and department.
struct EditKey
{
    QString hwCode, pluCode, depCode;
    bool operator==(const EditKey &other) const
    {
        return hwCode == other.hwCode && pluCode == other.pluCode && depCode == other.depCode;
    }
};

size_t qHash(const EditKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.hwCode, key.pluCode, key.depCode);
}

// The list's pending edits as one UPDATE ... FROM the edits as a table, inside the caller's
// transaction, where the engine offers such a table (a server: one round trip instead of one per
// row). True when it met each row exactly once; otherwise it is undone (false), and so
// it is not tried for deletions, a field missing, a null key or two edits of one location,
// item and department (whose row-by-row statements could meet each other's rows).
bool saveEditsAtOnce(db::Database &database, db::DataSet &list)
{
    static const QStringList names = {QStringLiteral("OLD_HwCode"), QStringLiteral("OLD_SerialNo"),
                                      QStringLiteral("OLD_PluCode"), QStringLiteral("OLD_DepCode"),
                                      QStringLiteral("SerialNo")};
    const db::Dialect dialect(database.engine());
    const QString edits = dialect.columnRowsTable(
        QStringList(5, QStringLiteral("?")),
        {QStringLiteral("varchar"), QStringLiteral("integer"), QStringLiteral("varchar"),
         QStringLiteral("varchar"), QStringLiteral("integer")},
        QStringLiteral("u"),
        {QStringLiteral("HwCode"), QStringLiteral("SerialNo"), QStringLiteral("PluCode"),
         QStringLiteral("DepCode"), QStringLiteral("NewNo")});
    if (edits.isEmpty() || !list.isOpen())
        return false;
    for (const char *f : {"HwCode", "SerialNo", "PluCode", "DepCode"})
        if (!list.hasField(QString::fromLatin1(f)))
            return false;
    const QVector<QVector<QVariant>> rows = list.pendingEditValues(names);
    if (rows.isEmpty() || rows.size() != list.pendingUpdateCount())
        return false;
    QStringList columns[5];
    for (QStringList &c : columns)
        c.reserve(rows.size());
    for (const QVector<QVariant> &row : rows) {
        if (std::any_of(row.cbegin(), row.cend(), [](const QVariant &v) { return v.isNull(); }))
            return false;
        columns[0] << row.at(0).toString();
        columns[1] << QString::number(row.at(1).toLongLong());
        columns[2] << row.at(2).toString();
        columns[3] << row.at(3).toString();
        columns[4] << QString::number(row.at(4).toLongLong());
    }
    // Two edits of one location, item and department: the keys hold the list's own texts
    // (shared, not copied).
    QSet<EditKey> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const EditKey key {columns[0].at(i), columns[2].at(i), columns[3].at(i)};
        if (keys.contains(key))
            return false;
        keys.insert(key);
    }
    QSqlQuery q(database.connection());
    if (!q.exec(QStringLiteral("savepoint zy_at_once")))
        return false;
    q.prepare(QStringLiteral(
                  "with u as (select * from %1),"
                  " x as (update tKcHwPlu t set SerialNo = u.NewNo from u where t.HwCode = u.HwCode"
                  " and t.SerialNo = u.SerialNo and t.PluCode = u.PluCode and t.DepCode = u.DepCode"
                  " returning u.n)"
                  " select count(*), count(distinct n) from x")
                  .arg(edits));
    for (const QStringList &c : columns)
        q.addBindValue(dialect.codeListValue(c));
    const qlonglong n = rows.size();
    const bool once
        = q.exec() && q.next() && q.value(0).toLongLong() == n && q.value(1).toLongLong() == n;
    q.finish();
    // Met once: the savepoint ends with the transaction's commit (no round trip of its own).
    if (!once) {
        QSqlQuery end(database.connection());
        end.exec(QStringLiteral("rollback to savepoint zy_at_once"));
        end.exec(QStringLiteral("release savepoint zy_at_once"));
    }
    return once;
}

} // namespace

// The OLD_ parameters stand for the row's values before the edit. The old serial number is part of
// the condition, so a row renumbered elsewhere in the meantime no longer matches.
QStringList LocationItemModifySql()
{
    return {QStringLiteral("update tKcHwPlu"),
            QStringLiteral("set"),
            QStringLiteral("  SerialNo = :SerialNo"),
            QStringLiteral("where"),
            QStringLiteral("  HwCode = :OLD_HwCode and"),
            QStringLiteral("  SerialNo = :OLD_SerialNo and"),
            QStringLiteral("  PluCode = :OLD_PluCode and"),
            QStringLiteral("  DepCode = :OLD_DepCode")};
}

// Uses the same four old values as the update, so a row whose number has changed since it was read
// is not deleted.
QStringList LocationItemDeleteSql()
{
    return {QStringLiteral("delete from tKcHwPlu"),
            QStringLiteral("where"),
            QStringLiteral("  HwCode = :OLD_HwCode and"),
            QStringLiteral("  SerialNo = :OLD_SerialNo and"),
            QStringLiteral("  PluCode = :OLD_PluCode and"),
            QStringLiteral("  DepCode = :OLD_DepCode")};
}

int ReadMaxSerialNo(const QString &hwCode)
{
    return readMaxSerialNo(MainDatabaseName(), hwCode);
}

// nextSerialNo holds the last number used on entry and the number actually stored on return.
// Errors reach the caller.
void InsertLocationItem(db::Database &database, const QString &pluCode, const QString &depCode,
                        const QString &hwCode, int &nextSerialNo)
{
    ++nextSerialNo;
    db::Transaction transaction(database);
    // The lock must come before the maximum is read. Otherwise two users could read the same
    // maximum and store the same number.
    lockLocation(database, hwCode);
    // Takes the higher of the caller's count and the database's. With a count of 4 and a stored
    // maximum of 7, it compares 5 with 8 and stores 8; the next item then gets 9.
    const int serialNo
        = std::max(nextSerialNo, readMaxSerialNo(database.databaseName(), hwCode) + 1);
    db::Query insert;
    insert.setDatabaseName(database.databaseName());
    insert.setSql({QStringLiteral(" Insert Into tKcHwPlu(HwCode, PluCode, DepCode,SerialNo) "),
                   QStringLiteral(" values(:HwCode,:PluCode,:DepCode,:SerialNo)")});
    insert.bind(QStringLiteral("HwCode"), hwCode);
    insert.bind(QStringLiteral("PluCode"), pluCode);
    insert.bind(QStringLiteral("DepCode"), depCode);
    insert.bind(QStringLiteral("SerialNo"), serialNo);
    insert.exec();
    transaction.commit();
    // Taken over after the commit, so the caller's count never moves to a database-derived number
    // that was not stored.
    nextSerialNo = serialNo;
}

bool AddItemToLocation(const QString &pluCode, const QString &depCode, const QString &hwCode,
                       int &nextSerialNo)
{
    if (hwCode == text(AllLocations)) {
        MsgInfo(text("请选择一个货位"));
        return false;
    }
    try {
        if (assignmentExists(pluCode, depCode, hwCode)
            && !MsgAsk(depCode + text("部门商品") + pluCode + text("在此货位已经存在，继续吗？")))
            return false;
        db::Database *database = MainDatabase();
        if (!database)
            return false;
        InsertLocationItem(*database, pluCode, depCode, hwCode, nextSerialNo);
        return true;
    } catch (const db::ConnectionError &) {
        throw;
    } catch (const db::Error &) {
        return false;
    }
}

PickedItem ParsePickedItem(const QString &entry)
{
    const QChar plus(u'+');
    // The item code is the part left of the plus sign. The department code comes from splitting
    // the right part once more and taking its right side, which passes over the field between
    // them.
    return {SplitField(entry, plus, u'L'), SplitField(SplitField(entry, plus, u'R'), plus, u'R')};
}

// Returns the number of entries worked through, not the number inserted: a refused or failed item
// still counts. The serial number runs on from one entry to the next.
int AddPickedItems(const QStringList &entries, const QString &hwCode, int &nextSerialNo)
{
    int handled = 0;
    // The first empty entry ends the run, even if others follow it.
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            break;
        const PickedItem item = ParsePickedItem(entry);
        AddItemToLocation(item.pluCode, item.depCode, hwCode, nextSerialNo);
        ++handled;
    }
    return handled;
}

void DeleteLocationItemsIn(db::Database &database, const QString &pluCode, const QString &depCode,
                           const QString &hwCode)
{
    QStringList lines {QStringLiteral(" delete  from tKcHwPlu")};
    if (!hwCode.isEmpty() && depCode.isEmpty() && pluCode.isEmpty())
        lines << QStringLiteral(" Where HwCode =:HwCode");
    else if (!hwCode.isEmpty() && !depCode.isEmpty() && pluCode.isEmpty())
        lines << QStringLiteral(" Where HwCode =:HwCode and DepCode =:DepCode");
    else if (!hwCode.isEmpty() && !depCode.isEmpty() && !pluCode.isEmpty())
        lines << QStringLiteral(" Where PluCode =:PluCode and DepCode =:DepCode")
              << QStringLiteral("   and HwCode =:HwCode");
    else
        throw db::Error(QStringLiteral("删除货位商品需要货位编码"));
    // The location is held first, as saves, adds and imports hold it: a deletion waits for an
    // import at the same location instead of locking rows the import is about to write.
    db::Transaction transaction(database, db::Transaction::Write, db::Transaction::JoinOpen);
    lockLocation(database, hwCode);
    db::Query query;
    query.setDatabaseName(database.databaseName());
    query.setSql(lines);
    query.bind(QStringLiteral("HwCode"), hwCode);
    if (!depCode.isEmpty())
        query.bind(QStringLiteral("DepCode"), depCode);
    if (!pluCode.isEmpty())
        query.bind(QStringLiteral("PluCode"), pluCode);
    query.exec();
    transaction.commit();
}

bool DeleteLocationItems(const QString &pluCode, const QString &depCode, const QString &hwCode)
{
    const bool named = !hwCode.isEmpty() && (pluCode.isEmpty() || !depCode.isEmpty());
    if (!named)
        return false;
    try {
        db::Database *database = MainDatabase();
        if (!database)
            return false;
        DeleteLocationItemsIn(*database, pluCode, depCode, hwCode);
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

void RenumberFollowingRows(db::DataSet &list)
{
    if (!list.isOpen() || list.isEmpty())
        return;
    const QString serialField = QStringLiteral("SerialNo");
    const int hwField = list.fieldIndex(QStringLiteral("HwCode"));
    int serialNo = list.value(serialField).toInt();
    const QString hwCode = list.text(QStringLiteral("HwCode")).trimmed();
    // The grid follows once at the end, not row by row.
    const db::DataSet::HeldControls held(list);
    list.next();
    if (list.isEof())
        return;
    // Each row's code read by index, compared without a trimmed copy.
    auto sameLocation = [&](int row) {
        const QVariant v = list.value(row, hwField);
        const QStringView code = v.typeId() == QMetaType::QString
            ? QStringView(*static_cast<const QString *>(v.constData()))
            : QStringView();
        return v.isNull() ? hwCode.isEmpty() : code.trimmed() == hwCode;
    };
    // The following rows of the location get the next numbers in one pass; the cursor ends
    // after them, as a walk row by row leaves it.
    const int first = list.recNo();
    QVector<QVariant> numbers;
    for (int row = first; row < list.recordCount() && sameLocation(row); ++row)
        numbers << QVariant(qlonglong(++serialNo));
    if (numbers.isEmpty())
        return;
    list.setValues(first, serialField, numbers);
    list.next();
}

int SaveLocationItems(db::Database &database, db::DataSet &list, SaveWay way)
{
    int written = 0;
    db::Transaction transaction(database);
    if (list.isOpen()) {
        if (list.state() == db::DataSet::State::Edit)
            list.post();
        written = list.pendingUpdateCount();
        // Another user may renumber, add, delete or import at the same locations meanwhile:
        // hold each location this save renumbers or deletes at (in code order, as adds,
        // deletions and imports take them). A number may
        // stand twice at a location; a stale row fails its one-row write-back.
        QStringList locations;
        if (list.hasField(QStringLiteral("HwCode"))) {
            locations = list.modifiedTexts(QStringLiteral("HwCode"))
                + list.deletedTexts(QStringLiteral("HwCode"));
            locations.removeDuplicates();
        }
        locations.sort();
        for (const QString &hwCode : std::as_const(locations))
            lockLocation(database, hwCode);
        if (way == SaveWay::RowByRow || !saveEditsAtOnce(database, list))
            list.applyUpdates(database);
    }
    transaction.commit();
    if (list.isOpen())
        list.commitUpdates();
    return written;
}
