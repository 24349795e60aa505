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
    m_bytes.shrink_to_fit();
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

quint32 Column::addEntry(const char *bytes, qsizetype length)
{
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    m_starts.push_back(quint32(m_bytes.size()));
    return quint32(m_starts.size() - 2);
}

bool Column::sameEntry(quint32 id, const char *bytes, qsizetype length) const
{
    const quint32 from = m_starts[id];
    return qsizetype(m_starts[id + 1] - from) == length
        && (length == 0 || std::memcmp(m_bytes.data() + from, bytes, size_t(length)) == 0);
}

void Column::appendUtf8(const char *bytes, qsizetype length)
{
    // The entry appended last: lists repeat a code or flag all down a run of rows.
    const size_t entries = m_starts.size() - 1;
    if (entries > 0 && sameEntry(quint32(entries - 1), bytes, length))
        m_ids.push_back(quint32(entries - 1));
    else
        m_ids.push_back(addEntry(bytes, length));
    ++m_size;
}

void Column::appendText(QStringView text)
{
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
    const quint32 from = m_starts[id];
    const qsizetype length = qsizetype(m_starts[id + 1] - from);
    if (length == 0)
        return QStringLiteral("");
    return QString::fromUtf8(m_bytes.data() + from, length);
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
    if (id != kNull && id != kWide && sameEntry(id, bytes.constData(), bytes.size()))
        return;
    id = addEntry(bytes.constData(), bytes.size());
}

size_t Column::bytes() const
{
    return m_ints.capacity() * sizeof(qint64) + m_reals.capacity() * sizeof(double)
         + m_ids.capacity() * sizeof(quint32) + m_starts.capacity() * sizeof(quint32)
         + m_bytes.capacity() + m_nulls.capacity() / 8;
}

} // namespace db::detail
