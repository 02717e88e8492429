#pragma once

#include "entry_list.h"
#include "number_pattern.h"
#include "number_run.h"
#include "rule.h"
#include "text_view.h"
#include "token_census.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Entries [first, first + count) of a list or a part.
struct EntryRange
{
    qint64 first = 0;
    qint64 count = 0;
};

// A stretch of a list: entries of a stored list (the templates), each expanded by a chain of
// rules, whose entries are made only when they are read. Without rules it is the stored entries
// themselves. Every template of a part holds a token before each of its rules, so each gives
// the same number of entries, in the order the rules would have made them: the template first,
// then the numbers of the first rule, and so on; the last rule's number changes fastest.
//
// A part is small (a list may hold one for every few templates): the stored list and the chain
// are shared, the part only says which stretch of the one the other expands.
class ListPart
{
public:
    // Entries [first, first + count) of a stored list; allAscii where they are known to be,
    // else each is looked at.
    ListPart(std::shared_ptr<EntryList> stored, qint64 first, qint64 count,
             const TokenCensus &census, bool allAscii = false);

    qint64 count() const { return m_templates * perTemplate(); }
    qint64 templates() const { return m_templates; }
    bool isStored() const { return !m_chain; }
    const EntryList &stored() const { return *m_stored; }
    qint64 firstStored() const { return m_first; }
    // The part's template at index, of templates(): a stored entry, as the rules read it.
    QAnyStringView templateAt(qint64 index) const { return m_stored->at(m_first + index); }
    const std::vector<std::shared_ptr<const RuleLevel>> &levels() const;
    // The chain of rules, null for stored entries.
    const RuleChain *chain() const { return m_chain.get(); }
    qint64 perTemplate() const { return m_chain ? m_chain->perTemplate : 1; }
    const TokenCensus &census() const { return m_census; }
    bool noneHoldsToken() const { return m_census.withToken == 0; }
    // Whether every entry fits Latin-1, and whether every character is ASCII.
    bool isLatin1() const { return m_latin1; }
    bool isAscii() const { return m_ascii; }

    // The entry at index: a view of the stored text, or the text made into scratch.
    QAnyStringView at(qint64 index, QString &scratch) const;
    // Each rule's number of steps in the entry at index, first rule first, and its template.
    qint64 stepsAt(qint64 index, std::vector<qint64> &digits) const;
    // The template at index, expanded by the first levels rules for the numbers at digits, into
    // out; scratch holds a text behind a number meanwhile. Both reuse their memory.
    void compose(qint64 templateIndex, const qint64 *digits, std::size_t levels, QString &out,
                 QString &scratch) const;

    // The characters of the entries of range, each with a line end of lineEnd characters: exact
    // for the whole part (as PartList::textLength()) and for stored entries, else the least
    // they can be.
    qint64 textLength(EntryRange range, qint64 lineEnd) const;

    // Templates [first, first + count) of a stored part, as a part of their own.
    ListPart slice(qint64 first, qint64 count, const TokenCensus &census) const;
    // A stretch of a part's templates, as a rule expands it: which they are, their characters
    // in all, and the kind of their own text.
    struct Templates
    {
        qint64 first = 0;
        qint64 count = 0;
        qint64 characters = 0;
        TextKind kind = TextKind::Ascii;
    };
    // Those templates of this part expanded by chain: this part's own chain followed by one rule
    // more (RuleChain::extended). tokenAfter says whether their entries then hold a token
    // (Everywhere) or not (Nowhere).
    ListPart expandedBy(std::shared_ptr<const RuleChain> chain, const Templates &templates,
                        TokenPlace tokenAfter) const;

private:
    friend class PartList;
    ListPart() = default;
    // Finds m_latin1 and m_ascii of stored templates by looking at each.
    void findTextKind();

    std::shared_ptr<EntryList> m_stored; // the templates; shared with every part made of them
    std::shared_ptr<const RuleChain> m_chain; // null for stored entries
    qint64 m_first = 0;
    qint64 m_templates = 0;
    TokenCensus m_census;
    bool m_latin1 = true;
    bool m_ascii = true;
};

// An ordered list made of parts: today's stored entries, or rules held as such. Nothing in it
// changes once made but the stored entries at the end of the last part, where templates are
// added; reading is safe from any thread while it does not change.
class PartList
{
public:
    PartList() = default;
    explicit PartList(EntryList &&stored);
    explicit PartList(std::vector<ListPart> &&parts);

    // The memory a table of so many parts takes.
    static quint64 bytesForParts(std::size_t parts)
    {
        return quint64(parts) * (sizeof(ListPart) + sizeof(qint64));
    }

    qint64 count() const { return m_ends.empty() ? 0 : m_ends.back(); }
    bool isEmpty() const { return count() == 0; }
    bool isLatin1() const;
    const std::vector<ListPart> &parts() const { return m_parts; }
    // The part holding index, and where that part starts.
    std::size_t partOf(qint64 index) const;
    qint64 partStart(std::size_t part) const { return part == 0 ? 0 : m_ends[part - 1]; }
    TokenCensus census() const;
    // The characters of every entry, each followed by a line end of lineEnd characters: the one
    // total that estimates, copies and exports go by. Exact where every rule's numbers are
    // counted exactly (NumberRun::totalLength), never more than the truth.
    qint64 textLength(qint64 lineEnd) const;
    // The same of the entries of range, never more than the truth (ListPart::textLength()).
    qint64 textLength(EntryRange range, qint64 lineEnd) const;
    // Bytes held by the stored entries the parts read, each stored list once.
    std::size_t allocatedBytes() const;

    // The entry at index: a view of the stored text, or the text made into scratch.
    QAnyStringView at(qint64 index, QString &scratch) const;
    QString text(qint64 index) const;

    // Bytes that appending a template of length characters would ask for.
    std::size_t bytesToAppend(qsizetype length, EntryList::Width width) const;
    // Takes that memory, so that the append that follows cannot fail (else std::bad_alloc).
    void reserveAppend(qsizetype length, EntryList::Width width);
    void append(QAnyStringView text);
    void appendPart(ListPart part);
    // Makes room for parts more, so that appending them cannot fail (else std::bad_alloc).
    void reserveParts(std::size_t parts);
    // The memory that room would take, beyond what the table holds already.
    quint64 bytesToReserveParts(std::size_t parts) const;
    // Moves every part of other behind these; nothing is copied.
    void appendAll(PartList &&other);
    void clear();

    friend bool operator==(const PartList &a, const PartList &b);

private:
    EntryList *openStored(); // the stored list templates are added to, if any

    std::vector<ListPart> m_parts;
    std::vector<qint64> m_ends; // where each part ends
};

// Reads a part's entries one after the other, from any of them on, without composing each from
// its template: the text in front of and behind the last rule's number is kept while that
// number counts. It is the one maker of a rule's entries: it writes them for the export (as
// lines) and for results stored as text (into a list's block), by one loop.
class PartReader
{
public:
    PartReader(const ListPart &part, qint64 index);

    bool atEnd() const { return m_index >= m_part->count(); }
    qint64 index() const { return m_index; }
    // The entry; valid until the reader moves.
    QAnyStringView current();
    // Its length, found without making it.
    qsizetype currentLength();
    // The characters of the current entry in front of and behind the last rule's number, for
    // parts with rules: the same for every entry of that rule's run.
    qsizetype charactersAroundNumber();
    void advance();

    // So many bytes, of so many entries.
    struct Lines
    {
        qint64 bytes = 0;
        qint64 entries = 0;
    };
    // Writes entries as Latin-1 bytes to to, each followed by the bytes of lineEnd (the
    // writer's: the reader knows no line format), no more than room allows; stops before an
    // entry that does not fit. Returns what it wrote. For parts whose text is Latin-1.
    Lines writeLines(char *to, Lines room, QByteArrayView lineEnd);
    // The same lines of up to most entries, in a block of the reader's own, valid until the
    // reader is used again; none where its entries are not made that way (writeLines() then).
    // Where the last rule counts its digits in place, a block of 10^k lines from a multiple of
    // 10^k keeps its low k digits: each next such block of the run is the one before with only
    // the digits above them rewritten, the same in every line.
    struct LineBlock
    {
        QByteArrayView bytes;
        qint64 entries = 0;
    };
    LineBlock lineBlock(qint64 most, QByteArrayView lineEnd);
    // Whether the entries from here on come in such blocks: made that fast, no other thread
    // helps.
    bool makesLineBlocks();
    // Writes up to most entries into room, a list's block, as wide as the room is (Latin-1 only
    // for parts whose text is), and their ends; stops before an entry that does not fit. Where
    // census is given, each entry is counted in it. Returns the entries and characters written,
    // for BlockWriter::commit().
    EntryList::Size writeEntries(const EntryList::BlockWriter::Room &room, qint64 most,
                                 TokenCensus *census);

private:
    // Writes entries through a sink, which says where each goes and ends it.
    template<typename Sink>
    qint64 writeInto(Sink &sink, qint64 most);
    void startTemplateRun(); // sets up the last rule's run after a change of the others
    // The run of the current entry, set up where the reader has moved past the last one.
    void ensureRun()
    {
        if (m_runStale)
            startTemplateRun();
    }
    // Moves to the next entry of a part with rules; the last rule's run is set up again only
    // once an entry of the next one is asked for.
    void nextNumber();

    const ListPart *m_part;
    qint64 m_index;
    EntryList::const_iterator m_storedNext; // for stored parts
    qint64 m_template = 0;
    std::vector<qint64> m_digits; // each rule's number of steps, for the entry at m_index
    qint64 m_lastSteps = 0; // the last rule's steps, looked at for every entry
    bool m_runStale = false;
    QString m_head; // the entry in front of the last rule's number, and its prefix
    QString m_tail; // that rule's suffix, and the entry behind the token
    QByteArray m_headLatin1;
    QByteArray m_tailLatin1;
    TokenPlace m_tokenInRun = TokenPlace::Nowhere; // in the entries of the last rule's run
    std::optional<NumberRun> m_run;
    QString m_entry;
    // The lines lineBlock() made last, and while they are a whole block of the current run,
    // how many and how long each is.
    std::vector<char> m_lineBlock;
    qint64 m_blockLines = 0;
    qsizetype m_blockLineLength = 0;
    std::string m_blockNumber; // the number of the block's first line, as written there
};
