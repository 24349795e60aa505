/*
 * Stores a column of values in typed arrays instead of one QVariant per cell. Numbers and dates
 * sit in m_ints or m_reals by row, with their nulls flagged in m_nulls. A text row holds a 32-bit
 * id in m_ids: an offset into the bytes of m_text, or one of the markers kNull and kWide. addEntry
 * writes a text as its length followed by UTF-8, and entry reads it back; text that is not valid
 * UTF-16 goes to m_wide under its row number. Callers must pass rows that exist.
 */
#include "db/Column.h"

#include <QDate>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace db::detail {

Column::Column(FieldType type)
    : m_type(type)
{
}

void Column::reserve(int rows)
{
    switch (m_type) {
    case FieldType::Text:
        m_ids.reserve(size_t(rows));
        break;
    case FieldType::Integer:
    case FieldType::Date:
        m_ints.reserve(size_t(rows));
        break;
    case FieldType::Fixed:
    case FieldType::Float:
        m_reals.reserve(size_t(rows));
        break;
    }
}

void Column::shrink()
{
    m_ints.shrink();
    m_reals.shrink();
    m_ids.shrink();
    m_text.shrink();
    m_nulls.shrink_to_fit();
}

void Column::markNull(int row, bool null)
{
    // The flags stay empty until the first null, so a column without nulls needs none. They may
    // also be shorter than the column: isNull takes rows beyond their end as not null.
    if (m_nulls.empty()) {
        if (!null)
            return;
        m_nulls.resize(size_t(m_size));
    }
    if (size_t(row) >= m_nulls.size())
        m_nulls.resize(size_t(row) + 1);
    m_nulls[size_t(row)] = null;
}

void Column::appendNull()
{
    switch (m_type) {
    case FieldType::Text:
        m_ids.push_back(kNull);
        break;
    case FieldType::Integer:
    case FieldType::Date:
        // The placeholder keeps array positions equal to row numbers; the flag set below makes it
        // a null.
        m_ints.push_back(0);
        break;
    case FieldType::Fixed:
    case FieldType::Float:
        m_reals.push_back(0);
        break;
    }
    ++m_size;
    markNull(m_size - 1, true);
}

quint32 Column::addEntry(const char *bytes, qsizetype length)
{
    // The length is stored in groups of 7 bits, lowest first, with the high bit set while more
    // follow. 300 needs two bytes, 0xAC 0x02, so head becomes 2.
    int head = 1;
    for (auto rest = quint64(length); rest >= 0x80; rest >>= 7)
        ++head;
    // Offsets are 32-bit, the two highest marking null and a kept text.
    if (m_text.size() + size_t(head) + size_t(length) >= kWide)
        throw std::length_error("text column beyond 4 GB");
    const auto at = quint32(m_text.size());
    char *p = m_text.append(size_t(head) + size_t(length));
    auto rest = quint64(length);
    while (rest >= 0x80) {
        *p++ = char(0x80 | (rest & 0x7f));
        rest >>= 7;
    }
    *p++ = char(rest);
    if (length <= 16) {
        for (qsizetype i = 0; i < length; ++i)
            p[i] = bytes[i];
    } else {
        std::memcpy(p, bytes, size_t(length));
    }
    m_last = at;
    // Points past the length to the text itself: an entry at 100 with a two-byte length gives 102.
    m_lastAt = at + quint32(head);
    m_lastLength = quint32(length);
    return at;
}

QByteArrayView Column::entry(quint32 id) const
{
    // id must be an offset from addEntry, not a marker. The returned view points into m_text and
    // owns nothing.
    const char *p = m_text.data() + id;
    quint64 length = 0;
    int shift = 0;
    for (;;) {
        const auto b = quint8(*p++);
        // For 0xAC 0x02 this adds 0x2C = 44, then 2 << 7 = 256, which makes 300.
        length |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    return QByteArrayView(p, qsizetype(length));
}

void Column::appendText(QStringView text)
{
    // Conversion to UTF-8 would replace a lone surrogate, so such text is kept unchanged under the
    // row it is about to take.
    if (!text.isValidUtf16()) {
        m_wide.insert(m_size, text.toString());
        m_ids.push_back(kWide);
        ++m_size;
        return;
    }
    const QByteArray bytes = text.toUtf8();
    appendUtf8(bytes.constData(), bytes.size());
}

void Column::append(const QVariant &value)
{
    if (value.isNull()) {
        appendNull();
        return;
    }
    switch (m_type) {
    case FieldType::Text: {
        const QString s = value.toString();
        appendText(s);
        break;
    }
    case FieldType::Integer:
        appendInteger(value.toLongLong());
        break;
    case FieldType::Date:
        // Dates are kept as Julian day numbers: 1 January 2000 is 2451545.
        appendInteger(value.toDate().toJulianDay());
        break;
    case FieldType::Fixed:
    case FieldType::Float:
        appendReal(value.toDouble());
        break;
    }
}

bool Column::isNull(int row) const
{
    if (m_type == FieldType::Text)
        return m_ids[size_t(row)] == kNull;
    return !m_nulls.empty() && size_t(row) < m_nulls.size() && m_nulls[size_t(row)];
}

QString Column::textAt(int row) const
{
    const quint32 id = m_ids[size_t(row)];
    if (id == kNull)
        return QString();
    if (id == kWide)
        return m_wide.value(row);
    const QByteArrayView text = entry(id);
    // Empty but not null, so that an empty text stays distinct from the QString() of a null.
    if (text.isEmpty())
        return QStringLiteral("");
    return QString::fromUtf8(text);
}

QVariant Column::value(int row) const
{
    if (isNull(row))
        return QVariant();
    switch (m_type) {
    case FieldType::Text:
        return QVariant(textAt(row));
    case FieldType::Integer:
        return QVariant(qlonglong(m_ints[size_t(row)]));
    case FieldType::Date:
        return QVariant(QDate::fromJulianDay(m_ints[size_t(row)]));
    case FieldType::Fixed:
    case FieldType::Float:
        return QVariant(m_reals[size_t(row)]);
    }
    return QVariant();
}

void Column::set(int row, const QVariant &value)
{
    const bool null = value.isNull();
    switch (m_type) {
    case FieldType::Text:
        // Text returns early because its nulls live in the ids, not in m_nulls.
        setText(row, null ? nullptr : &value);
        return;
    case FieldType::Integer:
        m_ints[size_t(row)] = null ? 0 : value.toLongLong();
        break;
    case FieldType::Date:
        m_ints[size_t(row)] = null ? 0 : value.toDate().toJulianDay();
        break;
    case FieldType::Fixed:
    case FieldType::Float:
        m_reals[size_t(row)] = null ? 0 : value.toDouble();
        break;
    }
    // Also clears the flag when a value replaces a null.
    markNull(row, null);
}

void Column::setText(int row, const QVariant *value)
{
    quint32 &id = m_ids[size_t(row)];
    if (id == kWide)
        m_wide.remove(row);
    if (!value) {
        id = kNull;
        return;
    }
    const QString s = value->toString();
    if (!s.isValidUtf16()) {
        // Kept as set, so that the save can refuse it as it would any such text.
        m_wide.insert(row, s);
        id = kWide;
        return;
    }
    const QByteArray bytes = s.toUtf8();
    // id can still be kWide after the removal above, so both markers are ruled out before it is
    // used as an offset. An unchanged text keeps its entry.
    if (id != kNull && id != kWide && entry(id) == QByteArrayView(bytes))
        return;
    // Appends a new entry and leaves the old bytes in place. addEntry does not touch m_ids, so the
    // reference id stays valid.
    id = addEntry(bytes.constData(), bytes.size());
}

size_t Column::bytes() const
{
    // Counts reserved capacity rather than used size, with the null flags at eight to a byte.
    return m_ints.capacity() * sizeof(qint64) + m_reals.capacity() * sizeof(double)
         + m_ids.capacity() * sizeof(quint32) + m_text.capacity()
         + m_nulls.capacity() / 8;
}

} // namespace db::detail
