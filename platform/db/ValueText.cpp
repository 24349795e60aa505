/*
 * Turns values into text, either by field type or by a number picture. For a picture, the sign of
 * the value picks a section, which is cut into prefix, digit marks and suffix; the number is
 * rounded to the most decimals allowed, then trimmed, padded and grouped.
 */
#include "db/ValueText.h"

#include <QDate>

#include <cmath>

namespace db::detail {

QString valueText(const QVariant &value, FieldType type)
{
    if (value.isNull())
        return QString();
    switch (type) {
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::Fixed:
    case FieldType::Float:
        // 15 significant digits hide binary noise, so 0.1 + 0.2 gives "0.3". From 1e15 on the text
        // has an exponent.
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Date:
        return value.toDate().toString(Qt::ISODate);
    case FieldType::Text:
        break;
    }
    return value.toString();
}

QString formatNumber(double value, const QString &picture)
{
    const QStringList sections = picture.split(QLatin1Char(';'));
    QString section = sections.at(0);
    bool minus = value < 0;
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        // The negative section brings its own sign: "0.00;(0.00)" shows -5 as "(5.00)".
        minus = false;
    } else if (value == 0 && sections.size() >= 3 && !sections.at(2).isEmpty()) {
        section = sections.at(2);
    }
    const double abs = std::fabs(value);
    static const QString marks = QStringLiteral("0#.,");
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i) {
        if (marks.contains(section.at(i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    auto literal = [](QString s) {
        return s.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    };
    // A section without digit marks is plain text: "0;-0;none" shows zero as "none".
    if (first < 0)
        return literal(section);
    const QString prefix = literal(section.left(first));
    const QString suffix = literal(section.mid(last + 1));
    const QString core = section.mid(first, last - first + 1);
    const bool group = core.contains(QLatin1Char(','));
    const int dot = core.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? core : core.left(dot);
    const QString fracPart = dot < 0 ? QString() : core.mid(dot + 1);
    const int minInt = intPart.count(QLatin1Char('0'));
    const int minFrac = fracPart.count(QLatin1Char('0'));
    const int maxFrac = minFrac + fracPart.count(QLatin1Char('#'));

    QString digits = QString::number(abs, 'f', maxFrac);
    QString intDigits = digits, fracDigits;
    const int p = digits.indexOf(QLatin1Char('.'));
    if (p >= 0) {
        intDigits = digits.left(p);
        fracDigits = digits.mid(p + 1);
    }
    // Only decimals beyond the "0" marks are trimmed: with "0.0##", 2.5 goes from "2.500" to
    // "2.5", and 2 stops at "2.0".
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    // "#.##" shows 0.5 as ".5" and zero as an empty number.
    if (intDigits == QLatin1String("0") && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(QLatin1Char('0'));
    if (group) {
        // Goes from right to left, so an inserted comma does not shift the places still to come:
        // 1234567 becomes "1234,567", then "1,234,567".
        for (int i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, QLatin1Char(','));
    }
    QString number = intDigits;
    if (!fracDigits.isEmpty())
        number += QLatin1Char('.') + fracDigits;
    // Checked after rounding, so -0.004 with "0.00" shows "0.00" and not "-0.00".
    bool allZero = true;
    for (QChar c : number) {
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    }
    if (minus && !allZero)
        number.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

} // namespace db::detail
