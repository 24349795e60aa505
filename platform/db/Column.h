#pragma once

// Internal to the data layer: one column of a data set's rows, stored by its type.

#include "db/ColumnBuffer.h"
#include "db/DataSet.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstring>
#include <vector>

namespace db::detail {

// The values of one field for every raw row. Numbers are held unboxed (integers and dates as
// 64-bit, dates by their Julian day; fixed and float as double). Texts are kept as the engine's
// UTF-8 bytes in one buffer per column, with one entry per distinct run: a text equal to the one
// appended before it shares that entry, so repeated codes and flags cost four bytes a row. A
// text becomes a QString only when it is read. A null is a flag of its own.
class alignas(64) Column
{
public:
    explicit Column(FieldType type = FieldType::Text);

    FieldType type() const { return m_type; }
    int size() const { return m_size; }
    void reserve(int rows);
    void shrink(); // gives back room the appends kept spare

    void appendNull();
    void appendInteger(qint64 value) // Integer; Date takes a Julian day
    {
        m_ints.push_back(value);
        appended();
    }
    void appendReal(double value) // Fixed (already rounded), Float
    {
        m_reals.push_back(value);
        appended();
    }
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
    static constexpr quint32 kNone = kNull; // no entry appended yet

    void appended()
    {
        ++m_size;
        if (!m_nulls.empty())
            m_nulls.push_back(false);
    }
    void markNull(int row, bool null);
    quint32 addEntry(const char *bytes, qsizetype length);
    QByteArrayView entry(quint32 id) const;
    void setText(int row, const QVariant *value); // null for a null

    // The fields an append touches come first, within one cache line.
    FieldType m_type;
    int m_size = 0;
    // Text: per row the offset of its entry in m_text (kNull for null); an entry is its length
    // (seven bits a byte, the high bit saying another follows) and then its bytes.
    Buffer<quint32> m_ids;
    Buffer<char> m_text;
    quint32 m_last = kNone; // the entry appended last, its bytes' offset and length
    quint32 m_lastAt = 0;
    quint32 m_lastLength = 0;
    Buffer<qint64> m_ints; // Integer, Date
    Buffer<double> m_reals; // Fixed, Float
    std::vector<bool> m_nulls; // numbers: empty until the first null
    QHash<int, QString> m_wide; // Text: row -> text kept as it was set (see kWide)
};

inline void Column::appendUtf8(const char *bytes, qsizetype length)
{
    // The entry appended last: lists repeat a code or flag all down a run of rows. Codes that
    // differ mostly differ in their last character, which is looked at first.
    if (m_last != kNone && qsizetype(m_lastLength) == length) {
        const char *last = m_text.data() + m_lastAt;
        if (length == 0
            || (last[length - 1] == bytes[length - 1]
                && std::memcmp(last, bytes, size_t(length)) == 0)) {
            m_ids.push_back(m_last);
            ++m_size;
            return;
        }
    }
    m_ids.push_back(addEntry(bytes, length));
    ++m_size;
}

} // namespace db::detail
