#pragma once

// Internal to the data layer: one statement run for many rows of parameters on PostgreSQL,
// sent through libpq's pipeline mode on the Qt connection's own handle, so that a save of
// thousands of rows waits for the server a few times instead of once per row.

#include "zyplatform_global.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

namespace db::detail {

class ZYPLATFORM_EXPORT PgPipeline
{
public:
    // Whether connection is a PostgreSQL connection that is free to take a pipeline.
    static bool usable(const QSqlDatabase &connection);

    // sql has "?" markers (outside quotes) for the parameters of each row.
    PgPipeline(const QSqlDatabase &connection, const QString &sql);

    void add(const QVector<QVariant> &values);
    int size() const { return int(m_rows.size()); }

    struct Outcome
    {
        int failedRow = -1; // the first row whose statement failed or touched not one row
        int affected = 1; // the rows that statement touched (when it did not fail)
        QString error; // the server's message when it failed
    };
    // Runs every row's statement in order and stops at the first one that failed or touched
    // other than exactly one row (what was sent after it still ran: roll the transaction back).
    Outcome run();

private:
    QSqlDatabase m_connection;
    int m_parameters = 0; // counted while m_sql is made
    QByteArray m_sql;
    QVector<QVector<QByteArray>> m_rows;
    QVector<QVector<bool>> m_nulls;
};

} // namespace db::detail
