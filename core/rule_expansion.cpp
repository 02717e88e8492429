#include "rule_expansion.h"

#include "fan_out.h"
#include "run_shares.h"
#include "text_view.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

RuleExpansion::RuleExpansion(const ListPart &source, std::shared_ptr<const RuleChain> chain)
    : m_sourcePart(&source),
      m_chain(std::move(chain)),
      m_level(m_chain->levels.back().get()),
      m_steps(m_level->steps),
      m_totalEntries(m_level->yieldOf(source.census(), source.count()).entries.value),
      m_source(source, 0)
{ }

quint64 RuleExpansion::bytesFor(const ListPart &source, const RuleLevel &level)
{
    const RuleYield yield = level.yieldOf(source.census(), source.count());
    if (yield.entries.overflow || yield.characters.overflow)
        return std::numeric_limits<quint64>::max() / 2;
    // Latin-1 in, Latin-1 out: a pattern only writes its own characters and ASCII.
    const bool latin1 = source.isLatin1() && level.latin1;
    return EntryList::bytesFor({yield.entries.value, yield.characters.value},
                               latin1 ? EntryList::Width::Latin1 : EntryList::Width::Utf16);
}

void RuleExpansion::startVariants()
{
    // The current entry is the template's entry for the source's numbers; its variants are the
    // entries of the template under one rule more, from that combination of numbers on.
    const ListPart &source = *m_sourcePart;
    const qint64 index = m_source.index();
    const qint64 perTemplate = source.perTemplate();
    const qint64 templateIndex = index / perTemplate;
    // Each template's variants are stored as Latin-1 where its own text and the rules allow.
    const QAnyStringView templateText = source.templateAt(templateIndex);
    const TextKind kind = source.isAscii() ? TextKind::Ascii : textKindOf(templateText);
    ListPart part = source.expandedBy(m_chain, {templateIndex, 1, templateText.size(), kind},
                                      TokenPlace::Nowhere);
    Variants &variants =
        m_variants.emplace(std::move(part), index % perTemplate * m_steps, m_steps);
    variants.width = variants.part.isLatin1() ? EntryList::Width::Latin1 : EntryList::Width::Utf16;
}

void RuleExpansion::writeVariants(EntryList &list, PartReader &reader, qint64 count,
                                  TokenCensus &census) const
{
    const EntryList::Width width = m_variants->width;
    EntryList::BlockWriter writer(list);
    while (count > 0) {
        const EntryList::Size written = reader.writeEntries(writer.room(width), count, &census);
        if (written.entries == 0) {
            writer.addBlockFor(reader.currentLength(), width);
            continue;
        }
        writer.commit(written);
        count -= written.entries;
    }
}

void RuleExpansion::makeVariants(qint64 count)
{
    // Where the numbers are counted in place, a stretch of the run can start anywhere in it,
    // its length is known exactly and its reader allocates nothing once made: such stretches
    // are shared out among threads, each writing into one block of its own, and the blocks are
    // joined in order. (Texts laid out afresh take memory, and a thread that allocates takes an
    // arena of address space of its own, which an address-space limit may not have.)
    constexpr qint64 SmallestShare = qint64(1) << 15;
    const NumberPattern &pattern = m_level->numberPattern;
    PartReader &reader = m_variants->reader;
    while (count > 0) {
        const RunShares cut =
            shareRun(m_variants->part, {reader.index(), count}, SmallestShare, true);
        const qint64 counted = cut.run.count;
        if (cut.shares == 1) {
            // A stretch too short to share, or a value that starts none: alone where counting
            // starts behind it (0 under most patterns), else with all the rest.
            qint64 now = counted;
            if (counted == 0) {
                const RunStart next = m_level->runStart((reader.index() + 1) % m_steps);
                now = count > 1 && NumberRun::inPlaceStretch(pattern, next, 1) > 0 ? 1 : count;
            }
            writeVariants(m_results, reader, now, m_census);
            count -= now;
            continue;
        }
        writeInParallel(cut);
        count -= counted;
    }
}

void RuleExpansion::writeInParallel(const RunShares &cut)
{
    // All memory is taken here, before the threads start, so that they allocate nothing.
    struct Share
    {
        EntryList list;
        std::optional<PartReader> reader;
        qint64 count = 0;
        TokenCensus census;
        bool shortOfMemory = false;
    };
    Variants &variants = *m_variants;
    const NumberPattern &pattern = m_level->numberPattern;
    std::vector<Share> shares(cut.shares);
    const qint64 affixes = variants.reader.charactersAroundNumber();
    for (std::size_t index = 0; index < shares.size(); ++index) {
        Share &share = shares[index];
        const EntryRange range = cut.share(index);
        share.count = range.count;
        const qint64 numbers =
            NumberRun::totalLength(pattern, m_level->runStart(range.first % m_steps), share.count);
        EntryList::BlockWriter(share.list)
            .addBlock({share.count, share.count * affixes + numbers}, variants.width);
        share.reader.emplace(variants.part, range.first);
    }
    EntryList::BlockWriter(m_results).reserveBlocks(shares.size());
    {
        // A block is exactly as long as its share; should one still have to grow, running out
        // of memory is reported here, not on the thread.
        FanOut fanOut(shares.size(), [this, &shares](std::size_t index) {
            Share &share = shares[index];
            try {
                writeVariants(share.list, *share.reader, share.count, share.census);
            } catch (const std::bad_alloc &) {
                share.shortOfMemory = true;
            }
        });
        for (std::size_t index = 0; index < shares.size(); ++index)
            fanOut.await(index);
    }
    if (std::any_of(shares.begin(), shares.end(),
                    [](const Share &share) { return share.shortOfMemory; }))
        throw std::bad_alloc();
    for (Share &share : shares) {
        m_results.appendAll(std::move(share.list));
        m_census.add(share.census);
    }
    variants.reader = PartReader(variants.part, cut.run.first + cut.run.count);
}

bool RuleExpansion::produce(StepBudget budget)
{
    // A template that holds no token, or makes no variant, still counts as one entry of the
    // budget, so that a step always ends.
    const auto spend = [&budget](qint64 entries, qint64 characters) {
        budget.entries -= entries;
        budget.characters -= characters;
    };
    try {
        while (budget.entries > 0 && budget.characters > 0 && !isFinished()) {
            if (!m_variants) {
                const QAnyStringView text = m_source.current();
                const qsizetype token = tokenIndex(text);
                if (token < 0) {
                    m_results.append(text);
                    m_census.count(text.size(), false);
                    m_source.advance();
                    ++m_doneEntries;
                    spend(1, text.size());
                    continue;
                }
                if (m_steps == 0) {
                    m_source.advance(); // From equals To: no variant at all
                    spend(1, text.size());
                    continue;
                }
                startVariants();
            }
            // As many variants as the characters allow, judged by the length of the next one.
            const qint64 length = m_variants->reader.currentLength();
            const qint64 now = std::clamp<qint64>(
                std::min(budget.entries, m_variants->left), 1,
                std::max<qint64>(budget.characters / std::max<qint64>(length, 1), 1));
            makeVariants(now);
            m_variants->left -= now;
            m_doneEntries += now;
            spend(now, now * length);
            if (m_variants->left == 0) {
                m_variants.reset();
                m_source.advance();
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

EntryList RuleExpansion::takeResults()
{
    m_results.shrinkToFit();
    return std::move(m_results);
}
