#pragma once

#include "db/ColumnNames.h"

#include <QString>

#include <vector>

// The grammar of condition and order texts (the query dialog's condition, the sort dialog's
// order) and their re-emission. A text is parsed into a tree and the statement gets the tree
// written anew, never the text itself:
//
//   condition  := blank | or
//   or         := and { "or" and }
//   and        := not { "and" not }
//   not        := "not" not | "(" or ")" | predicate
//   predicate  := operand compare operand
//               | operand [ "not" ] "like" operand [ "escape" text ]    -- one character
//               | operand [ "not" ] "between" operand "and" operand
//               | operand [ "not" ] "in" "(" literal { "," literal } ")"
//               | operand "is" [ "not" ] "null"
//   compare    := "=" | "<>" | "!=" | "<" | ">" | "<=" | ">="
//   operand    := column | "cast" "(" column "as" "varchar" "(" digits ")" ")" | literal
//   literal    := text | number
//   text       := "'" { any character but a control character, "''" for a quote } "'"
//   number     := [ "-" ] digits [ "." digits ]
//   column     := [ qualifier "." ] name          -- a known one (ColumnNames)
//   name       := ASCII letter or "_", then ASCII letters, digits, "_"
//
//   order      := blank | item { "," item }
//   item       := column [ "asc" | "desc" ]
//
// Keywords are read without regard to case; blanks are space, tab, CR and LF. Everything else
// (a function call, a subquery, another cast, an operator outside the list, a comment, a ";",
// a quoted name, a "$" quote, an E'' or other prefixed text, a backslash outside a text) is
// refused with a Chinese reason.
namespace db::grammar {

enum class Compare { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

struct Operand
{
    enum Kind { Column, Cast, Text, Number };
    Kind kind = Column;
    QString qualifier; // Column, Cast: as written, may be empty
    QString name; // Column, Cast: as written
    QString value; // Text: the characters themselves; Number: as written ("-1.50")
    int length = 0; // Cast: varchar(length)

    bool operator==(const Operand &) const = default;
};

struct Node
{
    enum Kind { Or, And, Not, Comparison, Like, Between, In, IsNull };
    Kind kind = Comparison;
    bool negated = false; // not like, not between, not in, is not null
    Compare compare = Compare::Equal;
    std::vector<Node> children; // Or, And: two or more (nested ones of the same kind merged);
                                // Not: one
    std::vector<Operand> operands; // Comparison, Like: 2; Between: 3; IsNull: 1;
                                   // In: the tested operand, then the listed literals
    QString escape; // Like: the escape character, empty without one

    bool operator==(const Node &) const = default;
};

struct OrderItem
{
    Operand column;
    bool descending = false;

    bool operator==(const OrderItem &) const = default;
};

struct ParsedCondition
{
    bool ok = false;
    bool blank = false; // nothing but blanks: no condition
    Node tree;
    QString problem; // why not, in Chinese
};

struct ParsedOrder
{
    bool ok = false;
    std::vector<OrderItem> items; // empty for a blank text
    QString problem;
};

ZYPLATFORM_EXPORT ParsedCondition parseCondition(const QString &text, const ColumnNames &names);
ZYPLATFORM_EXPORT ParsedOrder parseOrder(const QString &text, const ColumnNames &names);

// The tree written in the one form both engines read alike: names as parsed, texts in single
// quotes with quotes doubled (backslashes are ordinary characters: the statement runs with
// standard_conforming_strings on), numbers as written, keywords in lower case, the whole
// condition in parentheses, so that it can stand after " and " as it is.
ZYPLATFORM_EXPORT QString emitCondition(const Node &tree);
ZYPLATFORM_EXPORT QString emitOrder(const std::vector<OrderItem> &items);

} // namespace db::grammar
