#pragma once

#include "large_allocation.h"

#include <QStringView>

#include <cstddef>
#include <memory>

// An ordered list of texts held in one contiguous UTF-16 buffer plus a table of end offsets:
// 2 bytes per character and 8 bytes per entry, with no allocation per entry.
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
    QStringView at(qsizetype index) const;

    // Bytes held by the two buffers, including reserved capacity.
    std::size_t allocatedBytes() const;

    void append(QStringView text);
    // Appends a new entry of the given length and returns where its characters go; the caller
    // writes all of them before the list is read again.
    char16_t *appendUninitialized(qsizetype length);
    // Appends every entry of other and leaves other empty; storage is moved when this is empty.
    void appendAll(EntryList &&other);

    void reserve(qsizetype entries, qsizetype characters);
    // Gives back reserved room that was not used, when there is much of it.
    void shrinkToFit();
    // Empties the list and releases its memory.
    void clear();

    friend bool operator==(const EntryList &a, const EntryList &b);

private:
    template<typename T>
    struct Buffer
    {
        LargeArray<T> data;
        qsizetype capacity = 0;
    };
    template<typename T>
    static void resizeBuffer(Buffer<T> &buffer, qsizetype used, qsizetype capacity);
    void ensureRoom(qsizetype entries, qsizetype characters);

    Buffer<char16_t> m_chars;
    Buffer<qsizetype> m_ends; // end offset of each entry; it starts where the previous one ends
    qsizetype m_count = 0;
    qsizetype m_charCount = 0;
};
