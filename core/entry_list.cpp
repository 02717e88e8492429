#include "entry_list.h"

#include "text_view.h"

#include <algorithm>
#include <utility>

namespace {

// New blocks grow with the list, so that short lists stay small and long ones need few blocks.
constexpr qsizetype SmallestBlockCharacters = qsizetype(1) << 12;
constexpr qsizetype LargestBlockCharacters = qsizetype(1) << 25;
constexpr qsizetype SmallestBlockEntries = 64;
constexpr qsizetype LargestBlockEntries = qsizetype(1) << 22;

void widenCopy(char16_t *destination, const char *source, qsizetype length)
{
    // The cast to unsigned char matters where char is signed: byte 0xE9 must become 0x00E9, and
    // sign extension would make it 0xFFE9.
    for (qsizetype i = 0; i < length; ++i)
        destination[i] = char16_t(static_cast<unsigned char>(source[i]));
}

} // namespace

QAnyStringView EntryList::Block::at(qsizetype indexInBlock) const
{
    // With ends {3, 3, 8}, entry 0 is characters 0 to 3, entry 1 is empty and entry 2 has begin 3
    // and length 5. Offsets count characters, not bytes, so the same arithmetic serves both
    // widths.
    const qsizetype begin = indexInBlock == 0 ? 0 : ends[std::size_t(indexInBlock - 1)];
    const qsizetype length = ends[std::size_t(indexInBlock)] - begin;
    if (width == Width::Utf16)
        return QStringView(reinterpret_cast<const char16_t *>(chars.get()) + begin, length);
    return QLatin1StringView(chars.get() + begin, length);
}

EntryList::EntryList(const EntryList &other)
{
    *this = other;
}

EntryList &EntryList::operator=(const EntryList &other)
{
    if (this == &other)
        return *this;
    // Built aside and moved in at the end, so that running out of memory halfway leaves this list
    // unchanged. The copied blocks get capacities equal to their counts, so the next append to the
    // copy starts a new block.
    EntryList copy;
    copy.m_blocks.reserve(other.m_blocks.size());
    for (std::size_t i = 0; i < other.filledBlocks(); ++i) {
        const Block &block = other.m_blocks[i];
        Block &added = copy.m_blocks.emplace_back();
        added.chars = allocateLargeArray<char>(std::size_t(block.charCount) * block.charSize());
        added.ends = allocateLargeArray<qsizetype>(std::size_t(block.entryCount));
        copyBytes(added.chars.get(), block.chars.get(),
                  std::size_t(block.charCount) * block.charSize());
        copyBytes(added.ends.get(), block.ends.get(),
                  std::size_t(block.entryCount) * sizeof(qsizetype));
        added.charCapacity = added.charCount = block.charCount;
        added.entryCapacity = added.entryCount = block.entryCount;
        added.firstEntry = block.firstEntry;
        added.width = block.width;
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
    // The counts are reset along with the blocks, which leaves other a valid empty list that can
    // be appended to again.
    m_blocks = std::exchange(other.m_blocks, {});
    m_count = std::exchange(other.m_count, 0);
    m_charCount = std::exchange(other.m_charCount, 0);
    return *this;
}

qsizetype EntryList::blockIndexOf(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    // Finds the first block that starts after index; the one before it holds the entry. With
    // blocks starting at 0, 64 and 200, index 64 gives after = block 2 and so block 1. An empty
    // last block starts at m_count, beyond any valid index, and is not chosen.
    const auto after = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), index,
        [](qsizetype wanted, const Block &block) { return wanted < block.firstEntry; });
    return qsizetype(after - m_blocks.begin()) - 1;
}

QAnyStringView EntryList::at(qsizetype index) const
{
    const Block &block = m_blocks[std::size_t(blockIndexOf(index))];
    return block.at(index - block.firstEntry);
}

EntryList::const_iterator EntryList::begin() const
{
    return const_iterator(this, {0, 0});
}

EntryList::const_iterator EntryList::end() const
{
    // This is the position operator++ reaches after the last entry. Counting an empty reserved
    // block here would make a walk miss the end.
    return const_iterator(this, {filledBlocks(), 0});
}

EntryList::const_iterator EntryList::iteratorAt(qsizetype index) const
{
    if (index >= m_count)
        return end();
    const qsizetype block = blockIndexOf(index);
    return const_iterator(this,
                          {std::size_t(block), index - m_blocks[std::size_t(block)].firstEntry});
}

bool EntryList::isLatin1() const
{
    // True for an empty list without blocks; a reserved block that is still empty counts with its
    // width.
    return std::all_of(m_blocks.begin(), m_blocks.end(),
                       [](const Block &block) { return block.width == Width::Latin1; });
}

EntryList::Width EntryList::widthOf(QAnyStringView text)
{
    return textFitsLatin1(text) ? Width::Latin1 : Width::Utf16;
}

quint64 EntryList::bytesFor(Size size, Width width)
{
    // Entry tables get a quarter more room than the average entry needs.
    const quint64 bytes =
        bytesOfBlock({0, size.characters}, width) + bytesOfBlock({size.entries, 0}, width) * 5 / 4;
    // The last block may be as large again as the rest, up to the largest block.
    const quint64 largestBlock = bytesOfBlock({LargestBlockEntries, LargestBlockCharacters}, width);
    return bytes + std::min(largestBlock, bytes);
}

quint64 EntryList::bytesOfBlock(Size room, Width width)
{
    return quint64(room.characters) * (width == Width::Utf16 ? 2 : 1)
           + quint64(room.entries) * sizeof(qsizetype);
}

std::size_t EntryList::allocatedBytes() const
{
    std::size_t bytes = 0;
    for (const Block &block : m_blocks)
        bytes += std::size_t(bytesOfBlock({block.entryCapacity, block.charCapacity}, block.width));
    return bytes;
}

EntryList::Capacity EntryList::newBlockCapacity(qsizetype length) const
{
    // A new block is as large as all the text so far, within the limits, so the total roughly
    // doubles with each one. An entry longer than that still gets a block that holds it.
    const qsizetype characters =
        std::max(length, std::clamp(m_charCount, SmallestBlockCharacters, LargestBlockCharacters));
    // Room for as many entries as the characters hold at the list's average length so far, and
    // a quarter more, so that neither table runs out long before the other.
    const qsizetype averageLength =
        std::max<qsizetype>(1, m_count > 0 ? m_charCount / m_count : length);
    // 100,000 characters in 2,000 entries average 50, which gives 2,000 + 500 = 2,500 entries. An
    // average of at least 1 keeps lists of empty texts from dividing by zero. In the largest block
    // the upper limit cuts the table for averages below 10, so there the table can fill before the
    // characters do.
    const qsizetype entries =
        std::clamp(characters / averageLength + characters / averageLength / 4,
                   SmallestBlockEntries, LargestBlockEntries);
    return {entries, characters};
}

std::size_t EntryList::bytesToAppend(qsizetype length, Width width) const
{
    const Block *last = lastBlock();
    if (last && last->hasRoom(length) && last->takes(width))
        return 0;
    const Capacity capacity = newBlockCapacity(length);
    return std::size_t(bytesOfBlock({capacity.entries, capacity.characters}, width));
}

EntryList::Block &EntryList::blockFor(qsizetype length, Width width)
{
    // Only the last block is considered; room left in earlier ones stays unused, since filling it
    // would break the order of entries.
    if (!m_blocks.empty()) {
        Block &last = m_blocks.back();
        if (last.hasRoom(length) && last.takes(width))
            return last;
    }
    return newBlock(newBlockCapacity(length), width);
}

EntryList::Block &EntryList::newBlock(Capacity capacity, Width width)
{
    // Only the last block may be empty, so an unused one goes before another is added. Pointers
    // from an earlier lastRoom into it end here.
    if (!m_blocks.empty() && m_blocks.back().entryCount == 0)
        m_blocks.pop_back(); // reserved for entries of another size or width
    Block block;
    block.width = width;
    block.chars = allocateLargeArray<char>(std::size_t(capacity.characters)
                                           * (width == Width::Utf16 ? 2 : 1));
    block.ends = allocateLargeArray<qsizetype>(std::size_t(capacity.entries));
    block.charCapacity = capacity.characters;
    block.entryCapacity = capacity.entries;
    block.firstEntry = m_count;
    m_blocks.push_back(std::move(block));
    return m_blocks.back();
}

EntryList::Room EntryList::appendUninitialized(qsizetype length, Width width)
{
    blockFor(length, width);
    // Taken before the commit, while it still points at the entry's first character. The commit
    // only moves counts, so the caller can fill in the characters afterwards.
    const Room entry = lastRoom(width);
    entry.ends[0] = entry.base + length;
    commitToLast({1, length});
    return entry;
}

void EntryList::append(QAnyStringView text)
{
    visitText(text, [this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
            const Room to = appendUninitialized(view.size(), Width::Latin1);
            if (to.latin1)
                copyBytes(to.latin1, view.data(), std::size_t(view.size()));
            else
                widenCopy(to.utf16, view.data(), view.size());
        } else {
            // The width follows the content, not the type of the view: UTF-16 text that fits
            // Latin-1 can go into a Latin-1 block. Which pointer is set then depends on the block,
            // so such text is copied unnarrowed when the last block is UTF-16.
            const Room to = appendUninitialized(view.size(), widthOf(view));
            if (to.latin1)
                narrowToLatin1(to.latin1, view);
            else
                copyBytes(to.utf16, view.utf16(), std::size_t(view.size()) * sizeof(char16_t));
        }
    });
}

void EntryList::appendAll(EntryList &&other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = std::move(other);
        return;
    }
    // Has to come before any change: with the vector's room taken, the push_back calls below
    // cannot throw and leave entries split between the two lists.
    reserveAppendAll(other); // the only allocation
    if (m_blocks.back().entryCount == 0)
        m_blocks.pop_back();
    for (std::size_t i = 0; i < other.filledBlocks(); ++i) {
        Block &block = other.m_blocks[i];
        // Shifts the block's start to its place in this list: behind 100 entries, blocks starting
        // at 0 and 64 start at 100 and 164. m_count must not change until the loop is done.
        block.firstEntry += m_count;
        m_blocks.push_back(std::move(block));
    }
    m_count += other.m_count;
    m_charCount += other.m_charCount;
    // The moved-from blocks are hollow, but other's counts still stand until this resets them.
    other.clear();
}

EntryList::Room EntryList::lastRoom(Width width)
{
    if (m_blocks.empty())
        return {};
    Block &last = m_blocks.back();
    // The Room returned is empty, with no entries and no characters, when UTF-16 text meets a
    // Latin-1 block; the caller then has to start a new block.
    if (!last.takes(width))
        return {};
    Room room;
    char *start = last.chars.get() + std::size_t(last.charCount) * last.charSize();
    if (last.width == Width::Latin1)
        room.latin1 = start;
    else
        room.utf16 = reinterpret_cast<char16_t *>(start);
    room.characters = last.charCapacity - last.charCount;
    room.ends = last.ends.get() + last.entryCount;
    room.entries = last.entryCapacity - last.entryCount;
    // Ends written into the room include base: with base 10, entries of 4 and 6 characters get
    // ends 14 and 20, and are committed as {2, 10}.
    room.base = last.charCount;
    return room;
}

void EntryList::commitToLast(Size written)
{
    // Needs a last block, the same one the room was taken from. The limits are asserted only, so a
    // release build does not catch a commit that is too large.
    Block &last = m_blocks.back();
    Q_ASSERT(last.entryCount + written.entries <= last.entryCapacity);
    Q_ASSERT(last.charCount + written.characters <= last.charCapacity);
    last.entryCount += written.entries;
    last.charCount += written.characters;
    m_count += written.entries;
    m_charCount += written.characters;
}

namespace {

// A block holds one entry and one character at least.
EntryList::Size atLeastOne(EntryList::Size size)
{
    return {std::max<qint64>(size.entries, 1), std::max<qint64>(size.characters, 1)};
}

} // namespace

void EntryList::BlockWriter::addBlock(Size size, Width width)
{
    const Size room = atLeastOne(size);
    m_list->newBlock({qsizetype(room.entries), qsizetype(room.characters)}, width);
}

quint64 EntryList::BlockWriter::bytesToAddBlock(Size size, Width width)
{
    return bytesOfBlock(atLeastOne(size), width);
}

void EntryList::BlockWriter::addBlockFor(qsizetype length, Width width)
{
    m_list->newBlock(m_list->newBlockCapacity(length), width);
}

void EntryList::BlockWriter::reserveBlocks(std::size_t lists)
{
    // Covers the vector of blocks only; the characters and tables belong to the lists that are
    // appended.
    m_list->m_blocks.reserve(m_list->m_blocks.size() + lists);
}

void EntryList::reserveAppend(qsizetype length, Width width)
{
    blockFor(length, width);
}

void EntryList::reserveAppendAll(const EntryList &other)
{
    m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
}

void EntryList::shrinkToFit()
{
    // Drops room taken by reserveAppend, so an append after this can allocate, and fail, again.
    if (!m_blocks.empty() && m_blocks.back().entryCount == 0)
        m_blocks.pop_back();
    if (m_blocks.empty())
        return;
    Block &last = m_blocks.back();
    if (last.charCount < last.charCapacity) {
        shrinkLargeArray(last.chars, std::size_t(last.charCount) * last.charSize());
        last.charCapacity = last.charCount;
    }
    // Once the table has no spare entry, hasRoom fails, and the next append opens a new block.
    if (last.entryCount < last.entryCapacity) {
        shrinkLargeArray(last.ends, std::size_t(last.entryCount));
        last.entryCapacity = last.entryCount;
    }
}

void EntryList::clear()
{
    *this = EntryList();
}

bool operator==(const EntryList &a, const EntryList &b)
{
    // The counts are compared first because std::equal walks b as far as a goes. Entries compare
    // as text, so lists with different blocks or widths can be equal.
    return a.count() == b.count() && std::equal(a.begin(), a.end(), b.begin());
}
