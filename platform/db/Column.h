#pragma once

// Internal to the data layer: one column of a data set's rows, stored by its type.

#include "db/DataSet.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace db::detail {

// The values of one field for every raw row. Numbers are held unboxed (integers and dates as
// 64-bit, dates by their Julian day; fixed and float as double). Texts are kept as the engine's
// UTF-8 bytes in one buffer per column, with one entry per distinct run: a text equal to the one
// appended before it shares that entry, so repeated codes and flags cost four bytes a row. A
// text becomes a QString only when it is read. A null is a flag of its own.
class Column
{
public:
    explicit Column(FieldType type = FieldType::Text);

    FieldType type() const { return m_type; }
    int size() const { return m_size; }
    void reserve(int rows);
    void shrink(); // gives back room the appends kept spare

    void appendNull();
    void appendInteger(qint64 value); // Integer; Date takes a Julian day
    void appendReal(double value); // Fixed (already rounded), Float
    // A text as the engine's UTF-8 bytes; invalid sequences read back as Qt's decoder gives them.
    void appendUtf8(const char *bytes, qsizetype length);
    void appendText(QStringView text);
    // A value already converted to the column's type (convertTo), or null.
    void append(const QVariant &value);

    bool isNull(int row) const;
    QVariant value(int row) const;
    // Empty for null.
    QString textAt(int row) const;
    qint64 integerAt(int row) const { return m_ints[size_t(row)]; }
    double realAt(int row) const { return m_reals[size_t(row)]; }
    // Replaces one row's value (converted already); a text goes to a new entry.
    void set(int row, const QVariant &value);

    // Held by the column: for the memory figures.
    size_t bytes() const;

private:
    static constexpr quint32 kNull = 0xffffffffu;
    // The row's text is in m_wide: it has no UTF-8 form (an edit with an unpaired surrogate).
    static constexpr quint32 kWide = 0xfffffffeu;
    void markNull(int row, bool null);
    quint32 addEntry(const char *bytes, qsizetype length);
    bool sameEntry(quint32 id, const char *bytes, qsizetype length) const;
    void setText(int row, const QVariant *value); // null for a null

    FieldType m_type;
    int m_size = 0;
    std::vector<qint64> m_ints; // Integer, Date
    std::vector<double> m_reals; // Fixed, Float
    std::vector<quint32> m_ids; // Text: entry per row, kNull for null
    std::vector<quint32> m_starts; // Text: where each entry begins, plus the end
    std::vector<char> m_bytes; // Text: every entry's UTF-8 bytes
    QHash<int, QString> m_wide; // Text: row -> text kept as it was set (see kWide)
    std::vector<bool> m_nulls; // numbers: empty until the first null
};

} // namespace db::detail
