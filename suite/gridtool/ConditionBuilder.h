#pragma once

#include <QList>
#include <QString>

// Turns the rows of the query dialog into a condition text and its readable description. Pure
// functions over values: every typed value becomes one quoted SQL literal (quotes doubled),
// numbers only after they parse, LIKE patterns with the user's % and _ escaped, so no typed
// text ever becomes SQL. Understood alike by SQLite and PostgreSQL.
namespace gridtool {

enum class ValueType { Text, Integer, Number };

enum class Operator {
    Equal, // 等于
    NotEqual, // 不等于
    Greater, // 大于
    Less, // 小于
    GreaterEqual, // 大于等于
    LessEqual, // 小于等于
    Contains, // 包含
    BeginsWith, // 开头是
    Between, // 介于
    IsEmpty, // 为空
};

struct QueryField
{
    QString name; // column name as the statement knows it
    QString title; // Chinese title shown to the user
    ValueType type = ValueType::Text;
};

struct ConditionTerm
{
    QueryField field;
    Operator op = Operator::Equal;
    QString value;
    QString value2; // second value of 介于
    bool orWithPrevious = false; // 或者 instead of 并且 (ignored on the first term)
};

struct BuiltCondition
{
    bool ok = false;
    QString condition; // "(...)": safe to append after " and "
    QString description; // "商品编码 开头是 01 并且 ..."
    QString error; // why the terms were refused
};

QList<Operator> allOperators();
QString operatorTitle(Operator op);
bool operatorFromTitle(const QString &title, Operator *op);
int operatorValueCount(Operator op); // 0, 1 or 2

// A string literal: the text between single quotes with each quote doubled. Refuses (returns
// false) a text holding a control character, which neither engine keeps inside a literal.
bool quoteLiteral(const QString &text, QString *literal);
// A LIKE pattern literal whose %, _ and escape character match themselves, with the
// ESCAPE clause: "'%a!%b%' escape '!'". prefix/suffix are the wildcards to wrap around it.
bool likeLiteral(const QString &text, bool leadingWildcard, QString *literal);
// A number as the user typed it, checked and normalised ("007" -> "7", " 1.50 " -> "1.50").
bool normaliseNumber(const QString &text, ValueType type, QString *number);

// One term as SQL, or an error text. A value holding "|" is refused: the dialog's answer
// separates the condition from its description by that character.
bool buildTerm(const ConditionTerm &term, QString *sql, QString *error);
BuiltCondition buildCondition(const QList<ConditionTerm> &terms);

} // namespace gridtool
