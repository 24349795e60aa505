/*
 * Runs SQL for the rest of the library and turns driver errors into db::Error. run and scalar
 * serve single statements, Prepared repeated ones, and both pass bound values through normalised.
 */
#include "database/lib/SqlRun.h"

#include "db/Error.h"

#include <QSqlError>

namespace zydb::detail {

namespace {

[[noreturn]] void fail(const QSqlQuery &query, const QString &sql)
{
    // The statement is cut to 300 characters and shows placeholders, not the bound values.
    throw db::Error(query.lastError().text() + " in: " + sql.left(300));
}

// A null QString would bind SQL NULL: the suite's texts are never NULL, an absent one is empty.
QVariant normalised(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QString(QLatin1String(""));
    return v;
}

} // namespace

QSqlQuery run(const QSqlDatabase &connection, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(connection);
    // Without values the text goes to the driver directly, with no prepare step.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            fail(query, sql);
        return query;
    }
    if (!query.prepare(sql))
        fail(query, sql);
    for (const QVariant &v : values)
        query.addBindValue(normalised(v));
    if (!query.exec())
        fail(query, sql);
    return query;
}

QVariant scalar(const QSqlDatabase &connection, const QString &sql, const QVariantList &values)
{
    QSqlQuery query = run(connection, sql, values);
    // A NULL in the first row is returned as a null value, distinct from the invalid one for no
    // row.
    return query.next() ? query.value(0) : QVariant();
}

Prepared::Prepared(const QSqlDatabase &connection, const QString &sql)
    : m_query(connection)
    , m_sql(sql)
{
    if (!m_query.prepare(sql))
        fail(m_query, sql);
}

void Prepared::run(const QVariantList &values)
{
    // Binding by position replaces the previous run's values.
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, normalised(values.at(i)));
    if (!m_query.exec())
        fail(m_query, m_sql);
}

} // namespace zydb::detail
