/*
 * Loads a whole table into the data set and writes single-row changes back through its key.
 * fetch() settles which key fields apply and keeps them; writeRow() and removeRow() build their
 * WHERE from those, so they work only after an open that found a key. Values travel as numbered
 * parameters, while table and field names go into the SQL text and are checked first. Both writes
 * end in writeOne(), which accepts exactly one affected row.
 */
#include "db/Table.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Filter.h"
#include "db/Statement.h"

#include <QSqlIndex>

namespace db {

struct Table::Private
{
    QString databaseName;
    QString tableName;
    QStringList keyFields;
    // Either keyFields or, when that is empty, the primary key the driver reported.
    QStringList keys; // in use since the last open

    // Names cannot be bound as parameters, so they must pass as identifiers before they are joined
    // into SQL. Dotted names such as "dbo.X" are allowed.
    void checkName(const QString &name) const
    {
        if (!detail::isIdentifier(name, true))
            throw Error(QStringLiteral("表名或字段名无效：“%1”").arg(name));
    }
};

Table::Table(QObject *parent)
    : DataSet(parent)
    , d(std::make_unique<Private>())
{ }

Table::~Table() = default;

void Table::setDatabaseName(const QString &name)
{
    d->databaseName = name.trimmed();
}

QString Table::databaseName() const
{
    return d->databaseName;
}

void Table::setTableName(const QString &name)
{
    close();
    d->tableName = name.trimmed();
}

QString Table::tableName() const
{
    return d->tableName;
}

void Table::setKeyFields(const QStringList &fields)
{
    close();
    d->keyFields = fields;
}

DataSet::Fetched Table::fetch()
{
    Database &db = detail::databaseNamed(d->databaseName);
    d->checkName(d->tableName);
    QStringList keys = d->keyFields;
    if (keys.isEmpty()) {
        // primaryIndex() asks the connection directly instead of going through detail::run(), so
        // the connection has to be open by now.
        db.ensureOpen();
        const QSqlIndex pk = db.connection().primaryIndex(d->tableName);
        for (int i = 0; i < pk.count(); ++i)
            keys << pk.fieldName(i);
    }
    for (const QString &k : std::as_const(keys))
        d->checkName(k);
    d->keys = keys;
    QString sql = QStringLiteral("SELECT * FROM %1").arg(d->tableName);
    // Without a key the rows come in whatever order the engine gives, and the table can be read
    // but not changed.
    if (!keys.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
    QSqlQuery q = detail::run(db, sql, {}, detail::Effect::Reads);
    detail::Rows rows = detail::readAll(q, db.engine());
    Fetched f;
    f.fields = std::move(rows.fields);
    f.columns = std::move(rows.columns);
    return f;
}

namespace {

// Runs a write through the key and demands that it touched exactly one row.
void writeOne(Database &db, const QString &sql, const detail::Resolver &resolve,
              const QString &what)
{
    QSqlQuery q = detail::run(db, sql, resolve, detail::Effect::Writes);
    const int n = q.numRowsAffected();
    // The count is taken before finish() releases the statement; the checks after it need only n.
    q.finish();
    // Zero means the old key values no longer match a row. Any other count, including the driver's
    // -1 for unknown, fails as well.
    if (n != 1)
        throw Error(QStringLiteral("%1失败：%2")
                        .arg(what,
                             n == 0 ? QStringLiteral("没有找到该行，它可能已被修改或删除")
                                    : QStringLiteral("影响了 %1 行").arg(n)));
}

} // namespace

// Updates only the changed fields. With Name and Qty changed and key Id, the text is "SET Name =
// :v0, Qty = :v1 WHERE Id = :v2" and values holds the new Name, the new Qty and the old Id. Each
// number is the size of values just before its value is appended, so the two steps must stay in
// this order.
void Table::writeRow(const QVector<QVariant> &oldValues, const QVector<QVariant> &newValues)
{
    if (d->keys.isEmpty())
        throw Error(QStringLiteral("表“%1”没有主键，不能修改").arg(d->tableName));
    Database &db = detail::databaseNamed(d->databaseName);
    QStringList sets;
    QVector<QVariant> values;
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &f = fieldDef(i);
        if (f.calculated)
            continue;
        const QVariant &a = oldValues.at(i), &b = newValues.at(i);
        // Two nulls count as equal; a null against a value is a change, even where == might call
        // them the same.
        if (a.isNull() == b.isNull() && (a.isNull() || a == b))
            continue;
        d->checkName(f.name);
        sets << QStringLiteral("%1 = :v%2").arg(f.name).arg(values.size());
        values << b;
    }
    // An UPDATE with an empty SET list would not parse, so an unchanged row sends nothing.
    if (sets.isEmpty())
        return;
    QStringList where;
    QStringList keyText;
    for (const QString &k : std::as_const(d->keys)) {
        const int i = fieldIndex(k);
        if (i < 0)
            throw Error(QStringLiteral("表“%1”没有主键字段“%2”").arg(d->tableName, k));
        where << QStringLiteral("%1 = :v%2").arg(k).arg(values.size());
        // The old value finds the row even when the edit changes the key itself.
        values << oldValues.at(i);
        keyText << QStringLiteral("%1=%2").arg(
            k, detail::valueText(oldValues.at(i), fieldDef(i).type));
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(d->tableName, sets.join(QStringLiteral(", ")),
                                 where.join(QStringLiteral(" AND ")));
    // The resolver gets "v2", drops the "v" and takes values[2].
    writeOne(
        db, sql, [&](const QString &n) { return values.value(n.mid(1).toInt()); },
        QStringLiteral("修改表“%1”的行（%2）")
            .arg(d->tableName, keyText.join(QStringLiteral("，"))));
}

// Deletes by the old key values, numbered as in writeRow() but starting at :v0, as there is no SET
// list before them.
void Table::removeRow(const QVector<QVariant> &oldValues)
{
    if (d->keys.isEmpty())
        throw Error(QStringLiteral("表“%1”没有主键，不能删除").arg(d->tableName));
    Database &db = detail::databaseNamed(d->databaseName);
    QStringList where;
    QStringList keyText;
    QVector<QVariant> values;
    for (const QString &k : std::as_const(d->keys)) {
        const int i = fieldIndex(k);
        if (i < 0)
            throw Error(QStringLiteral("表“%1”没有主键字段“%2”").arg(d->tableName, k));
        where << QStringLiteral("%1 = :v%2").arg(k).arg(values.size());
        values << oldValues.at(i);
        keyText << QStringLiteral("%1=%2").arg(
            k, detail::valueText(oldValues.at(i), fieldDef(i).type));
    }
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                            .arg(d->tableName, where.join(QStringLiteral(" AND ")));
    writeOne(
        db, sql, [&](const QString &n) { return values.value(n.mid(1).toInt()); },
        QStringLiteral("删除表“%1”的行（%2）")
            .arg(d->tableName, keyText.join(QStringLiteral("，"))));
}

} // namespace db
