#include "db/ConditionText.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/PostgresBackend.h"
#include "db/RowStream.h"
#include "db/SqliteBackend.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>

#include <optional>

namespace db::detail {

namespace {

QString stripAt(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('@')))
        n.remove(0, 1);
    return n;
}

// Splits an argument list at the commas outside quoted texts.
QStringList splitArgs(const QString &text)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty() || !out.isEmpty())
        out << cur.trimmed();
    return out;
}

// A condition or order parameter's value as the statement gets it (db::ConditionText).
QString composedParam(const QString &param, const QVariant &value)
{
    return param.endsWith(QLatin1String("OrderSql"), Qt::CaseInsensitive)
        ? ConditionText::composeParam(value, ConditionText::Order, QStringLiteral("排序文本"))
        : ConditionText::composeParam(value, ConditionText::Condition, QStringLiteral("查询条件"));
}

struct CatalogueStmt
{
    QString params;
    QString whereParam;
    QString orderParam;
    QString defaultOrder;
    QString body;
};

QVector<CatalogueStmt> loadCatalogue(Database &db, const QString &name)
{
    QSqlQuery q = run(
        db,
        QStringLiteral("SELECT Params, WhereParam, OrderParam, DefaultOrder, Body FROM zyProc "
                       "WHERE lower(ProcName) = lower(:n) ORDER BY StmtNo"),
        [&](const QString &) { return QVariant(name); }, Effect::Reads);
    QVector<CatalogueStmt> out;
    while (q.next()) {
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString()});
    }
    q.finish();
    if (out.isEmpty())
        throw Error(QStringLiteral("存储过程“%1”不存在").arg(name));
    return out;
}

// firstRows > 0: the last statement's first rows only, the others left in *rest.
Rows callSqlite(Database &db, const QString &name, const QVector<QPair<QString, QVariant>> &named,
                const QVector<QVariant> &positional, bool wantRows, int firstRows = 0,
                std::unique_ptr<RowStream> *rest = nullptr)
{
    const QVector<CatalogueStmt> stmts = loadCatalogue(db, name);
    QStringList declared;
    for (const CatalogueStmt &s : stmts) {
        if (!s.params.trimmed().isEmpty()) {
            for (const QString &p : s.params.split(QLatin1Char(',')))
                declared << stripAt(p);
            break;
        }
    }
    QHash<QString, QVariant> values;
    if (positional.size() > declared.size())
        throw Error(QStringLiteral("存储过程“%1”只有 %2 个参数，调用给了 %3 个")
                        .arg(name)
                        .arg(declared.size())
                        .arg(positional.size()));
    for (int i = 0; i < positional.size(); ++i)
        values.insert(declared.at(i).toLower(), positional.at(i));
    for (const auto &nv : named)
        values.insert(stripAt(nv.first).toLower(), nv.second);
    const Resolver resolve = [&](const QString &p) {
        return values.value(p.toLower());
    };

    // Several statements that write are one unit.
    std::optional<Transaction> unit;
    if (!wantRows && stmts.size() > 1)
        unit.emplace(db, Transaction::Write, Transaction::JoinOpen);
    {
        // The statements end with this block, before the transaction does.
        Rows result;
        for (int i = 0; i < stmts.size(); ++i) {
            const CatalogueStmt &s = stmts.at(i);
            const bool last = i == stmts.size() - 1;
            QString body = s.body;
            const QString where = s.whereParam.isEmpty()
                ? QString()
                : ConditionText::composeParam(values.value(s.whereParam.toLower()),
                                              ConditionText::Condition, QStringLiteral("查询条件"));
            const QString order = s.orderParam.isEmpty()
                ? QString()
                : ConditionText::composeParam(values.value(s.orderParam.toLower()),
                                              ConditionText::Order, QStringLiteral("排序文本"));
            const bool composed = !where.trimmed().isEmpty() || !order.trimmed().isEmpty();
            body.replace(QLatin1String("{WHERE}"),
                         where.trimmed().isEmpty() ? QString()
                                                   : QStringLiteral(" AND (%1)").arg(where));
            const QString orderBy = order.trimmed().isEmpty() ? s.defaultOrder : order;
            body.replace(QLatin1String("{ORDER}"),
                         orderBy.trimmed().isEmpty() ? QString()
                                                     : QStringLiteral(" ORDER BY %1").arg(orderBy));
            // A statement holding a caller's condition or order text may only read.
            auto readOnly = [&](QSqlQuery &q) {
                if (composed && !sqliteReadOnly(q))
                    throw Error(
                        QStringLiteral("存储过程“%1”的条件或排序文本只能读取数据").arg(name));
            };
            QSqlQuery q = run(db, body, resolve, wantRows && last ? Effect::Reads : Effect::Writes,
                              readOnly);
            if (wantRows && last && firstRows > 0 && rest) {
                StreamedRows streamed = readStart(q, Engine::Sqlite, firstRows);
                result = std::move(streamed.first);
                *rest = std::move(streamed.rest);
            } else if (wantRows && last)
                result = readAll(q, Engine::Sqlite);
            else
                q.finish();
        }
        if (unit)
            unit->commit();
        return result;
    }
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

Rows callPostgres(Database &db, const QString &name, const QVector<QPair<QString, QVariant>> &named,
                  const QVector<QVariant> &positional, bool wantRows, int firstRows = 0,
                  std::unique_ptr<RowStream> *rest = nullptr)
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
        const QString p = stripAt(nv.first);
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
            return readAll(q, Engine::Postgres);
        });
    });
}

} // namespace

ProcCall parseExec(const QString &sql)
{
    static const QRegularExpression head(
        QStringLiteral("^\\s*exec(?:ute)?\\s+([A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)?)"
                       "(.*?)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression namedArg(
        QStringLiteral("^@([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*(.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression valueArg(
        QStringLiteral("^(:[A-Za-z_][A-Za-z0-9_]*|'(?:[^']|'')*'|[-+]?[0-9]+(?:\\.[0-9]+)?|null)$"),
        QRegularExpression::CaseInsensitiveOption);
    ProcCall call;
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return call;
    const QString rest = m.captured(2);
    if (!rest.isEmpty() && !rest.at(0).isSpace())
        return call; // "executed..." and the like: not a procedure call
    call.name = m.captured(1);
    for (const QString &a : splitArgs(rest.trimmed())) {
        ProcCall::Arg arg;
        QString expr = a;
        const QRegularExpressionMatch nm = namedArg.match(a);
        if (nm.hasMatch()) {
            arg.param = nm.captured(1);
            expr = nm.captured(2).trimmed();
        }
        if (!valueArg.match(expr).hasMatch())
            throw Error(QStringLiteral("存储过程调用的参数无效：%1").arg(a));
        arg.expr = expr;
        call.args << arg;
    }
    call.valid = true;
    return call;
}

bool isConditionParam(const QString &name)
{
    return name.endsWith(QLatin1String("WhereSql"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String("OrderSql"), Qt::CaseInsensitive);
}

Rows readOnly(Database &db, const std::function<Rows()> &fn)
{
    switch (db.engine()) {
    case Engine::Sqlite:
        return fn(); // each statement's own check guards it
    case Engine::Postgres:
        break;
    }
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

namespace {

QString checkedName(const QString &procName, const QVector<QPair<QString, QVariant>> &named)
{
    QString name = procName.trimmed();
    if (!name.contains(QLatin1Char('.')))
        name = QStringLiteral("dbo.") + name;
    if (!isIdentifier(name, true))
        throw Error(QStringLiteral("存储过程名无效：%1").arg(procName));
    // Refused before anything runs; each engine's call composes the texts again.
    for (const auto &nv : named) {
        if (isConditionParam(stripAt(nv.first)))
            composedParam(stripAt(nv.first), nv.second);
    }
    return name;
}

} // namespace

StreamedRows callProcedureStreamed(Database &db, const QString &procName,
                                   const QVector<QPair<QString, QVariant>> &named, int firstRows)
{
    const QString name = checkedName(procName, named);
    db.ensureOpen();
    StreamedRows out;
    switch (db.engine()) {
    case Engine::Sqlite:
        out.first = callSqlite(db, name, named, {}, true, firstRows, &out.rest);
        return out;
    case Engine::Postgres:
        out.first = callPostgres(db, name, named, {}, true, firstRows, &out.rest);
        return out;
    }
    throw Error(QStringLiteral("存储过程无法在此数据库上调用：%1").arg(name));
}

Rows callProcedure(Database &db, const QString &procName,
                   const QVector<QPair<QString, QVariant>> &named,
                   const QVector<QVariant> &positional, bool wantRows)
{
    const QString name = checkedName(procName, named);
    db.ensureOpen();
    switch (db.engine()) {
    case Engine::Sqlite:
        return callSqlite(db, name, named, positional, wantRows);
    case Engine::Postgres:
        return callPostgres(db, name, named, positional, wantRows);
    }
    throw Error(QStringLiteral("存储过程无法在此数据库上调用：%1").arg(name));
}

} // namespace db::detail
