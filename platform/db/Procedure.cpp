/*
 * Turns the text of an exec statement into a procedure name with argument expressions, and hands
 * procedure calls to the connection's backend. parseExec only splits and checks the text; the
 * caller evaluates the expressions and passes the values on. Both call functions run checkedCall
 * before ensureOpen, so a bad name or a refused condition text fails before the connection is
 * used.
 */
#include "db/Backend.h"
#include "db/ConditionText.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/RowStream.h"
#include "db/Statement.h"

#include <QHash>
#include <QRegularExpression>

namespace db::detail {

// Only one leading @ goes, so " @Id" and "Id" both give "Id".
QString procedureParam(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('@')))
        n.remove(0, 1);
    return n;
}

// A condition or order parameter's value as the statement gets it (db::ConditionText).
QString composedParam(const QString &param, const QVariant &value)
{
    return param.endsWith(QLatin1String("OrderSql"), Qt::CaseInsensitive)
        ? ConditionText::composeParam(value, ConditionText::Order, QStringLiteral("排序文本"))
        : ConditionText::composeParam(value, ConditionText::Condition, QStringLiteral("查询条件"));
}

namespace {

// Splits an argument list at the commas outside quoted texts.
QStringList splitArgs(const QString &text)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (QChar c : text) {
        // A doubled quote inside a text flips the flag twice and leaves it as it was, so "'a'',b',
        // 2" splits only at the last comma.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Blank text gives no arguments, while "1," gives "1" and an empty one, which parseExec then
    // refuses.
    if (!cur.trimmed().isEmpty() || !out.isEmpty())
        out << cur.trimmed();
    return out;
}

} // namespace

ProcCall parseExec(const QString &sql)
{
    // The name takes at most one dot, and the lazy second group leaves a closing semicolon and
    // blanks out of the arguments.
    static const QRegularExpression head(
        QStringLiteral("^\\s*exec(?:ute)?\\s+([A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)?)"
                       "(.*?)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression namedArg(
        QStringLiteral("^@([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*(.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    // A marker, a quoted text, a plain number or null. Query::Private::literal relies on these
    // forms, so a new one needs a branch there.
    static const QRegularExpression valueArg(
        QStringLiteral("^(:[A-Za-z_][A-Za-z0-9_]*|'(?:[^']|'')*'|[-+]?[0-9]+(?:\\.[0-9]+)?|null)$"),
        QRegularExpression::CaseInsensitiveOption);
    ProcCall call;
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return call;
    // In "exec a.b.c" the name stops at "a.b" and ".c" is left, so the call stays invalid.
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
        // Once the head has matched, a bad argument throws; an invalid call returned instead would
        // be run by Query as ordinary SQL.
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

namespace {

// The name schema-qualified and checked, and the condition and order texts refused before
// anything runs; each engine's call composes the texts again.
QString checkedCall(const QString &procName, const QVector<QPair<QString, QVariant>> &named)
{
    QString name = procName.trimmed();
    // "sList" becomes "dbo.sList"; a name that has a schema keeps it.
    if (!name.contains(QLatin1Char('.')))
        name = QStringLiteral("dbo.") + name;
    if (!isIdentifier(name, true))
        throw Error(QStringLiteral("存储过程名无效：%1").arg(procName));
    for (const auto &nv : named) {
        if (isConditionParam(procedureParam(nv.first)))
            composedParam(procedureParam(nv.first), nv.second);
    }
    return name;
}

} // namespace

Rows callProcedure(Database &db, const QString &procName,
                   const QVector<QPair<QString, QVariant>> &named,
                   const QVector<QVariant> &positional, bool wantRows)
{
    const QString name = checkedCall(procName, named);
    db.ensureOpen();
    return db.backend().callProcedure(db, name, named, positional, wantRows);
}

StreamedRows callProcedureStreamed(Database &db, const QString &procName,
                                   const QVector<QPair<QString, QVariant>> &named, int firstRows)
{
    const QString name = checkedCall(procName, named);
    db.ensureOpen();
    StreamedRows out;
    // The empty list stands for positional values, which this form does not take; the backend is
    // given out.rest to fill with the stream of later rows.
    out.first = db.backend().callProcedure(db, name, named, {}, true, firstRows, &out.rest);
    return out;
}

} // namespace db::detail
