#pragma once

// Internal to the data layer: an executed statement's rows read by one reader per engine, made
// by the connection's backend (Backend::reader, Backend::cursor).

#include "db/Column.h"
#include "db/DataSet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include <vector>

namespace db::detail {

// An executed statement's rows into the data set's columns, each value stored by its column's
// type without a QVariant on the way where the engine's value already fits. The reader works on
// the query it was made for, which must outlive it.
class ResultReader
{
public:
    virtual ~ResultReader() = default;
    ResultReader(const ResultReader &) = delete;
    ResultReader &operator=(const ResultReader &) = delete;

    // The result's fields (name, type, a text's declared length), known once it ran.
    const QVector<FieldDef> &fields() const { return m_fields; }
    // Appends the next rows, at most limit of them (every row left when limit < 0), to columns:
    // one column per field, made with the field's type. True while more rows may follow, false
    // once the result has none left. Throws db::Error when reading fails.
    virtual bool readNext(std::vector<Column> &columns, qsizetype limit) = 0;

protected:
    ResultReader() = default;
    QVector<FieldDef> m_fields;
};

// The rows of one executed statement one at a time, values as the driver gives them
// (db::RowReader). This one reads everything through the driver; the engines' cursors read
// what they can from the engine itself. Works on the query it was made for.
class RowCursor
{
public:
    explicit RowCursor(QSqlQuery &query) : m_query(query) { }
    virtual ~RowCursor() = default;
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    // Moves to the next row; false after the last. Throws db::Error when reading fails.
    virtual bool next();
    virtual QVariant value(int column) const;
    // The text value(column).toString() gives, as UTF-8 (a null view for a null text); valid
    // until next().
    virtual QByteArrayView text(int column) const;
    virtual bool isNull(int column) const;

protected:
    // value(column)'s text, kept until the column is converted again.
    QByteArrayView converted(int column) const;
    QSqlQuery &m_query;

private:
    mutable std::vector<QByteArray> m_converted;
};

// A value through the driver's conversion into the column's type.
void appendThroughDriver(Column &column, const QVariant &value);
// A date in the engine's ISO text: yyyy-mm-dd, years of more digits beyond 9999 and " BC" after
// dates before the common era (the PostgreSQL driver's own parse reads those as the same year
// AD); anything else (infinity) gives an invalid date.
QDate isoDate(const char *text, int length);

} // namespace db::detail
