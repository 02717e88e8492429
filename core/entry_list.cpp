#include "entry_list.h"

#include "text_view.h"

#include <algorithm>
#include <utility>

namespace {

void widenCopy(char16_t *destination, const char *source, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        destination[i] = char16_t(static_cast<unsigned char>(source[i]));
}

} // namespace

EntryList::EntryList(const EntryList &other)
{
    *this = other;
}

EntryList &EntryList::operator=(const EntryList &other)
{
    if (this == &other)
        return *this;
    EntryList copy;
    copy.m_utf16 = other.m_utf16;
    copy.resizeChars(other.m_charCount);
    copy.resizeEnds(other.m_count);
    if (other.m_count > 0) {
        CopyBytes(copy.m_chars.get(), other.m_chars.get(),
                  std::size_t(other.m_charCount) * other.charSize());
        CopyBytes(copy.m_ends.get(), other.m_ends.get(),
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
    m_chars = std::move(other.m_chars);
    m_ends = std::move(other.m_ends);
    m_charCapacity = std::exchange(other.m_charCapacity, 0);
    m_endCapacity = std::exchange(other.m_endCapacity, 0);
    m_count = std::exchange(other.m_count, 0);
    m_charCount = std::exchange(other.m_charCount, 0);
    m_utf16 = std::exchange(other.m_utf16, false);
    return *this;
}

QAnyStringView EntryList::at(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    const qsizetype begin = index == 0 ? 0 : m_ends[std::size_t(index - 1)];
    const qsizetype length = m_ends[std::size_t(index)] - begin;
    if (m_utf16)
        return QStringView(reinterpret_cast<const char16_t *>(m_chars.get()) + begin, length);
    return QLatin1StringView(m_chars.get() + begin, length);
}

std::size_t EntryList::allocatedBytes() const
{
    return std::size_t(m_charCapacity) * charSize()
           + std::size_t(m_endCapacity) * sizeof(qsizetype);
}

void EntryList::resizeChars(qsizetype capacity)
{
    if (capacity == m_charCapacity)
        return;
    // The new room stays uninitialised: it is written before use.
    LargeArray<char> chars = AllocateLargeArray<char>(std::size_t(capacity) * charSize());
    if (m_charCount > 0)
        CopyBytes(chars.get(), m_chars.get(), std::size_t(m_charCount) * charSize());
    m_chars = std::move(chars);
    m_charCapacity = capacity;
}

void EntryList::resizeEnds(qsizetype capacity)
{
    if (capacity == m_endCapacity)
        return;
    LargeArray<qsizetype> ends = AllocateLargeArray<qsizetype>(std::size_t(capacity));
    if (m_count > 0)
        CopyBytes(ends.get(), m_ends.get(), std::size_t(m_count) * sizeof(qsizetype));
    m_ends = std::move(ends);
    m_endCapacity = capacity;
}

void EntryList::ensureRoom(qsizetype entries, qsizetype characters)
{
    // Grow by half again, so that appending one by one stays linear.
    if (m_count + entries > m_endCapacity)
        resizeEnds(std::max(m_count + entries, m_endCapacity + m_endCapacity / 2 + 16));
    if (m_charCount + characters > m_charCapacity)
        resizeChars(std::max(m_charCount + characters, m_charCapacity + m_charCapacity / 2 + 256));
}

void EntryList::convertToUtf16()
{
    if (m_utf16)
        return;
    LargeArray<char16_t> wide = AllocateLargeArray<char16_t>(std::size_t(m_charCapacity));
    widenCopy(wide.get(), m_chars.get(), m_charCount);
    m_chars.reset(reinterpret_cast<char *>(wide.release()));
    m_utf16 = true;
}

void EntryList::finishEntry(qsizetype length)
{
    m_charCount += length;
    m_ends[std::size_t(m_count)] = m_charCount;
    ++m_count;
}

void EntryList::append(QAnyStringView text)
{
    VisitText(text, [this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
            if (m_utf16)
                widenCopy(appendUtf16Uninitialized(view.size()), view.data(), view.size());
            else
                CopyBytes(appendLatin1Uninitialized(view.size()), view.data(),
                          std::size_t(view.size()));
        } else if (!m_utf16 && FitsLatin1(view)) {
            NarrowToLatin1(appendLatin1Uninitialized(view.size()), view);
        } else {
            CopyBytes(appendUtf16Uninitialized(view.size()), view.utf16(),
                      std::size_t(view.size()) * sizeof(char16_t));
        }
    });
}

char *EntryList::appendLatin1Uninitialized(qsizetype length)
{
    Q_ASSERT(!m_utf16);
    ensureRoom(1, length);
    char *destination = endOfChars();
    finishEntry(length);
    return destination;
}

char16_t *EntryList::appendUtf16Uninitialized(qsizetype length)
{
    convertToUtf16();
    ensureRoom(1, length);
    auto *destination = reinterpret_cast<char16_t *>(endOfChars());
    finishEntry(length);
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
    if (other.m_utf16)
        convertToUtf16();
    // Exact room: the merged list is usually final until the next rule.
    if (m_count + other.m_count > m_endCapacity)
        resizeEnds(m_count + other.m_count);
    if (m_charCount + other.m_charCount > m_charCapacity)
        resizeChars(m_charCount + other.m_charCount);
    if (m_utf16 && !other.m_utf16)
        widenCopy(reinterpret_cast<char16_t *>(endOfChars()), other.m_chars.get(),
                  other.m_charCount);
    else
        CopyBytes(endOfChars(), other.m_chars.get(), std::size_t(other.m_charCount) * charSize());
    qsizetype *ends = m_ends.get() + m_count;
    const qsizetype *otherEnds = other.m_ends.get();
    for (qsizetype i = 0; i < other.m_count; ++i)
        ends[i] = otherEnds[i] + m_charCount;
    m_count += other.m_count;
    m_charCount += other.m_charCount;
    other.clear();
}

void EntryList::reserve(qsizetype entries, qsizetype characters, bool latin1)
{
    if (!latin1)
        convertToUtf16();
    if (entries > m_endCapacity)
        resizeEnds(entries);
    if (characters > m_charCapacity)
        resizeChars(characters);
}

void EntryList::shrinkToFit()
{
    if (m_endCapacity - m_count > m_count / 8 + 16)
        resizeEnds(m_count);
    if (m_charCapacity - m_charCount > m_charCount / 8 + 256)
        resizeChars(m_charCount);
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
