/*
 * Turns a parsed tree back into SQL text, by recursion over the nodes, with operands written by
 * kind and literals quoted afresh. An order list goes through the same operand writer. The text is
 * built from the tree alone, so its spacing, parentheses and operator spelling do not depend on
 * how the source was typed.
 */
#include "db/ConditionGrammar.h"

#include <QStringList>

// Writes a parsed condition or order anew (see ConditionGrammar.h).
namespace db::grammar {

namespace {

QString quoted(const QString &value)
{
    // Doubling each quote keeps it inside the literal: O'Brien becomes 'O''Brien'.
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return u'\'' + out + u'\'';
}

QString emitOperand(const Operand &o)
{
    switch (o.kind) {
    case Operand::Column:
        return o.qualifier.isEmpty() ? o.name : o.qualifier + u'.' + o.name;
    case Operand::Cast:
        return QStringLiteral("cast(%1 as varchar(%2))")
            .arg(o.qualifier.isEmpty() ? o.name : o.qualifier + u'.' + o.name)
            .arg(o.length);
    case Operand::Text:
        return quoted(o.value);
    // Written without quotes, just as the operand holds it.
    case Operand::Number:
        return o.value;
    }
    return {};
}

QString compareText(Compare c)
{
    switch (c) {
    case Compare::Equal:
        return QStringLiteral("=");
    case Compare::NotEqual:
        return QStringLiteral("<>");
    case Compare::Less:
        return QStringLiteral("<");
    case Compare::Greater:
        return QStringLiteral(">");
    case Compare::LessEqual:
        return QStringLiteral("<=");
    case Compare::GreaterEqual:
        return QStringLiteral(">=");
    }
    return {};
}

// Every part that is not a plain comparison stands in parentheses, so that neither engine's
// precedence rules can read the text differently from the tree.
QString emitNode(const Node &n, bool grouped)
{
    // Used by like, between and in, where the word stands after the first operand; the null test
    // places its own.
    const QString no = n.negated ? QStringLiteral("not ") : QString();
    QString s;
    switch (n.kind) {
    case Node::Or:
    case Node::And: {
        QStringList parts;
        // Children are grouped, so an And inside an Or gives "A = 1 or (B = 2 and (C like 'x%'))".
        for (const Node &c : n.children)
            parts << emitNode(c, true);
        s = parts.join(n.kind == Node::Or ? QLatin1String(" or ") : QLatin1String(" and "));
        break;
    }
    case Node::Not:
        s = QStringLiteral("not ") + emitNode(n.children.front(), true);
        break;
    case Node::Comparison:
        // Returns early and so never gets parentheses of its own; under a Not it reads "not A =
        // 1", where SQL applies the comparison first.
        return emitOperand(n.operands[0]) + u' ' + compareText(n.compare) + u' '
            + emitOperand(n.operands[1]);
    case Node::Like:
        s = emitOperand(n.operands[0]) + u' ' + no + QStringLiteral("like ")
            + emitOperand(n.operands[1]);
        // Without an escape character the clause is left out, and the engine's own default
        // applies.
        if (!n.escape.isEmpty())
            s += QStringLiteral(" escape ") + quoted(n.escape);
        break;
    case Node::Between:
        s = emitOperand(n.operands[0]) + u' ' + no + QStringLiteral("between ")
            + emitOperand(n.operands[1]) + QStringLiteral(" and ") + emitOperand(n.operands[2]);
        break;
    case Node::In: {
        QStringList items;
        // Operand 0 is the value tested and the list starts at 1: operands A, 1 and 2 give "A in
        // (1, 2)".
        for (size_t i = 1; i < n.operands.size(); ++i)
            items << emitOperand(n.operands[i]);
        s = emitOperand(n.operands[0]) + u' ' + no + QStringLiteral("in (")
            + items.join(QLatin1String(", ")) + u')';
        break;
    }
    case Node::IsNull:
        s = emitOperand(n.operands[0]) + (n.negated ? QStringLiteral(" is not null")
                                                    : QStringLiteral(" is null"));
        break;
    }
    return grouped ? u'(' + s + u')' : s;
}

} // namespace

QString emitCondition(const Node &tree)
{
    // The outer parentheses let the text be joined to other conditions without its "or" reaching
    // into them; the tree itself is emitted ungrouped so that they are not doubled.
    return u'(' + emitNode(tree, false) + u')';
}

QString emitOrder(const std::vector<OrderItem> &items)
{
    QStringList parts;
    for (const OrderItem &item : items) {
        // Ascending is SQL's default and gets no word: "A.PluCode desc, PluName". An empty list
        // gives an empty text.
        parts << emitOperand(item.column)
                + (item.descending ? QStringLiteral(" desc") : QString());
    }
    return parts.join(QLatin1String(", "));
}

} // namespace db::grammar
