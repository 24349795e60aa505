#include "db/DataSet.h"

#include "db/DataSetPrivate.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <QSqlQuery>

// Cached updates: pending edits and deletions, written back by the modify and delete statements.

namespace db {

using namespace detail;

// ---- cached updates --------------------------------------------------------------------------

void DataSet::setCachedUpdates(bool on)
{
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
    d->modifySql = lines;
}

void DataSet::setDeleteSql(const QStringList &lines)
{
    d->deleteSql = lines;
}

bool DataSet::hasPendingUpdates() const
{
    if (d->state == State::Edit)
        return true;
    for (const Row &r : d->rows) {
        if (r.flags & (Modified | DeletePending))
            return true;
    }
    return false;
}

void DataSet::applyUpdates(Database &database)
{
    if (!d->open)
        return;
    post();
    QVector<int> pending;
    for (int i = 0; i < d->rows.size(); ++i) {
        if (d->rows.at(i).flags & (Modified | DeletePending))
            pending << i;
    }
    if (pending.isEmpty())
        return;
    // Without a transaction of the caller's, the statements still go in as one unit.
    const bool own = !database.inTransaction();
    if (own)
        database.beginTransaction();
    try {
        for (int raw : std::as_const(pending)) {
            const Row &r = d->rows.at(raw);
            const bool del = r.flags & DeletePending;
            const QStringList &lines = del ? d->deleteSql : d->modifySql;
            if (lines.join(QString()).trimmed().isEmpty())
                throw Error(del ? QStringLiteral("没有设置删除语句，无法保存删除的行")
                                : QStringLiteral("没有设置修改语句，无法保存修改的行"));
            QStringList key;
            auto resolve = [&](const QString &name) -> QVariant {
                const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
                const QString fieldName = old ? name.mid(4) : name;
                const int f = d->field(fieldName);
                if (f < 0)
                    throw Error(QStringLiteral("参数“:%1”在数据集中没有对应的字段").arg(name));
                const QVariant v = old ? r.loaded.at(f) : r.values.at(f);
                if (old)
                    key << QStringLiteral("%1=%2").arg(d->fields.at(f).name,
                                                       detail::valueText(v, d->fields.at(f).type));
                return v;
            };
            QSqlQuery q = detail::run(database, lines.join(QLatin1Char('\n')), resolve, false);
            const int n = q.numRowsAffected();
            q.finish();
            if (n != 1) {
                const QString what = n == 0 ? QStringLiteral("没有找到该行，它可能已被修改或删除")
                                            : QStringLiteral("影响了 %1 行").arg(n);
                throw Error(QStringLiteral("%1行（%2）保存失败：%3")
                                .arg(del ? QStringLiteral("删除") : QStringLiteral("修改"),
                                     key.join(QStringLiteral("，")), what));
            }
        }
        if (own) {
            database.commit();
            commitUpdates();
        }
    } catch (...) {
        if (own)
            database.rollback();
        throw;
    }
}

void DataSet::commitUpdates()
{
    if (!d->open)
        return;
    post();
    for (Row &r : d->rows) {
        if (r.flags & (Modified | DeletePending)) {
            r.loaded.clear();
            r.flags &= ~quint8(Modified | DeletePending);
        }
    }
    Q_EMIT rowsReset();
    Q_EMIT cursorMoved(d->cur);
}

void DataSet::cancelUpdates()
{
    if (!d->open)
        return;
    cancel();
    const Bookmark at = bookmark();
    for (Row &r : d->rows) {
        if (r.flags & (Modified | DeletePending)) {
            r.values = std::move(r.loaded);
            r.loaded.clear();
            if (r.flags & DeletePending)
                r.flags &= ~quint8(Deleted);
            r.flags &= ~quint8(Modified | DeletePending);
        }
    }
    d->rebuildVisible();
    const int row = at >= 0 ? d->rowOfRaw(int(at)) : -1;
    d->cur = row >= 0 ? row : (d->visible.isEmpty() ? -1 : 0);
    d->bof = row < 0;
    d->eof = d->visible.isEmpty();
    Q_EMIT rowsReset();
    Q_EMIT cursorMoved(d->cur);
}

} // namespace db
