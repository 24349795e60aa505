/*
 * Guards cells against being run as formulas and undoes the guard on reading; both directions skip
 * leading apostrophes and test the same next character, so they agree on which texts carry an
 * added one.
 */
#include "io/CellText.h"

#include <QRegularExpression>

namespace io {

namespace {

bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// The index of the first character after the leading apostrophes.
qsizetype afterApostrophes(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'\'')
        ++i;
    return i;
}

bool plainNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d{1,3}(,\\d{3})+|\\d+)?(\\.\\d+)?([eE][+-]?\\d+)?$"));
    // The pattern alone would also match an empty text or a lone sign, so the second character
    // must be a digit or a point.
    return text.size() > 1 && (text.at(1).isDigit() || text.at(1) == u'.')
        && number.match(text).hasMatch();
}

} // namespace

QString FormulaSafeText(const QString &text)
{
    const qsizetype i = afterApostrophes(text);
    // The number exemption holds only without apostrophes: "-5" stays, but "'-5" becomes "''-5",
    // since reading takes one off.
    if (i >= text.size() || !startsFormula(text.at(i)) || (i == 0 && plainNumber(text)))
        return text;
    return u'\'' + text;
}

QString FromFormulaSafeText(const QString &text)
{
    const qsizetype i = afterApostrophes(text);
    if (i == 0 || i >= text.size() || !startsFormula(text.at(i)))
        return text;
    return text.mid(1);
}

} // namespace io
