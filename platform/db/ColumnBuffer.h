#pragma once

// Internal to the data layer: the storage under a data set's columns.

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace db::detail {

// A growing array of plain values, kept by malloc: growth and the final trim go through
// realloc, which moves a large block by remapping it and trims in place, where a vector would
// copy every value each time.
template <typename T>
class Buffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Buffer() = default;
    Buffer(const Buffer &other)
        : m_used(other.m_used)
        , m_room(other.m_used)
    {
        if (m_used > 0) {
            m_data = allocate(nullptr, m_used);
            std::memcpy(m_data, other.m_data, m_used * sizeof(T));
        }
    }
    Buffer(Buffer &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_used(std::exchange(other.m_used, 0))
        , m_room(std::exchange(other.m_room, 0))
    {
    }
    Buffer &operator=(Buffer other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_used, other.m_used);
        std::swap(m_room, other.m_room);
        return *this;
    }
    ~Buffer() { std::free(m_data); }

    size_t size() const { return m_used; }
    bool empty() const { return m_used == 0; }
    size_t capacity() const { return m_room; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }

    void push_back(T value)
    {
        if (m_used == m_room)
            grow(1);
        m_data[m_used++] = value;
    }
    // Room for n more values, uninitialized, at the end.
    T *append(size_t n)
    {
        if (m_room - m_used < n)
            grow(n);
        T *at = m_data + m_used;
        m_used += quint32(n);
        return at;
    }
    void reserve(size_t n)
    {
        if (n > m_room) {
            if (n > kMax)
                throw std::length_error("column beyond 2^32 values");
            m_data = allocate(m_data, n);
            m_room = quint32(n);
        }
    }
    // Gives back the room beyond the values.
    void shrink()
    {
        if (m_room == m_used)
            return;
        if (m_used == 0) {
            std::free(std::exchange(m_data, nullptr));
        } else if (T *fitted = static_cast<T *>(std::realloc(m_data, m_used * sizeof(T)))) {
            m_data = fitted;
        } else {
            return;
        }
        m_room = m_used;
    }

private:
    static T *allocate(T *old, size_t n)
    {
        auto *p = static_cast<T *>(std::realloc(old, n * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static constexpr size_t kMax = 0xffffffffu;
    void grow(size_t more)
    {
        const size_t need = size_t(m_used) + more;
        reserve(std::max({need, std::min(size_t(m_room) * 2, kMax), 4096 / sizeof(T)}));
    }

    // 32-bit counts keep a column's hot fields within one cache line; rows are ints anyway.
    T *m_data = nullptr;
    quint32 m_used = 0;
    quint32 m_room = 0;
};

} // namespace db::detail
