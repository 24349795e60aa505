/*
 * Turns condition and order texts into what a statement receives, by parsing them and emitting the
 * parse again. A parameter value enters through composeParam(), which finds its names and hands it
 * to composeCondition() or composeOrder(); these throw an Error for a refused text.
 * conditionTextProblem() makes the same decision but returns the reason.
 */
#include "db/ConditionText.h"

#include "db/ConditionGrammar.h"
#include "db/Error.h"

namespace db {

namespace {

// The screens' own condition for every row; it reaches the statements as it is written.
const QString kAllRows = QStringLiteral(" 0=0 ");

// A ConditionText read as a QString (logs, tests, toString()) is its text.
const bool kConverts = QMetaType::registerConverter<ConditionText, QString>(
    [](const ConditionText &c) { return c.text(); });

[[noreturn]] void refuse(const QString &what, const QString &problem, const QString &text)
{
    // All three go in with one arg() call, so a "%3" from the user's text quoted in the reason is
    // not taken for a place marker.
    throw Error(QStringLiteral("%1被拒绝（%2）：%3").arg(what, problem, text.simplified()));
}

} // namespace

// Parses nothing: a bad text is noticed only when it is composed or checked.
ConditionText::ConditionText(const QString &text, const ColumnNames &names)
    : m_text(text), m_names(names)
{
    (void)kConverts;
}

QString ConditionText::composeParam(const QVariant &value, Kind kind, const QString &what)
{
    // Tests for the exact type, because toString() would work on a ConditionText too but lose its
    // names.
    const bool typed = value.metaType() == QMetaType::fromType<ConditionText>();
    const ConditionText c = typed ? value.value<ConditionText>()
                                  : ConditionText(value.toString(), ColumnNames());
    return kind == Condition ? composeCondition(c.text(), c.names(), what)
                             : composeOrder(c.text(), c.names(), what);
}

QString composeCondition(const QString &text, const ColumnNames &names, const QString &what)
{
    // Compares with the blanks included; "0=0" without them goes through the parser.
    if (text == kAllRows)
        return text;
    const grammar::ParsedCondition parsed = grammar::parseCondition(text, names);
    if (!parsed.ok)
        refuse(what, parsed.problem, text);
    // A blank parse has only a default tree without operands, which must not be emitted.
    return parsed.blank ? QString() : grammar::emitCondition(parsed.tree);
}

QString composeOrder(const QString &text, const ColumnNames &names, const QString &what)
{
    const grammar::ParsedOrder parsed = grammar::parseOrder(text, names);
    if (!parsed.ok)
        refuse(what, parsed.problem, text);
    return grammar::emitOrder(parsed.items);
}

QString conditionTextProblem(const QString &text, ConditionText::Kind kind,
                             const ColumnNames &names)
{
    if (kind == ConditionText::Order)
        return grammar::parseOrder(text, names).problem;
    // Mirrors the exception in composeCondition(), so that both agree on each text.
    if (text == kAllRows)
        return {};
    return grammar::parseCondition(text, names).problem;
}

} // namespace db
