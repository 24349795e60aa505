#pragma once

#include "db/ColumnNames.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace db {

// A condition text (the query dialog's, put into a statement as " and (...)") or an order text
// (the sort dialog's, put in as " order by ...") together with the names it may use. Such a
// text never reaches a statement as it is: it is parsed by the grammar of ConditionGrammar.h
// and the statement gets the parse written anew (composeCondition, composeOrder); a text the
// grammar does not read is refused with a db::Error before anything runs.
//
// As the value of a procedure's condition or order parameter (@p...WhereSql, @p...OrderSql) it
// carries its names into the data layer:
//
//   proc.setParam("@pWhereSql", QVariant::fromValue(db::ConditionText(where, names)));
//
// A plain text in such a parameter is read with no names at all: only blanks or comparisons
// of values (" 0=0 ") pass.
class ZYPLATFORM_EXPORT ConditionText
{
public:
    enum Kind { Condition, Order };

    ConditionText() = default;
    ConditionText(const QString &text, const ColumnNames &names);

    const QString &text() const { return m_text; }
    const ColumnNames &names() const { return m_names; }

    // The value of a parameter named like a condition (Condition) or an order (Order) as the
    // statement gets it: a ConditionText with its names, any other value as a plain text.
    // Throws db::Error naming what and the text.
    static QString composeParam(const QVariant &value, Kind kind, const QString &what);

private:
    QString m_text;
    ColumnNames m_names;
};

// The text to put into a statement: the parse written anew, "" for a blank text, and the
// screens' own " 0=0 " (every row) as it is. Throws db::Error naming what (e.g. "查询条件"),
// the reason and the text.
ZYPLATFORM_EXPORT QString composeCondition(const QString &text, const ColumnNames &names,
                                           const QString &what);
ZYPLATFORM_EXPORT QString composeOrder(const QString &text, const ColumnNames &names,
                                       const QString &what);

// Why the text is refused, or an empty string when the grammar reads it.
ZYPLATFORM_EXPORT QString conditionTextProblem(const QString &text, ConditionText::Kind kind,
                                               const ColumnNames &names);

} // namespace db

Q_DECLARE_METATYPE(db::ConditionText)
