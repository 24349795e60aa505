#include "db/ConditionText.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/PostgresBackend.h"
#include "db/RowStream.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QSqlError>

// PostgreSQL's procedures are the suite's functions, called as "SELECT * FROM f(...)"; their
// rows, and the rows of every statement holding a caller's condition or order text, are read
// where the server refuses every write.

namespace db::detail {

namespace {

// Runs fn (which reads rows on db) so that nothing it runs can write: inside a READ ONLY
// transaction, or, when the caller has a transaction open, inside a savepoint made read-only and
// rolled back afterwards (so the caller's transaction can go on writing).
Rows readOnly(Database &db, const std::function<Rows()> &fn)
{
    // Texts are read in the standard way, whatever the session says (a backslash in a quoted
    // text is an ordinary character), and nothing the statement did outlasts it: the
    // transaction (or savepoint) is rolled back, never committed.
    const auto standardStrings = [&] {
        QSqlQuery q(db.connection());
        if (!q.exec(QStringLiteral("SET LOCAL standard_conforming_strings = on")))
            throw Error(QStringLiteral("只读保护失败：%1").arg(q.lastError().text().trimmed()));
    };
    if (!db.inTransaction()) {
        Transaction transaction(db, Transaction::ReadOnly);
        standardStrings();
        return fn(); // the guard rolls back
    }
    // Inside the caller's transaction: a savepoint that cannot write, undone afterwards (a
    // rollback to it also restores the transaction's read-write mode).
    auto step = [&](const char *sql) {
        QSqlQuery q(db.connection());
        if (!q.exec(QString::fromLatin1(sql)))
            throw Error(QStringLiteral("只读保护失败：%1").arg(q.lastError().text().trimmed()));
    };
    step("SAVEPOINT zy_read_only");
    struct Undo
    {
        decltype(step) &run;
        ~Undo()
        {
            try {
                run("ROLLBACK TO SAVEPOINT zy_read_only");
                run("RELEASE SAVEPOINT zy_read_only");
            } catch (...) {
                // The transaction is aborted or gone; the caller's rollback ends it.
            }
        }
    } undo {step};
    step("SET LOCAL transaction_read_only = on");
    standardStrings();
    return fn();
}


// The parameter names of a PostgreSQL function, in order (of its first overload).
QStringList parameterNames(Database &db, const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QSqlQuery q = run(
        db,
        QStringLiteral("SELECT array_to_string(p.proargnames, ',') FROM pg_proc p "
                       "JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = lower(:s) AND p.proname = lower(:n) ORDER BY p.oid"),
        [&](const QString &p) {
            return QVariant(p == QLatin1String("s") ? name.left(dot) : name.mid(dot + 1));
        },
        Effect::Reads);
    const QStringList names
        = q.next() ? q.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)
                   : QStringList();
    q.finish();
    return names;
}

} // namespace

Rows PostgresBackend::callProcedure(Database &db, const QString &name,
                                    const QVector<QPair<QString, QVariant>> &named,
                                    const QVector<QVariant> &positional, bool wantRows,
                                    int firstRows, std::unique_ptr<RowStream> *rest) const
{
    QStringList args;
    QVector<QVariant> values;
    // A positional value that meets a condition or order parameter is composed like a named
    // one: the function's parameter names tell which it meets.
    const QStringList declared = positional.isEmpty() ? QStringList() : parameterNames(db, name);
    for (int i = 0; i < positional.size(); ++i) {
        const QVariant &v = positional.at(i);
        const QString p = declared.value(i);
        args << QStringLiteral(":a%1").arg(values.size());
        if (isConditionParam(p))
            values << QVariant(composedParam(p, v));
        else if (v.metaType() == QMetaType::fromType<ConditionText>())
            throw Error(QStringLiteral("存储过程“%1”的第 %2 个参数不是条件或排序文本")
                            .arg(name)
                            .arg(i + 1));
        else
            values << v;
    }
    for (const auto &nv : named) {
        const QString p = procedureParam(nv.first);
        if (!isIdentifier(p, false))
            throw Error(QStringLiteral("存储过程参数名无效：%1").arg(nv.first));
        args << QStringLiteral("%1 => :a%2").arg(p).arg(values.size());
        values << (isConditionParam(p) ? QVariant(composedParam(p, nv.second)) : nv.second);
    }
    const Resolver resolve = [&](const QString &p) {
        return values.value(p.mid(1).toInt());
    };
    const QString call = QStringLiteral("%1(%2)").arg(name, args.join(QStringLiteral(", ")));
    if (!wantRows) {
        QSqlQuery q = run(db, QStringLiteral("SELECT ") + call, resolve, Effect::Writes);
        while (q.next()) { }
        q.finish();
        return {};
    }
    const QString select = QStringLiteral("SELECT * FROM ") + call;
    if (firstRows > 0 && rest) {
        // Through a cursor in a READ ONLY transaction of its own (readPostgresStart).
        PostgresStart streamed = readPostgresStart(db, select, resolve, firstRows);
        if (streamed.valid) {
            *rest = std::move(streamed.rows.rest);
            return std::move(streamed.rows.first);
        }
    }
    // Rows are read where nothing can write, so that a condition text handed to the
    // procedure can only ever read.
    return readOnly(db, [&] {
        return readDirect(db, select, resolve, [&] {
            // The lists' procedures return a few columns: their whole result costs less than
            // one result per row.
            QSqlQuery q = run(db, select, resolve, Effect::Reads, {}, QSql::LowPrecisionDouble,
                              Result::Whole);
            return readAll(q, engine());
        });
    });
}


Rows PostgresBackend::readGuarded(Database &db, const QString &sql, const Resolver &valueOf) const
{
    return readOnly(db, [&] {
        // readOnly() made the transaction one that cannot write: a statement the direct read
        // leaves to the driver may run once more there.
        return readDirect(db, sql, valueOf, [&] {
            QSqlQuery q = run(db, sql, valueOf, Effect::Reads);
            return readAll(q, engine());
        });
    });
}

} // namespace db::detail
