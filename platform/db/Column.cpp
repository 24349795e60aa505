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
    m_ints.shrink_to_fit();
    m_reals.shrink_to_fit();
    m_ids.shrink_to_fit();
    m_text.shrink();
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

Column::Bytes::Bytes(const Bytes &other)
    : used(other.used)
    , room(other.used)
{
    if (used > 0) {
        data = static_cast<char *>(std::malloc(used));
        if (!data)
            throw std::bad_alloc();
        std::memcpy(data, other.data, used);
    }
}

Column::Bytes::Bytes(Bytes &&other) noexcept
    : data(std::exchange(other.data, nullptr))
    , used(std::exchange(other.used, 0))
    , room(std::exchange(other.room, 0))
{
}

Column::Bytes &Column::Bytes::operator=(Bytes other) noexcept
{
    std::swap(data, other.data);
    std::swap(used, other.used);
    std::swap(room, other.room);
    return *this;
}

Column::Bytes::~Bytes()
{
    std::free(data);
}

void Column::Bytes::grow(size_t more)
{
    // Offsets are 32-bit, the two highest marking null and a kept text.
    if (used + more >= kWide)
        throw std::length_error("text column beyond 4 GB");
    const size_t want = std::min(size_t(kWide), std::max({used + more, room * 2, size_t(256)}));
    auto *grown = static_cast<char *>(std::realloc(data, want));
    if (!grown)
        throw std::bad_alloc();
    data = grown;
    room = want;
}

void Column::Bytes::shrink()
{
    if (room == used || used == 0)
        return;
    if (auto *fitted = static_cast<char *>(std::realloc(data, used))) {
        data = fitted;
        room = used;
    }
}

quint32 Column::addEntry(const char *bytes, qsizetype length)
{
    if (m_text.room - m_text.used < size_t(length) + 10)
        m_text.grow(size_t(length) + 10);
    const auto at = quint32(m_text.used);
    char *p = m_text.data + at;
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
    m_lastAt = quint32(p - m_text.data);
    m_lastLength = quint32(length);
    m_text.used = m_lastAt + size_t(length);
    return at;
}

QByteArrayView Column::entry(quint32 id) const
{
    const char *p = m_text.data + id;
    quint64 length = 0;
    int shift = 0;
    for (;;) {
        const auto b = quint8(*p++);
        length |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    return QByteArrayView(p, qsizetype(length));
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
    const QByteArrayView text = entry(id);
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
    if (id != kNull && id != kWide && entry(id) == QByteArrayView(bytes))
        return;
    id = addEntry(bytes.constData(), bytes.size());
}

size_t Column::bytes() const
{
    return m_ints.capacity() * sizeof(qint64) + m_reals.capacity() * sizeof(double)
         + m_ids.capacity() * sizeof(quint32) + m_text.room
         + m_nulls.capacity() / 8;
}

} // namespace db::detail
