#include "transfer/Reads.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace transfer {

namespace {

constexpr int kSlice = 400;

db::Database &find(const QString &databaseName)
{
    db::Database *database = db::Database::find(databaseName);
    if (!database)
        throw db::Error(QStringLiteral("数据库“%1”没有打开").arg(databaseName));
    database->ensureOpen();
    return *database;
}

sqlite3 *sqliteHandle(db::Database &database)
{
    if (database.engine() != db::Engine::Sqlite)
        return nullptr;
    const QVariant handle = database.connection().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QString &sql)
        : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr)
            != SQLITE_OK)
            throw db::Error(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bind(const QVariantList &values)
    {
        sqlite3_reset(m_stmt);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values.at(i);
            if (v.typeId() == QMetaType::Int) {
                sqlite3_bind_int(m_stmt, i + 1, v.toInt());
            } else {
                const QByteArray bytes = v.toString().toUtf8();
                sqlite3_bind_text(m_stmt, i + 1, bytes.constData(), int(bytes.size()),
                                  SQLITE_TRANSIENT);
            }
        }
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw db::Error(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    sqlite3_stmt *handle() const { return m_stmt; }
    int changes() const { return sqlite3_changes(m_db); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteRow : public Row
{
public:
    explicit SqliteRow(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    { }
    QString text(int column) const override
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)).trimmed();
    }
    void read(int column, QString &into) const override
    {
        const auto *bytes = sqlite3_column_text(m_stmt, column);
        const int n = sqlite3_column_bytes(m_stmt, column);
        int begin = 0;
        int end = n;
        while (begin < end && bytes[begin] == ' ')
            ++begin;
        while (end > begin && bytes[end - 1] == ' ')
            --end;
        into.resize(end - begin);
        QChar *out = into.data();
        for (int i = begin; i < end; ++i) {
            if (bytes[i] >= 0x80) { // not ASCII: the full conversion
                into = text(column);
                return;
            }
            out[i - begin] = QChar(bytes[i]);
        }
    }
    int integer(int column) const override { return sqlite3_column_int(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt;
};

class QueryRow : public Row
{
public:
    explicit QueryRow(const QSqlQuery &query)
        : m_query(query)
    { }
    QString text(int column) const override { return m_query.value(column).toString().trimmed(); }
    int integer(int column) const override { return m_query.value(column).toInt(); }

private:
    const QSqlQuery &m_query;
};

} // namespace

void SelectIn(const QString &databaseName, const QString &head, const QStringList &values,
              const std::function<void(const Row &)> &onRow)
{
    db::Database &database = find(databaseName);
    sqlite3 *lite = sqliteHandle(database);
    for (int start = 0; start < values.size(); start += kSlice) {
        const int n = std::min<int>(kSlice, int(values.size()) - start);
        const QString sql
            = head + QStringLiteral(" (") + QStringList(n, QStringLiteral("?")).join(u',') + u')';
        const QVariantList slice(values.begin() + start, values.begin() + start + n);
        if (lite) {
            SqliteStatement statement(lite, sql);
            statement.bind(slice);
            const SqliteRow row(statement.handle());
            while (statement.step())
                onRow(row);
            continue;
        }
        QSqlQuery query(database.connection());
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw db::Error(query.lastError().text());
        for (int i = 0; i < n; ++i)
            query.bindValue(i, slice.at(i));
        if (!query.exec())
            throw db::Error(query.lastError().text());
        const QueryRow row(query);
        while (query.next())
            onRow(row);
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

struct PreparedWrite::Private
{
    db::Database &database;
    std::unique_ptr<SqliteStatement> lite;
    std::unique_ptr<QSqlQuery> query;
};

PreparedWrite::PreparedWrite(db::Database &database, const QString &sql)
    : d(std::make_unique<Private>(Private {database, {}, {}}))
{
    database.ensureOpen();
    if (sqlite3 *lite = sqliteHandle(database)) {
        d->lite = std::make_unique<SqliteStatement>(lite, sql);
        return;
    }
    d->query = std::make_unique<QSqlQuery>(database.connection());
    if (!d->query->prepare(sql))
        throw db::Error(d->query->lastError().text());
}

PreparedWrite::~PreparedWrite() = default;

int PreparedWrite::run(const QVariantList &values)
{
    if (d->lite) {
        d->lite->bind(values);
        d->lite->step();
        return d->lite->changes();
    }
    for (int i = 0; i < values.size(); ++i)
        d->query->bindValue(i, values.at(i));
    if (!d->query->exec()) {
        const QString why = d->query->lastError().text();
        // A server gone midway is said as such: the import's texts lead with it.
        if (d->database.checkLost())
            throw db::ConnectionError(why);
        throw db::Error(why);
    }
    return d->query->numRowsAffected();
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
