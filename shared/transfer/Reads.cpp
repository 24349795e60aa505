#include "transfer/Reads.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"

#include <QSet>
#include <QSqlError>

namespace transfer {

namespace {

constexpr int kSlice = 400;

} // namespace

void SelectIn(const QString &databaseName, const QString &head, const QStringList &values,
              const std::function<void(const db::Query &)> &onRow)
{
    for (int start = 0; start < values.size(); start += kSlice) {
        const int n = std::min<int>(kSlice, int(values.size()) - start);
        QStringList names;
        names.reserve(n);
        for (int i = 0; i < n; ++i)
            names << QStringLiteral(":v%1").arg(i);
        db::Query query;
        query.setDatabaseName(databaseName);
        query.setSql({head + QStringLiteral(" (") + names.join(u',') + u')'});
        for (int i = 0; i < n; ++i)
            query.bind(QStringLiteral("v%1").arg(i), values.at(start + i));
        query.open();
        for (query.first(); !query.isEof(); query.next())
            onRow(query);
    }
}

QStringList Distinct(const QStringList &values)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &value : values) {
        if (!seen.contains(value)) {
            seen.insert(value);
            out << value;
        }
    }
    return out;
}

PreparedWrite::PreparedWrite(db::Database &database, const QString &sql)
    : m_query(database.connection())
    , m_sql(sql)
{
    if (!m_query.prepare(sql))
        throw db::Error(m_query.lastError().text());
}

int PreparedWrite::run(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values.at(i));
    if (!m_query.exec())
        throw db::Error(m_query.lastError().text());
    return m_query.numRowsAffected();
}

void LockLocation(db::Database &database, const QString &hwCode)
{
    if (database.engine() != db::Engine::Postgres)
        return;
    db::Query lock;
    lock.setDatabaseName(database.databaseName());
    lock.setSql({QStringLiteral("SELECT HwCode FROM tBmHw WHERE HwCode = :c FOR UPDATE")});
    lock.bind(QStringLiteral("c"), hwCode);
    lock.open();
}

} // namespace transfer
