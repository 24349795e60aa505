/*
 * Builds the SQL condition and its Chinese description from a list of terms. buildCondition()
 * hands the terms in order to buildTerm(), joins the results and stops at the first refusal.
 * buildTerm() checks the field name, trims each value, passes numbers through normaliseNumber()
 * and quotes the result with quoteLiteral() or likeLiteral() before it picks the comparison. The
 * functions share no changing state; they report refusal by returning false and write their SQL or
 * number result on success alone.
 */
#include "ConditionBuilder.h"

#include <QRegularExpression>

namespace gridtool {

namespace {

// The escape character of LIKE patterns: not a backslash, whose meaning inside literals
// depends on server settings; '!' means nothing special to either engine.
constexpr QChar LikeEscape = u'!';

// A field name goes into the SQL bare, where quoting as a literal cannot help, so it must look
// like an identifier with at most one qualifier: "price" and "g.price" match, "1a", "a b" and
// "a.b.c" do not.
bool isSafeFieldName(const QString &name)
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return re.match(name).hasMatch();
}

QString typeTitle(ValueType type)
{
    return type == ValueType::Integer ? QStringLiteral("整数") : QStringLiteral("数值");
}

} // namespace

// operatorFromTitle() searches this list, so an operator left out here could not be found by its
// title.
QList<Operator> allOperators()
{
    return {Operator::Equal,        Operator::NotEqual,  Operator::Greater,  Operator::Less,
            Operator::GreaterEqual, Operator::LessEqual, Operator::Contains, Operator::BeginsWith,
            Operator::Between,      Operator::IsEmpty};
}

// The titles serve both as display text and as the key for operatorFromTitle(), so they must
// differ from one another.
QString operatorTitle(Operator op)
{
    switch (op) {
    case Operator::Equal:
        return QStringLiteral("等于");
    case Operator::NotEqual:
        return QStringLiteral("不等于");
    case Operator::Greater:
        return QStringLiteral("大于");
    case Operator::Less:
        return QStringLiteral("小于");
    case Operator::GreaterEqual:
        return QStringLiteral("大于等于");
    case Operator::LessEqual:
        return QStringLiteral("小于等于");
    case Operator::Contains:
        return QStringLiteral("包含");
    case Operator::BeginsWith:
        return QStringLiteral("开头是");
    case Operator::Between:
        return QStringLiteral("介于");
    case Operator::IsEmpty:
        return QStringLiteral("为空");
    }
    // Reached just for a value outside the enum. The switch has no default, which lets the
    // compiler warn when a new operator has no title.
    return {};
}

bool operatorFromTitle(const QString &title, Operator *op)
{
    for (Operator o : allOperators()) {
        if (operatorTitle(o) == title) {
            *op = o;
            return true;
        }
    }
    // *op keeps its old value when no title matches.
    return false;
}

int operatorValueCount(Operator op)
{
    if (op == Operator::IsEmpty)
        return 0;
    return op == Operator::Between ? 2 : 1;
}

// For example, O'Brien becomes 'O''Brien'.
bool quoteLiteral(const QString &text, QString *literal)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    *literal = out;
    return true;
}

// Escaping comes first and quoting second, so quoteLiteral() sees the finished pattern. With a
// leading wildcard, 50% becomes '%50!%%' escape '!': the middle percent sign is the typed one, the
// outer two are wildcards.
bool likeLiteral(const QString &text, bool leadingWildcard, QString *literal)
{
    QString pattern;
    pattern.reserve(text.size() + 4);
    if (leadingWildcard)
        pattern += u'%';
    for (QChar c : text) {
        // The escape character needs escaping as well: a typed "a!" would otherwise give "a!%",
        // where the closing wildcard is read as a plain percent sign.
        if (c == u'%' || c == u'_' || c == LikeEscape)
            pattern += LikeEscape;
        pattern += c;
    }
    pattern += u'%';
    QString quoted;
    if (!quoteLiteral(pattern, &quoted))
        return false;
    *literal = quoted + QStringLiteral(" escape '") + LikeEscape + u'\'';
    return true;
}

bool normaliseNumber(const QString &text, ValueType type, QString *number)
{
    const QString t = text.trimmed();
    if (type == ValueType::Integer) {
        // Eighteen digits fit into a qlonglong, so a text that matches does not overflow.
        static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]{1,18}$"));
        if (!re.match(t).hasMatch())
            return false;
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (!ok)
            return false;
        *number = QString::number(v);
        return true;
    }
    // Decimals are handled as text and do not pass through a double, so typed digits and trailing
    // zeros survive: "1.50" stays "1.50".
    static const QRegularExpression re(QStringLiteral("^([+-]?)([0-9]{1,18})?(\\.[0-9]{0,12})?$"));
    const auto m = re.match(t);
    // The pattern also matches "", "-" and ".", which hold no digit; they are refused here. "5."
    // and ".5" are accepted and become "5" and "0.5".
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).size() < 2))
        return false;
    QString intPart = m.captured(2);
    // The last digit is kept even when it is zero: "007.5" becomes "7.5" and "000" becomes "0".
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString frac = m.captured(3) == QStringLiteral(".") ? QString() : m.captured(3);
    const QString sign = m.captured(1) == QStringLiteral("-") ? QStringLiteral("-") : QString();
    *number = sign + intPart + frac;
    return true;
}

bool buildTerm(const ConditionTerm &term, QString *sql, QString *error)
{
    const QueryField &f = term.field;
    if (!isSafeFieldName(f.name)) {
        *error = QStringLiteral("字段名“%1”不正确。").arg(f.name);
        return false;
    }
    const QString title = f.title.isEmpty() ? f.name : f.title;
    const bool numeric = f.type != ValueType::Text;

    // Handled before the value checks, because this operator has no value. Only text columns are
    // compared with '', which PostgreSQL would reject as a number.
    if (term.op == Operator::IsEmpty) {
        *sql = numeric ? QStringLiteral("%1 is null").arg(f.name)
                       : QStringLiteral("(%1 is null or %1 = '')").arg(f.name);
        return true;
    }

    // The values, checked and quoted.
    QStringList literals;
    const QStringList raw = term.op == Operator::Between ? QStringList {term.value, term.value2}
                                                         : QStringList {term.value};
    for (const QString &value : raw) {
        if (value.trimmed().isEmpty()) {
            *error = QStringLiteral("请输入“%1”的值。").arg(title);
            return false;
        }
        // The answer text separates the condition from the description by "|".
        if (value.contains(u'|')) {
            *error = QStringLiteral("“%1”的值中不能含有“|”。").arg(title);
            return false;
        }
        QString v = value.trimmed();
        // Contains and BeginsWith keep a number as typed, since leading zeros matter when matching
        // text: "01" is not reduced to "1". For the other operators v is replaced by the
        // normalised number.
        if (numeric && term.op != Operator::Contains && term.op != Operator::BeginsWith
            && !normaliseNumber(value, f.type, &v)) {
            *error
                = QStringLiteral("“%1”应为%2，“%3”不是%2。").arg(title, typeTitle(f.type), value);
            return false;
        }
        QString literal;
        const bool ok = term.op == Operator::Contains ? likeLiteral(v, true, &literal)
            : term.op == Operator::BeginsWith         ? likeLiteral(v, false, &literal)
                                                      : quoteLiteral(v, &literal);
        if (!ok) {
            *error = QStringLiteral("“%1”的值中有不能使用的控制字符。").arg(title);
            return false;
        }
        literals << literal;
    }

    // Indexed by the operator's enum value, so the entries must stay in the order of the first six
    // enumerators: GreaterEqual is 4 and gives ">=".
    static const char *const compare[] = {"=", "<>", ">", "<", ">=", "<="};
    switch (term.op) {
    case Operator::Equal:
    case Operator::NotEqual:
    case Operator::Greater:
    case Operator::Less:
    case Operator::GreaterEqual:
    // All parts go into one arg() call, which replaces in a single pass, so a "%2" typed inside a
    // value is left alone.
    case Operator::LessEqual:
        *sql = QStringLiteral("%1 %2 %3")
                   .arg(f.name, QLatin1String(compare[int(term.op)]), literals[0]);
        return true;
    case Operator::Contains:
    case Operator::BeginsWith: {
        // Numbers are matched by their text.
        const QString lhs
            = numeric ? QStringLiteral("cast(%1 as varchar(40))").arg(f.name) : f.name;
        *sql = QStringLiteral("%1 like %2").arg(lhs, literals[0]);
        return true;
    }
    case Operator::Between:
        *sql = QStringLiteral("%1 between %2 and %3").arg(f.name, literals[0], literals[1]);
        return true;
    // IsEmpty has returned above; the case is here to keep the switch complete.
    case Operator::IsEmpty:
        break;
    }
    *error = QStringLiteral("不认识的比较方式。");
    return false;
}

// The terms are joined without inner grouping, so SQL precedence applies: a or b and c means a or
// (b and c). On a refusal ok stays false and error holds the text from buildTerm().
BuiltCondition buildCondition(const QList<ConditionTerm> &terms)
{
    BuiltCondition result;
    QStringList sqlParts;
    QStringList descParts;
    for (int i = 0; i < terms.size(); ++i) {
        const ConditionTerm &t = terms[i];
        QString sql;
        if (!buildTerm(t, &sql, &result.error))
            return result;
        const QString join = i == 0 ? QString()
            : t.orWithPrevious      ? QStringLiteral("or ")
                                    : QStringLiteral("and ");
        const QString joinTitle = i == 0 ? QString()
            : t.orWithPrevious           ? QStringLiteral("或者 ")
                                         : QStringLiteral("并且 ");
        sqlParts << join + sql;
        // The description shows the value as typed apart from outer spaces, so "007" on an integer
        // field reads 007 here while the condition holds '7'.
        QString desc
            = (t.field.title.isEmpty() ? t.field.name : t.field.title) + u' ' + operatorTitle(t.op);
        if (t.op == Operator::Between)
            desc += QStringLiteral(" %1 和 %2").arg(t.value.trimmed(), t.value2.trimmed());
        else if (t.op != Operator::IsEmpty)
            desc += u' ' + t.value.trimmed();
        descParts << joinTitle + desc;
    }
    result.ok = true;
    // No terms means no restriction; the always true condition lets the caller append it like any
    // other.
    if (terms.isEmpty()) {
        result.condition = QStringLiteral("(0=0)");
        result.description = QStringLiteral("全部");
        return result;
    }
    // In parentheses, so that an "or" inside cannot widen the statement it is appended to.
    result.condition = u'(' + sqlParts.join(u' ') + u')';
    result.description = descParts.join(u' ');
    return result;
}

} // namespace gridtool
