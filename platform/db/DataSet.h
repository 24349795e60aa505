#pragma once

#include "zyplatform_global.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class Database;
namespace detail {
class Column;
class RowStream;
}

enum class FieldType { Text, Integer, Fixed, Float, Date };

// Fixed-point values travel as double rounded to four places (db::roundFixed).
ZYPLATFORM_EXPORT double roundFixed(double value);

struct ZYPLATFORM_EXPORT FieldDef
{
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; // characters for text; 0 when unknown
    bool calculated = false; // computed by the calc handler, never fetched
    QString displayFormat; // number picture: "," thousands, "0.00" two places; empty: default
};

// A stable identity of a row for as long as the data set stays open.
using Bookmark = qint64;

enum LocateOption { LocateCaseInsensitive = 0x1, LocatePartialKey = 0x2 };

// A client-side cursor over fetched rows (all at open, or a chunked load's as they come).
// Subclasses (Query, StoredProc, Table) fetch the rows; this class holds them by column, moves
// the cursor, filters, locates, computes calculated fields once per load or change, resolves
// lookup fields when read, and keeps cached updates.
//
// Row numbers (0-based) count the visible rows: rows neither filtered out nor deleted.
class ZYPLATFORM_EXPORT DataSet : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit };

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // Opening and closing. open() fetches all rows (subclass), computes calculated fields and
    // puts the cursor on the first row (bof true). Throws db::Error; the set stays closed then.
    virtual void open();
    void close(); // drops rows and pending updates
    bool isOpen() const;
    State state() const;

    // A chunked load (declared before open; StoredProc reads so, other subclasses whole): open()
    // takes the first rows only (a screenful), and the others come in chunks through the event
    // loop, each told as rowsAboutToBeAppended/rowsAppended; loadFinished() after the last. What
    // needs every row (a filter, a locate, moving past the last row read, editing, deleting,
    // held controls, any transaction on the connection) finishes the load first, synchronously.
    // close(), a reopen and the set's end stop it: the statement or cursor is released at once.
    // A chunk that fails closes the set and hands the error to the load-failed handler.
    void setChunkedLoad(bool on);
    bool chunkedLoad() const;
    bool isLoading() const;
    void finishLoad(); // throws db::Error as open() does; the set is then closed
    static void finishLoads(); // every data set's running load
    static bool loadsRunning();
    // Stops a running load where it is, the rows read so far kept (a screen that closes).
    void stopLoad();
    using LoadFailedHandler = std::function<void(std::exception_ptr)>;
    void setLoadFailedHandler(LoadFailedHandler handler);

    // Fields.
    int fieldCount() const;
    const FieldDef &fieldDef(int index) const;
    int fieldIndex(const QString &name) const; // without regard to case; -1 when absent
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;
    // Declared before open: the type a fetched column gets (overrides what the driver says).
    void setFieldType(const QString &name, FieldType type, int size = 0);
    // Declared before open: a calculated field, filled by the calc handler.
    void addCalculatedField(const QString &name, FieldType type = FieldType::Text, int size = 0);
    void setDisplayFormat(const QString &name, const QString &format);
    void setDisplayFormat(int index, const QString &format);

    // Calculated fields: the loaded handler runs once after the rows are fetched (for work that
    // serves all rows, such as one lookup query), then the calc handler once per row; again for
    // a row whose values change. Never per paint.
    using LoadedHandler = std::function<void(DataSet &)>;
    using CalcHandler = std::function<void(DataSet &, int rawRow)>;
    void setLoadedHandler(LoadedHandler handler);
    void setCalcHandler(CalcHandler handler);
    // Declared before open: a field whose value is looked up when it is read, from the value of
    // keyField (a name from a map the loaded handler filled, say): nothing is held per row.
    using LookupHandler = std::function<QVariant(const QVariant &key)>;
    void addLookupField(const QString &name, const QString &keyField, LookupHandler handler,
                        FieldType type = FieldType::Text, int size = 0);
    // The same, told the raw row of the key too: a handler that reads its values lazily can
    // then fetch those of the neighbouring rows along with it.
    using RowLookupHandler = std::function<QVariant(int rawRow, const QVariant &key)>;
    void addRowLookupField(const QString &name, const QString &keyField,
                           RowLookupHandler handler, FieldType type = FieldType::Text,
                           int size = 0);
    // Inside the calc handler: read and write one raw row.
    QVariant rawValue(int rawRow, const QString &field) const;
    void setCalcValue(int rawRow, const QString &field, const QVariant &value);
    int rawRowCount() const;

    // Cursor over the visible rows.
    int recordCount() const;
    int recNo() const; // -1 when there is no row
    bool isBof() const;
    bool isEof() const;
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);

    // Holding the controls: while held (calls nest), the data set tells its grids and sources
    // nothing; the outermost enableControls() tells them once, as one reset and one cursor move,
    // when anything changed meanwhile. A walk over many rows then repaints once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;
    // Holds the controls for a scope.
    class HeldControls
    {
    public:
        explicit HeldControls(DataSet &set) : m_set(set) { m_set.disableControls(); }
        ~HeldControls() { m_set.enableControls(); }
        HeldControls(const HeldControls &) = delete;
        HeldControls &operator=(const HeldControls &) = delete;

    private:
        DataSet &m_set;
    };

    // Values: of the current row, or of a visible row.
    QVariant value(const QString &field) const;
    QString text(const QString &field) const; // value as text, null as empty
    QVariant value(int row, int field) const;
    QString displayText(int row, int field) const; // with the field's display format

    // Editing the current row. setValue() starts editing when needed; post() stores the buffer
    // into the row (a pending change with cached updates on); moving the cursor posts first.
    void edit();
    void setValue(const QString &field, const QVariant &value);
    void setValue(int row, int field, const QVariant &value); // edits that row, posted at once
    // Gives field the values on the visible rows from row on, one a row, as setValue() and
    // post() on each would, the cursor ending on the last of them. With cached updates, the
    // controls held and neither filter nor calculation handler it goes in one pass without
    // the edit buffer: a renumbering sets thousands of rows. Rows beyond the last are refused
    // before any is set.
    void setValues(int row, const QString &field, const QVector<QVariant> &values);
    void post();
    void cancel(); // drops the edit buffer
    // Deletes the current row (pending with cached updates on).
    void deleteCurrent();
    // New rows: refused unless the hook allows them; the grid asks before it appends.
    void setNewRecordHook(std::function<bool()> hook);
    bool canInsert() const;

    // Filter: the data set's own small expression language (docs/filter.md). setFilter throws
    // FilterError for a text it cannot parse; the previous filter then stays.
    void setFilter(const QString &text);
    QString filter() const;
    void setFiltered(bool on);
    bool isFiltered() const;

    // Locate the first visible row whose field matches value; the cursor moves there when found.
    // Throws db::Error when the value does not fit the field's type.
    bool locate(const QString &field, const QVariant &value, int options = 0);

    // Bookmarks.
    Bookmark bookmark() const; // of the current row; -1 when none
    Bookmark bookmarkAt(int row) const;
    bool gotoBookmark(Bookmark bookmark);
    int rowOfBookmark(Bookmark bookmark) const; // -1 when not visible

    // Cached updates: edits and deletions stay pending with their loaded values until
    // applyUpdates runs the modify and delete statements (":OLD_X" takes the loaded value of X,
    // ":X" the current one) on the database, in the caller's transaction. Each statement must
    // touch exactly one row; otherwise applyUpdates throws db::Error naming the row, and every
    // change stays pending. commitUpdates() then clears the pending changes (call it after the
    // transaction committed); cancelUpdates() restores the loaded values.
    void setCachedUpdates(bool on);
    bool cachedUpdates() const;
    void setModifySql(const QStringList &lines);
    void setDeleteSql(const QStringList &lines);
    bool hasPendingUpdates() const;
    // Rows with a posted pending edit or deletion.
    int pendingUpdateCount() const;
    // The values of every row with a pending edit (posted), deleted rows left out.
    QVector<QVector<QVariant>> modifiedRows() const;
    // Per row with a pending edit, in row order: for each name (":OLD_X" without the colon
    // for X as loaded, else the current value) its value. Throws db::Error for a field it does
    // not have, and for a broken text in a pending row as applyUpdates() does.
    QVector<QVector<QVariant>> pendingEditValues(const QStringList &names) const;
    // The distinct texts of one field over those rows, in row order (no row built whole).
    QStringList modifiedTexts(const QString &field) const;
    // The distinct texts of one field over the rows with a pending deletion, as loaded.
    QStringList deletedTexts(const QString &field) const;
    void applyUpdates(Database &database);
    void commitUpdates();
    void cancelUpdates();

Q_SIGNALS:
    // After the rows of an open (and its one reset) are in place.
    void opened();
    void closed();
    // The visible rows are about to be replaced, and were replaced (open, close, filter,
    // commit/cancel of updates, the end of held controls): once each per change, in pairs.
    void rowsAboutToBeReset();
    void rowsReset();
    // One visible row's values changed (edit posted, calculated fields recomputed).
    void rowChanged(int row);
    // A visible row is about to disappear (deleted), and has: rows after it then move up one.
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // The cursor moved (scroll), or moved as part of a reset.
    void cursorMoved(int row);
    void stateChanged();
    // A chunked load's next rows are about to follow the visible ones (rows first..last), and
    // have; loadFinished() once the last is in.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void loadFinished();

protected:
    // Subclasses fetch here: field definitions and all rows, either row by row or, as the
    // statement readers do, already by column.
    struct Fetched
    {
        QVector<FieldDef> fields;
        QVector<QVector<QVariant>> rows;
        std::shared_ptr<std::vector<detail::Column>> columns;
        std::shared_ptr<detail::RowStream> rest; // a chunked load's other rows
    };
    // The first rows of a chunked load: how many fetch() is to read at once (0: every row).
    int firstChunkRows() const;
    virtual Fetched fetch() = 0;
    // Table writes each post and delete through its key at once.
    virtual void writeRow(const QVector<QVariant> &oldValues, const QVector<QVariant> &newValues);
    virtual void removeRow(const QVector<QVariant> &oldValues);
    virtual bool writesImmediately() const { return false; }
    bool event(QEvent *event) override; // a chunked load's next chunk

private:
    void take(Fetched &fetched);
    void startLoad(const std::shared_ptr<detail::RowStream> &rest);
    void continueLoad(quint64 load);
    void stopFirstChunkTimer();
    bool readChunks(int rows, qint64 budgetMs);
    void appendRead(int from);
    void loadEnded();
    void openWhole();
    void loadFailedWith(std::exception_ptr error);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
