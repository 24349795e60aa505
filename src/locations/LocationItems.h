#pragma once

#include <QString>
#include <QStringList>

namespace db {
class Database;
class DataSet;
} // namespace db

// The rules of the item assignments (tKcHwPlu) behind the location screen, callable without a
// window. Unless a database is passed, statements run on MainDatabase.

// The root of the location tree: selects every location, never one to add to.
inline constexpr const char *AllLocations = "<全部>";

// Write-back statements of the item list's pending changes: only SerialNo is ever stored, and
// each statement names the row by all four loaded values.
QStringList LocationItemModifySql();
QStringList LocationItemDeleteSql();

// The highest SerialNo stored at the location, 0 when it has no rows. Errors reach the caller.
int ReadMaxSerialNo(const QString &hwCode);

// One assignment at the end of the location: the duplicate question first, then the insert.
// nextSerialNo is the last number handed out; it is raised before the insert (a failed insert
// leaves a gap) and, should another user have stored higher numbers meanwhile, moved past them.
// True when a row was inserted; database errors are swallowed (false), except a lost connection
// (db::ConnectionError, the server gone or failing over), which reaches the caller: the add is
// then not done, and the clerk must be told.
bool AddItemToLocation(const QString &pluCode, const QString &depCode, const QString &hwCode,
                       int &nextSerialNo);

// The insert step of AddItemToLocation on the given connection: one short write transaction that
// holds the location against other writers (the tBmHw row lock on PostgreSQL, the write lock on
// SQLite) while it reads the location's highest number and stores max(nextSerialNo + 1,
// highest + 1). nextSerialNo becomes the number used. Throws db::Error (rolled back).
void InsertLocationItem(db::Database &database, const QString &pluCode, const QString &depCode,
                        const QString &hwCode, int &nextSerialNo);

// A picker entry "PluCode+BarCode+DepCode" taken apart: the text before the first "+" and the
// text after the second.
struct PickedItem
{
    QString pluCode;
    QString depCode;
};
PickedItem ParsePickedItem(const QString &entry);

// AddItemToLocation for each entry in order, stopping at the first empty one. Returns how many
// entries were handled (whether stored or not). A lost connection stops it (db::ConnectionError):
// the entries before it are stored, each whole, the one under way and the rest are not.
int AddPickedItems(const QStringList &entries, const QString &hwCode, int &nextSerialNo);

// Deletes straight in the database: with HwCode only every assignment of the location, with
// HwCode and DepCode those of the department there, with all three every position of the item
// and department there. Other combinations run nothing. True when a statement ran; database
// errors are swallowed (false).
bool DeleteLocationItems(const QString &pluCode, const QString &depCode, const QString &hwCode);

// The statement of DeleteLocationItems on the given connection, in a short write transaction
// (or the caller's) that holds the location first, as saves, adds and imports do. Throws
// db::Error (rolled back), also for a combination of codes that names no rows.
void DeleteLocationItemsIn(db::Database &database, const QString &pluCode,
                           const QString &depCode, const QString &hwCode);

// Renumbers, as pending changes, the rows after the current one that belong to its location:
// each gets the number before it plus one. Stops at the first row of another location or after
// the last row, and leaves the cursor there. Nothing happens on an empty list.
void RenumberFollowingRows(db::DataSet &list);

// Writes every pending change of the list (a row being edited is posted first) in one
// transaction of database. The pending changes are cleared only once the commit succeeded; on
// any error the transaction is rolled back, the changes stay pending, and db::Error goes to the
// caller. A closed list just commits an empty transaction. Returns the rows written.
// On PostgreSQL a save of edits only goes as one statement for every row when no two of them
// share location, item and department (each row policy is then checked once, not per row);
// when that statement does not meet each row exactly once it is undone and the row-by-row
// write decides, naming the failing row. RowByRow always takes the row-by-row way.
enum class SaveWay { AtOnce, RowByRow };
int SaveLocationItems(db::Database &database, db::DataSet &list, SaveWay way = SaveWay::AtOnce);
