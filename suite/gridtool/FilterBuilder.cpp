/*
 * Turns the filter rows into one filter text and a readable description. buildFilter() takes the
 * terms in order: it checks the field name, then cleans and checks the values, then writes the
 * comparison and joins it to those before. The first bad term ends the run with a message in
 * error, and condition and description are filled in only after the last term has passed.
 */
#include "FilterBuilder.h"

#include <QRegularExpression>

namespace gridtool {

namespace {

// Doubles each quote before adding the outer pair, so a quote in the value can't end the literal:
// O'Neil becomes 'O''Neil'.
QString filterLiteral(const QString &text)
{
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

// The name enters the filter text unquoted, so it has to look like an identifier: "2nd", "a b" and
// an empty name fail.
bool isFieldName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

} // namespace

QList<Operator> filterOperators()
{
    return allOperators();
}

BuiltCondition buildFilter(const QList<ConditionTerm> &terms)
{
    BuiltCondition result;
    QStringList parts;
    QStringList desc;
    for (const ConditionTerm &t : terms) {
        const QueryField &f = t.field;
        const QString title = f.title.isEmpty() ? f.name : f.title;
        if (!isFieldName(f.name)) {
            result.error = QStringLiteral("字段名“%1”不正确。").arg(f.name);
            return result;
        }
        QStringList values;
        const int count = operatorValueCount(t.op);
        // Takes just as many values as the operator uses, so a leftover second value is neither
        // checked nor written. The switch below relies on this count when it reads values[0] and
        // values[1].
        for (const QString &raw : QStringList {t.value, t.value2}.mid(0, count)) {
            QString v = raw.trimmed();
            if (v.isEmpty()) {
                result.error = QStringLiteral("请输入“%1”的值。").arg(title);
                return result;
            }
            if (v.contains(QChar(0)) || v.contains(u'\n') || v.contains(u'\r')) {
                result.error = QStringLiteral("“%1”的值中有不能使用的控制字符。").arg(title);
                return result;
            }
            // Contains and BeginsWith skip the number check whatever the field's type; for the
            // others normaliseNumber() writes its form back into v.
            const bool pattern = t.op == Operator::Contains || t.op == Operator::BeginsWith;
            if (f.type != ValueType::Text && !pattern && !normaliseNumber(v, f.type, &v)) {
                result.error = QStringLiteral("“%1”应为数字，“%2”不是数字。").arg(title, raw);
                return result;
            }
            values << v;
        }
        // Indexed by the operator's number, so the first six enumerators must keep this order.
        static const char *const compare[] = {"=", "<>", ">", "<", ">=", "<="};
        QString term;
        switch (t.op) {
        case Operator::Equal:
        case Operator::NotEqual:
        case Operator::Greater:
        case Operator::Less:
        case Operator::GreaterEqual:
        case Operator::LessEqual:
            // All arguments go into one arg() call: chained calls would replace a "%1" typed in
            // the value.
            term = QStringLiteral("%1 %2 %3")
                       .arg(f.name, QLatin1String(compare[int(t.op)]), filterLiteral(values[0]));
            break;
        case Operator::Contains:
            // The wildcards are added before quoting so that they end up inside the literal: ab
            // gives '*ab*'.
            term = QStringLiteral("%1 = %2").arg(f.name, filterLiteral(u'*' + values[0] + u'*'));
            break;
        case Operator::BeginsWith:
            term = QStringLiteral("%1 = %2").arg(f.name, filterLiteral(values[0] + u'*'));
            break;
        case Operator::Between:
            term = QStringLiteral("(%1 >= %2 and %1 <= %3)")
                       .arg(f.name, filterLiteral(values[0]), filterLiteral(values[1]));
            break;
        case Operator::IsEmpty:
            // An empty text field equals ''; a number without a value only equals null.
            term = f.type == ValueType::Text ? QStringLiteral("%1 = ''").arg(f.name)
                                             : QStringLiteral("%1 = null").arg(f.name);
            break;
        }
        // The first term gets no joining word, so its orWithPrevious has no effect.
        const QString join = parts.isEmpty() ? QString()
            : t.orWithPrevious               ? QStringLiteral("or ")
                                             : QStringLiteral("and ");
        parts << join + term;
        QString d = title + u' ' + operatorTitle(t.op);
        if (count == 2)
            d += QStringLiteral(" %1 和 %2").arg(values[0], values[1]);
        else if (count == 1)
            d += u' ' + values[0];
        desc << d;
    }
    // An empty list of terms also gets here: ok with an empty condition.
    result.ok = true;
    result.condition = parts.join(u' ');
    result.description = desc.join(QStringLiteral("；"));
    return result;
}

} // namespace gridtool
