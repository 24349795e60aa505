/*
 * Turns a filter text into a tree of comparisons and tests rows against it. parse() splits the
 * text into tokens and builds the tree by recursive descent, bind() resolves field names to
 * indexes and converts the literals to the field types, and matches() evaluates the tree for one
 * row. bind() has to run before matches(), with the fields in the same order as the values of the
 * rows. Errors in the text surface as FilterError in the first two steps, with a character
 * position where the syntax is at fault.
 */
#include "db/Filter.h"

#include "db/Error.h"
#include "db/Statement.h"

#include <QDate>

#include <cmath>

namespace db::detail {

namespace {

enum class Tok { Name, String, Number, Op, LParen, RParen, And, Or, Not, Null, End };

struct Token
{
    Tok kind = Tok::End;
    QString text;
    int pos = 0; // 1-based
};

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// One side of a comparison. The parser sets kind, text and wildcard; bindNode() adds field and
// type for a field, or value for a literal that is not matched as a wildcard.
struct Operand
{
    enum Kind { Field, String, Number, Null } kind = Null;
    QString text; // name or literal text
    int field = -1; // bound field index
    FieldType type = FieldType::Text;
    QVariant value; // literal converted to the other side's field type
    bool wildcard = false;
};

// Throws in every case, which is why the callers need no return or break after it.
[[noreturn]] void fail(const QString &text, int pos, const QString &what)
{
    throw FilterError(
        QStringLiteral("过滤条件“%1”有误（第 %2 个字符处）：%3").arg(text).arg(pos).arg(what));
}

// A sign belongs to the number when no operand stands before it: at the start, after an
// operator, "(", "and", "or" or "not".
bool startsOperand(const QVector<Token> &before)
{
    // In QTY=-5 the sign follows an operator and the number is -5. In QTY -5 it follows a name, so
    // tokenize() rejects it as an unknown character.
    if (before.isEmpty())
        return true;
    const Tok kind = before.last().kind;
    return kind == Tok::Op || kind == Tok::LParen || kind == Tok::And || kind == Tok::Or
        || kind == Tok::Not;
}

// The list ends with an End token placed one past the last character, at 5 for a text of 4
// characters. The parser relies on it to stop and to report an incomplete condition.
QVector<Token> tokenize(const QString &s)
{
    QVector<Token> out;
    const int n = s.size();
    int i = 0;
    while (true) {
        while (i < n && s.at(i).isSpace())
            ++i;
        Token t;
        t.pos = i + 1;
        if (i >= n) {
            out << t;
            return out;
        }
        const QChar c = s.at(i);
        if (c == QLatin1Char('\'')) {
            QString v;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s.at(j) == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one quote inside the text: 'it''s' gives it's.
                    // A single one closes the literal.
                    if (j + 1 < n && s.at(j + 1) == QLatin1Char('\'')) {
                        v += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                v += s.at(j++);
            }
            if (!closed)
                fail(s, t.pos, QStringLiteral("引号没有结束"));
            t.kind = Tok::String;
            t.text = v;
            i = j + 1;
        } else if (c == QLatin1Char('[')) {
            // Brackets allow names with blanks, and names such as [and] or [null] that would
            // otherwise be read as keywords. The first ] ends the name.
            const int j = s.indexOf(QLatin1Char(']'), i + 1);
            if (j < 0)
                fail(s, t.pos, QStringLiteral("方括号没有结束"));
            t.kind = Tok::Name;
            t.text = s.mid(i + 1, j - i - 1).trimmed();
            if (t.text.isEmpty())
                fail(s, t.pos, QStringLiteral("方括号中没有字段名"));
            i = j + 1;
        } else if (c.isDigit()
                   || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i + 1 < n
                       && s.at(i + 1).isDigit() && startsOperand(out))) {
            int j = i + 1;
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            t.kind = Tok::Number;
            t.text = s.mid(i, j - i);
            bool ok = false;
            t.text.toDouble(&ok);
            if (!ok)
                fail(s, t.pos, QStringLiteral("数字“%1”无效").arg(t.text));
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_')))
                ++j;
            t.text = s.mid(i, j - i);
            const QString low = t.text.toLower();
            // Keywords are recognised in any case, so AND and and are the same. The token keeps
            // its text as written for messages and the field lookup.
            t.kind = low == QLatin1String("and") ? Tok::And
                : low == QLatin1String("or")     ? Tok::Or
                : low == QLatin1String("not")    ? Tok::Not
                : low == QLatin1String("null")   ? Tok::Null
                                                 : Tok::Name;
            i = j;
        } else if (c == QLatin1Char('(')) {
            t.kind = Tok::LParen;
            ++i;
        } else if (c == QLatin1Char(')')) {
            t.kind = Tok::RParen;
            ++i;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')
                   || c == QLatin1Char('!')) {
            QString op(c);
            // Takes a second character only if the pair is <>, <=, >= or !=. So <= is one
            // operator, while => becomes = followed by >, which the parser then refuses.
            if (i + 1 < n) {
                const QChar d = s.at(i + 1);
                if ((c == QLatin1Char('<') && (d == QLatin1Char('>') || d == QLatin1Char('=')))
                    || (c == QLatin1Char('>') && d == QLatin1Char('='))
                    || (c == QLatin1Char('!') && d == QLatin1Char('=')))
                    op += d;
            }
            if (op == QLatin1String("!"))
                fail(s, t.pos, QStringLiteral("无法识别的字符“!”"));
            t.kind = Tok::Op;
            t.text = op;
            i += op.size();
        } else {
            fail(s, t.pos, QStringLiteral("无法识别的字符“%1”").arg(c));
        }
        out << t;
    }
}

} // namespace

// And and Or use both children, Not only a, and Cmp has none but uses lhs, rhs and op. After
// parsing, the lhs of a Cmp is a field.
struct FilterExpr::Node
{
    enum Kind { And, Or, Not, Cmp } kind = Cmp;
    std::unique_ptr<Node> a, b;
    Operand lhs, rhs;
    Op op = Op::Eq;
};

namespace {

// One method per level of precedence: or binds weakest, then and, then not, then a comparison or a
// group in parentheses. Each method consumes its part of the tokens and returns the subtree that
// it owns.
class Parser
{
public:
    Parser(const QString &text, QVector<Token> toks)
        : m_text(text)
        , m_toks(std::move(toks))
    { }

    std::unique_ptr<FilterExpr::Node> parseAll()
    {
        auto n = parseOr();
        // A complete condition must use up all tokens. In A=1 B=2 the parser stops at B and
        // reports that and or or is expected there.
        if (peek().kind != Tok::End)
            fail(m_text, peek().pos,
                 peek().kind == Tok::RParen ? QStringLiteral("多余的右括号")
                                            : QStringLiteral("此处应为 and 或 or"));
        return n;
    }

private:
    const Token &peek() const { return m_toks.at(m_pos); }
    // End is taken only in parseOperand() and as the operator in parseComparison(), and both then
    // throw, so m_pos does not run past the list.
    Token take() { return m_toks.at(m_pos++); }

    // A=1 or B=2 and C=3 becomes Or(A=1, And(B=2, C=3)), because the operands come from
    // parseAnd(). Several or in a row nest to the left.
    std::unique_ptr<FilterExpr::Node> parseOr()
    {
        auto left = parseAnd();
        while (peek().kind == Tok::Or) {
            take();
            auto n = std::make_unique<FilterExpr::Node>();
            n->kind = FilterExpr::Node::Or;
            n->a = std::move(left);
            n->b = parseAnd();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<FilterExpr::Node> parseAnd()
    {
        auto left = parseNot();
        while (peek().kind == Tok::And) {
            take();
            auto n = std::make_unique<FilterExpr::Node>();
            n->kind = FilterExpr::Node::And;
            n->a = std::move(left);
            n->b = parseNot();
            left = std::move(n);
        }
        return left;
    }

    // not takes only the next comparison, group or further not: not A=1 and B=2 is And(Not(A=1),
    // B=2).
    std::unique_ptr<FilterExpr::Node> parseNot()
    {
        if (peek().kind == Tok::Not) {
            take();
            auto n = std::make_unique<FilterExpr::Node>();
            n->kind = FilterExpr::Node::Not;
            n->a = parseNot();
            return n;
        }
        if (peek().kind == Tok::LParen) {
            // The opening token is kept for its position, so that a missing bracket can be
            // reported together with its partner. Parentheses leave no node of their own; they
            // only shape the tree.
            const Token open = take();
            auto n = parseOr();
            if (peek().kind != Tok::RParen)
                fail(m_text, peek().pos,
                     QStringLiteral("缺少与第 %1 个字符处左括号配对的右括号").arg(open.pos));
            take();
            return n;
        }
        return parseComparison();
    }

    Operand parseOperand()
    {
        const Token t = take();
        Operand o;
        o.text = t.text;
        switch (t.kind) {
        case Tok::Name:
            o.kind = Operand::Field;
            break;
        case Tok::String:
            o.kind = Operand::String;
            // Only quoted text can be a pattern. bindNode() drops the mark again where the
            // operator is not = or <>.
            o.wildcard = t.text.contains(QLatin1Char('*'));
            break;
        case Tok::Number:
            o.kind = Operand::Number;
            break;
        case Tok::Null:
            o.kind = Operand::Null;
            break;
        case Tok::End:
            fail(m_text, t.pos, QStringLiteral("条件不完整"));
        default:
            fail(m_text, t.pos, QStringLiteral("此处应为字段名或值"));
        }
        return o;
    }

    std::unique_ptr<FilterExpr::Node> parseComparison()
    {
        // The start of the comparison, for errors that concern it as a whole and not one token.
        const int at = peek().pos;
        auto n = std::make_unique<FilterExpr::Node>();
        n->lhs = parseOperand();
        const Token op = take();
        if (op.kind != Tok::Op)
            fail(m_text, op.pos, QStringLiteral("此处应为比较运算符（= <> < > <= >=）"));
        n->op = op.text == QLatin1String("=")                                    ? Op::Eq
            : (op.text == QLatin1String("<>") || op.text == QLatin1String("!=")) ? Op::Ne
            : op.text == QLatin1String("<")                                      ? Op::Lt
            : op.text == QLatin1String(">")                                      ? Op::Gt
            : op.text == QLatin1String("<=")                                     ? Op::Le
                                                                                 : Op::Ge;
        n->rhs = parseOperand();
        // Two literals are refused, null = null included, since bindNode() takes the type for the
        // conversion from the field.
        if (n->lhs.kind != Operand::Field && n->rhs.kind != Operand::Field)
            fail(m_text, at, QStringLiteral("比较的一边应为字段名"));
        if ((n->lhs.kind == Operand::Null || n->rhs.kind == Operand::Null) && n->op != Op::Eq
            && n->op != Op::Ne)
            fail(m_text, at, QStringLiteral("null 只能用 = 或 <> 比较"));
        // The field goes to the left, so evaluation has one shape.
        if (n->lhs.kind != Operand::Field) {
            std::swap(n->lhs, n->rhs);
            // Swapping the sides mirrors the operator: 5 < QTY becomes QTY > 5. Equal and unequal
            // read the same both ways and stay.
            switch (n->op) {
            case Op::Lt:
                n->op = Op::Gt;
                break;
            case Op::Gt:
                n->op = Op::Lt;
                break;
            case Op::Le:
                n->op = Op::Ge;
                break;
            case Op::Ge:
                n->op = Op::Le;
                break;
            default:
                break;
            }
        }
        return n;
    }

    QString m_text;
    QVector<Token> m_toks;
    int m_pos = 0;
};

bool isNumeric(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Fixed || t == FieldType::Float;
}

// Walks the tree and changes the comparisons in place. The null check covers the empty filter and
// the unused second child of Not.
void bindNode(FilterExpr::Node *n, const QVector<FieldDef> &fields, const QString &text)
{
    if (!n)
        return;
    if (n->kind != FilterExpr::Node::Cmp) {
        bindNode(n->a.get(), fields, text);
        bindNode(n->b.get(), fields, text);
        return;
    }
    // Names compare without regard to case, and the first field that fits wins.
    auto bindField = [&](Operand &o) {
        o.field = -1;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).name.compare(o.text, Qt::CaseInsensitive) == 0) {
                o.field = i;
                break;
            }
        }
        if (o.field < 0)
            throw FilterError(QStringLiteral("过滤条件“%1”有误：没有字段“%2”").arg(text, o.text));
        o.type = fields.at(o.field).type;
    };
    bindField(n->lhs);
    if (n->rhs.kind == Operand::Field) {
        bindField(n->rhs);
        return;
    }
    if (n->rhs.kind == Operand::Null)
        return;
    const FieldType t = n->lhs.type;
    // The value stays unset for a pattern, so evalCmp() has to test wildcard before it reads the
    // value.
    if (n->rhs.wildcard && (n->op == Op::Eq || n->op == Op::Ne))
        return; // matched against the field's text
    // With < or > a star is an ordinary character: NAME < 'A*' compares with the two characters
    // A*.
    n->rhs.wildcard = false;
    // An empty value of a number or date field asks for the rows without a value.
    if (t != FieldType::Text && n->rhs.kind == Operand::String && n->rhs.text.trimmed().isEmpty()
        && (n->op == Op::Eq || n->op == Op::Ne)) {
        n->rhs.kind = Operand::Null;
        return;
    }
    if (t == FieldType::Text) {
        // A number next to a text field is compared as written: CODE = 5 finds the text 5 but not
        // 05.
        n->rhs.value = n->rhs.text;
        return;
    }
    bool ok = false;
    // Converted once here, so that a value of the wrong type fails before any row is tested and
    // evaluation need not parse it again.
    n->rhs.value = convertTo(n->rhs.text, t, &ok);
    if (!ok || n->rhs.value.isNull())
        throw FilterError(QStringLiteral("过滤条件“%1”有误：值“%2”与字段“%3”的类型不符")
                              .arg(text, n->rhs.text, n->lhs.text));
}

// Needs only == and < of the type; the other operators are derived, for example a <= b as not b <
// a.
template<typename T> bool compareWith(Op op, const T &a, const T &b)
{
    switch (op) {
    case Op::Eq:
        return a == b;
    case Op::Ne:
        return !(a == b);
    case Op::Lt:
        return a < b;
    case Op::Gt:
        return b < a;
    case Op::Le:
        return !(b < a);
    case Op::Ge:
        return !(a < b);
    }
    return false;
}

// Requires a bound node, as lhs.field indexes the row directly. The order of the tests matters:
// null, field and pattern operands have no converted value and must be handled before the typed
// comparisons.
bool evalCmp(const FilterExpr::Node &n, const QVector<QVariant> &row)
{
    const QVariant &v = row.at(n.lhs.field);
    const FieldType t = n.lhs.type;
    // A text without a value reads as the empty text.
    const bool isNull = t == FieldType::Text ? v.toString().isEmpty() : v.isNull();
    if (n.rhs.kind == Operand::Null)
        return n.op == Op::Eq ? isNull : !isNull;
    if (n.rhs.kind == Operand::Field) {
        const QVariant &w = row.at(n.rhs.field);
        // A missing value on either side makes the comparison false, also for <>.
        if (v.isNull() || w.isNull())
            return false;
        // Numbers of different field types meet as doubles. Other pairs are compared by their
        // text, so their order is that of the characters.
        if (isNumeric(t) && isNumeric(n.rhs.type))
            return compareWith(n.op, v.toDouble(), w.toDouble());
        return compareWith(n.op, valueText(v, t), valueText(w, n.rhs.type));
    }
    if (n.rhs.wildcard) {
        const bool m = wildcardMatch(valueText(v, t), n.rhs.text, Qt::CaseSensitive);
        // <> is the plain opposite of the match, and case counts in both.
        return n.op == Op::Eq ? m : !m;
    }
    if (t == FieldType::Text)
        return compareWith(n.op, v.toString(), n.rhs.value.toString());
    // A number or date without a value meets no comparison with a literal, not even <>. So QTY <>
    // 5 leaves such a row out, while not QTY = 5 lets it in, because eval() turns the false
    // around.
    if (v.isNull())
        return false;
    switch (t) {
    // Whole numbers are compared as 64-bit integers, as a double would blur values above 2^53.
    case FieldType::Integer:
        return compareWith(n.op, v.toLongLong(), n.rhs.value.toLongLong());
    case FieldType::Date:
        return compareWith(n.op, v.toDate(), n.rhs.value.toDate());
    default:
        return compareWith(n.op, v.toDouble(), n.rhs.value.toDouble());
    }
}

// Works with true and false only, without SQL's unknown. The right side of and or or is evaluated
// only when the left has not settled the result.
bool eval(const FilterExpr::Node &n, const QVector<QVariant> &row)
{
    switch (n.kind) {
    case FilterExpr::Node::And:
        return eval(*n.a, row) && eval(*n.b, row);
    case FilterExpr::Node::Or:
        return eval(*n.a, row) || eval(*n.b, row);
    case FilterExpr::Node::Not:
        return !eval(*n.a, row);
    case FilterExpr::Node::Cmp:
        return evalCmp(n, row);
    }
    return false;
}

} // namespace

// Defined here, where Node is complete, because deleting the tree needs the full type.
FilterExpr::~FilterExpr() = default;

// Checks the syntax only; unknown fields and unfit values show up in bind(). A blank text gives an
// expression without a root, which matches every row.
std::shared_ptr<FilterExpr> FilterExpr::parse(const QString &text)
{
    std::shared_ptr<FilterExpr> e(new FilterExpr);
    e->m_text = text;
    if (text.trimmed().isEmpty())
        return e;
    Parser p(text, tokenize(text));
    e->m_root = p.parseAll();
    return e;
}

// Does nothing for a blank filter. The positions in fields become the indexes that matches() uses,
// so a changed field list needs a new bind().
void FilterExpr::bind(const QVector<FieldDef> &fields)
{
    bindNode(m_root.get(), fields, m_text);
}

bool FilterExpr::matches(const QVector<QVariant> &row) const
{
    return !m_root || eval(*m_root, row);
}

// A star stands for any run of characters, also an empty one, and all others stand for themselves.
// The whole text has to fit, so an empty pattern matches only an empty text.
bool wildcardMatch(const QString &text, const QString &pattern, Qt::CaseSensitivity cs)
{
    // Greedy matching with backtracking to the last star: linear in practice.
    int t = 0, p = 0, star = -1, mark = 0;
    const int tn = text.size(), pn = pattern.size();
    auto same = [&](QChar a, QChar b) {
        return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    while (t < tn) {
        if (p < pn && pattern.at(p) == QLatin1Char('*')) {
            // star remembers where the pattern's last star is, mark where the text after that
            // star's run begins. The run starts out empty.
            star = p++;
            mark = t;
        } else if (p < pn && same(pattern.at(p), text.at(t))) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // On a mismatch the last star takes one more character and the rest is tried again.
            // For abcbd and a*bd, the first b fits but c is not d; the star then takes b and c,
            // and bd fits the end.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, each standing for
    // nothing.
    while (p < pn && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pn;
}

} // namespace db::detail
