/*
 * Keeps the rows of a query in memory, one column per stored field, and gives a cursor, editing,
 * filtering, searching and display text over them. open() takes the result of fetch() into a fresh
 * Private, and long results go on arriving through a row stream read in slices from the event
 * loop. Two row numbers run through the code: raw rows index the columns and flags, while
 * d->visible maps the rows a view sees to raw ones. Edits gather in a buffer and reach the columns
 * in post(), which the cursor moves call first. Operations that need every row call finishLoad()
 * before they start.
 */
#include "db/DataSet.h"

#include "db/DataSetPrivate.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Filter.h"
#include "db/RowStream.h"
#include "db/Statement.h"

#include <QDate>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QSqlQuery>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace db {

using namespace detail;

DataSet::DataSet(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    // open() replaces the whole Private object, so it has to set this back pointer again.
    d->q = this;
}

DataSet::~DataSet()
{
    // loadingSets() holds plain pointers; without this, finishLoads() could reach a set that is
    // already destroyed.
    stopLoad();
}

// Called by post() with the stored row and the edited row when writesImmediately() is true. An
// override that throws keeps the edit going, because the columns are changed only after it
// returns.
void DataSet::writeRow(const QVector<QVariant> &, const QVector<QVariant> &) { }

// Called by deleteCurrent() before it marks anything, so an override that throws leaves the row in
// the list.
void DataSet::removeRow(const QVector<QVariant> &) { }

// ---- open / close ----------------------------------------------------------------------------

void DataSet::open()
{
    stopLoad(); // a reopen drops what the running load would still have added
    Fetched f;
    try {
        // The rows are fetched before the present ones are touched, so views hear of a reset only
        // once there is something to show.
        f = fetch();
    } catch (...) {
        close(); // a failed reopen leaves the set closed
        throw;
    }
    const bool wasOpen = d->open;
    d->aboutToReset();
    // What is not carried over below starts empty: the columns, the row flags, the edit buffer and
    // the kept loaded values. An edit under way is therefore dropped by a reopen, not posted. A
    // new declaration or handler in Private must be added to this list or it is lost at the next
    // open.
    auto p = std::make_unique<Private>();
    p->q = this;
    // Declarations survive the reopen; the rows do not.
    std::swap(p->types, d->types);
    std::swap(p->calculated, d->calculated);
    std::swap(p->lookups, d->lookups);
    std::swap(p->formats, d->formats);
    std::swap(p->loadedHandler, d->loadedHandler);
    std::swap(p->calcHandler, d->calcHandler);
    std::swap(p->filterText, d->filterText);
    std::swap(p->filter, d->filter);
    p->filtered = d->filtered;
    std::swap(p->newHook, d->newHook);
    p->cached = d->cached;
    std::swap(p->modifySql, d->modifySql);
    std::swap(p->deleteSql, d->deleteSql);
    // The hold count moves along so that a reopen between disableControls() and enableControls()
    // still pairs up, and a change noted before it is still reported.
    p->holds = d->holds;
    p->heldChange = d->heldChange;
    p->chunked = d->chunked;
    std::swap(p->loadFailed, d->loadFailed);
    d = std::move(p);
    try {
        // The old rows are gone by now, so a throw from here, also one from a handler, cannot
        // bring them back. The set is emptied and left closed, and the reset announced above is
        // completed before the error goes on.
        take(f);
    } catch (...) {
        d->open = false;
        d->state = State::Inactive;
        d->columns.clear();
        d->flags.clear();
        d->rowCount = 0;
        d->visible.clear();
        d->cur = -1;
        d->reset();
        if (wasOpen)
            Q_EMIT closed();
        d->stateChanged();
        throw;
    }
    // Only now do visible rows exist. The handlers that take() runs see raw rows, and the values
    // they set are in place before the filter picks its rows.
    d->rebuildVisible();
    d->cur = d->visible.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->visible.isEmpty();
    d->reset();
    if (wasOpen)
        Q_EMIT closed();
    Q_EMIT opened();
    d->moved();
    d->stateChanged();
    // The stream is set only when rows are still to come. It starts last, so listeners of opened()
    // meet a set that already has its first page and its cursor.
    if (f.rest)
        startLoad(f.rest);
}

// Lays the fields out as fetched, then calculated, then lookup. Only the first two groups have a
// column: with 3 fetched, 2 calculated and 1 lookup field, indexes 0 to 4 are stored and index 5
// has no column. Other methods test an index against stored() for this reason.
void DataSet::take(Fetched &f)
{
    const int fetchedCount = f.fields.size();
    d->fetchedCount = fetchedCount;
    d->fields = std::move(f.fields);
    QVector<int> retyped; // fetched columns whose declared type differs from the driver's
    for (int i = 0; i < fetchedCount; ++i) {
        FieldDef &def = d->fields[i];
        auto t = d->types.constFind(def.name.toLower());
        if (t != d->types.constEnd()) {
            if (def.type != t->type)
                retyped << i;
            def.type = t->type;
            if (t->size > 0)
                def.size = t->size;
        }
    }
    for (const FieldDef &c : std::as_const(d->calculated))
        d->fields.append(c);
    for (const detail::Lookup &l : std::as_const(d->lookups))
        d->fields.append(l.def);
    d->index.clear();
    d->exact.clear();
    for (int i = 0; i < d->fields.size(); ++i) {
        FieldDef &def = d->fields[i];
        const QString key = def.name.toLower();
        // Two fetched columns may share a name, and the name then means the first of them. A
        // calculated or lookup field may not reuse a name, as it could not be reached by it.
        if (d->index.contains(key) && def.calculated)
            throw Error(QStringLiteral("计算字段“%1”与已有字段同名").arg(def.name));
        if (!d->index.contains(key))
            d->index.insert(key, i);
        // The exact spelling leads to the same index as the lower-case key. With fetched columns
        // "ID" and "id" at 0 and 1, both spellings give 0.
        if (!d->exact.contains(def.name))
            d->exact.insert(def.name, d->index.value(key));
        auto fmt = d->formats.constFind(key);
        if (fmt != d->formats.constEnd())
            def.displayFormat = *fmt;
    }
    const int storedCount = fetchedCount + int(d->calculated.size());
    for (detail::Lookup &l : d->lookups) {
        l.key = d->field(l.keyName);
        // The key must have a column of its own, so a lookup field cannot serve as the key of
        // another lookup.
        if (l.key < 0 || l.key >= storedCount)
            throw Error(QStringLiteral("查找字段“%1”的关键字段“%2”不存在").arg(l.def.name, l.keyName));
    }

    // The result comes either as ready columns, which are moved in, or as rows, which are
    // converted value by value. A row shorter than the field list gives nothing for its missing
    // fields, since value(i) does not fail past the end.
    if (f.columns) {
        d->columns = std::move(*f.columns);
        f.columns.reset();
    } else {
        for (int i = 0; i < fetchedCount; ++i)
            d->columns.emplace_back(d->fields.at(i).type);
        for (const QVector<QVariant> &row : std::as_const(f.rows)) {
            for (int i = 0; i < fetchedCount; ++i)
                d->columns[size_t(i)].append(
                    detail::convertTo(row.value(i), d->fields.at(i).type));
        }
        retyped.clear(); // converted on the way in
    }
    f.rows.clear();
    if (int(d->columns.size()) != fetchedCount)
        throw Error(QStringLiteral("读取的列数与字段数不符"));
    d->rowCount = d->columns.empty() ? 0 : d->columns.front().size();
    // Ready columns hold the driver's types, so those declared otherwise are rebuilt in the
    // declared type.
    for (int i : std::as_const(retyped)) {
        const FieldType type = d->fields.at(i).type;
        detail::Column converted(type);
        converted.reserve(d->rowCount);
        const detail::Column &from = d->columns[size_t(i)];
        for (int r = 0; r < d->rowCount; ++r)
            converted.append(detail::convertTo(from.value(r), type));
        d->columns[size_t(i)] = std::move(converted);
    }
    // Calculated columns start as nulls of full length, so that setCalcValue() can write to a row
    // by its number.
    for (int i = fetchedCount; i < storedCount; ++i) {
        detail::Column c(d->fields.at(i).type);
        c.reserve(d->rowCount);
        for (int r = 0; r < d->rowCount; ++r)
            c.appendNull();
        d->columns.push_back(std::move(c));
    }
    d->flags.assign(size_t(d->rowCount), 0);

    // The field positions may differ from those of the last open, so the filter is bound anew
    // before rebuildVisible() uses it.
    if (d->filtering())
        d->filter->bind(d->fields);
    // Set before the handlers run, so that they find an open set in Browse state.
    d->open = true;
    d->state = State::Browse;
    if (d->loadedHandler)
        d->loadedHandler(*this);
    if (d->calcHandler) {
        for (int r = 0; r < d->rowCount; ++r)
            d->calcHandler(*this, r);
    }
}

// Drops an edit under way without posting it. Declarations, handlers and the filter stay for the
// next open(), and closing a closed set sends no signals.
void DataSet::close()
{
    stopLoad();
    if (!d->open)
        return;
    d->aboutToReset();
    d->open = false;
    d->state = State::Inactive;
    d->columns.clear();
    d->flags.clear();
    d->loaded.clear();
    d->rowCount = 0;
    d->visible.clear();
    d->buffer.clear();
    d->cur = -1;
    d->bof = d->eof = true;
    d->reset();
    Q_EMIT closed();
    d->stateChanged();
}

bool DataSet::isOpen() const
{
    return d->open;
}

DataSet::State DataSet::state() const
{
    return d->state;
}

// ---- chunked loads ---------------------------------------------------------------------------

namespace {

// A screenful and more: the grid's first page, and the rows the tie list measures its columns by.
constexpr int kFirstRows = 256;
// Later chunks: read in steps of this many rows (a FETCH each on PostgreSQL) for about this long, then back to the event loop;
// each next chunk reads twice as long as the one before, up to the longest (every chunk costs a
// repaint and the grid's insert, and the clerk has the first page already).
constexpr int kChunkRows = 16384;
constexpr qint64 kSliceMs = 15;
constexpr qint64 kLongestSliceMs = 120;

// The sets with a running load, in the order they started. startLoad() adds a set and stopLoad()
// takes it out, so membership goes with d->stream being set.
std::vector<DataSet *> &loadingSets()
{
    static std::vector<DataSet *> sets;
    return sets;
}

// Load numbers are shared by all sets and start at 1. Each queued chunk carries its number, so one
// left over from an earlier load can be told from the present one.
quint64 nextLoad()
{
    static quint64 last = 0;
    return ++last;
}

// The next chunk of a load, posted at low priority: the repaints the rows before it asked for
// (posted at that priority as well) come first, so the first page is painted before any more
// is read, and each chunk's rows are painted as they arrive.
class ChunkEvent : public QEvent
{
public:
    // The event type is registered once, on first use, and the same number is kept for the life of
    // the program.
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    explicit ChunkEvent(quint64 load) : QEvent(kind()), load(load) { }
    const quint64 load;
};

void postChunk(DataSet *set, quint64 load)
{
    // The event queue owns the event from here on, and Qt discards it if the set is destroyed
    // first.
    QCoreApplication::postEvent(set, new ChunkEvent(load), Qt::LowEventPriority);
}

} // namespace

void DataSet::setChunkedLoad(bool on)
{
    // Read when a load is about to be sized; a load already running goes on as it began.
    d->chunked = on;
}

bool DataSet::chunkedLoad() const
{
    return d->chunked;
}

bool DataSet::isLoading() const
{
    return d->stream != nullptr;
}

void DataSet::setLoadFailedHandler(LoadFailedHandler handler)
{
    d->loadFailed = std::move(handler);
}

int DataSet::firstChunkRows() const
{
    // Under a filter or held controls every row is needed at once.
    return d->chunked && !d->filtering() && d->holds == 0 ? kFirstRows : 0;
}

void DataSet::startLoad(const std::shared_ptr<detail::RowStream> &rest)
{
    d->stream = rest;
    // A new number makes chunk events still queued from an earlier load stale, as stopLoad() does
    // not remove them from the queue.
    d->load = nextLoad();
    d->sliceMs = kSliceMs;
    loadingSets().push_back(this);
    // The first chunk waits for a zero timer, which fires after the timers the open's reset
    // started (a view lays out its rows on one): the repaint that layout asks for is then
    // posted before the chunk, and the first page is painted before anything more is read.
    d->firstChunkTimer = startTimer(0);
}

// Ends a load without reading the rest and without loadFinished(). Rows already read stay, and a
// call with no load running does nothing.
void DataSet::stopLoad()
{
    if (!d->stream)
        return;
    auto &sets = loadingSets();
    sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
    d->stream.reset(); // releases the statement, or rolls the cursor's transaction back
    stopFirstChunkTimer();
}

void DataSet::stopFirstChunkTimer()
{
    if (d->firstChunkTimer != 0) {
        killTimer(d->firstChunkTimer);
        d->firstChunkTimer = 0;
    }
}

void DataSet::loadEnded()
{
    // Done before the signal, so that isLoading() is already false for its listeners.
    stopLoad();
    for (detail::Column &c : d->columns)
        c.shrink();
    Q_EMIT loadFinished();
}

// Makes the rows a read has added to the columns part of the set. If 256 rows were there and one
// step of 16384 came, from is 256 and to is 16640, so rows 256 to 16639 are announced and become
// visible.
void DataSet::appendRead(int from)
{
    if (d->fetchedCount == 0 || d->columns.empty())
        return;
    const int to = d->columns.front().size();
    if (to <= from)
        return;
    // The stream fills the fetched columns only. The calculated ones get nulls here to keep every
    // column the same length before the handler runs.
    for (int i = d->fetchedCount; i < d->stored(); ++i) {
        for (int r = from; r < to; ++r)
            d->columns[size_t(i)].appendNull();
    }
    d->flags.resize(size_t(to), 0);
    d->rowCount = to;
    const int first = d->visible.size();
    const int last = first + (to - from) - 1;
    // Decided once, so that the two signals are either both sent or both left out.
    const bool tell = !d->held();
    if (tell)
        Q_EMIT rowsAboutToBeAppended(first, last);
    d->visible.reserve(first + (to - from));
    // New rows are added without asking the filter. This holds because firstChunkRows() asks for
    // no chunks under a filter, and setFilter() and setFiltered() finish the load before they
    // change anything.
    for (int r = from; r < to; ++r)
        d->visible.append(r);
    if (d->calcHandler) {
        for (int r = from; r < to; ++r)
            d->calcHandler(*this, r);
    }
    // The set had no row until now, so the cursor is put on the first one, as open() would have
    // done.
    if (d->cur < 0) {
        d->cur = 0;
        d->bof = true;
        d->eof = false;
    }
    if (tell)
        Q_EMIT rowsAppended(first, last);
}

// Reads steps of the given number of rows until the time is used up, or to the end when budgetMs
// is negative. At least one step is read, however small the budget. Returns true while rows are
// still to come; otherwise the load has been ended here.
bool DataSet::readChunks(int rows, qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    const int from = d->rowCount;
    bool more = true;
    // A read that throws may leave a row half read: the caller closes or reopens the set.
    do
        more = d->stream->read(d->columns, rows);
    while (more && (budgetMs < 0 || clock.elapsed() < budgetMs));
    if (more)
        d->stream->pause();
    appendRead(from);
    if (!more)
        loadEnded();
    return more;
}

void DataSet::continueLoad(quint64 load)
{
    if (!d->stream || d->load != load)
        return; // stopped, or another load runs now
    // Runs from event(), and an exception may not pass through Qt's event loop. Every failure
    // therefore ends in the handler, unlike in finishLoad(), which throws to its caller.
    try {
        if (readChunks(kChunkRows, d->sliceMs)) {
            // Without a break the slices last about 15, 30, 60 and 120 ms, and then stay at 120.
            d->sliceMs = std::min(d->sliceMs * 2, kLongestSliceMs);
            postChunk(this, load);
        }
    } catch (const detail::NeedsWholeRead &) {
        try {
            openWhole();
        } catch (...) {
            loadFailedWith(std::current_exception());
        }
    } catch (...) {
        loadFailedWith(std::current_exception());
    }
}

// Starts over and reads everything in one go, for a stream that cannot continue in chunks. Like
// any open() it puts the cursor back on the first row.
void DataSet::openWhole()
{
    stopLoad();
    const bool chunked = d->chunked;
    // With the flag off, firstChunkRows() gives 0. open() carries the flag into the new Private,
    // so it has to be restored through d afterwards, on failure as well.
    d->chunked = false;
    try {
        open();
    } catch (...) {
        d->chunked = chunked;
        throw;
    }
    d->chunked = chunked;
}

void DataSet::loadFailedWith(std::exception_ptr error)
{
    // Closed first, so the handler finds no half-read rows and may open the set again.
    close();
    if (d->loadFailed)
        d->loadFailed(error);
}

// Reads the remaining rows at once, blocking until they are in. When that fails the set is closed
// and the error goes to the caller, so code after this call can count on the full list.
void DataSet::finishLoad()
{
    if (!d->stream)
        return;
    try {
        readChunks(kChunkRows, -1);
    } catch (const detail::NeedsWholeRead &) {
        openWhole();
    } catch (...) {
        close();
        throw;
    }
}

bool DataSet::event(QEvent *event)
{
    if (event->type() == QEvent::Timer && d->firstChunkTimer != 0
        && static_cast<QTimerEvent *>(event)->timerId() == d->firstChunkTimer) {
        // Qt timers repeat, so it is stopped at its first firing; from then on each chunk posts
        // the next one.
        stopFirstChunkTimer();
        postChunk(this, d->load);
        return true;
    }
    if (event->type() == ChunkEvent::kind()) {
        continueLoad(static_cast<ChunkEvent *>(event)->load);
        return true;
    }
    return QObject::event(event);
}

bool DataSet::loadsRunning()
{
    return !loadingSets().empty();
}

void DataSet::finishLoads()
{
    // Each set leaves the list as its load ends; a failure goes to the set's handler.
    while (!loadingSets().empty()) {
        // The front is fetched anew on each round, because the end of a load changes the list and
        // would upset an iterator.
        DataSet *set = loadingSets().front();
        try {
            set->finishLoad();
        } catch (...) {
            if (set->d->loadFailed)
                set->d->loadFailed(std::current_exception());
        }
        auto &sets = loadingSets();
        sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
    }
}

// ---- fields ----------------------------------------------------------------------------------

int DataSet::fieldCount() const
{
    return d->fields.size();
}

// The reference points into the field list, which open() replaces, so it must not be kept across a
// reopen.
const FieldDef &DataSet::fieldDef(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw Error(QStringLiteral("字段序号 %1 超出范围").arg(index));
    return d->fields.at(index);
}

int DataSet::fieldIndex(const QString &name) const
{
    return d->field(name);
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (const FieldDef &f : d->fields)
        out << f.name;
    return out;
}

void DataSet::setFieldType(const QString &name, FieldType type, int size)
{
    // Takes effect at the next open, when take() compares it with the fetched type. A size of 0
    // keeps the fetched size.
    d->types.insert(name.toLower(), {type, size});
}

void DataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    // A repeated declaration is ignored, so the first type and size stand. Code that declares its
    // fields before each open does not pile them up.
    for (const FieldDef &c : std::as_const(d->calculated)) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return;
    }
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    def.calculated = true;
    d->calculated.append(def);
}

void DataSet::setDisplayFormat(const QString &name, const QString &format)
{
    // Kept by lower-case name for later opens, even if no such field exists yet. An open set also
    // gets it at once, with a reset so that views ask for their texts again.
    d->formats.insert(name.toLower(), format);
    const int i = d->field(name);
    if (i >= 0) {
        d->fields[i].displayFormat = format;
        if (d->open) {
            d->aboutToReset();
            d->reset();
        }
    }
}

void DataSet::setDisplayFormat(int index, const QString &format)
{
    setDisplayFormat(fieldDef(index).name, format);
}

void DataSet::addLookupField(const QString &name, const QString &keyField, LookupHandler handler,
                             FieldType type, int size)
{
    // Wraps the handler in one that ignores the row number. An empty handler stays empty, so the
    // wrapper never calls a function that is not there.
    RowLookupHandler byRow;
    if (handler)
        byRow = [handler = std::move(handler)](int, const QVariant &key) { return handler(key); };
    addRowLookupField(name, keyField, std::move(byRow), type, size);
}

void DataSet::addRowLookupField(const QString &name, const QString &keyField,
                                RowLookupHandler handler, FieldType type, int size)
{
    for (detail::Lookup &l : d->lookups) {
        // Declaring the name again changes the key and the handler but keeps the first type and
        // size. The key's position is worked out in take(), so a new key field counts from the
        // next open.
        if (l.def.name.compare(name, Qt::CaseInsensitive) == 0) {
            l.keyName = keyField;
            l.handler = std::move(handler);
            return;
        }
    }
    detail::Lookup l;
    l.def.name = name;
    l.def.type = type;
    l.def.size = size;
    l.def.calculated = true;
    l.keyName = keyField;
    l.handler = std::move(handler);
    d->lookups.append(std::move(l));
}

// ---- held controls ---------------------------------------------------------------------------

void DataSet::disableControls()
{
    // Comes before the count goes up, so a load that fails here leaves the set not held.
    finishLoad(); // a held walk goes over every row
    ++d->holds;
}

void DataSet::enableControls()
{
    // Calls nest: after two disableControls() the second enableControls() reports. An extra call
    // at 0 is ignored, and nothing is sent when nothing changed. However many changes were held
    // back, one reset stands for them.
    if (d->holds == 0 || --d->holds > 0 || !std::exchange(d->heldChange, false))
        return;
    Q_EMIT rowsAboutToBeReset();
    Q_EMIT rowsReset();
    Q_EMIT cursorMoved(d->cur);
    Q_EMIT stateChanged();
}

bool DataSet::controlsDisabled() const
{
    return d->holds > 0;
}

// ---- calculated fields -----------------------------------------------------------------------

void DataSet::setLoadedHandler(LoadedHandler handler)
{
    // Runs once per open, on the rows present then and before the calc handler; chunks that arrive
    // later do not call it again.
    d->loadedHandler = std::move(handler);
}

void DataSet::setCalcHandler(CalcHandler handler)
{
    // Rows already loaded are not calculated again by this. The handler gets raw row numbers and
    // runs for each row at open, for each row a chunk adds, and after a post that changed
    // something.
    d->calcHandler = std::move(handler);
}

// Takes a raw row, so it also reaches rows hidden by the filter or deleted. It gives the stored
// value, not one still in the edit buffer.
QVariant DataSet::rawValue(int rawRow, const QString &field) const
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    if (rawRow < 0 || rawRow >= d->rowCount)
        throw Error(QStringLiteral("行号 %1 超出范围").arg(rawRow));
    return d->valueAt(rawRow, i);
}

void DataSet::setCalcValue(int rawRow, const QString &field, const QVariant &value)
{
    const int i = d->field(field);
    if (i < 0 || !d->fields.at(i).calculated)
        throw Error(QStringLiteral("“%1”不是计算字段").arg(field));
    // Lookup fields are marked as calculated too, but have no column to write to.
    if (i >= d->stored())
        throw Error(QStringLiteral("查找字段“%1”不能写入").arg(field));
    if (rawRow < 0 || rawRow >= d->rowCount)
        throw Error(QStringLiteral("行号 %1 超出范围").arg(rawRow));
    // Written straight to the column, without a signal or a Modified flag; the code that runs the
    // calc handler tells the views.
    d->columns[size_t(i)].set(rawRow, detail::convertTo(value, d->fields.at(i).type));
}

int DataSet::rawRowCount() const
{
    return d->rowCount;
}

// ---- cursor ----------------------------------------------------------------------------------

int DataSet::recordCount() const
{
    return d->visible.size();
}

int DataSet::recNo() const
{
    return d->cur;
}

bool DataSet::isBof() const
{
    return d->bof;
}

bool DataSet::isEof() const
{
    return d->eof;
}

void DataSet::first()
{
    if (!d->open)
        return;
    // Posting comes before the target is worked out, since it can take the edited row out of a
    // filtered list. If the write throws, the cursor stays where it was.
    post();
    const int old = d->cur;
    d->cur = d->visible.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->visible.isEmpty();
    d->moved();
    Q_UNUSED(old);
}

void DataSet::last()
{
    if (!d->open)
        return;
    finishLoad();
    post();
    // Gives -1 for an empty list, which is the value for no current row.
    d->cur = d->visible.size() - 1;
    d->eof = true;
    d->bof = d->visible.isEmpty();
    d->moved();
}

void DataSet::next()
{
    if (!d->open || d->eof)
        return;
    if (d->cur + 1 >= d->visible.size())
        finishLoad(); // the row after the last one read may still come
    // Finishing the load sends signals, and a listener may have closed the set.
    if (!d->open)
        return;
    post();
    d->bof = false;
    // The end is reached only by a step past the last row, and the cursor stays on that row. With
    // 3 rows the cursor goes 0, 1, 2, and the third next() leaves it at 2 with eof set, so a loop
    // until isEof() handles the last row too.
    if (d->cur + 1 < d->visible.size())
        ++d->cur;
    else
        d->eof = true;
    d->moved();
}

void DataSet::prior()
{
    if (!d->open || d->bof)
        return;
    post();
    d->eof = false;
    // Mirrors next(): from row 0 the cursor stays and bof is set.
    if (d->cur > 0)
        --d->cur;
    else
        d->bof = true;
    d->moved();
}

void DataSet::moveTo(int row)
{
    if (!d->open)
        return;
    if (row >= d->visible.size())
        finishLoad();
    if (row < 0 || row >= d->visible.size())
        throw Error(QStringLiteral("行号 %1 超出范围（共 %2 行）").arg(row).arg(d->visible.size()));
    // Moving to the current row does not post, so an edit of that row goes on.
    if (row == d->cur)
        return;
    post();
    d->cur = row;
    d->bof = d->eof = false;
    d->moved();
}

// ---- values ----------------------------------------------------------------------------------

QVariant DataSet::value(const QString &field) const
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    // An empty set gives a null value, while an unknown field name is an error even then.
    if (d->cur < 0)
        return QVariant();
    return value(d->cur, i);
}

QString DataSet::text(const QString &field) const
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    return detail::valueText(value(field), d->fields.at(i).type);
}

QVariant DataSet::value(int row, int field) const
{
    if (row < 0 || row >= d->visible.size() || field < 0 || field >= d->fields.size())
        return QVariant();
    // The current row shows its unposted values. Calculated fields are not in the buffer and keep
    // their old value until post() has run the calc handler.
    if (row == d->cur && d->state == State::Edit) {
        auto it = d->buffer.constFind(field);
        if (it != d->buffer.constEnd())
            return *it;
    }
    return d->valueAt(d->visible.at(row), field);
}

QString DataSet::displayText(int row, int field) const
{
    const QVariant v = value(row, field);
    // A null shows as empty text, so a number format never turns it into 0.
    if (v.isNull())
        return QString();
    const FieldDef &def = d->fields.at(field);
    if (def.displayFormat.isEmpty())
        return detail::valueText(v, def.type);
    switch (def.type) {
    case FieldType::Integer:
    case FieldType::Fixed:
    case FieldType::Float:
        return detail::formatNumber(v.toDouble(), def.displayFormat);
    case FieldType::Date:
        return v.toDate().toString(def.displayFormat);
    case FieldType::Text:
        break;
    }
    return v.toString();
}

// ---- editing ---------------------------------------------------------------------------------

namespace {

// Empties the edit buffer but keeps its room: a walk edits a field of thousands of rows.
void emptyBuffer(QHash<int, QVariant> &buffer)
{
    if (!buffer.isEmpty())
        buffer.removeIf([](const auto &) { return true; });
}

} // namespace

void DataSet::edit()
{
    if (!d->open)
        throw Error(QStringLiteral("数据集没有打开"));
    // An edit under way is kept, so setValue() can call this for each field without losing those
    // set before.
    if (d->state == State::Edit)
        return;
    if (d->cur < 0)
        throw Error(QStringLiteral("数据集没有数据行，无法修改"));
    finishLoad(); // edits are saved against the whole list
    emptyBuffer(d->buffer);
    d->state = State::Edit;
    d->stateChanged();
}

// The value is checked and converted before edit() is called, so a refused one does not start an
// edit. It waits in the buffer under its field index until post().
void DataSet::setValue(const QString &field, const QVariant &value)
{
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    const FieldDef &def = d->fields.at(i);
    if (def.calculated)
        throw Error(QStringLiteral("计算字段“%1”不能修改").arg(def.name));
    bool ok = true;
    QVariant v = detail::convertTo(value, def.type, &ok);
    if (!ok)
        throw Error(QStringLiteral("值“%1”与字段“%2”的类型不符").arg(value.toString(), def.name));
    // Text too long for the field is cut without an error: with size 4, "ABCDEF" becomes "ABCD". A
    // size of 0 means no limit.
    if (def.type == FieldType::Text && !v.isNull() && def.size > 0
        && v.toString().size() > def.size)
        v = v.toString().left(def.size);
    edit();
    d->buffer[i] = v;
    d->changed(d->cur);
}

void DataSet::setValue(int row, int field, const QVariant &value)
{
    // Each call is a whole edit of its own: an edit of another row is posted first, and one on
    // this row is posted together with the new value.
    moveTo(row);
    setValue(fieldDef(field).name, value);
    post();
}

void DataSet::setValues(int row, const QString &field, const QVector<QVariant> &values)
{
    if (values.isEmpty())
        return;
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    // The last row to be written: 3 values from row 5 end at row 7. The range is checked as a
    // whole, so a list that is too long changes nothing.
    const int last = row + int(values.size()) - 1;
    if (!d->open)
        throw Error(QStringLiteral("数据集没有打开"));
    if (row < 0 || last >= d->visible.size())
        throw Error(QStringLiteral("行号 %1 超出范围（共 %2 行）")
                        .arg(row < 0 ? row : last)
                        .arg(d->visible.size()));
    int n = 0;
    // The short way skips post(), so it is taken only when post() would have nothing more to do
    // per row: no immediate write, no calc handler, no filter to test again, and views that are
    // held.
    const bool direct = d->cached && !writesImmediately() && !d->calcHandler && !d->filtering()
        && d->holds > 0 && i < d->stored() && !d->fields.at(i).calculated;
    if (!direct || (d->state == State::Edit && row == d->cur)) {
        // The row by row way; an edit under way on the first row takes its value along.
        for (; n < (direct ? 1 : values.size()); ++n)
            setValue(row + n, i, values.at(n));
        if (!direct)
            return;
    } else {
        moveTo(row); // posts an edit of another row
    }
    const FieldDef &def = d->fields.at(i);
    detail::Column &column = d->columns[size_t(i)];
    for (; n < values.size(); ++n) {
        bool ok = true;
        QVariant v = detail::convertTo(values.at(n), def.type, &ok);
        if (!ok) {
            // The rows before this one keep their new values, and the cursor marks the row whose
            // value was refused.
            d->cur = row + n; // where the walk would have stopped
            d->moved();
            throw Error(
                QStringLiteral("值“%1”与字段“%2”的类型不符").arg(values.at(n).toString(), def.name));
        }
        if (def.type == FieldType::Text && !v.isNull() && def.size > 0
            && v.toString().size() > def.size)
            v = v.toString().left(def.size);
        const int raw = d->visible.at(row + n);
        const QVariant now = column.value(raw);
        // An equal value is skipped, so the row is not marked Modified for nothing. Two nulls
        // count as equal, a null and a value do not.
        if (now.isNull() == v.isNull() && (now.isNull() || now == v))
            continue;
        detail::KeptValues &kept = d->loaded[raw];
        // Only the first change of a field keeps its old value. If 5 becomes 7 and then 9, the
        // kept value stays 5, as it was loaded.
        if (std::none_of(kept.cbegin(), kept.cend(), [i](const auto &k) { return k.first == i; }))
            kept.append({i, now});
        d->flags[size_t(raw)] |= Modified;
        column.set(raw, v);
    }
    d->cur = last;
    d->bof = d->eof = false;
    d->changed(d->cur); // held: noted for the one reset at the end
    d->moved();
    d->stateChanged();
}

void DataSet::post()
{
    if (d->state != State::Edit)
        return;
    // Taken at the start, because the visible list may be rebuilt below while the raw number stays
    // the same.
    const int raw = d->visible.at(d->cur);
    // Only the fields set during the edit can differ from the row.
    bool changed = false;
    for (auto it = d->buffer.cbegin(); it != d->buffer.cend() && !changed; ++it) {
        const QVariant a = d->valueAt(raw, it.key());
        const QVariant &b = it.value();
        changed = a.isNull() != b.isNull() || (!a.isNull() && a != b);
    }
    if (changed) {
        // The columns, the buffer and the state are still untouched here, so a refused write can
        // be corrected and posted again, or cancelled.
        if (writesImmediately())
            writeRow(d->rowValues(raw), d->editedRow(raw)); // throws: the edit goes on
        else if (d->cached) {
            // Only what the edit changes: a walk over thousands of rows copies one field a row.
            d->keepLoaded(raw, d->buffer);
            d->flags[size_t(raw)] |= Modified;
        }
        for (auto it = d->buffer.cbegin(); it != d->buffer.cend(); ++it)
            d->columns[size_t(it.key())].set(raw, it.value());
    }
    emptyBuffer(d->buffer);
    d->state = State::Browse;
    if (changed && d->calcHandler)
        d->calcHandler(*this, raw);
    d->changed(d->cur);
    // A row that no longer fits the filter leaves the list. The cursor keeps its position if it
    // can: with 3 rows and the last one gone, min(2, 1) puts it on row 1.
    if (changed && d->filtering() && !d->filter->matches(d->rowValues(raw))) {
        d->aboutToReset();
        d->rebuildVisible();
        d->cur = d->visible.isEmpty() ? -1 : std::min<int>(d->cur, d->visible.size() - 1);
        d->bof = d->eof = d->visible.isEmpty();
        d->reset();
        d->moved();
    }
    d->stateChanged();
}

void DataSet::cancel()
{
    if (d->state != State::Edit)
        return;
    // The columns were not touched during the edit, so emptying the buffer is enough to bring the
    // old values back.
    emptyBuffer(d->buffer);
    d->state = State::Browse;
    d->changed(d->cur);
    d->stateChanged();
}

void DataSet::deleteCurrent()
{
    if (!d->open)
        throw Error(QStringLiteral("数据集没有打开"));
    if (d->cur < 0)
        throw Error(QStringLiteral("数据集没有数据行，无法删除"));
    finishLoad();
    // An edit under way is dropped, not saved, as its row is going away.
    cancel();
    const int row = d->cur;
    const int raw = d->visible.at(row);
    if (writesImmediately()) {
        removeRow(d->rowValues(raw)); // throws: nothing changes
    } else if (d->cached) {
        d->loaded[raw]; // its values stay in the columns; the entry marks it pending
        d->flags[size_t(raw)] |= DeletePending;
    }
    const bool tell = !d->held();
    if (tell)
        Q_EMIT rowAboutToBeRemoved(row);
    // The row's values stay in the columns, so the raw numbers of other rows, and bookmarks to
    // them, do not shift.
    d->flags[size_t(raw)] |= Deleted;
    d->visible.remove(row);
    if (d->visible.isEmpty()) {
        d->cur = -1;
        d->bof = d->eof = true;
    } else {
        // The row after the deleted one moves up under the cursor. Of 5 rows, deleting row 1
        // leaves the cursor at 1, and deleting row 4 moves it to 3.
        d->cur = std::min<int>(row, d->visible.size() - 1);
        d->bof = d->eof = false;
    }
    if (tell)
        Q_EMIT rowRemoved(row);
    d->moved();
}

void DataSet::setNewRecordHook(std::function<bool()> hook)
{
    d->newHook = std::move(hook);
}

bool DataSet::canInsert() const
{
    // The hook is asked again on every call; without one the answer is no.
    return d->newHook && d->newHook();
}

// ---- filter ----------------------------------------------------------------------------------

void DataSet::setFilter(const QString &text)
{
    auto expr = detail::FilterExpr::parse(text); // throws: the old filter stays
    finishLoad();
    // Bound before the old filter is replaced, so an error here leaves that one in force too.
    if (d->open)
        expr->bind(d->fields);
    // Posted while the old filter still applies. The new one then judges the stored values.
    if (d->open)
        post();
    d->filterText = text;
    d->filter = std::move(expr);
    // While filtering is off the text is only kept, and setFiltered(true) applies it later.
    if (d->open && d->filtered) {
        d->aboutToReset();
        d->rebuildVisible();
        d->cur = d->visible.isEmpty() ? -1 : 0;
        d->bof = true;
        d->eof = d->visible.isEmpty();
        d->reset();
        d->moved();
    }
}

QString DataSet::filter() const
{
    return d->filterText;
}

void DataSet::setFiltered(bool on)
{
    if (on == d->filtered)
        return;
    // Chunks add their rows unfiltered, so none may arrive once the flag has changed.
    finishLoad();
    if (d->open)
        post();
    d->filtered = on;
    if (d->open) {
        d->aboutToReset();
        d->rebuildVisible();
        d->cur = d->visible.isEmpty() ? -1 : 0;
        d->bof = true;
        d->eof = d->visible.isEmpty();
        d->reset();
        d->moved();
    }
}

bool DataSet::isFiltered() const
{
    return d->filtered;
}

// ---- locate ----------------------------------------------------------------------------------

bool DataSet::locate(const QString &field, const QVariant &value, int options)
{
    finishLoad();
    if (!d->open)
        return false;
    const int i = d->field(field);
    if (i < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    const FieldDef &def = d->fields.at(i);
    const Qt::CaseSensitivity cs
        = (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options & LocatePartialKey;
    // A null or empty search value looks for the first row where the field is null or empty.
    const QString wanted = value.isNull() ? QString() : value.toString();
    QVariant typed;
    // A value of the wrong type is refused before the search and before the post, also for a
    // partial match on a number or date.
    if (!wanted.isEmpty() && def.type != FieldType::Text) {
        bool ok = false;
        typed = detail::convertTo(value, def.type, &ok);
        if (!ok)
            throw Error(
                QStringLiteral("数据类型不一致：“%1”不是字段“%2”的类型的值").arg(wanted, def.name));
    }
    // The search reads the columns, so an edit has to be stored first to be found. It stays posted
    // even when nothing matches.
    post();
    // Starts at the first row, not at the cursor, so a repeated call finds the same row again.
    for (int row = 0; row < d->visible.size(); ++row) {
        const QVariant v = d->valueAt(d->visible.at(row), i);
        bool hit;
        if (wanted.isEmpty()) {
            hit = v.isNull() || v.toString().isEmpty();
        } else if (partial || def.type == FieldType::Text) {
            const QString t = detail::valueText(v, def.type);
            // A partial match compares the field's text, also for numbers: 12 finds 12 as well as
            // 120.
            hit = partial ? t.startsWith(wanted, cs) : t.compare(wanted, cs) == 0;
        } else if (v.isNull()) {
            hit = false;
        } else if (def.type == FieldType::Integer) {
            hit = v.toLongLong() == typed.toLongLong();
        } else if (def.type == FieldType::Date) {
            hit = v.toDate() == typed.toDate();
        } else {
            const double a = v.toDouble(), b = typed.toDouble();
            // Allows for rounding, in proportion to larger values: 1e-6 when looking for 1000, and
            // 1e-9 for 1 and below.
            hit = std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
        }
        if (hit) {
            d->cur = row;
            d->bof = d->eof = false;
            d->moved();
            return true;
        }
    }
    return false;
}

// ---- bookmarks -------------------------------------------------------------------------------

Bookmark DataSet::bookmark() const
{
    return bookmarkAt(d->cur);
}

Bookmark DataSet::bookmarkAt(int row) const
{
    if (row < 0 || row >= d->visible.size())
        return -1;
    // A bookmark is the raw row number, so it outlives filter changes and the deletion of other
    // rows, but not a reopen, which numbers the rows afresh.
    return d->visible.at(row);
}

bool DataSet::gotoBookmark(Bookmark bookmark)
{
    const int row = rowOfBookmark(bookmark);
    if (row < 0)
        return false;
    // moveTo() returns at once for the current row, so the post and the clearing of bof and eof
    // are done here.
    if (row == d->cur) {
        post();
        d->bof = d->eof = false;
        d->moved();
        return true;
    }
    moveTo(row);
    return true;
}

int DataSet::rowOfBookmark(Bookmark bookmark) const
{
    if (bookmark < 0 || bookmark >= d->rowCount)
        return -1;
    return d->rowOfRaw(int(bookmark));
}

} // namespace db
