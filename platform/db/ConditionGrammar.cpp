/*
 * Reads condition and order texts strictly: a text either fits the grammar as a whole or is
 * refused with a reason. Both entry points first cut the text into tokens closed by an End token,
 * then a recursive-descent parser walks them once, left to right, looking at most three tokens
 * ahead. Each parsing step returns false at the first mismatch and leaves its reason in the
 * parser, from where it is copied to the result. Column names are checked against the given
 * ColumnNames during parsing, so a finished tree refers to known columns alone. Callers must look
 * at ok before using the tree or the items.
 */
#include "db/ConditionGrammar.h"

#include <QStringList>

#include <algorithm>

namespace db::grammar {

namespace {

// Longer texts and deeper nesting than a dialog ever makes are refused, so that a parse costs
// little and never runs out of stack.
constexpr qsizetype kMostChars = 65536;
// Counts "not" and "(" together: 64 open at once still pass, the next one is refused.
constexpr int kMostDepth = 64;
// The tree itself may nest half as deep: written anew, each level can take a "not" and a "(",
// and the written text must read again.
constexpr int kMostTreeDepth = 30;

struct Token
{
    // Keywords have no kind of their own: "and" or "like" is a Name until the parser asks word()
    // for it, so the same letters can still be a column name after a qualifier.
    enum Kind { End, Name, Text, Number, Op, Minus, LParen, RParen, Comma, Dot };
    Kind kind = End;
    QString text; // Name: as written; Text: the characters; Number: the digits
    // Has a meaning for Op tokens alone; the others keep the default.
    Compare compare = Compare::Equal;
    qsizetype pos = 0; // 1-based
};

// Compares with ASCII ranges because QChar::isLetter() would also accept Chinese and accented
// letters. The underscore counts as a letter, so it may begin a name.
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Other Unicode spaces, such as the full-width one, are not blanks here and are refused outside a
// text.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Holds more than the permitted operators on purpose: a run like "||" or "~*" is then gathered
// whole and named whole in the reason.
bool isOperatorChar(QChar c)
{
    return QStringView(u"+-*/<>=~!@#%^&|`?").contains(c);
}

// Control characters would be invisible in a message, so they appear as a code: a tab becomes
// "U+0009".
QString shown(QChar c)
{
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return QString(c);
}

// The words that begin another statement or a subquery.
bool isStatementWord(const QString &lower)
{
    // Expects the word in lower case already. The list picks the clearer reason in fail() and
    // prepare(), and in column() it also bars these words as unqualified names.
    static const QStringList words = {
        QStringLiteral("select"), QStringLiteral("with"),      QStringLiteral("values"),
        QStringLiteral("union"),  QStringLiteral("intersect"), QStringLiteral("except"),
        QStringLiteral("from"),   QStringLiteral("table"),     QStringLiteral("exists"),
        QStringLiteral("insert"), QStringLiteral("update"),    QStringLiteral("delete"),
        QStringLiteral("drop"),   QStringLiteral("create"),    QStringLiteral("alter"),
        QStringLiteral("order"),  QStringLiteral("limit"),     QStringLiteral("returning"),
    };
    return words.contains(lower);
}

// Used by column() to turn down a bare keyword where a name or value belongs, before the lookup in
// the known names. Expects lower case.
bool isKeyword(const QString &lower)
{
    static const QStringList words = {
        QStringLiteral("and"),    QStringLiteral("or"),      QStringLiteral("not"),
        QStringLiteral("like"),   QStringLiteral("escape"),  QStringLiteral("between"),
        QStringLiteral("in"),     QStringLiteral("is"),      QStringLiteral("null"),
        QStringLiteral("cast"),   QStringLiteral("as"),      QStringLiteral("varchar"),
        QStringLiteral("asc"),    QStringLiteral("desc"),
    };
    return words.contains(lower);
}

// Splits the text into tokens; the first thing outside the grammar ends it with a reason.
bool tokenize(const QString &text, std::vector<Token> *out, QString *problem)
{
    // On failure the tokens found so far stay in *out; prepare() looks through them for a better
    // reason.
    const qsizetype n = text.size();
    // The loop header does not advance i: each branch must move it forward or return, or the loop
    // would never end.
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        // A null character at the end of the text, so the look-ahead never reads past it.
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        Token t;
        t.pos = i + 1;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (isAsciiLetter(c)) {
            qsizetype j = i;
            while (j < n && (isAsciiLetter(text.at(j)) || isAsciiDigit(text.at(j))))
                ++j;
            t.kind = Token::Name;
            t.text = text.mid(i, j - i);
            // A quote touching the name makes it a prefix, whatever the name is. A keyword
            // therefore needs a blank before its text as well: like 'a%' is read, like'a%' is
            // refused.
            if (j < n && text.at(j) == u'\'') {
                *problem = t.text.compare(QLatin1String("e"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("含有 E'' 文本（反斜杠转义）")
                    : QStringLiteral("含有带前缀的文本 %1''").arg(t.text);
                return false;
            }
            out->push_back(t);
            i = j;
            continue;
        }
        if (isAsciiDigit(c)) {
            qsizetype j = i;
            while (j < n && isAsciiDigit(text.at(j)))
                ++j;
            // The point belongs to the number only with a digit behind it: "1.5" is one token,
            // while "1." stops before the point and is refused just below.
            if (j + 1 < n && text.at(j) == u'.' && isAsciiDigit(text.at(j + 1))) {
                ++j;
                while (j < n && isAsciiDigit(text.at(j)))
                    ++j;
            }
            // Without this check "12ab" would fall apart into a number and a name. The whole run
            // is gathered for the message, so "1.5.2" and "1e5" are quoted in full.
            if (j < n && (isAsciiLetter(text.at(j)) || text.at(j) == u'.')) {
                while (j < n && (isAsciiLetter(text.at(j)) || isAsciiDigit(text.at(j))
                                 || text.at(j) == u'.'))
                    ++j;
                *problem = QStringLiteral("数字“%1”的写法不正确").arg(text.mid(i, j - i));
                return false;
            }
            t.kind = Token::Number;
            t.text = text.mid(i, j - i);
            out->push_back(t);
            i = j;
            continue;
        }
        if (c == u'\'') {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                const QChar d = text.at(j);
                // A doubled quote stands for one quote and does not end the text: 'it''s' gives
                // the value it's, and '''' gives a single quote.
                if (d == u'\'') {
                    if (j + 1 < n && text.at(j + 1) == u'\'') {
                        value += d;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (d.unicode() < 0x20 || d.unicode() == 0x7f) {
                    *problem = QStringLiteral("文本中含有控制字符 %1").arg(shown(d));
                    return false;
                }
                value += d;
                ++j;
            }
            // Reports where the text was opened, since the place where it should have closed is
            // unknown.
            if (!closed) {
                *problem = QStringLiteral("第 %1 个字符起的引号没有闭合").arg(i + 1);
                return false;
            }
            t.kind = Token::Text;
            t.text = value;
            out->push_back(t);
            i = j + 1;
            continue;
        }
        if (isOperatorChar(c)) {
            // Takes the longest run, so that "<=" is one operator and comment openers show up
            // inside it wherever they stand.
            qsizetype j = i;
            while (j < n && isOperatorChar(text.at(j)))
                ++j;
            QString run = text.mid(i, j - i);
            if (run.contains(QLatin1String("--")) || run.contains(QLatin1String("/*"))) {
                *problem = QStringLiteral("含有注释");
                return false;
            }
            // "=-5": the minus belongs to the number after it.
            bool minus = false;
            // Only a minus directly before a digit is split off: ">=-5" gives ">=" and a minus,
            // while "=- 5" stays the run "=-" and is refused.
            if (run.size() > 1 && run.endsWith(u'-') && j < n && isAsciiDigit(text.at(j))) {
                run.chop(1);
                minus = true;
            }
            static const QStringList ops = {QStringLiteral("="),  QStringLiteral("<>"),
                                            QStringLiteral("<"),  QStringLiteral(">"),
                                            QStringLiteral("<="), QStringLiteral(">=")};
            if (run == QLatin1String("-")) {
                t.kind = Token::Minus;
            } else if (run == QLatin1String("!=")) {
                t.kind = Token::Op;
                // Gives the same value as "<>", so both spellings lead to equal trees; only the
                // token text keeps the difference.
                t.compare = Compare::NotEqual;
            } else if (ops.contains(run)) {
                t.kind = Token::Op;
                // Must stay in the same order as ops, because the position in one list is the
                // index into the other.
                static const Compare compares[] = {Compare::Equal,    Compare::NotEqual,
                                                   Compare::Less,     Compare::Greater,
                                                   Compare::LessEqual, Compare::GreaterEqual};
                t.compare = compares[ops.indexOf(run)];
            } else {
                *problem = QStringLiteral("含有不允许的运算符“%1”").arg(run);
                return false;
            }
            t.text = run;
            out->push_back(t);
            if (minus) {
                Token m;
                m.kind = Token::Minus;
                // j is the 0-based index behind the minus, which equals the minus's 1-based
                // position: in "a=-5" j is 3, and the minus is the third character.
                m.pos = j;
                m.text = QStringLiteral("-");
                out->push_back(m);
            }
            // j already lies behind a split-off minus, so that character is not read twice.
            i = j;
            continue;
        }
        switch (c.unicode()) {
        case u'(':
            t.kind = Token::LParen;
            break;
        case u')':
            t.kind = Token::RParen;
            break;
        case u',':
            t.kind = Token::Comma;
            break;
        case u'.':
            t.kind = Token::Dot;
            break;
        // This and the next cases would be refused by the default branch too; they exist to give a
        // reason that says what was found.
        case u';':
            *problem = QStringLiteral("含有分号：只能是一个条件，不能另有语句");
            return false;
        case u'$':
            *problem = QStringLiteral("含有 $ 引用");
            return false;
        case u'"':
            *problem = QStringLiteral("含有双引号括起的名称");
            return false;
        case u'\\':
            *problem = QStringLiteral("文本之外含有反斜杠");
            return false;
        case u':':
            *problem = next == u':' ? QStringLiteral("含有类型转换“::”")
                                    : QStringLiteral("含有不允许的字符“:”");
            return false;
        default:
            *problem = QStringLiteral("第 %1 个字符“%2”不允许").arg(i + 1).arg(shown(c));
            return false;
        }
        t.text = QString(c);
        out->push_back(t);
        ++i;
    }
    // The closing End token is what Parser relies on: peek() needs at least one token, and atEnd()
    // compares with this one. Its position is one past the last character.
    Token end;
    end.pos = n + 1;
    out->push_back(end);
    return true;
}

// Recursive descent with one method per grammar level, from orExpr() down to literal(). A method
// that returns true has moved m_at behind what it read; one that returns false has set m_problem,
// and the parse must stop there. An object serves one text, as m_at is never set back.
class Parser
{
public:
    Parser(std::vector<Token> tokens, const ColumnNames &names)
        : m_tokens(std::move(tokens)), m_names(names)
    {
    }

    // orExpr() stops at the first token it cannot use, so the check for the end is what refuses
    // leftovers such as "a = 1 b".
    bool condition(Node *tree)
    {
        if (!orExpr(tree, 0))
            return false;
        return atEnd();
    }

    // Items are pushed as they are read, so a failure leaves the earlier ones in *items and the
    // caller has to clear them.
    bool order(std::vector<OrderItem> *items)
    {
        for (;;) {
            OrderItem item;
            // Calls column() and not operand(), so a cast or a position number like "order by 1"
            // is refused.
            if (!column(&item.column))
                return false;
            if (word(QLatin1String("desc"))) {
                item.descending = true;
                ++m_at;
            } else if (word(QLatin1String("asc"))) {
                // "asc" is read and dropped: "a asc" and "a" give equal items.
                ++m_at;
            }
            items->push_back(item);
            if (peek().kind != Token::Comma)
                break;
            // After a comma another column is required, so "a," fails at the end of the text with
            // a missing field name.
            ++m_at;
        }
        return atEnd();
    }

    QString problem() const { return m_problem; }

private:
    const Token &peek(int ahead = 0) const
    {
        // Looking past the end yields the End token again, so callers may look ahead without
        // checking how many tokens are left.
        const size_t i = std::min(m_at + size_t(ahead), m_tokens.size() - 1);
        return m_tokens[i];
    }

    bool word(QLatin1String w, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        // The test for Name keeps the quoted text 'and' from being taken for the keyword.
        return t.kind == Token::Name && t.text.compare(w, Qt::CaseInsensitive) == 0;
    }

    QString tokenText(const Token &t) const
    {
        switch (t.kind) {
        case Token::End:
            return QStringLiteral("结尾");
        case Token::Text:
            return QStringLiteral("'%1'").arg(t.text);
        default:
            return QStringLiteral("“%1”").arg(t.text);
        }
    }

    // Sets the reason for the token at m_at, so callers must not have moved past the offending
    // one. It always returns false, which lets them write "return fail(...)".
    bool fail(const QString &expected)
    {
        const Token &t = peek();
        // Looks behind a "(" so that "a = (select ..." is reported as a subquery and not as a
        // misplaced bracket.
        const Token &w = t.kind == Token::LParen ? peek(1) : t;
        if (w.kind == Token::Name && isStatementWord(w.text.toLower()))
            m_problem = QStringLiteral("含有子查询或另一条语句（%1）").arg(w.text);
        else if (t.kind == Token::End)
            m_problem = QStringLiteral("在结尾处缺少%1").arg(expected);
        else
            m_problem = QStringLiteral("第 %1 个字符处应为%2，却是%3")
                            .arg(t.pos)
                            .arg(expected, tokenText(t));
        return false;
    }

    bool expect(Token::Kind kind, const QString &expected)
    {
        if (peek().kind != kind)
            return fail(expected);
        ++m_at;
        return true;
    }

    bool atEnd()
    {
        if (peek().kind == Token::End)
            return true;
        // A ")" left over here has no partner, since notExpr() consumes the one for each "(" it
        // opened.
        if (peek().kind == Token::RParen) {
            m_problem = QStringLiteral("右括号多于左括号");
            return false;
        }
        return fail(QStringLiteral("结尾"));
    }

    // Must be asked before each recursion of notExpr(), the one method through which the parser
    // nests. Chains of "and" and "or" are loops and cost no depth.
    bool deeper(int depth)
    {
        if (depth < kMostDepth)
            return true;
        m_problem = QStringLiteral("括号或 not 嵌套超过 %1 层").arg(kMostDepth);
        return false;
    }

    // Keeps Or and And nodes flat. For "a or b or c" the first call wraps a into a new Or and adds
    // b, the second finds an Or and adds c: one node with three children. For "a and (b and c)"
    // the right side's children are taken over in the same way.
    static void join(Node::Kind kind, Node *left, Node right)
    {
        if (left->kind != kind) {
            Node both;
            both.kind = kind;
            both.children.push_back(std::move(*left));
            *left = std::move(both);
        }
        if (right.kind == kind) {
            for (Node &c : right.children)
                left->children.push_back(std::move(c));
        } else {
            left->children.push_back(std::move(right));
        }
    }

    // Binds weakest, because each side is a whole andExpr(): "a=1 or b=2 and c=3" becomes Or[a=1,
    // And[b=2, c=3]].
    bool orExpr(Node *out, int depth)
    {
        if (!andExpr(out, depth))
            return false;
        while (word(QLatin1String("or"))) {
            ++m_at;
            Node right;
            if (!andExpr(&right, depth))
                return false;
            join(Node::Or, out, std::move(right));
        }
        return true;
    }

    // Never sees the "and" inside a "between", as predicate() has consumed it: in "a between 1 and
    // 5 and b = 2" only the second one joins conditions.
    bool andExpr(Node *out, int depth)
    {
        if (!notExpr(out, depth))
            return false;
        while (word(QLatin1String("and"))) {
            ++m_at;
            Node right;
            if (!notExpr(&right, depth))
                return false;
            join(Node::And, out, std::move(right));
        }
        return true;
    }

    // A leading "not" covers the whole predicate after it: "not a like 'x'" is a Not node around a
    // Like, whereas "a not like 'x'" is a Like with negated set.
    bool notExpr(Node *out, int depth)
    {
        if (word(QLatin1String("not"))) {
            if (!deeper(depth))
                return false;
            ++m_at;
            Node inner;
            if (!notExpr(&inner, depth + 1))
                return false;
            out->kind = Node::Not;
            out->children.push_back(std::move(inner));
            return true;
        }
        // A "(" here always opens a condition, never an operand, so "(a) = 1" fails at its third
        // character, where a comparison operator is expected.
        if (peek().kind == Token::LParen) {
            if (!deeper(depth))
                return false;
            // Kept because m_at moves on, and an unclosed bracket is reported at its own place.
            const qsizetype open = peek().pos;
            ++m_at;
            // Fills out directly: brackets leave no node, they only shape the tree. They still
            // count as a level of depth.
            if (!orExpr(out, depth + 1))
                return false;
            if (peek().kind != Token::RParen) {
                if (peek().kind == Token::End) {
                    m_problem = QStringLiteral("第 %1 个字符的左括号没有闭合").arg(open);
                    return false;
                }
                return fail(QStringLiteral("“)”"));
            }
            ++m_at;
            return true;
        }
        return predicate(out);
    }

    // Expects a fresh node, since it appends operands and sets only the fields its kind needs.
    bool predicate(Node *out)
    {
        Operand left;
        if (!operand(&left))
            return false;
        // Each predicate begins with an operand, so it can be stored before the kind is known; it
        // is operands[0] in all of them.
        out->operands.push_back(left);
        if (peek().kind == Token::Op) {
            out->kind = Node::Comparison;
            out->compare = peek().compare;
            ++m_at;
            Operand right;
            if (!operand(&right))
                return false;
            out->operands.push_back(right);
            return true;
        }
        if (word(QLatin1String("is"))) {
            ++m_at;
            out->kind = Node::IsNull;
            if (word(QLatin1String("not"))) {
                out->negated = true;
                ++m_at;
            }
            // Nothing but "null" may follow, so "is true" is refused.
            if (!word(QLatin1String("null")))
                return fail(QStringLiteral("“null”"));
            ++m_at;
            return true;
        }
        // From here only "like", "between" or "in" may follow; "a not = 1" ends in the last fail()
        // with just these as the expected words.
        if (word(QLatin1String("not"))) {
            out->negated = true;
            ++m_at;
        }
        if (word(QLatin1String("like"))) {
            ++m_at;
            out->kind = Node::Like;
            Operand pattern;
            if (!operand(&pattern))
                return false;
            out->operands.push_back(pattern);
            if (word(QLatin1String("escape"))) {
                ++m_at;
                // Exactly one UTF-16 unit: an empty text is refused, which leaves an empty escape
                // free to mean "none given".
                if (peek().kind != Token::Text || peek().text.size() != 1)
                    return fail(QStringLiteral("一个字符的转义文本"));
                out->escape = peek().text;
                ++m_at;
            }
            return true;
        }
        if (word(QLatin1String("between"))) {
            ++m_at;
            out->kind = Node::Between;
            Operand low;
            Operand high;
            if (!operand(&low))
                return false;
            // Consumes this "and" before andExpr() can take it for a joining one.
            if (!word(QLatin1String("and")))
                return fail(QStringLiteral("“and”"));
            ++m_at;
            if (!operand(&high))
                return false;
            out->operands.push_back(low);
            out->operands.push_back(high);
            return true;
        }
        if (word(QLatin1String("in"))) {
            ++m_at;
            out->kind = Node::In;
            if (!expect(Token::LParen, QStringLiteral("“(”")))
                return false;
            for (;;) {
                Operand item;
                // List items are literals only. At least one is needed, so "in ()" fails at the
                // ")", and so does a list ending in a comma.
                if (!literal(&item))
                    return false;
                out->operands.push_back(item);
                if (peek().kind != Token::Comma)
                    break;
                ++m_at;
            }
            return expect(Token::RParen, QStringLiteral("“)”"));
        }
        return fail(out->negated ? QStringLiteral("“like”、“between”或“in”")
                                 : QStringLiteral("比较运算符"));
    }

    bool literal(Operand *out)
    {
        const Token &t = peek();
        if (t.kind == Token::Text) {
            out->kind = Operand::Text;
            out->value = t.text;
            ++m_at;
            return true;
        }
        // A blank between minus and digits is accepted but not kept: "- 5" gives the value "-5". A
        // second minus is not, as a Number must follow at once.
        if (t.kind == Token::Minus && peek(1).kind == Token::Number) {
            out->kind = Operand::Number;
            out->value = QLatin1Char('-') + peek(1).text;
            m_at += 2;
            return true;
        }
        if (t.kind == Token::Number) {
            out->kind = Operand::Number;
            out->value = t.text;
            ++m_at;
            return true;
        }
        return fail(QStringLiteral("文本或数字"));
    }

    bool operand(Operand *out)
    {
        const Token &t = peek();
        if (t.kind != Token::Name)
            return literal(out);
        // Without a "(" behind it the word goes to column(), which refuses it unless it qualifies
        // a name.
        if (word(QLatin1String("cast")) && peek(1).kind == Token::LParen)
            return cast(out);
        return column(out);
    }

    // cast(column as varchar(n)): the one cast the query dialog writes, to match numbers by
    // their text.
    bool cast(Operand *out)
    {
        // Skips "cast" and "(", both already checked by operand().
        m_at += 2;
        if (!column(out))
            return false;
        if (!word(QLatin1String("as")))
            return fail(QStringLiteral("“as”"));
        ++m_at;
        if (!word(QLatin1String("varchar")))
            return fail(QStringLiteral("“varchar”（只能转换为 varchar）"));
        ++m_at;
        if (!expect(Token::LParen, QStringLiteral("“(”")))
            return false;
        const Token &len = peek();
        // The limit of four digits comes before toInt(), so the conversion cannot overflow. "4000"
        // passes, "4001", "0" and "10.5" do not.
        if (len.kind != Token::Number || len.text.contains(u'.') || len.text.size() > 4
            || len.text.toInt() < 1 || len.text.toInt() > 4000)
            return fail(QStringLiteral("1 到 4000 的长度"));
        out->length = len.text.toInt();
        ++m_at;
        // The first bracket closes varchar, the second the cast.
        if (!expect(Token::RParen, QStringLiteral("“)”"))
            || !expect(Token::RParen, QStringLiteral("“)”")))
            return false;
        // Overwrites the Column kind set by column(); the qualifier and name it stored stay.
        out->kind = Operand::Cast;
        return true;
    }

    bool column(Operand *out)
    {
        const Token &t = peek();
        if (t.kind != Token::Name)
            return fail(QStringLiteral("字段名"));
        QString qualifier;
        QString name = t.text;
        int used = 1;
        if (peek(1).kind == Token::Dot) {
            if (peek(2).kind != Token::Name) {
                // Moves onto the token behind the point so that fail() names that one. For "t."
                // this is the End token, which gives the wording for a missing part.
                ++m_at;
                ++m_at;
                return fail(QStringLiteral("“.”后的字段名"));
            }
            qualifier = name;
            name = peek(2).text;
            used = 3;
        }
        const QString written = qualifier.isEmpty() ? name : qualifier + u'.' + name;
        // Checked before the lookup, so that "count(" is reported as a function call and not as an
        // unknown field.
        if (peek(used).kind == Token::LParen) {
            m_problem = QStringLiteral("含有函数调用“%1(”").arg(written);
            return false;
        }
        const QString lower = name.toLower();
        // Applies to bare names only: in "t.order" the point already makes clear that a column is
        // meant, and the lookup decides.
        if (qualifier.isEmpty() && isStatementWord(lower))
            return fail(QStringLiteral("字段名"));
        if (qualifier.isEmpty() && isKeyword(lower))
            return fail(QStringLiteral("字段名或值"));
        if (!m_names.contains(qualifier, name)) {
            m_problem = QStringLiteral("不认识的字段“%1”").arg(written);
            return false;
        }
        out->kind = Operand::Column;
        out->qualifier = qualifier;
        out->name = name;
        // m_at moves only on success, so the refusals above still point at the name. It advances 1
        // token for "a" and 3 for "t.a".
        m_at += size_t(used);
        return true;
    }

    std::vector<Token> m_tokens;
    // A reference, so the names must outlive the parser.
    const ColumnNames &m_names;
    // Index of the next token to read.
    size_t m_at = 0;
    QString m_problem;
};

bool prepare(const QString &text, std::vector<Token> *tokens, QString *problem)
{
    // Checked before tokenizing, so an oversized text costs nothing more.
    if (text.size() > kMostChars) {
        *problem = QStringLiteral("超过 %1 个字符").arg(kMostChars);
        return false;
    }
    if (tokenize(text, tokens, problem))
        return true;
    // "count(*)" in a subquery: the subquery is what is wrong, not its "*".
    for (const Token &t : *tokens) {
        if (t.kind == Token::Name && isStatementWord(t.text.toLower())) {
            *problem = QStringLiteral("含有子查询或另一条语句（%1）").arg(t.text);
            break;
        }
    }
    return false;
}

// Counts levels of Or, And and Not; a predicate has depth 0. "a=1 and not (b=2 or c=3)" has depth
// 3. The recursion is bounded because the parser has already limited the nesting.
int treeDepth(const Node &n)
{
    int deepest = 0;
    for (const Node &c : n.children)
        deepest = std::max(deepest, treeDepth(c));
    return n.children.empty() ? 0 : deepest + 1;
}

} // namespace

ParsedCondition parseCondition(const QString &text, const ColumnNames &names)
{
    ParsedCondition result;
    std::vector<Token> tokens;
    if (!prepare(text, &tokens, &result.problem))
        return result;
    // A lone End token means an empty text or nothing but blanks.
    if (tokens.size() == 1) {
        result.ok = result.blank = true;
        return result;
    }
    Parser parser(std::move(tokens), names);
    result.ok = parser.condition(&result.tree);
    // Differs from the parser's own limit: 31 nested "not" pass there and fail here, while 64
    // brackets around one comparison have depth 0 and pass both.
    if (result.ok && treeDepth(result.tree) > kMostTreeDepth) {
        result.ok = false;
        result.problem = QStringLiteral("条件嵌套超过 %1 层").arg(kMostTreeDepth);
    } else if (!result.ok) {
        result.problem = parser.problem();
    }
    // Drops a half-built or too deep tree, so that a refused result carries none.
    if (!result.ok)
        result.tree = Node();
    return result;
}

ParsedOrder parseOrder(const QString &text, const ColumnNames &names)
{
    ParsedOrder result;
    std::vector<Token> tokens;
    if (!prepare(text, &tokens, &result.problem))
        return result;
    // blank has no counterpart here: an empty item list with ok set says the same.
    if (tokens.size() == 1) {
        result.ok = true;
        return result;
    }
    Parser parser(std::move(tokens), names);
    result.ok = parser.order(&result.items);
    if (!result.ok) {
        result.problem = parser.problem();
        // Removes the items read before the failure.
        result.items.clear();
    }
    return result;
}

} // namespace db::grammar
