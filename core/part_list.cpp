#include "part_list.h"

#include "numeric_text.h"
#include "text_view.h"

#include <algorithm>
#include <cstring>
#include <limits>

// With allAscii the scan of the entries is skipped, so a caller may pass it only where every entry
// in the stretch is ASCII. The census is taken as given and has to describe exactly the entries
// from first on.
ListPart::ListPart(std::shared_ptr<EntryList> stored, qint64 first, qint64 count,
                   const TokenCensus &census, bool allAscii)
    : m_stored(std::move(stored)), m_first(first), m_templates(count), m_census(census)
{
    if (!allAscii)
        findTextKind();
}

// The slice shares the stored list instead of copying entries, and first counts from this part's
// start: with m_first 10, slice(5, 3, ...) covers stored entries 15 to 17. No chain is passed on,
// so this suits parts without rules. The caller supplies the census of the stretch.
ListPart ListPart::slice(qint64 first, qint64 count, const TokenCensus &census) const
{
    ListPart part;
    part.m_stored = m_stored;
    part.m_first = m_first + first;
    part.m_templates = count;
    part.m_census = census;
    // What holds for every template holds for a stretch of them; the rest is looked at.
    if (!m_latin1 || !m_ascii)
        part.findTextKind();
    return part;
}

void ListPart::findTextKind()
{
    // Both start true, so an empty stretch counts as ASCII and Latin-1, and the loop stops once
    // both have been disproved. m_ascii has to be updated first: where it is still true, this
    // entry is ASCII and needs no Latin-1 check.
    m_latin1 = m_ascii = true;
    auto text = m_stored->iteratorAt(m_first);
    for (qint64 left = m_templates; left > 0 && (m_latin1 || m_ascii); --left, ++text) {
        const QAnyStringView entry = *text;
        m_ascii = m_ascii && textIsAscii(entry);
        m_latin1 = m_latin1 && (m_ascii || textFitsLatin1(entry));
    }
}

const std::vector<std::shared_ptr<const RuleLevel>> &ListPart::levels() const
{
    // Lets a part without rules return a reference too, to an empty vector that lives as long as
    // the program.
    static const std::vector<std::shared_ptr<const RuleLevel>> none;
    return m_chain ? m_chain->levels : none;
}

QAnyStringView ListPart::at(qint64 index, QString &scratch) const
{
    if (!m_chain)
        return templateAt(index);
    std::vector<qint64> digits;
    const qint64 templateIndex = stepsAt(index, digits);
    QString tail;
    compose(templateIndex, digits.data(), digits.size(), scratch, tail);
    return scratch;
}

// Splits an index into a template and one step per level, like the digits of a number whose last
// place runs fastest. With levels of 2 and 3 steps, perTemplate is 6: index 10 gives template 1
// and rest 4, then digits[1] = 4 % 3 = 1 and digits[0] = 1. PartReader::nextNumber() counts in the
// same order, and the two have to agree.
qint64 ListPart::stepsAt(qint64 index, std::vector<qint64> &digits) const
{
    const auto &levels = m_chain->levels;
    digits.resize(levels.size());
    qint64 rest = index % m_chain->perTemplate;
    for (std::size_t level = levels.size(); level-- > 0;) {
        digits[level] = rest % levels[level]->steps;
        rest /= levels[level]->steps;
    }
    return index / m_chain->perTemplate;
}

void ListPart::compose(qint64 templateIndex, const qint64 *digits, std::size_t levels, QString &out,
                       QString &scratch) const
{
    out.truncate(0);
    visitText(templateAt(templateIndex), [&out](auto view) { out.append(view); });
    for (std::size_t i = 0; i < levels; ++i)
        m_chain->levels[i]->rewrite(out, digits[i], scratch);
}

ListPart ListPart::expandedBy(std::shared_ptr<const RuleChain> chain, const Templates &templates,
                              TokenPlace tokenAfter) const
{
    Q_ASSERT(chain->levels.size() == levels().size() + 1);
    Q_ASSERT(tokenAfter != TokenPlace::Varies);
    ListPart part;
    part.m_stored = m_stored;
    part.m_chain = std::move(chain);
    part.m_first = m_first + templates.first;
    part.m_templates = templates.count;
    part.m_latin1 = templates.kind != TextKind::Wide && part.m_chain->latin1;
    part.m_ascii = templates.kind == TextKind::Ascii && part.m_chain->ascii;
    // Past what qint64 holds the largest qint64, which no check lets through.
    const qint64 total =
        part.m_chain->yieldOf(templates.count, templates.characters).characters.value;
    if (tokenAfter == TokenPlace::Everywhere) {
        part.m_census.withToken = part.count();
        part.m_census.charactersWithToken = total;
    } else {
        part.m_census.charactersWithout = total;
    }
    return part;
}

qint64 ListPart::textLength(EntryRange range, qint64 lineEnd) const
{
    const auto [first, count] = range;
    const RuleTotal lineEnds = RuleTotal{lineEnd} * count;
    if (first == 0 && count == this->count())
        return (RuleTotal{m_census.characters()} + lineEnds).value;
    if (!m_chain) {
        qint64 characters = 0;
        for (qint64 each = first; each < first + count; ++each)
            characters += templateAt(each).size();
        return characters + lineEnds.value;
    }
    // Of a stretch of a part with rules, every entry is taken to be as short as the shortest of
    // the part's, so that the total stays at most the truth.
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (qint64 each = 0; each < m_templates; ++each)
        shortest = std::min(shortest, templateAt(each).size());
    return (RuleTotal{std::max<qint64>(m_chain->shortestEntry(shortest), 0)} * count + lineEnds)
        .value;
}

// An empty list makes no part at all, rather than a part of no entries.
PartList::PartList(EntryList &&stored)
{
    if (stored.isEmpty())
        return;
    TokenCensus census;
    for (const QAnyStringView text : stored)
        census.count(text);
    // Read before the list is moved from: the order in which the arguments below are evaluated is
    // not fixed.
    const qint64 count = stored.count();
    appendPart(ListPart(std::make_shared<EntryList>(std::move(stored)), 0, count, census));
}

// m_ends[i] is the index just past the last entry of part i, so parts of 3, 0 and 5 entries give
// 3, 3, 8.
PartList::PartList(std::vector<ListPart> &&parts) : m_parts(std::move(parts))
{
    m_ends.reserve(m_parts.size());
    qint64 end = 0;
    for (const ListPart &part : m_parts) {
        end += part.count();
        m_ends.push_back(end);
    }
}

bool PartList::isLatin1() const
{
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const ListPart &part) { return part.isLatin1(); });
}

std::size_t PartList::partOf(qint64 index) const
{
    Q_ASSERT(index >= 0 && index < count());
    // The first end greater than index belongs to the part that holds it, and empty parts are
    // passed over: with ends 3, 3, 8, index 3 falls in part 2, not in the empty part 1.
    return std::size_t(std::upper_bound(m_ends.begin(), m_ends.end(), index) - m_ends.begin());
}

TokenCensus PartList::census() const
{
    TokenCensus all;
    for (const ListPart &part : m_parts)
        all.add(part.census());
    return all;
}

qint64 PartList::textLength(qint64 lineEnd) const
{
    return textLength({0, count()}, lineEnd);
}

qint64 PartList::textLength(EntryRange range, qint64 lineEnd) const
{
    const auto [first, count] = range;
    Q_ASSERT(first >= 0 && count >= 0 && first + count <= this->count());
    RuleTotal total;
    for (std::size_t index = 0; index < m_parts.size(); ++index) {
        const ListPart &part = m_parts[index];
        const qint64 start = partStart(index);
        const qint64 from = std::max(start, first);
        const qint64 taken = std::min(start + part.count(), first + count) - from;
        if (taken > 0)
            total = total + RuleTotal{part.textLength({from - start, taken}, lineEnd)};
    }
    return total.value;
}

// Parts may share one stored list, as slices and expansions do, so each list is counted once, by
// its address.
std::size_t PartList::allocatedBytes() const
{
    std::vector<const EntryList *> seen;
    std::size_t bytes = 0;
    for (const ListPart &part : m_parts) {
        const EntryList *list = &part.stored();
        if (std::find(seen.begin(), seen.end(), list) != seen.end())
            continue;
        seen.push_back(list);
        bytes += list->allocatedBytes();
    }
    return bytes;
}

QAnyStringView PartList::at(qint64 index, QString &scratch) const
{
    const std::size_t part = partOf(index);
    return m_parts[part].at(index - partStart(part), scratch);
}

QString PartList::text(qint64 index) const
{
    QString scratch;
    return at(index, scratch).toString();
}

// Gives the last part's list where an entry can be added to it directly, else null. A list held
// elsewhere too must not grow under its other holders, and a part ending before its list does
// would take the wrong entry as its next one.
EntryList *PartList::openStored()
{
    if (m_parts.empty())
        return nullptr;
    ListPart &last = m_parts.back();
    // Stored entries that no other part shares, and that the part holds up to their end.
    if (!last.isStored() || last.m_stored.use_count() != 1
        || last.m_first + last.m_templates != last.m_stored->count())
        return nullptr;
    return last.m_stored.get();
}

// Foretells what reserveAppend() would allocate, so both have to choose between the open list and
// a new part in the same way. The const_cast only serves to call openStored(), which changes
// nothing.
std::size_t PartList::bytesToAppend(qsizetype length, EntryList::Width width) const
{
    if (EntryList *open = const_cast<PartList *>(this)->openStored())
        return open->bytesToAppend(length, width);
    // A stored list of its own, in a part of its own.
    return EntryList().bytesToAppend(length, width) + std::size_t(bytesToReserveParts(1));
}

void PartList::reserveAppend(qsizetype length, EntryList::Width width)
{
    if (EntryList *open = openStored()) {
        open->reserveAppend(length, width);
        return;
    }
    // The new list and the room in both tables are obtained before the part is added, so a failed
    // allocation leaves the parts and their ends as they were. The part starts with no entries,
    // and openStored() then finds it for the append that follows.
    auto list = std::make_shared<EntryList>();
    list->reserveAppend(length, width);
    m_parts.reserve(m_parts.size() + 1);
    m_ends.reserve(m_ends.size() + 1);
    appendPart(ListPart(std::move(list), 0, 0, {}));
}

void PartList::append(QAnyStringView text)
{
    if (!openStored())
        reserveAppend(text.size(), EntryList::widthOf(text));
    // The stored list, the template count, the census, the text kind and the last end all describe
    // the same entries, so they change together. Were m_templates to lag behind, openStored()
    // would no longer see the part as reaching its list's end.
    ListPart &last = m_parts.back();
    last.m_stored->append(text);
    ++last.m_templates;
    last.m_census.count(text);
    last.m_ascii = last.m_ascii && textIsAscii(text);
    last.m_latin1 = last.m_latin1 && (last.m_ascii || textFitsLatin1(text));
    ++m_ends.back();
}

void PartList::appendPart(ListPart part)
{
    // Computed first, because part is moved from on the next line.
    const qint64 end = count() + part.count();
    m_parts.push_back(std::move(part));
    m_ends.push_back(end);
}

quint64 PartList::bytesToReserveParts(std::size_t parts) const
{
    const std::size_t wanted = m_parts.size() + parts;
    return wanted <= m_parts.capacity() && wanted <= m_ends.capacity() ? 0 : bytesForParts(wanted);
}

void PartList::reserveParts(std::size_t parts)
{
    m_parts.reserve(m_parts.size() + parts);
    m_ends.reserve(m_ends.size() + parts);
}

// Moves the parts over without touching their entries. Room is made in both tables beforehand, and
// other is left with no parts.
void PartList::appendAll(PartList &&other)
{
    reserveParts(other.m_parts.size());
    for (ListPart &part : other.m_parts)
        appendPart(std::move(part));
    other.clear();
}

void PartList::clear()
{
    // The table's memory goes too: a list may have held very many parts.
    m_parts = {};
    m_ends = {};
}

bool operator==(const PartList &a, const PartList &b)
{
    if (a.count() != b.count())
        return false;
    // The same entries may be divided into parts differently, such as 3 + 2 against 5, so each
    // list has a reader of its own and both step one entry at a time.
    std::size_t partA = 0;
    std::size_t partB = 0;
    std::optional<PartReader> readerA;
    std::optional<PartReader> readerB;
    for (qint64 index = 0; index < a.count(); ++index) {
        // A loop rather than a single test, since parts may be empty. It cannot run past the last
        // part, because index is below the count of both lists.
        while (!readerA || readerA->atEnd())
            readerA.emplace(a.m_parts[partA++], 0);
        while (!readerB || readerB->atEnd())
            readerB.emplace(b.m_parts[partB++], 0);
        if (readerA->current() != readerB->current())
            return false;
        readerA->advance();
        readerB->advance();
    }
    return true;
}

// Keeps a pointer to part, which therefore has to outlive the reader. Starting at the part's end
// is allowed and sets up nothing; starting in the middle of a template's numbers works too, since
// stepsAt() gives the step to begin from.
PartReader::PartReader(const ListPart &part, qint64 index) : m_part(&part), m_index(index)
{
    if (atEnd())
        return;
    if (part.isStored()) {
        m_storedNext = part.stored().iteratorAt(part.firstStored() + index);
        return;
    }
    m_lastSteps = part.levels().back()->steps;
    m_template = part.stepsAt(index, m_digits);
    startTemplateRun();
}

void PartReader::startTemplateRun()
{
    Q_ASSERT(!atEnd());
    m_runStale = false;
    m_blockLines = 0; // the texts around the number change
    const auto &levels = m_part->levels();
    const RuleLevel &last = *levels.back();
    // The entry up to the last rule, cut around that rule's number.
    m_part->compose(m_template, m_digits.data(), levels.size() - 1, m_head, m_tail);
    last.cutAroundNumber(m_head, m_tail);
    if (m_part->isLatin1()) {
        m_headLatin1 = m_head.toLatin1();
        m_tailLatin1 = m_tail.toLatin1();
    }
    // A token in the texts around the number is in every entry of the run. The number can only
    // make one where the pattern writes token characters, or where it is empty between the two
    // halves of one.
    if (tokenIndex(m_head) >= 0 || tokenIndex(m_tail) >= 0)
        m_tokenInRun = TokenPlace::Everywhere;
    else if (last.numbersHoldTokenCharacters || emptyNumberMayJoin(m_head, m_tail, false))
        m_tokenInRun = TokenPlace::Varies;
    else
        m_tokenInRun = TokenPlace::Nowhere;
    m_run.emplace(last.numberPattern, last.runStart(m_digits.back()));
}

// For a part with rules the view points into m_entry, which the next call overwrites.
QAnyStringView PartReader::current()
{
    if (m_part->isStored())
        return *m_storedNext;
    ensureRun();
    m_entry.clear();
    m_entry += m_head;
    m_entry += m_run->text();
    m_entry += m_tail;
    return m_entry;
}

// Adds up the lengths without building the text, so it costs less than current().size().
qsizetype PartReader::currentLength()
{
    if (m_part->isStored())
        return (*m_storedNext).size();
    ensureRun();
    return m_head.size() + m_run->text().size() + m_tail.size();
}

// The part of an entry's length that is constant over a run. Only startTemplateRun() fills the two
// texts, so this is for parts with rules.
qsizetype PartReader::charactersAroundNumber()
{
    ensureRun();
    return m_head.size() + m_tail.size();
}

void PartReader::nextNumber()
{
    ++m_index;
    if (++m_digits.back() < m_lastSteps) {
        m_run->advance();
        return;
    }
    const auto &levels = m_part->levels();
    // The last rule's run is through: the next combination of the others' numbers.
    std::size_t level = levels.size();
    // Carries as in an odometer. With levels of 2 and 3 steps, {0, 2} becomes {1, 0}; {1, 2}
    // becomes {0, 0} and moves on to the next template.
    while (level-- > 0) {
        m_digits[level] = 0;
        if (level == 0) {
            ++m_template;
            break;
        }
        if (++m_digits[level - 1] < levels[level - 1]->steps)
            break;
    }
    // The new run is only marked as due, not started: after the part's last entry m_template is
    // past the end and there is nothing to compose.
    m_runStale = true;
}

void PartReader::advance()
{
    if (m_part->isStored()) {
        ++m_index;
        ++m_storedNext;
        return;
    }
    nextNumber();
}

namespace {

// Returns the position after the last character written, so that head, number and tail can be
// written by nested calls.
template<typename Char>
inline Char *copyChars(Char *destination, const Char *source, qsizetype length)
{
    if constexpr (std::is_same_v<Char, char>)
        return copyLatin1(destination, QLatin1StringView(source, length));
    copyBytes(destination, source, std::size_t(length) * sizeof(Char));
    return destination + length;
}

// Writes UTF-16 text as wide as the destination: as Latin-1 only where all of it fits.
inline char *writeUtf16(char *destination, QStringView text)
{
    return narrowToLatin1(destination, text);
}

inline char16_t *writeUtf16(char16_t *destination, QStringView text)
{
    return copyChars(destination, reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

// Writes the run's number as wide as the destination: its Latin-1 bytes as they are kept.
inline char *writeNumber(char *destination, const NumberRun &run)
{
    // These bytes are right only where the number fits Latin-1, which writeInto() asserts for the
    // whole part.
    return copyLatin1(destination, run.latin1Text());
}

inline char16_t *writeNumber(char16_t *destination, const NumberRun &run)
{
    return writeUtf16(destination, run.text());
}

// Writes a stored entry: Latin-1 only where it fits, else as UTF-16.
template<typename Char>
Char *writeStored(Char *destination, QAnyStringView text)
{
    visitText(text, [&destination](auto view) {
        // Widening goes through uchar because char may be signed: the byte 0xE9 would otherwise
        // become U+FFE9 instead of U+00E9.
        if constexpr (std::is_same_v<decltype(view), QLatin1StringView>) {
            if constexpr (std::is_same_v<Char, char>)
                destination = copyChars(destination, view.data(), view.size());
            else
                destination = std::transform(view.begin(), view.end(), destination,
                                             [](char c) { return char16_t(uchar(c)); });
        } else {
            destination = writeUtf16(destination, view);
        }
    });
    return destination;
}

// Where the token stands in an entry, for a census of the entries written: in every entry, in
// none, or, where it varies, in the stretch [from, to) or across its edges.
struct TokenSearch
{
    qint64 from = 0;
    qint64 to = 0;
    TokenPlace place = TokenPlace::Varies;
};

// Lines of Latin-1 bytes, each followed by a line end.
struct LineSink
{
    using Char = char;
    char *to;
    qint64 room;
    const char *lineEnd;
    qint64 lineEndLength;
    qint64 used = 0;

    // Refuses an entry unless its line end fits as well, so no line is cut: with room 10, used 6
    // and a line end of 2, a length of 3 is turned down. Nothing is claimed here; used moves only
    // in close(), which has to get the same length.
    Char *place(qint64 length) const
    {
        return used + length + lineEndLength > room ? nullptr : to + used;
    }
    void close(Char *entry, qint64 length, TokenSearch)
    {
        copyLatin1(entry + length, QLatin1StringView(lineEnd, lineEndLength));
        used += length + lineEndLength;
    }
};

// Entries in a list's block, counted in a census where one is given.
template<typename C>
struct BlockSink
{
    using Char = C;
    EntryList::RoomFiller<Char> filler;
    TokenCensus *census;

    Char *place(qint64 length) const { return filler.place(length); }
    void close(Char *entry, qint64 length, TokenSearch search)
    {
        if (census) {
            bool holdsToken = search.place == TokenPlace::Everywhere;
            if (search.place == TokenPlace::Varies) {
                // A token the fixed texts do not hold overlaps the number, or joins them where
                // it is empty.
                const qint64 start = std::max<qint64>(0, search.from - (WildcardToken.size() - 1));
                const qint64 end = std::min(length, search.to + (WildcardToken.size() - 1));
                if constexpr (std::is_same_v<Char, char>)
                    holdsToken = tokenIndex(QLatin1StringView(entry + start, end - start)) >= 0;
                else
                    holdsToken = tokenIndex(QStringView(entry + start, end - start)) >= 0;
            }
            census->count(length, holdsToken);
        }
        filler.close(length);
    }
};

// A text kept in both widths, as wide as Char.
template<typename Char>
const Char *charsOf(const QString &utf16, const QByteArray &latin1)
{
    if constexpr (std::is_same_v<Char, char>)
        return latin1.constData();
    else
        return reinterpret_cast<const char16_t *>(utf16.utf16());
}

} // namespace

// Writes entries until most are written, the part ends or the sink has no room, and returns how
// many. A refused entry is not stepped over, so a later call with fresh room goes on with it.
template<typename Sink>
qint64 PartReader::writeInto(Sink &sink, qint64 most)
{
    using Char = typename Sink::Char;
    qint64 entries = 0;
    if (m_part->isStored()) {
        for (; entries < most && !atEnd(); ++entries, advance()) {
            const QAnyStringView text = current();
            Char *entry = sink.place(text.size());
            if (!entry)
                break;
            writeStored(entry, text);
            // The range is the whole entry and the place is left as varying, so a census searches
            // all of a stored text.
            sink.close(entry, text.size(), {0, text.size()});
        }
        return entries;
    }
    Q_ASSERT((!std::is_same_v<Char, char> || m_part->isLatin1()));
    while (entries < most && !atEnd()) {
        ensureRun();
        // The pointers and lengths hold for one run only, and are fetched again once ensureRun()
        // may have started another.
        const Char *headText = charsOf<Char>(m_head, m_headLatin1);
        const Char *tailText = charsOf<Char>(m_tail, m_tailLatin1);
        const qsizetype headLength = m_head.size();
        const qsizetype tailLength = m_tail.size();
        qint64 &digit = m_digits.back();
        for (;;) {
            const QStringView number = m_run->text();
            const qint64 length = headLength + number.size() + tailLength;
            Char *entry = sink.place(length);
            if (!entry)
                return entries;
            // Evaluated from the inside out: head, then number, then tail, each starting where the
            // one before ended.
            copyChars(writeNumber(copyChars(entry, headText, headLength), *m_run), tailText,
                      tailLength);
            sink.close(entry, length, {headLength, headLength + number.size(), m_tokenInRun});
            ++entries;
            // Within the last rule's run only its number moves on, and the part cannot end.
            if (digit + 1 < m_lastSteps) {
                ++digit;
                ++m_index;
                m_run->advance();
                // Tested after the step, so the reader already stands on the first entry not yet
                // written.
                if (entries == most)
                    return entries;
                continue;
            }
            // The run's last number has been written; the carry may reach the part's end, which
            // the outer loop checks before it starts another run.
            nextNumber();
            break;
        }
    }
    return entries;
}

// Returns the bytes used, line ends included, and the entries written; room limits both. Only for
// text that fits Latin-1.
PartReader::Lines PartReader::writeLines(char *to, Lines room, QByteArrayView lineEnd)
{
    LineSink sink{to, room.bytes, lineEnd.data(), lineEnd.size()};
    const qint64 entries = writeInto(sink, room.entries);
    return {sink.used, entries};
}

namespace {

// Copies a few bytes in moves of fixed sizes, which the compiler makes inline: once a line of a
// block, a call of memcpy would cost more than the copy.
inline void copyFewBytes(char *to, const char *from, std::size_t size)
{
    for (; size >= 8; size -= 8, to += 8, from += 8)
        std::memcpy(to, from, 8);
    if (size >= 4) {
        std::memcpy(to, from, 4);
        to += 4;
        from += 4;
        size -= 4;
    }
    if (size >= 2) {
        std::memcpy(to, from, 2);
        to += 2;
        from += 2;
        size -= 2;
    }
    if (size > 0)
        *to = *from;
}

} // namespace

// The test that lineBlock() makes first, written there again: called from there, the block's
// loop was compiled a third slower.
bool PartReader::makesLineBlocks()
{
    if (m_part->isStored() || !m_part->isLatin1() || atEnd())
        return false;
    ensureRun();
    return m_run->countsDigitsByOne();
}

PartReader::LineBlock PartReader::lineBlock(qint64 most, QByteArrayView lineEnd)
{
    // About what one write() of a file takes at once.
    constexpr qint64 BlockBytes = qint64(1) << 20;
    if (m_part->isStored() || !m_part->isLatin1() || atEnd() || most <= 0)
        return {};
    ensureRun();
    if (!m_run->countsDigitsByOne())
        return {};
    const QLatin1StringView number = m_run->latin1Text();
    const qsizetype lineLength = m_head.size() + number.size() + m_tail.size() + lineEnd.size();
    // The low digits a block keeps: as many as the number has, in as many lines as fit.
    qsizetype lowDigits = 0;
    qint64 lines = 1;
    while (lowDigits < number.size() && 10 * lines * lineLength <= BlockBytes) {
        ++lowDigits;
        lines *= 10;
    }
    if (lowDigits == 0)
        return {};
    const auto value = qint64(m_run->value());
    const qint64 leftInRun = m_lastSteps - m_digits.back();
    const bool whole = value % lines == 0 && lines <= std::min(most, leftInRun)
                       && double(value + lines) < ExactWholeLimit;
    if (whole && m_blockLines == lines && m_blockLineLength == lineLength) {
        // The block before, of the same length: only the digits above the low ones move on,
        // mostly the last of them alone.
        const qsizetype high = number.size() - lowDigits;
        qsizetype changed = 0;
        while (changed < high && number.data()[changed] == m_blockNumber[std::size_t(changed)])
            ++changed;
        char *digits = m_lineBlock.data() + m_head.size() + changed;
        for (qint64 line = 0; line < lines; ++line, digits += lineLength)
            copyFewBytes(digits, number.data() + changed, std::size_t(high - changed));
        m_blockNumber.assign(number.begin(), number.end());
        if (lines < leftInRun) {
            m_index += lines;
            m_digits.back() += lines;
            m_run->skipLowDigits(lowDigits);
        } else {
            // The run's last entry: the reader moves to the next run.
            m_index += lines - 1;
            m_digits.back() += lines - 1;
            nextNumber();
        }
        return {QByteArrayView(m_lineBlock.data(), lines * lineLength), lines};
    }
    // Made line by line: a whole block for the ones after it, or the lines up to where one
    // starts or the run ends.
    const qint64 count = whole ? lines : std::min({most, leftInRun, lines - value % lines});
    // Lines before a whole block may grow by a digit.
    const auto room = std::size_t(lines * (lineLength + 1));
    if (m_lineBlock.size() < room)
        m_lineBlock.resize(room);
    m_blockNumber.assign(number.begin(), number.end()); // before the run moves on
    const Lines written =
        writeLines(m_lineBlock.data(), {qint64(m_lineBlock.size()), count}, lineEnd);
    m_blockLines = whole && written.entries == lines ? lines : 0;
    m_blockLineLength = lineLength;
    return {QByteArrayView(m_lineBlock.data(), written.bytes), written.entries};
}

EntryList::Size PartReader::writeEntries(const EntryList::BlockWriter::Room &room, qint64 most,
                                         TokenCensus *census)
{
    most = std::min<qint64>(most, room.entries);
    if (room.latin1) {
        BlockSink<char> sink{EntryList::RoomFiller<char>(room), census};
        writeInto(sink, most);
        return sink.filler.written();
    }
    if (room.utf16) {
        BlockSink<char16_t> sink{EntryList::RoomFiller<char16_t>(room), census};
        writeInto(sink, most);
        return sink.filler.written();
    }
    return {};
}
