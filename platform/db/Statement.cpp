/*
 * Turns SQL text with markers into an executed QSqlQuery. Named markers get their values from a
 * resolver and positional ones from a list; both ways parse the text, refuse several statements or
 * broken UTF-16, and meet in execute(), which binds and runs the statement, repeats a lost read
 * once and otherwise throws. The parser records where each marker stands in the rewritten text,
 * and the renumbering for $1 style markers relies on those positions. Separate helpers check names
 * and convert values to a field's type.
 */
#include "db/Statement.h"

#include "db/Backend.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>

#include <algorithm>
#include <cmath>

namespace db {

// Rounds to four decimals, halves away from zero: 1.23456 is scaled to 12345.6, rounded to 12346
// and returned as 1.2346. Infinity and NaN come back unchanged.
double roundFixed(double value)
{
    if (!std::isfinite(value))
        return value;
    return std::round(value * 10000.0) / 10000.0;
}

namespace detail {

namespace {

// Any Unicode letter counts, so a marker may have a Chinese name, while isIdentifier() accepts
// ASCII letters.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// For messages only: simplified() also folds blanks inside quoted texts, so the result may mean
// something else than the statement. A cut text has 300 characters and the ellipsis.
QString shortSql(const QString &sql)
{
    QString s = sql.simplified();
    if (s.size() > 300)
        s = s.left(300) + QStringLiteral("…");
    return s;
}

// Writes $1, $2 and so on over the recorded markers: a = ? AND b = ? becomes a = $1 AND b = $2.
// Working from p.markers leaves a ? inside a quoted text or comment alone. The positions must
// ascend and refer to p.sql.
QString numberedMarkers(const Placeholders &p)
{
    QString numbered;
    // Enough up to $99, which is two characters longer than the ? it replaces; beyond that the
    // string just grows.
    numbered.reserve(p.sql.size() + 2 * p.markers.size());
    qsizetype from = 0;
    for (int k = 0; k < p.markers.size(); ++k) {
        numbered += QStringView(p.sql).mid(from, p.markers.at(k) - from);
        numbered += QLatin1Char('$') + QString::number(k + 1);
        from = p.markers.at(k) + 1;
    }
    numbered += QStringView(p.sql).mid(from);
    return numbered;
}

// Tests for a plain ASCII name that does not start with a digit. With dotted set, one dot may join
// two such names: a.b passes, a.b.c does not. An empty text fails.
bool isIdentifier(const QString &text, bool dotted)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression withSchema(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return (dotted ? withSchema : plain).match(text).hasMatch();
}

// Copies the text in one pass, writing ? for each :name and noting the name and the position of
// the ? in out.sql, not in sql. WHERE a = :x AND b = ':y' gives the one name x at position 10 and
// keeps ':y' as text. A name used twice is listed twice, since each ? takes its own value.
Placeholders parsePlaceholders(const QString &sql, Markers markers)
{
    const bool named = markers == Markers::Named;
    Placeholders out;
    out.sql.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or name, its quote doubled inside.
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // In 'it''s' the quotes at 3 and 4 are skipped as a pair and the one at 6 ends
                    // the text.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // With no closing quote j has reached n, and the whole remainder is copied as quoted
            // text.
            out.sql += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            // The line break stays for the next round, so the comment still ends in out.sql.
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('$') && i + 1 < n
                   && (sql.at(i + 1) == QLatin1Char('$') || isNameStart(sql.at(i + 1)))) {
            // A PostgreSQL dollar-quoted text: $tag$ ... $tag$.
            int j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            if (j < n && sql.at(j) == QLatin1Char('$')) {
                // The tag includes both dollar signs, as in $$ or $body$, and only the same tag
                // ends the text. Markers and semicolons in between are therefore left alone.
                const QString tag = sql.mid(i, j - i + 1);
                const int end = sql.indexOf(tag, j + 1);
                const int stop = end < 0 ? n : end + tag.size();
                out.sql += sql.mid(i, stop - i);
                i = stop;
            } else {
                // No second dollar sign follows the name, so this is no quoted text and is copied
                // as it stands.
                out.sql += sql.mid(i, j - i);
                i = j;
            }
        } else if (c == QLatin1Char(';')) {
            // Only one statement per text: what follows a semicolon must be blank.
            int j = i + 1;
            while (j < n && sql.at(j).isSpace())
                ++j;
            // A trailing semicolon with blanks behind it passes; anything else, even a comment,
            // sets the flag, which the callers turn into an error.
            if (j < n)
                out.several = true;
            out.sql += c;
            ++i;
        } else if (!named && c == QLatin1Char('?')) {
            // The empty name keeps names and markers the same length.
            out.names << QString();
            out.markers << out.sql.size();
            out.sql += c;
            ++i;
        } else if (named && c == QLatin1Char(':')) {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                // A PostgreSQL cast such as x::int. Copied as a pair, because the second colon
                // alone would be taken for the marker :int.
                out.sql += QLatin1String("::");
                i += 2;
            } else if (i + 1 < n && isNameStart(sql.at(i + 1))
                       && !(i > 0 && isNameChar(sql.at(i - 1)))) {
                // A colon right behind a name character does not get here, so the :hi in a[lo:hi]
                // stays plain text.
                int j = i + 1;
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                out.names << sql.mid(i + 1, j - i - 1);
                out.markers << out.sql.size();
                out.sql += QLatin1Char('?');
                i = j;
            } else {
                out.sql += c;
                ++i;
            }
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

// A null QString is bound as an empty text; only an invalid variant becomes a NULL here, and other
// values pass unchanged.
QVariant bindable(const QVariant &value)
{
    if (!value.isValid())
        return QVariant();
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

// A high surrogate must be followed at once by a low one. A surrogate on its own, in the wrong
// order or cut off at the end makes the text broken.
bool hasBrokenText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else
            return true;
    }
    return false;
}

// Applies the pairing rule of hasBrokenText(), but needs the position for its message. It counts
// from 1 in UTF-16 units, so an emoji before the bad character counts as two. Values that are not
// a QString pass unchecked.
void refuseBrokenText(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return;
    const QString text = value.toString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            throw Error(QStringLiteral("文本“%1”的第%2个字符无效（不成对的UTF-16代理项，多见于"
                                       "粘贴的内容），请删除后重新输入；没有保存任何内容")
                            .arg(QString(text).replace(c, QChar::ReplacementCharacter).left(40))
                            .arg(i + 1));
    }
}

// Throws on both paths and never returns; execute() relies on this to leave its loop. The
// ConnectionError lets a caller tell a lost connection from a statement that failed.
void statementFailed(Database &db, const QString &why, const QString &sql, bool lost)
{
    if (lost)
        throw ConnectionError(QStringLiteral("与数据库“%1”的连接已断开：%2（语句：%3）")
                                  .arg(db.aliasName(), why, shortSql(sql)));
    throw Error(QStringLiteral("语句执行失败：%1（语句：%2）").arg(why, shortSql(sql)));
}

Database &databaseNamed(const QString &name)
{
    Database *db = Database::find(name);
    if (!db)
        throw Error(QStringLiteral("没有名为“%1”的数据库连接").arg(name));
    return *db;
}

// Fills values with one entry per marker, in the order execute() binds them. Entries are appended,
// so values must come in empty. Without a resolver every marker gets NULL. Several statements are
// refused before the resolver is asked for anything.
Placeholders checkedStatement(const QString &sql, const Resolver &valueOf,
                              QVector<QVariant> &values)
{
    Placeholders p = parsePlaceholders(sql);
    if (p.several)
        throw Error(QStringLiteral("一次只能执行一条语句（语句：%1）").arg(shortSql(sql)));
    refuseBrokenText(sql);
    values.reserve(p.names.size());
    for (const QString &name : p.names) {
        values << bindable(valueOf ? valueOf(name) : QVariant());
        refuseBrokenText(values.last());
    }
    return p;
}

namespace {

// Runs the checked statement p (of the text sql, as messages quote it) with its values.
QSqlQuery execute(Database &db, const QString &sql, const Placeholders &p,
                  const QVector<QVariant> &values, Effect effect,
                  const std::function<void(QSqlQuery &)> &check,
                  QSql::NumericalPrecisionPolicy precision, Result result)
{
    if (effect == Effect::Writes)
        DataSet::finishLoads(); // a write is never read half-way by a running load
    for (int attempt = 0;; ++attempt) {
        db.ensureOpen();
        // Made anew in each round, from the connection as ensureOpen() leaves it.
        QSqlQuery q(db.connection());
        // Forward only, QPSQL fetches in single-row mode: a PGresult per row.
        q.setForwardOnly(!(result == Result::Whole && db.backend().serverResults()));
        // Numbers come as doubles straight from the driver's own parse: every fixed-point value
        // becomes a rounded double anyway, and a text per value would only be parsed again.
        q.setNumericalPrecisionPolicy(precision);
        bool ok;
        if (values.isEmpty() && !check && db.backend().serverResults()) {
            // Nothing to bind: one round trip instead of a prepare, the execution and the
            // deallocation after it (three waits for the server on a busy machine).
            ok = q.exec(p.sql);
        } else {
            // A check leads here even when there are no values, as it examines the prepared
            // statement. It comes before exec(), so by throwing it keeps the statement from
            // running.
            ok = q.prepare(p.sql);
            if (ok) {
                if (check)
                    check(q);
                for (const QVariant &v : values)
                    q.addBindValue(v);
                ok = q.exec();
            }
        }
        if (ok)
            return q;
        // Read before the next line drops the query that holds the error.
        const QString why = q.lastError().text().trimmed();
        q = QSqlQuery();
        const bool lost = db.checkLost();
        // Only a read outside a transaction is repeated, and only once. A write may have taken
        // effect before the connection broke, and repeating a statement on a new connection would
        // lose the transaction it belonged to.
        if (lost && effect == Effect::Reads && attempt == 0 && !db.inTransaction())
            continue;
        statementFailed(db, why, sql, lost);
    }
}

} // namespace

// Refused text or values throw before execute() opens the connection or finishes running loads.
QSqlQuery run(Database &db, const QString &sql, const Resolver &valueOf, Effect effect,
              const std::function<void(QSqlQuery &)> &check,
              QSql::NumericalPrecisionPolicy precision, Result result)
{
    QVector<QVariant> values;
    const Placeholders p = checkedStatement(sql, valueOf, values);
    return execute(db, sql, p, values, effect, check, precision, result);
}

// Needs exactly one value per marker outside quotes and comments: a = ? AND b = '?' takes one.
// Colons have no meaning in this mode and stay in the text.
QSqlQuery runPositional(Database &db, const QString &sql, const QVariantList &positional,
                        Effect effect, QSql::NumericalPrecisionPolicy precision)
{
    const Placeholders p = parsePlaceholders(sql, Markers::Positional);
    if (p.several)
        throw Error(QStringLiteral("一次只能执行一条语句（语句：%1）").arg(shortSql(sql)));
    if (p.markers.size() != positional.size())
        throw Error(QStringLiteral("语句有 %1 个参数，给了 %2 个值（语句：%3）")
                        .arg(p.markers.size())
                        .arg(positional.size())
                        .arg(shortSql(sql)));
    refuseBrokenText(sql);
    QVector<QVariant> values;
    values.reserve(positional.size());
    for (const QVariant &v : positional) {
        values << bindable(v);
        refuseBrokenText(values.last());
    }
    return execute(db, sql, p, values, effect, {}, precision, Result::ByRow);
}

// Null input gives an invalid QVariant with ok true, and for numbers and dates so does blank text.
// Unreadable input gives the same result with ok false, so only ok tells an empty field from a bad
// one.
QVariant convertTo(const QVariant &value, FieldType type, bool *ok)
{
    if (ok)
        *ok = true;
    if (value.isNull())
        return QVariant();
    const int id = value.typeId();
    switch (type) {
    case FieldType::Text:
        if (id == QMetaType::QString)
            return value;
        // Keeps whole seconds: a time of 08:30:15.250 becomes 08:30:15.
        if (id == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (id == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value.toString();
    case FieldType::Integer: {
        if (id == QMetaType::LongLong)
            return value;
        if (id == QMetaType::Int || id == QMetaType::Bool || id == QMetaType::UInt
            || id == QMetaType::ULongLong)
            return QVariant(value.toLongLong());
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // 3.0 becomes 3, while 3.5 fails instead of being rounded. The second test is needed
            // because infinity equals its own floor.
            if (d != std::floor(d) || !std::isfinite(d)) {
                if (ok)
                    *ok = false;
                return QVariant();
            }
            return QVariant(static_cast<qlonglong>(d));
        }
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool good = false;
        // The whole text must be an integer within 64 bits: 12 is read, but 12.0 fails as text
        // although the double 12.0 is accepted above.
        const qlonglong v = s.toLongLong(&good);
        if (!good) {
            if (ok)
                *ok = false;
            return QVariant();
        }
        return QVariant(v);
    }
    case FieldType::Fixed:
    case FieldType::Float: {
        double d = 0;
        if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int
            || id == QMetaType::Float || id == QMetaType::UInt || id == QMetaType::ULongLong) {
            d = value.toDouble();
        } else {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool good = false;
            d = s.toDouble(&good);
            if (!good) {
                if (ok)
                    *ok = false;
                return QVariant();
            }
        }
        // Fixed turns 2.00006 into 2.0001; Float keeps the value as it is.
        return QVariant(type == FieldType::Fixed ? roundFixed(d) : d);
    }
    case FieldType::Date: {
        if (id == QMetaType::QDate)
            return value;
        if (id == QMetaType::QDateTime)
            return QVariant(value.toDateTime().date());
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        // The common stored form yyyy-MM-dd, read without building a second string.
        if (s.size() >= 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-')) {
            // Builds the number in place: for the characters 1 and 2, v goes from 0 to 1 and then
            // to 12.
            auto digits = [&](int from, int count) {
                int v = 0;
                for (int i = from; i < from + count; ++i) {
                    const int c = s.at(i).unicode() - '0';
                    if (c < 0 || c > 9)
                        return -1;
                    v = v * 10 + c;
                }
                return v;
            };
            const QDate quick(digits(0, 4), digits(5, 2), digits(8, 2));
            // Month 13, for example, is not valid and goes on to the parsing below, which refuses
            // it too.
            if (quick.isValid())
                return QVariant(quick);
        }
        // Only the first ten characters are read, so a time behind the date is ignored.
        QDate date = QDate::fromString(s.left(10), Qt::ISODate);
        if (!date.isValid())
            date = QDate::fromString(s.left(10), QStringLiteral("yyyy/MM/dd"));
        if (!date.isValid()) {
            if (ok)
                *ok = false;
            return QVariant();
        }
        return QVariant(date);
    }
    }
    // Each case above returns, so this hands back the value unchanged for a type that is not among
    // them.
    return value;
}

} // namespace detail
} // namespace db
