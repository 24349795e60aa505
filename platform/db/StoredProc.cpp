/*
 * Keeps a procedure name and its parameters, and hands them to the data layer when the procedure
 * is run. execProc() runs it for its effect and discards rows, while fetch() supplies the rows of
 * a data set. Both need a procedure name first and look the connection up by name on each call, so
 * a changed database name counts from the next run.
 */
#include "db/StoredProc.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/RowStream.h"
#include "db/Statement.h"

namespace db {

struct StoredProc::Private
{
    QString databaseName;
    QString procName;
    QVector<QPair<QString, QVariant>> params; // in the order they were set

    // Strips one leading "@", since callProcedure() takes bare names: "@pCode" goes out as
    // "pCode".
    QVector<QPair<QString, QVariant>> named() const
    {
        QVector<QPair<QString, QVariant>> out;
        for (const auto &p : params)
            out << qMakePair(p.first.startsWith(QLatin1Char('@')) ? p.first.mid(1) : p.first,
                             p.second);
        return out;
    }
};

StoredProc::StoredProc(QObject *parent)
    : DataSet(parent)
    , d(std::make_unique<Private>())
{ }

StoredProc::~StoredProc() = default;

void StoredProc::setDatabaseName(const QString &name)
{
    d->databaseName = name.trimmed();
}

QString StoredProc::databaseName() const
{
    return d->databaseName;
}

void StoredProc::setProcName(const QString &name)
{
    // Closes the data set while the old name still stands. The parameters stay, so clearParams()
    // is needed before a procedure that takes others.
    close();
    d->procName = name.trimmed();
}

QString StoredProc::procName() const
{
    return d->procName;
}

void StoredProc::setParam(const QString &name, const QVariant &value)
{
    // Converted on entry, so param() returns the bound form: a null string reads back as ''.
    const QVariant v = detail::bindable(value);
    for (auto &p : d->params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = v;
            return;
        }
    }
    d->params << qMakePair(name, v);
}

QVariant StoredProc::param(const QString &name) const
{
    for (const auto &p : d->params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return QVariant();
}

void StoredProc::clearParams()
{
    d->params.clear();
}

void StoredProc::execProc()
{
    if (d->procName.isEmpty())
        throw Error(QStringLiteral("没有指定存储过程"));
    Database &db = detail::databaseNamed(d->databaseName);
    detail::callProcedure(db, d->procName, d->named(), {}, false);
}

DataSet::Fetched StoredProc::fetch()
{
    if (d->procName.isEmpty())
        throw Error(QStringLiteral("没有指定存储过程"));
    Database &db = detail::databaseNamed(d->databaseName);
    Fetched f;
    // A positive chunk size takes the streamed path: the first rows fill the columns and rest
    // carries what is still to be loaded. Otherwise the whole result is read here.
    if (const int firstRows = firstChunkRows(); firstRows > 0) {
        detail::StreamedRows rows
            = detail::callProcedureStreamed(db, d->procName, d->named(), firstRows);
        f.fields = std::move(rows.first.fields);
        f.columns = std::move(rows.first.columns);
        f.rest = std::move(rows.rest);
        return f;
    }
    detail::Rows rows = detail::callProcedure(db, d->procName, d->named(), {}, true);
    f.fields = std::move(rows.fields);
    f.columns = std::move(rows.columns);
    return f;
}

} // namespace db
