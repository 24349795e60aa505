/*
 * Splits an SQL script into statements at the semicolons that lie outside quotes, comments and
 * dollar-quoted bodies. The scan jumps over each such region whole, and flush cuts the text
 * between semicolons, dropping pieces without code. Comments beside code stay in their piece.
 */
#include "database/lib/SqlScript.h"

namespace zydb {

namespace {

// A dollar-quote tag starting at i ("$$" or "$name$"), or an empty string.
QString dollarTag(const QString &s, qsizetype i)
{
    if (s.at(i) != u'$')
        return {};
    qsizetype j = i + 1;
    while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == u'_'))
        ++j;
    // A tag may not start with a digit, so "$1$" is no tag; the j > i + 1 test lets the bare "$$"
    // through.
    if (j < s.size() && s.at(j) == u'$' && !(j > i + 1 && s.at(i + 1).isDigit()))
        return s.mid(i, j - i + 1);
    return {};
}

bool hasCode(const QString &piece)
{
    // True when the piece holds more than blanks and comments.
    qsizetype i = 0;
    while (i < piece.size()) {
        const QChar c = piece.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (piece.mid(i, 2) == u"--") {
            const qsizetype e = piece.indexOf(u'\n', i);
            i = e < 0 ? piece.size() : e + 1;
        } else if (piece.mid(i, 2) == u"/*") {
            const qsizetype e = piece.indexOf(u"*/", i + 2);
            i = e < 0 ? piece.size() : e + 2;
        } else {
            return true;
        }
    }
    return false;
}

} // namespace

QStringList splitStatements(const QString &script)
{
    QStringList out;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = script.size();
    auto flush = [&](qsizetype end) {
        const QString piece = script.mid(start, end - start);
        if (hasCode(piece))
            out << piece.trimmed();
        // Skips the semicolon, which is not part of either piece.
        start = end + 1;
    };
    while (i < n) {
        const QChar c = script.at(i);
        if (c == u'\'' || c == u'"') {
            // Quoted literal or identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (script.at(j) == c) {
                    // In 'a'';b' the doubled quote is stepped over, so the semicolon stays inside
                    // the literal.
                    if (j + 1 < n && script.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote leaves i past the end, and the rest becomes the last piece.
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            const qsizetype e = script.indexOf(u'\n', i);
            i = e < 0 ? n : e + 1;
        } else if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            const qsizetype e = script.indexOf(u"*/", i + 2);
            i = e < 0 ? n : e + 2;
        } else if (c == u'$') {
            const QString tag = dollarTag(script, i);
            if (tag.isEmpty()) {
                ++i;
            } else {
                // Only the identical tag closes the body, so a "$$" inside "$body$" does not end
                // it.
                const qsizetype e = script.indexOf(tag, i + tag.size());
                i = e < 0 ? n : e + tag.size();
            }
        } else if (c == u';') {
            flush(i);
            ++i;
        } else {
            ++i;
        }
    }
    // The last statement needs no semicolon.
    if (start < n)
        flush(n);
    return out;
}

} // namespace zydb
