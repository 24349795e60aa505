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
              const std::function<void(const QSqlQuery &)> &onRow)
{
    db::Database *database = db::Database::find(databaseName);
    if (!database)
        throw db::Error(QStringLiteral("数据库“%1”没有打开").arg(databaseName));
    database->ensureOpen();
    for (int start = 0; start < values.size(); start += kSlice) {
        const int n = std::min<int>(kSlice, int(values.size()) - start);
        QSqlQuery query(database->connection());
        query.setForwardOnly(true);
        QStringList marks(n, QStringLiteral("?"));
        if (!query.prepare(head + QStringLiteral(" (") + marks.join(u',') + u')'))
            throw db::Error(query.lastError().text());
        for (int i = 0; i < n; ++i)
            query.bindValue(i, values.at(start + i));
        if (!query.exec())
            throw db::Error(query.lastError().text());
        while (query.next())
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
