#include "entry_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

template<typename T>
void EntryList::resizeBuffer(Buffer<T> &buffer, qsizetype used, qsizetype capacity)
{
    if (capacity == buffer.capacity)
        return;
    // The new elements stay uninitialised: they are written before use.
    LargeArray<T> data = AllocateLargeArray<T>(std::size_t(capacity));
    if (used > 0)
        std::memcpy(data.get(), buffer.data.get(), std::size_t(used) * sizeof(T));
    buffer.data = std::move(data);
    buffer.capacity = capacity;
}

EntryList::EntryList(const EntryList &other)
{
    *this = other;
}

EntryList &EntryList::operator=(const EntryList &other)
{
    if (this == &other)
        return *this;
    EntryList copy;
    copy.reserve(other.m_count, other.m_charCount);
    if (other.m_count > 0) {
        std::memcpy(copy.m_chars.data.get(), other.m_chars.data.get(),
                    std::size_t(other.m_charCount) * sizeof(char16_t));
        std::memcpy(copy.m_ends.data.get(), other.m_ends.data.get(),
                    std::size_t(other.m_count) * sizeof(qsizetype));
    }
    copy.m_count = other.m_count;
    copy.m_charCount = other.m_charCount;
    *this = std::move(copy);
    return *this;
}

EntryList::EntryList(EntryList &&other) noexcept
{
    *this = std::move(other);
}

EntryList &EntryList::operator=(EntryList &&other) noexcept
{
    if (this == &other)
        return *this;
    m_chars = std::exchange(other.m_chars, {});
    m_ends = std::exchange(other.m_ends, {});
    m_count = std::exchange(other.m_count, 0);
    m_charCount = std::exchange(other.m_charCount, 0);
    return *this;
}

QStringView EntryList::at(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    const qsizetype begin = index == 0 ? 0 : m_ends.data[std::size_t(index - 1)];
    const qsizetype end = m_ends.data[std::size_t(index)];
    return QStringView(m_chars.data.get() + begin, end - begin);
}

std::size_t EntryList::allocatedBytes() const
{
    return std::size_t(m_chars.capacity) * sizeof(char16_t)
           + std::size_t(m_ends.capacity) * sizeof(qsizetype);
}

void EntryList::ensureRoom(qsizetype entries, qsizetype characters)
{
    // Grow by half again, so that appending one by one stays linear.
    if (m_count + entries > m_ends.capacity)
        resizeBuffer(m_ends, m_count,
                     std::max(m_count + entries, m_ends.capacity + m_ends.capacity / 2 + 16));
    if (m_charCount + characters > m_chars.capacity)
        resizeBuffer(
            m_chars, m_charCount,
            std::max(m_charCount + characters, m_chars.capacity + m_chars.capacity / 2 + 256));
}

void EntryList::append(QStringView text)
{
    char16_t *destination = appendUninitialized(text.size());
    if (!text.isEmpty())
        std::memcpy(destination, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
}

char16_t *EntryList::appendUninitialized(qsizetype length)
{
    ensureRoom(1, length);
    char16_t *destination = m_chars.data.get() + m_charCount;
    m_charCount += length;
    m_ends.data[std::size_t(m_count)] = m_charCount;
    ++m_count;
    return destination;
}

void EntryList::appendAll(EntryList &&other)
{
    if (m_count == 0) {
        *this = std::move(other);
        return;
    }
    if (other.m_count == 0)
        return;
    // Exact room: the merged list is usually final until the next rule.
    if (m_count + other.m_count > m_ends.capacity)
        resizeBuffer(m_ends, m_count, m_count + other.m_count);
    if (m_charCount + other.m_charCount > m_chars.capacity)
        resizeBuffer(m_chars, m_charCount, m_charCount + other.m_charCount);
    std::memcpy(m_chars.data.get() + m_charCount, other.m_chars.data.get(),
                std::size_t(other.m_charCount) * sizeof(char16_t));
    qsizetype *ends = m_ends.data.get() + m_count;
    const qsizetype *otherEnds = other.m_ends.data.get();
    for (qsizetype i = 0; i < other.m_count; ++i)
        ends[i] = otherEnds[i] + m_charCount;
    m_count += other.m_count;
    m_charCount += other.m_charCount;
    other.clear();
}

void EntryList::reserve(qsizetype entries, qsizetype characters)
{
    if (entries > m_ends.capacity)
        resizeBuffer(m_ends, m_count, entries);
    if (characters > m_chars.capacity)
        resizeBuffer(m_chars, m_charCount, characters);
}

void EntryList::shrinkToFit()
{
    if (m_ends.capacity - m_count > m_count / 8 + 16)
        resizeBuffer(m_ends, m_count, m_count);
    if (m_chars.capacity - m_charCount > m_charCount / 8 + 256)
        resizeBuffer(m_chars, m_charCount, m_charCount);
}

void EntryList::clear()
{
    *this = EntryList();
}

bool operator==(const EntryList &a, const EntryList &b)
{
    if (a.m_count != b.m_count || a.m_charCount != b.m_charCount)
        return false;
    for (qsizetype i = 0; i < a.m_count; ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}
