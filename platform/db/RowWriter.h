#pragma once

// Internal to the data layer: many rows written through one statement, or into one table, by one
// writer per engine, made by the connection's backend (Backend::writer, Backend::filler).

#include "db/BatchWriter.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace db::detail {

// One statement with "?" markers, prepared once (db::BatchWriter documents the calls).
class RowWriter
{
public:
    using Outcome = BatchWriter::Outcome;

    virtual ~RowWriter() = default;
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    virtual void bindNull(int i) = 0;
    virtual void bindInteger(int i, qint64 value) = 0;
    virtual void bindReal(int i, double value) = 0;
    virtual void bindText(int i, QStringView text) = 0;
    // As every statement binds it (bindable(): a null text as an empty one).
    virtual void bind(int i, const QVariant &value) = 0;
    virtual int run() = 0;
    virtual bool sendsAhead() const { return false; }
    // One row after the other through run(), up to the first that fails or changes other than
    // one row; an engine that sends ahead does better.
    virtual Outcome runEach(int rows, const std::function<void(int row)> &bindRow);

protected:
    RowWriter() = default;
};

// Rows into one table in the order added (db::BulkInsert documents the calls).
class TableFiller
{
public:
    virtual ~TableFiller() = default;
    TableFiller(const TableFiller &) = delete;
    TableFiller &operator=(const TableFiller &) = delete;

    virtual void add(const QVariantList &row) = 0;
    // One row value by value; by default collected for add().
    virtual void text(QStringView value) { m_row << value.toString(); }
    virtual void integer(qint64 value) { m_row << value; }
    virtual void endRow()
    {
        add(m_row);
        m_row.clear();
    }
    virtual void finish() = 0;

protected:
    TableFiller() = default;

private:
    QVariantList m_row;
};

// The filler every engine has: one insert statement run per row through the engine's writer.
std::unique_ptr<TableFiller> insertFiller(Database &database, const QString &table,
                                          const QStringList &columns);

} // namespace db::detail
