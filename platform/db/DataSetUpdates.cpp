/*
 * Turns the flags and loaded values kept per raw row into statements against the database, and
 * settles them afterwards. The getters let a caller look at pending rows before a save.
 * applyUpdates() posts the open edit, gathers the pending rows, checks their texts and writes
 * them, in the caller's transaction or in one of its own. While the flags and the loaded map
 * stand, a failed save can be repeated or cancelled. commitUpdates() makes the current values the
 * loaded ones, so in a caller's transaction it belongs after the commit; cancelUpdates() puts the
 * loaded values back.
 */
#include "db/DataSet.h"

#include "db/DataSetPrivate.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/BatchWriter.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <memory>

// Cached updates: pending edits and deletions, written back by the modify and delete statements.

namespace db {

using namespace detail;

// ---- cached updates --------------------------------------------------------------------------

void DataSet::setCachedUpdates(bool on)
{
    // Switching off is refused while anything is pending, an open edit included; switching on has
    // no condition.
    if (!on && hasPendingUpdates())
        throw Error(QStringLiteral("还有未保存的修改，不能关闭缓存更新"));
    d->cached = on;
}

bool DataSet::cachedUpdates() const
{
    return d->cached;
}

void DataSet::setModifySql(const QStringList &lines)
{
    // The lines are only stored here: they are joined, parsed and matched to fields when
    // applyUpdates() first needs them, so a wrong field name shows up there.
    d->modifySql = lines;
}

void DataSet::setDeleteSql(const QStringList &lines)
{
    d->deleteSql = lines;
}

int DataSet::pendingUpdateCount() const
{
    int n = 0;
    for (const quint8 f : d->flags) {
        if (f & (Modified | DeletePending))
            ++n;
    }
    return n;
}

bool DataSet::hasPendingUpdates() const
{
    // An open edit counts although no flag is set for it yet, so this can be true while
    // pendingUpdateCount() is 0.
    if (d->state == State::Edit)
        return true;
    for (const quint8 f : d->flags) {
        if (f & (Modified | DeletePending))
            return true;
    }
    return false;
}

QVector<QVector<QVariant>> DataSet::modifiedRows() const
{
    QVector<QVector<QVariant>> out;
    for (int raw = 0; raw < d->rowCount; ++raw) {
        const quint8 f = d->flags[size_t(raw)];
        // A row edited and then deleted carries both flags; it is a deletion for the save, so it
        // is left out here.
        if ((f & Modified) && !(f & DeletePending))
            out << d->rowValues(raw);
    }
    return out;
}

QStringList DataSet::modifiedTexts(const QString &field) const
{
    const int f = d->field(field);
    if (f < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    QStringList out;
    QSet<QString> seen;
    // The bound is tested first because lookup fields are numbered after the stored ones and have
    // no column to index.
    const bool text = f < d->stored() && d->columns[size_t(f)].type() == FieldType::Text;
    QStringView last;
    // An unset view equals an empty text. Without this flag an empty text in the first pending row
    // would pass for a repeat and be missing from the result.
    bool any = false;
    for (int raw = 0; raw < d->rowCount; ++raw) {
        const quint8 flags = d->flags[size_t(raw)];
        if (!(flags & Modified) || (flags & DeletePending))
            continue;
        // A renumbering walks one location's rows: most texts equal the one before.
        if (text) {
            const QStringView v = d->columns[size_t(f)].textAt(raw);
            if (any && v == last)
                continue;
            last = v;
            any = true;
        }
        // For the texts A, A, B, A the comparison with the previous one skips the second A without
        // building a string, and the set drops the last: the result is A, B.
        const QString value = d->valueAt(raw, f).toString();
        if (!seen.contains(value)) {
            seen.insert(value);
            out << value;
        }
    }
    return out;
}

QStringList DataSet::deletedTexts(const QString &field) const
{
    const int f = d->field(field);
    if (f < 0)
        throw Error(QStringLiteral("没有字段“%1”").arg(field));
    QStringList out;
    QSet<QString> seen;
    for (int raw = 0; raw < d->rowCount; ++raw) {
        if (!(d->flags[size_t(raw)] & DeletePending))
            continue;
        // The loaded value is what the database row still holds: a row edited from A to B and then
        // deleted gives A.
        const QString value = d->loadedValue(raw, f).toString();
        if (!seen.contains(value)) {
            seen.insert(value);
            out << value;
        }
    }
    return out;
}

namespace {

// Throws for the first broken text in the pending rows (d: the data set's private state).
template<typename Private> void refuseBrokenTexts(const Private &d, const QVector<int> &pending)
{
    // Every field of a pending row is checked, whether or not a statement binds it. Stored texts
    // are tested in place and become a QVariant only when broken; lookup fields have no column, so
    // their value has to be resolved first.
    for (int raw : pending) {
        for (int f = 0; f < d.fields.size(); ++f) {
            if (f >= d.stored())
                refuseBrokenText(d.valueAt(raw, f));
            else if (d.columns[size_t(f)].type() == FieldType::Text
                     && hasBrokenText(d.columns[size_t(f)].textAt(raw)))
                refuseBrokenText(d.valueAt(raw, f));
        }
    }
}

} // namespace

QVector<QVector<QVariant>> DataSet::pendingEditValues(const QStringList &names) const
{
    // Names are resolved before any row is read, so an unknown one throws even when nothing is
    // pending. "OLD_ID" loses its four-character prefix and becomes field ID with the loaded value
    // wanted; the prefix matches in either case.
    QVector<int> fields;
    QVector<bool> old;
    for (const QString &name : names) {
        const bool loaded = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        const int f = d->field(loaded ? name.mid(4) : name);
        if (f < 0)
            throw Error(QStringLiteral("没有字段“%1”").arg(name));
        fields << f;
        old << loaded;
    }
    QVector<int> pending;
    for (int raw = 0; raw < d->rowCount; ++raw) {
        const quint8 f = d->flags[size_t(raw)];
        if ((f & Modified) && !(f & DeletePending))
            pending << raw;
    }
    refuseBrokenTexts(*d, pending);
    QVector<QVector<QVariant>> out;
    out.reserve(pending.size());
    for (int raw : std::as_const(pending)) {
        QVector<QVariant> values;
        values.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            values << (old.at(i) ? d->loadedValue(raw, fields.at(i))
                                 : d->valueAt(raw, fields.at(i)));
        out << values;
    }
    return out;
}

void DataSet::applyUpdates(Database &database)
{
    if (!d->open)
        return;
    // Posting comes before the rows are gathered: values still in the edit buffer have no flag yet
    // and would be left out of the save.
    post();
    QVector<int> pending;
    for (int i = 0; i < d->rowCount; ++i) {
        if (d->flags[size_t(i)] & (Modified | DeletePending))
            pending << i;
    }
    if (pending.isEmpty())
        return;
    // A broken text fails the save before any of its statements runs.
    refuseBrokenTexts(*d, pending);
    // Without a transaction of the caller's, the statements still go in as one unit.
    Transaction transaction(database, Transaction::Write, Transaction::JoinOpen);
    {
        // The prepared statements end with this block, before the transaction does.
        // Each statement is parsed and prepared once per apply, then bound and run per row: a
        // renumbering writes thousands of rows in one save.
        struct Prepared
        {
            std::unique_ptr<BatchWriter> writer;
            QVector<int> fields; // per placeholder: the field it takes
            QVector<bool> old;   // per placeholder: the loaded value (":OLD_X") or the current
            bool ready = false;
        };
        database.ensureOpen();
        // A current value straight from its column, without a QVariant on the way.
        auto bindCurrent = [this](BatchWriter &writer, int i, int raw, int f) {
            if (f >= d->stored()) {
                writer.bind(i, d->valueAt(raw, f));
                return;
            }
            const Column &c = d->columns[size_t(f)];
            if (c.isNull(raw)) {
                writer.bindNull(i);
                return;
            }
            switch (c.type()) {
            case FieldType::Text:
                writer.bindText(i, c.textAt(raw));
                return;
            case FieldType::Integer:
                writer.bindInteger(i, c.integerAt(raw));
                return;
            case FieldType::Fixed:
            case FieldType::Float:
                writer.bindReal(i, c.realAt(raw));
                return;
            case FieldType::Date:
                break;
            }
            writer.bind(i, c.value(raw));
        };
        Prepared prepared[2]; // 0 modify, 1 delete
        // Prepares a statement on the first row that needs it, so a save with edits alone works
        // without a delete statement. ready is set last, after everything that can throw.
        auto prepare = [&](bool del) -> Prepared & {
            Prepared &p = prepared[del ? 1 : 0];
            if (p.ready)
                return p;
            const QStringList &lines = del ? d->deleteSql : d->modifySql;
            if (lines.join(QString()).trimmed().isEmpty())
                throw Error(del ? QStringLiteral("没有设置删除语句，无法保存删除的行")
                                : QStringLiteral("没有设置修改语句，无法保存修改的行"));
            // Joined with line breaks, so that words on neighbouring lines stay apart and a "--"
            // comment ends with its own line.
            const Placeholders ph = parsePlaceholders(lines.join(QLatin1Char('\n')));
            if (ph.several)
                throw Error(QStringLiteral("一次只能执行一条语句：%1").arg(lines.join(' ')));
            for (const QString &name : ph.names) {
                const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
                const int f = d->field(old ? name.mid(4) : name);
                if (f < 0)
                    throw Error(QStringLiteral("参数“:%1”在数据集中没有对应的字段").arg(name));
                p.fields << f;
                p.old << old;
            }
            // A lost connection passes through with its own type, so that callers can tell it from
            // a faulty statement; other errors get the statement's text added.
            try {
                p.writer = std::make_unique<BatchWriter>(database, ph.sql);
            } catch (const ConnectionError &) {
                throw;
            } catch (const Error &e) {
                throw Error(QStringLiteral("语句执行失败：%1（语句：%2）")
                                .arg(e.message().trimmed(), lines.join(' ')));
            }
            p.ready = true;
            return p;
        };
        // One row's values into its statement.
        auto bindRow = [&](Prepared &p, int raw) {
            for (int i = 0; i < p.fields.size(); ++i) {
                const int f = p.fields.at(i);
                if (p.old.at(i))
                    p.writer->bind(i, d->loadedValue(raw, f));
                else
                    bindCurrent(*p.writer, i, raw, f);
            }
        };
        // The row's key, for the message: only built when its statement failed.
        auto keyText = [&](const Prepared &p, int raw) {
            QStringList key;
            for (int i = 0; i < p.fields.size(); ++i) {
                if (p.old.at(i))
                    key << QStringLiteral("%1=%2").arg(
                        d->fields.at(p.fields.at(i)).name,
                        detail::valueText(d->loadedValue(raw, p.fields.at(i)),
                                          d->fields.at(p.fields.at(i)).type));
            }
            return key.join(QStringLiteral("，"));
        };
        // Where the engine sends many rows without waiting for each answer (PostgreSQL's
        // pipeline), the edits' statements go out so. When one fails or misses its row, all go
        // again one by one from a savepoint, so that the error is exactly the one of the
        // row-by-row path.
        bool written = false;
        // One pending deletion sends the whole save down the row-by-row path, which picks the
        // statement per row and keeps row order.
        const bool edits = std::none_of(pending.cbegin(), pending.cend(), [this](int raw) {
            return d->flags[size_t(raw)] & DeletePending;
        });
        if (edits) {
            Prepared &p = prepare(false);
            QSqlQuery mark(database.connection());
            if (p.writer->sendsAhead() && mark.exec(QStringLiteral("savepoint zy_pipeline"))) {
                // A failedRow below zero means that every row went in. Otherwise the rollback
                // undoes the rows already sent, and in PostgreSQL also makes the failed
                // transaction usable again, while the caller's earlier statements stand. Rolling
                // back keeps the savepoint itself, so it is released in both cases.
                written = p.writer
                              ->runEach(int(pending.size()),
                                        [&](int row) { bindRow(p, pending.at(row)); })
                              .failedRow
                    < 0;
                if (!written)
                    mark.exec(QStringLiteral("rollback to savepoint zy_pipeline"));
                mark.exec(QStringLiteral("release savepoint zy_pipeline"));
            }
        }
        for (int raw : std::as_const(pending)) {
            if (written)
                break;
            const bool del = d->flags[size_t(raw)] & DeletePending;
            Prepared &p = prepare(del);
            bindRow(p, raw);
            int n = 0;
            try {
                n = p.writer->run();
            } catch (const Error &e) {
                const QString why = e.message().trimmed();
                // Asked before the message is chosen: a dropped connection is not the row's fault
                // and is reported as a ConnectionError, without the row's key.
                if (database.checkLost())
                    throw ConnectionError(QStringLiteral("与数据库“%1”的连接已断开：%2")
                                              .arg(database.aliasName(), why));
                throw Error(QStringLiteral("%1行（%2）保存失败：%3")
                                .arg(del ? QStringLiteral("删除") : QStringLiteral("修改"),
                                     keyText(p, raw), why));
            }
            // A count of 0 means the where clause no longer finds the row, for instance because
            // another user changed it; 2 means it is too wide. Either stops the save at this row,
            // with flags and loaded values untouched.
            if (n != 1) {
                const QString what = n == 0 ? QStringLiteral("没有找到该行，它可能已被修改或删除")
                                            : QStringLiteral("影响了 %1 行").arg(n);
                throw Error(QStringLiteral("%1行（%2）保存失败：%3")
                                .arg(del ? QStringLiteral("删除") : QStringLiteral("修改"),
                                     keyText(p, raw), what));
            }
        }
        // The commit below still lies inside this block, so the writers are ended by hand first.
        for (Prepared &p : prepared)
            p.writer.reset();
        // In a joined transaction the changes stay pending, because the caller may yet roll back.
        if (transaction.isOwn()) {
            transaction.commit();
            commitUpdates();
        }
    }
}

void DataSet::commitUpdates()
{
    if (!d->open)
        return;
    post();
    d->aboutToReset();
    // Deleted stays set, so saved deletions remain out of view. Neither that flag nor a value
    // changes, so the visible list needs no rebuild.
    for (quint8 &f : d->flags)
        f &= ~quint8(Modified | DeletePending);
    // With the map empty, loadedValue() falls through to the columns: the next save's ":OLD_X"
    // takes the values just saved.
    d->loaded.clear();
    d->reset();
    d->moved();
}

void DataSet::cancelUpdates()
{
    if (!d->open)
        return;
    cancel();
    // Taken before the rows change, because a bookmark is the raw row number and survives the
    // rebuild, whereas visible row numbers shift when deleted rows return.
    const Bookmark at = bookmark();
    d->aboutToReset();
    // Walks the map and not the flags, so a pending deletion needs its entry even when no field
    // was edited.
    for (auto it = d->loaded.cbegin(); it != d->loaded.cend(); ++it) {
        quint8 &f = d->flags[size_t(it.key())];
        for (const auto &[field, value] : it.value())
            d->columns[size_t(field)].set(it.key(), value);
        // Only a pending deletion is lifted; rows whose deletion was committed earlier have lost
        // DeletePending and stay deleted.
        if (f & DeletePending)
            f &= ~quint8(Deleted);
        f &= ~quint8(Modified | DeletePending);
    }
    d->loaded.clear();
    // Restored values can change what the filter lets through, and deleted rows come back, so the
    // list is built anew between the two reset signals.
    d->rebuildVisible();
    const int row = at >= 0 ? d->rowOfRaw(int(at)) : -1;
    // With raw rows 0, 1, 3 in view and the cursor on 3 (row 2), the return of raw row 2 puts the
    // cursor on row 3. If its row is no longer in view the cursor goes to the first row with bof
    // set, or to -1 when none is left.
    d->cur = row >= 0 ? row : (d->visible.isEmpty() ? -1 : 0);
    d->bof = row < 0;
    d->eof = d->visible.isEmpty();
    d->reset();
    d->moved();
}

} // namespace db
