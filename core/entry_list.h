#pragma once

#include "large_allocation.h"

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

// An ordered list of texts with no allocation per entry. Entries are stored in blocks: each
// block holds the characters of its entries one after the other and a table of their end
// offsets. A block is written once and never moved, so the list grows without ever copying
// what it holds, and appending a whole list only hands its blocks over.
//
// A block stores one byte per character while every character of its entries is in Latin-1 (as
// web addresses usually are), and UTF-16 otherwise. So an entry costs its characters (1 or 2
// bytes each) and 8 bytes.
class EntryList
{
public:
    enum class Width { Latin1, Utf16 };
    // How a list stores that text.
    static Width widthOf(QAnyStringView text);

    class const_iterator;
    class BlockWriter;
    template<typename Char>
    class RoomFiller;

    // How long a list is: its entries and their characters in all.
    struct Size
    {
        qint64 entries = 0;
        qint64 characters = 0;
    };
    // The most bytes a list of that size takes, room not used included.
    static quint64 bytesFor(Size size, Width width);
    // The bytes a block of room for exactly that many entries and characters takes: the one
    // rule of a block's size.
    static quint64 bytesOfBlock(Size room, Width width);

    EntryList() = default;
    EntryList(const EntryList &other);
    EntryList &operator=(const EntryList &other);
    EntryList(EntryList &&other) noexcept;
    EntryList &operator=(EntryList &&other) noexcept;
    ~EntryList() = default;

    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Whether every entry is stored in Latin-1.
    bool isLatin1() const;
    // A Latin-1 or a UTF-16 view, as the list stores it; valid until the list is cleared.
    QAnyStringView at(qsizetype index) const;

    const_iterator begin() const;
    const_iterator end() const;
    // Where the entry at index is; walking on from there costs no search.
    const_iterator iteratorAt(qsizetype index) const;

    // Bytes held by the blocks, including room not used yet.
    std::size_t allocatedBytes() const;
    // Bytes that appending an entry of length characters would ask for: nothing while the last
    // block has room for it.
    std::size_t bytesToAppend(qsizetype length, Width width) const;

    // These leave the list as it was when memory runs out (std::bad_alloc).
    void append(QAnyStringView text);
    // Appends every entry of other and leaves other empty; no character is copied.
    void appendAll(EntryList &&other);

    // Takes the memory that appending an entry of length characters, or all of other, needs,
    // so that the append that follows cannot fail.
    void reserveAppend(qsizetype length, Width width);
    void reserveAppendAll(const EntryList &other);

    // Gives back the room of the last block that was not used; views of entries end with it.
    void shrinkToFit();
    // Empties the list and releases its memory.
    void clear();

    friend bool operator==(const EntryList &a, const EntryList &b);

private:
    friend class BlockWriter;
    struct Room;
    // Appends an entry of length characters and returns the room its characters go to.
    Room appendUninitialized(qsizetype length, Width width);
    Room lastRoom(Width width);
    void commitToLast(Size written);

    struct Block
    {
        LargeArray<char> chars; // Latin-1 bytes, or UTF-16 code units
        LargeArray<qsizetype> ends; // end of each entry; it starts where the previous ends
        qsizetype charCapacity = 0;
        qsizetype charCount = 0;
        qsizetype entryCapacity = 0;
        qsizetype entryCount = 0;
        qsizetype firstEntry = 0; // index of the block's first entry in the list
        Width width = Width::Latin1;

        std::size_t charSize() const { return width == Width::Utf16 ? 2 : 1; }
        bool hasRoom(qsizetype length) const
        {
            return entryCount < entryCapacity && charCount + length <= charCapacity;
        }
        // Latin-1 text also goes into a UTF-16 block, widened; wider text needs a UTF-16 block.
        bool takes(Width text) const { return text == Width::Latin1 || width == Width::Utf16; }
        QAnyStringView at(qsizetype indexInBlock) const;
    };

    const Block *lastBlock() const { return m_blocks.empty() ? nullptr : &m_blocks.back(); }
    // Only the last block may be empty: made by reserveAppend, and filled next.
    std::size_t filledBlocks() const
    {
        return m_blocks.empty() || m_blocks.back().entryCount > 0 ? m_blocks.size()
                                                                  : m_blocks.size() - 1;
    }
    qsizetype blockIndexOf(qsizetype index) const;
    // The block the next entry goes to, made when needed.
    Block &blockFor(qsizetype length, Width width);
    struct Capacity
    {
        qsizetype entries;
        qsizetype characters;
    };
    Capacity newBlockCapacity(qsizetype length) const;
    Block &newBlock(Capacity capacity, Width width);

    std::vector<Block> m_blocks;
    qsizetype m_count = 0;
    qsizetype m_charCount = 0;
};

// Walks a list entry by entry without searching for each one.
class EntryList::const_iterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QAnyStringView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = QAnyStringView;

    const_iterator() = default;

    QAnyStringView operator*() const { return m_list->m_blocks[m_block].at(m_entry); }
    const_iterator &operator++()
    {
        if (++m_entry == m_list->m_blocks[m_block].entryCount) {
            ++m_block;
            m_entry = 0;
        }
        return *this;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b)
    {
        return a.m_block == b.m_block && a.m_entry == b.m_entry;
    }

private:
    friend class EntryList;
    struct Position
    {
        std::size_t block;
        qsizetype entry; // in the block
    };
    const_iterator(const EntryList *list, Position position)
        : m_list(list), m_block(position.block), m_entry(position.entry)
    { }

    const EntryList *m_list = nullptr;
    std::size_t m_block = 0;
    qsizetype m_entry = 0;
};

// Room at the end of the last block, for writing many entries straight into it: characters go
// to latin1 or utf16 (one of them is set, as the block stores them), the end of each entry,
// counted from base, to ends.
struct EntryList::Room
{
    char *latin1 = nullptr;
    char16_t *utf16 = nullptr;
    qsizetype characters = 0;
    qsizetype *ends = nullptr;
    qsizetype entries = 0;
    qsizetype base = 0;
};

// Writes many entries straight into a list's blocks, for the expansion that makes them by the
// million: the room of the last block is filled and then committed, and new blocks are made
// at the sizes the writer knows it needs.
class EntryList::BlockWriter
{
public:
    using Room = EntryList::Room;

    explicit BlockWriter(EntryList &list) : m_list(&list) { }

    // The last block's room, for text of that width; empty when there is none.
    Room room(Width width) { return m_list->lastRoom(width); }
    // Adds what was written into the room.
    void commit(Size written) { m_list->commitToLast(written); }
    // Starts a new block with room for at least that many entries and characters, and the
    // bytes that block takes.
    void addBlock(Size size, Width width);
    static quint64 bytesToAddBlock(Size size, Width width);
    // Starts a new block of the size that growing lists get, with room for an entry of length
    // characters.
    void addBlockFor(qsizetype length, Width width);
    // Takes the memory that appending that many lists of one block each needs.
    void reserveBlocks(std::size_t lists);

private:
    EntryList *m_list;
};

// Fills a block's room entry by entry, as wide as Char is (char for Latin-1 rooms, char16_t for
// UTF-16 ones): where the next entry's characters go, and its end once they are written. The
// one writer of entries into blocks, for pasted lines and a reader's entries alike; the caller
// keeps to the room's entries.
template<typename Char>
class EntryList::RoomFiller
{
public:
    explicit RoomFiller(const Room &room)
        : m_to(pick(room)), m_room(room.characters), m_ends(room.ends), m_base(room.base)
    { }

    // Where an entry of length characters goes, or null when the room has too few.
    Char *place(qint64 length) const { return m_used + length > m_room ? nullptr : m_to + m_used; }
    // Ends the entry of length characters just written at place().
    void close(qint64 length)
    {
        m_used += length;
        m_ends[m_entries++] = m_base + qsizetype(m_used);
    }
    // What was written, for BlockWriter::commit().
    Size written() const { return {m_entries, m_used}; }

private:
    static Char *pick(const Room &room)
    {
        if constexpr (std::is_same_v<Char, char>)
            return room.latin1;
        else
            return room.utf16;
    }

    Char *m_to;
    qint64 m_room;
    qsizetype *m_ends;
    qsizetype m_base;
    qint64 m_used = 0;
    qint64 m_entries = 0;
};
