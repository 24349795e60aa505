#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace zydb::detail {

// One statement with positional values on a connection; throws db::Error with the driver's
// message and the statement.
QSqlQuery run(const QSqlDatabase &connection, const QString &sql, const QVariantList &values = {});
// The first column of the first row, or an invalid value when there is no row.
QVariant scalar(const QSqlDatabase &connection, const QString &sql,
                const QVariantList &values = {});

// A prepared statement run many times (bulk inserts).
class Prepared
{
public:
    Prepared(const QSqlDatabase &connection, const QString &sql);
    void run(const QVariantList &values);

private:
    QSqlQuery m_query;
    QString m_sql;
};

} // namespace zydb::detail
