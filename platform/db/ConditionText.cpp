/*
 * Scans a condition or order text once, left to right, and reports the first thing that could
 * reach outside the place it is put into. The scan keeps a position and a parenthesis depth:
 * quoted runs and words are taken whole, other characters one at a time. checkConditionText()
 * turns a reported problem into an Error.
 */
#include "db/ConditionText.h"

#include "db/Error.h"

namespace db {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

QString conditionTextProblem(const QString &text)
{
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // E'...' takes backslash escapes on PostgreSQL but not on SQLite: where the text
            // ends would depend on the engine, so such a text may hold no backslash.
            const bool escapes = c == QLatin1Char('\'') && i > 0
                && text.at(i - 1).toLower() == QLatin1Char('e')
                && (i < 2 || !isWordChar(text.at(i - 2)));
            // The E counts only as a word of its own: in like'a\b' the e follows a k, so the
            // backslash is let through.
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                const QChar d = text.at(j);
                if (escapes && d == QLatin1Char('\\'))
                    return QStringLiteral("E'' 文本中含有反斜杠");
                if (d == c) {
                    // A doubled quote stays inside the text: in 'it''s' the scan jumps from index
                    // 3 to 5 and closes at 6.
                    if (j + 1 < n && text.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed)
                return QStringLiteral("引号没有闭合");
            i = j + 1;
            continue;
        }
        if ((c == QLatin1Char('-') && next == QLatin1Char('-'))
            || (c == QLatin1Char('/') && next == QLatin1Char('*')))
            return QStringLiteral("含有注释");
        if (c == QLatin1Char('$'))
            return QStringLiteral("含有 $ 引用");
        if (c == QLatin1Char(';'))
            return QStringLiteral("含有分号");
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Tested at each step, not just at the end: in "a) or (b" the counts balance, yet the
            // first parenthesis would already close the wrapper.
            if (--depth < 0)
                return QStringLiteral("右括号多于左括号");
        } else if (isWordChar(c) && (i == 0 || !isWordChar(text.at(i - 1)))) {
            qsizetype j = i;
            while (j < n && isWordChar(text.at(j)))
                ++j;
            const QString word = text.mid(i, j - i).toLower();
            // Inside parentheses these words belong to a subquery, as in "id in (select 1 union
            // select 2)", and pass.
            if (depth == 0
                && (word == QLatin1String("union") || word == QLatin1String("intersect")
                    || word == QLatin1String("except")))
                return QStringLiteral("含有顶层的 %1").arg(word.toUpper());
            i = j;
            continue;
        }
        ++i;
    }
    if (depth != 0)
        return QStringLiteral("左括号没有闭合");
    return {};
}

void checkConditionText(const QString &text, const QString &what)
{
    const QString problem = conditionTextProblem(text);
    if (!problem.isEmpty())
        throw Error(QStringLiteral("%1被拒绝（%2）：%3").arg(what, problem, text.simplified()));
}

} // namespace db
