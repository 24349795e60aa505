/*
 * Provides text helpers for formatting, splitting, replacing, casing and trimming, together with
 * thin wrappers for two system values and a lookup for a missing record. The text helpers build on
 * each other: splitting into words strips leading spaces and then cuts one word at a time, and a
 * case-blind replacement searches in lower-cased copies. None of them keeps state between calls.
 */
#include "common/TextUtils.h"

#include "db/Query.h"
#include "os/System.h"

namespace {

// Pads to two digits, 7 to "07"; a longer number is not cut.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatLogDate(const QDateTime &when)
{
    const QDate date = when.date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(date.month()), twoDigits(date.day()));
}

QString FormatLogTime(const QDateTime &when)
{
    const QTime time = when.time();
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(time.hour()), twoDigits(time.minute()), twoDigits(time.second()));
}

QString SplitField(const QString &text, QChar separator, QChar side)
{
    const char16_t s = side.unicode();
    const bool left = s == u'L' || s == u'l';
    const bool right = s == u'R' || s == u'r';
    if (!left && !right)
        return text;
    const qsizetype p = text.indexOf(separator);
    if (p < 0)
        return text;
    // Only the first separator counts: "A|B|C" split at "|" gives "A" on the left and "B|C" on the
    // right.
    return left ? text.left(p) : text.mid(p + 1);
}

QString StripLeading(const QString &text, QChar c)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == c)
        ++i;
    return text.mid(i);
}

// A leading space ends the word at once: " ab" returns an empty word and leaves "ab". Callers
// strip leading spaces first.
QString NextWord(QString &text)
{
    const qsizetype p = text.indexOf(QLatin1Char(' '));
    QString word;
    if (p < 0) {
        word = TrimControl(text);
        text.clear();
    } else {
        word = TrimControl(text.left(p));
        text = text.mid(p + 1);
    }
    return word;
}

void SplitWords(const QString &text, QStringList &list)
{
    QString rest = text;
    do {
        rest = StripLeading(rest, QLatin1Char(' '));
        const QString word = NextWord(rest);
        // For "a  " the second round starts with a single space, strips it and gets an empty word,
        // which must not be added. The same goes for an empty text and for a word made of control
        // characters only.
        if (!word.isEmpty())
            list.append(word);
    } while (!rest.isEmpty());
}

QString ReplaceText(const QString &text, const QString &search, const QString &replacement,
                    bool caseSensitive)
{
    // An empty needle would be found at the same position again and again, and the loop would
    // never end.
    if (search.isEmpty())
        return text;
    // ASCII lower-casing keeps every character in place, so positions found in the folded
    // texts are positions in the texts given.
    const QString haystack = caseSensitive ? text : AsciiLower(text);
    const QString needle = caseSensitive ? search : AsciiLower(search);
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = haystack.indexOf(needle, from);
        if (p < 0) {
            result += QStringView(text).mid(from);
            break;
        }
        // Copied from the given text, not the folded one, so the parts between matches keep their
        // case. Replacing "x" by "xy" in "aXbx" gives "axybxy": the search goes on behind each
        // match in the source, never in the result.
        result += QStringView(text).mid(from, p - from);
        result += replacement;
        from = p + needle.size();
    }
    return result;
}

QString GetComputerNameText()
{
    return os::computerName();
}

QString GetCurrentDirText()
{
    return os::workingDirectory();
}

bool RecordAbsent(const QString &table, const QString &keyField, const QString &keyValue,
                  const QString &databaseName)
{
    db::Query query;
    query.setDatabaseName(databaseName);
    // Table and field names cannot be bound as parameters, so they become part of the SQL text;
    // only the value is bound.
    query.setSql({QStringLiteral("select ") + keyField + QStringLiteral(" from ") + table
                  + QStringLiteral(" where ") + keyField + QStringLiteral("=:mstr")});
    query.bind(QStringLiteral("mstr"), keyValue);
    query.open();
    const bool absent = query.isEmpty();
    query.close();
    return absent;
}

QString AsciiUpper(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        // The two cases lie 32 codes apart. Letters such as "ä" stay as they are, and the length
        // never changes, as it could with Qt's own upper-casing.
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}

QString AsciiLower(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return result;
}

QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    // Stops at begin, so a text of blanks only gives an empty result.
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
