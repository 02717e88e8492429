#pragma once

#include "large_allocation.h"

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include <cstddef>

// An ordered list of texts held in one contiguous character buffer plus a table of end offsets,
// with no allocation per entry. While every character is in Latin-1 (as web addresses usually
// are) the buffer holds one byte per character; the first wider character turns it into UTF-16
// for good. So an entry costs its characters (1 or 2 bytes each) and 8 bytes.
class EntryList
{
public:
    EntryList() = default;
    EntryList(const EntryList &other);
    EntryList &operator=(const EntryList &other);
    EntryList(EntryList &&other) noexcept;
    EntryList &operator=(EntryList &&other) noexcept;
    ~EntryList() = default;

    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    qsizetype characterCount() const { return m_charCount; }
    bool isLatin1() const { return !m_utf16; }
    // A Latin-1 or a UTF-16 view, as the list stores it; valid until the list changes.
    QAnyStringView at(qsizetype index) const;

    // Bytes held by the two buffers, including reserved capacity.
    std::size_t allocatedBytes() const;

    void append(QAnyStringView text);
    // Appends a new entry of the given length and returns where its characters go; the caller
    // writes all of them before the list is read again. Latin-1 entries need isLatin1().
    char *appendLatin1Uninitialized(qsizetype length);
    char16_t *appendUtf16Uninitialized(qsizetype length);
    // Appends every entry of other and leaves other empty; storage is moved when this is empty.
    void appendAll(EntryList &&other);

    // Room for the given entries and characters, stored in Latin-1 when latin1 and the list is.
    void reserve(qsizetype entries, qsizetype characters, bool latin1 = false);
    // Gives back reserved room that was not used, when there is much of it.
    void shrinkToFit();
    // Empties the list and releases its memory.
    void clear();

    friend bool operator==(const EntryList &a, const EntryList &b);

private:
    std::size_t charSize() const { return m_utf16 ? 2 : 1; }
    void resizeChars(qsizetype capacity);
    void resizeEnds(qsizetype capacity);
    void ensureRoom(qsizetype entries, qsizetype characters);
    void convertToUtf16();
    char *endOfChars() { return m_chars.get() + std::size_t(m_charCount) * charSize(); }
    void finishEntry(qsizetype length);

    LargeArray<char> m_chars; // Latin-1 bytes, or UTF-16 code units once m_utf16
    qsizetype m_charCapacity = 0;
    LargeArray<qsizetype> m_ends; // end offset of each entry; it starts where the previous ends
    qsizetype m_endCapacity = 0;
    qsizetype m_count = 0;
    qsizetype m_charCount = 0;
    bool m_utf16 = false;
};
