/*
 * Holds a statement's lines and its values by lower-case name, and runs them on the database
 * looked up at each exec() or fetch(). Both join the lines and try parseExec first: a procedure
 * call has its arguments evaluated here, while other text goes on with a resolver that reads the
 * bindings. Changing the text closes the data set but keeps the bindings, which stay until
 * clearBindings().
 */
#include "db/Query.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Backend.h"
#include "db/Statement.h"

#include <QHash>

namespace db {

struct Query::Private
{
    QString databaseName;
    QStringList lines;
    QHash<QString, QVariant> bindings; // lower-case name
    // Stays -1 until exec() has run; fetch() leaves it alone.
    int rowsAffected = -1;
    bool readOnly = false;

    QString text() const { return lines.join(QLatin1Char('\n')); }
    QVariant valueOf(const QString &name) const
    {
        auto it = bindings.constFind(name.toLower());
        // A name bound to null is found and passes; only a name never bound, or cleared since,
        // throws.
        if (it == bindings.constEnd())
            throw Error(QStringLiteral("参数“:%1”没有赋值").arg(name));
        return *it;
    }
    // Expects an expression that parseExec let through, so a leading quote is sure to have its
    // closing one.
    QVariant literal(const QString &expr) const
    {
        if (expr.startsWith(QLatin1Char(':')))
            return valueOf(expr.mid(1));
        // The text 'it''s' loses its outer quotes, then the doubled quote becomes a single one:
        // it's.
        if (expr.startsWith(QLatin1Char('\'')))
            return expr.mid(1, expr.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        if (expr.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            return QVariant();
        // "1.50" becomes the double 1.5, "12" a 64-bit integer.
        return expr.contains(QLatin1Char('.')) ? QVariant(expr.toDouble())
                                               : QVariant(expr.toLongLong());
    }
    // The procedure an "Exec" statement calls, its arguments evaluated.
    detail::Rows callProc(Database &db, const detail::ProcCall &call, bool wantRows) const
    {
        QVector<QPair<QString, QVariant>> named;
        QVector<QVariant> positional;
        for (const auto &a : call.args) {
            if (a.param.isEmpty()) {
                // ":a, @b = 1" is accepted; "@b = 1, :a" throws before the procedure is called.
                if (!named.isEmpty())
                    throw Error(QStringLiteral("存储过程调用中，按位置的参数不能跟在命名参数之后"));
                positional << literal(a.expr);
            } else {
                named << qMakePair(a.param, literal(a.expr));
            }
        }
        return detail::callProcedure(db, call.name, named, positional, wantRows);
    }
};

Query::Query(QObject *parent)
    : DataSet(parent)
    , d(std::make_unique<Private>())
{ }

Query::~Query() = default;

void Query::setDatabaseName(const QString &name)
{
    d->databaseName = name.trimmed();
}

QString Query::databaseName() const
{
    return d->databaseName;
}

void Query::setSql(const QStringList &lines)
{
    close();
    d->lines = lines;
}

void Query::addLine(const QString &line)
{
    close();
    d->lines << line;
}

void Query::clearSql()
{
    close();
    d->lines.clear();
}

QStringList Query::sql() const
{
    return d->lines;
}

// One leading colon is dropped and case is ignored, so ":Id" and "id" share one value and the
// later call wins. The new value counts from the next run; the data set is not closed.
void Query::bind(const QString &name, const QVariant &value)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    d->bindings.insert(key.toLower(), detail::bindable(value));
}

void Query::bindNull(const QString &name)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    d->bindings.insert(key.toLower(), QVariant());
}

void Query::clearBindings()
{
    d->bindings.clear();
}

int Query::exec()
{
    Database &db = detail::databaseNamed(d->databaseName);
    const QString sql = d->text();
    const detail::ProcCall call = detail::parseExec(sql);
    if (call.valid) {
        d->callProc(db, call, false);
        // A procedure call reports 0, whatever it changed.
        d->rowsAffected = 0;
        return 0;
    }
    QSqlQuery q = detail::run(
        db, sql, [this](const QString &n) { return d->valueOf(n); }, detail::Effect::Writes);
    // Read before finish(), since an inactive QSqlQuery reports -1.
    d->rowsAffected = q.numRowsAffected();
    // Rows of a statement run for its effect are read off, so that the connection is free.
    while (q.isSelect() && q.next()) { }
    q.finish();
    return d->rowsAffected;
}

int Query::rowsAffected() const
{
    return d->rowsAffected;
}

void Query::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

bool Query::isReadOnly() const
{
    return d->readOnly;
}

DataSet::Fetched Query::fetch()
{
    Database &db = detail::databaseNamed(d->databaseName);
    const QString sql = d->text();
    if (sql.trimmed().isEmpty())
        throw Error(QStringLiteral("查询没有语句"));
    const detail::ProcCall call = detail::parseExec(sql);
    detail::Rows rows;
    // The read-only flag only chooses between the two branches below; a procedure call is settled
    // before the flag is looked at.
    if (call.valid) {
        rows = d->callProc(db, call, true);
    } else if (!d->readOnly) {
        QSqlQuery q = detail::run(
            db, sql, [this](const QString &n) { return d->valueOf(n); }, detail::Effect::Reads);
        rows = detail::readAll(q, db.engine());
    } else {
        rows = db.backend().readGuarded(db, sql,
                                        [this](const QString &n) { return d->valueOf(n); });
    }
    Fetched f;
    f.fields = std::move(rows.fields);
    f.columns = std::move(rows.columns);
    return f;
}

} // namespace db
