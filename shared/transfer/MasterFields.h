#pragma once

#include "transfer/MasterData.h"

#include <QList>
#include <QString>

// The columns of each kind of master data and how a cell of each is checked; shared by the
// plan and the write of the master-data imports.
namespace transfer::master {

enum class Check {
    Code, // letters and digits, at most width characters
    Text, // at most width bytes of GBK
    Flag, // "1" or "0" ("是" or "否")
    Choice, // one of the characters of choices
    Number, // a decimal number
};

struct Field
{
    QString title; // the file's column title
    QString column; // the table's column
    Check check;
    int width = 0;
    QString choices;
    QString fallback; // a new row's value of an empty cell
    bool requiredForNew = false;
};

struct Kind
{
    QString table;
    QList<Field> fields;
    int keys = 1; // the first fields that make the key
    bool tree = false; // coded hierarchy with IsLast (departments, locations)
    QString what; // the thing a row is, in messages: "部门", "货位", "商品", "库存记录"
};

const Kind &kindOf(MasterKind kind);

// The field's index in kind.fields, -1 when absent.
int fieldIndex(const Kind &kind, const QString &column);

} // namespace transfer::master
