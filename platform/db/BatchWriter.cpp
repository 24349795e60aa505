#include "db/BatchWriter.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/LiteBatch.h"
#include "db/Statement.h"

#include <QSqlError>
#include <QSqlQuery>

namespace db {

struct BatchWriter::Private
{
    std::unique_ptr<detail::LiteBatch> lite; // SQLite
    std::unique_ptr<QSqlQuery> query; // PostgreSQL

    [[noreturn]] static void fail(const QString &why) { throw Error(why); }
};

BatchWriter::BatchWriter(const QSqlDatabase &connection, const QString &sql)
    : d(std::make_unique<Private>())
{
    Database *database = Database::find(connection.connectionName());
    if (!database)
        throw Error(QStringLiteral("没有名为“%1”的数据库连接").arg(connection.connectionName()));
    switch (database->engine()) {
    case Engine::Sqlite:
        if (sqlite3 *handle = detail::LiteBatch::handleOf(connection)) {
            d->lite = std::make_unique<detail::LiteBatch>(handle, sql);
            return;
        }
        break; // not open: the driver says so below
    case Engine::Postgres:
        break;
    }
    d->query = std::make_unique<QSqlQuery>(connection);
    if (!d->query->prepare(sql))
        d->fail(d->query->lastError().text());
}

BatchWriter::~BatchWriter() = default;

int BatchWriter::run(const QVariantList &values)
{
    if (d->lite) {
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values.at(i);
            // A null text would bind NULL.
            if (v.typeId() == QMetaType::QString
                && static_cast<const QString *>(v.constData())->isNull())
                d->lite->bindText(i, u"");
            else
                d->lite->bind(i, v);
        }
        const int changed = d->lite->run();
        if (changed < 0)
            d->fail(d->lite->error());
        return changed;
    }
    for (int i = 0; i < values.size(); ++i)
        d->query->bindValue(i, detail::bindable(values.at(i)));
    if (!d->query->exec())
        d->fail(d->query->lastError().text());
    return d->query->numRowsAffected();
}

} // namespace db
