#include "db/Column.h"

#include <QDate>

#include <cstring>

namespace db::detail {

Column::Column(FieldType type)
    : m_type(type)
{
    if (m_type == FieldType::Text)
        m_starts.push_back(0);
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
    m_ints.shrink_to_fit();
    m_reals.shrink_to_fit();
    m_ids.shrink_to_fit();
    m_starts.shrink_to_fit();
    m_chars.shrink_to_fit();
    m_nulls.shrink_to_fit();
}

void Column::markNull(int row, bool null)
{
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

void Column::appendInteger(qint64 value)
{
    m_ints.push_back(value);
    ++m_size;
    if (!m_nulls.empty())
        m_nulls.push_back(false);
}

void Column::appendReal(double value)
{
    m_reals.push_back(value);
    ++m_size;
    if (!m_nulls.empty())
        m_nulls.push_back(false);
}

quint32 Column::addEntry(const char16_t *text, qsizetype length)
{
    m_chars.insert(m_chars.end(), text, text + length);
    m_starts.push_back(quint32(m_chars.size()));
    return quint32(m_starts.size() - 2);
}

void Column::appendText(const char16_t *text, qsizetype length)
{
    // The entry appended last: lists repeat a code or flag all down a run of rows.
    const size_t entries = m_starts.size() - 1;
    if (entries > 0) {
        const quint32 from = m_starts[entries - 1];
        const quint32 to = m_starts[entries];
        const bool same = qsizetype(to - from) == length
            && (length == 0
                || std::memcmp(m_chars.data() + from, text, size_t(length) * 2) == 0);
        if (same) {
            m_ids.push_back(quint32(entries - 1));
            ++m_size;
            return;
        }
    }
    m_ids.push_back(addEntry(text, length));
    ++m_size;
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

QStringView Column::textAt(int row) const
{
    const quint32 id = m_ids[size_t(row)];
    if (id == kNull)
        return {};
    const quint32 from = m_starts[id];
    return QStringView(m_chars.data() + from, qsizetype(m_starts[id + 1] - from));
}

QVariant Column::value(int row) const
{
    if (isNull(row))
        return QVariant();
    switch (m_type) {
    case FieldType::Text:
        return QVariant(textAt(row).toString());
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
        if (null) {
            m_ids[size_t(row)] = kNull;
        } else {
            const QString s = value.toString();
            if (!isNull(row) && textAt(row) == s)
                return;
            m_ids[size_t(row)] = addEntry(reinterpret_cast<const char16_t *>(s.utf16()), s.size());
        }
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
    markNull(row, null);
}

size_t Column::bytes() const
{
    return m_ints.capacity() * sizeof(qint64) + m_reals.capacity() * sizeof(double)
         + m_ids.capacity() * sizeof(quint32) + m_starts.capacity() * sizeof(quint32)
         + m_chars.capacity() * sizeof(char16_t) + m_nulls.capacity() / 8;
}

} // namespace db::detail
