#include "change_rule.h"

#include "fan_out.h"
#include "numeric_text.h"
#include "text_view.h"
#include "usable_cores.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

template<typename Char>
inline void copyChars(Char *&destination, const Char *source, qsizetype length)
{
    copyBytes(destination, source, std::size_t(length) * sizeof(Char));
    destination += length;
}

} // namespace

RuleExpansion::RuleExpansion(const ListPart &source, std::shared_ptr<const RuleLevel> level)
    : m_level(std::move(level)),
      m_pattern(&m_level->numberPattern),
      m_steps(m_level->steps),
      m_totalEntries(entriesOf(source, *m_level)),
      m_source(source, 0)
{ }

qint64 RuleExpansion::entriesOf(const ListPart &source, const RuleLevel &level)
{
    return level.entriesOf(source.census(), source.count());
}

quint64 RuleExpansion::bytesFor(const ListPart &source, const RuleLevel &level)
{
    // Latin-1 in, Latin-1 out: a pattern only writes its own characters and ASCII.
    const bool latin1 = source.isLatin1() && level.latin1;
    return EntryList::bytesFor({entriesOf(source, level), level.charactersOf(source.census())},
                               latin1 ? EntryList::Width::Latin1 : EntryList::Width::Utf16);
}

void RuleExpansion::startTemplate(const QString &text, qsizetype token)
{
    m_head = text.left(token) + m_level->Prefix;
    m_tail = m_level->Suffix + text.mid(token + WildcardToken.size());
    const bool latin1 = fitsLatin1(m_head) && fitsLatin1(m_tail) && fitsLatin1(m_level->Pattern);
    m_headLatin1 = latin1 ? std::optional(m_head.toLatin1()) : std::nullopt;
    m_tailLatin1 = latin1 ? std::optional(m_tail.toLatin1()) : std::nullopt;
    // A token in the head or tail is in every variant. The number can only make one where the
    // pattern writes token characters, or where it is empty between the two halves of one.
    if (tokenIndex(m_head) >= 0 || tokenIndex(m_tail) >= 0)
        m_tokenInVariants = TokenPlace::Everywhere;
    else if (m_level->numbersHoldTokenCharacters || emptyNumberMayJoin(m_head, m_tail, false))
        m_tokenInVariants = TokenPlace::Varies;
    else
        m_tokenInVariants = TokenPlace::Nowhere;
    m_run.emplace(*m_pattern, m_level->From);
    m_stepsLeft = m_steps;
}

template<typename Char>
qint64 RuleExpansion::writeIntoRoom(EntryList::BlockWriter &writer,
                                    const EntryList::BlockWriter::Room &room, Char *to,
                                    NumberRun &run, qint64 count, TokenCensus &census) const
{
    const Char *head;
    const Char *tail;
    if constexpr (std::is_same_v<Char, char>) {
        head = m_headLatin1->constData();
        tail = m_tailLatin1->constData();
    } else {
        head = reinterpret_cast<const char16_t *>(m_head.utf16());
        tail = reinterpret_cast<const char16_t *>(m_tail.utf16());
    }
    const qsizetype headLength = m_head.size();
    const qsizetype tailLength = m_tail.size();
    const qint64 most = std::min<qint64>(count, room.entries);
    qint64 written = 0;
    qsizetype used = 0;
    while (written < most) {
        const QStringView number = run.text();
        const qsizetype length = headLength + number.size() + tailLength;
        if (used + length > room.characters)
            break;
        Char *entry = to + used;
        copyChars(entry, head, headLength);
        if constexpr (std::is_same_v<Char, char>)
            entry = narrowToLatin1(entry, number);
        else
            copyChars(entry, reinterpret_cast<const char16_t *>(number.utf16()), number.size());
        copyChars(entry, tail, tailLength);
        if (m_tokenInVariants == TokenPlace::Varies) {
            if constexpr (std::is_same_v<Char, char>)
                census.count(QLatin1StringView(to + used, length));
            else
                census.count(QStringView(to + used, length));
        }
        used += length;
        room.ends[written] = room.base + used;
        ++written;
        run.advance();
    }
    writer.commit({written, used});
    if (m_tokenInVariants == TokenPlace::Everywhere) {
        census.withToken += written;
        census.charactersWithToken += used;
    } else if (m_tokenInVariants == TokenPlace::Nowhere) {
        census.charactersWithout += used;
    }
    return written;
}

void RuleExpansion::writeVariants(EntryList &list, NumberRun &run, qint64 count,
                                  TokenCensus &census) const
{
    const EntryList::Width width = variantWidth();
    EntryList::BlockWriter writer(list);
    while (count > 0) {
        const EntryList::BlockWriter::Room room = writer.room(width);
        qint64 written = 0;
        if (room.latin1)
            written = writeIntoRoom(writer, room, room.latin1, run, count, census);
        else if (room.utf16)
            written = writeIntoRoom(writer, room, room.utf16, run, count, census);
        if (written == 0)
            writer.addBlockFor(m_head.size() + run.text().size() + m_tail.size(), width);
        count -= written;
    }
}

void RuleExpansion::makeVariants(qint64 count)
{
    // Where the numbers are counted in place under a run of zeros, a part of the run can start
    // anywhere in it, its length is known exactly and its threads allocate nothing: each part
    // is written on a thread of its own into one block of its own, and the blocks are joined
    // in order. (Other patterns format a text now and then, and a thread that allocates takes
    // an arena of address space of its own, which an address-space limit may not have.)
    constexpr qint64 SmallestPart = qint64(1) << 15;
    const double first = m_run->value();
    const int threads =
        int(std::clamp<qint64>(count / SmallestPart, 1, std::min(usableCores(), MostThreads)));
    if (threads == 1 || !NumberRun::countsInPlace(*m_pattern, first, count)) {
        writeVariants(m_results, *m_run, count, m_census);
        return;
    }
    std::vector<VariantPart> parts = planParts(first, count, threads);
    writeParts(parts);
    for (VariantPart &part : parts) {
        m_results.appendAll(std::move(part.list));
        m_census.add(part.census);
    }
    m_run.emplace(*m_pattern, first + double(count));
}

std::vector<RuleExpansion::VariantPart> RuleExpansion::planParts(double first, qint64 count,
                                                                 int threads)
{
    // All memory is taken here, before the threads start, so that they allocate nothing.
    std::vector<VariantPart> parts(static_cast<std::size_t>(threads));
    const EntryList::Width width = variantWidth();
    const qint64 affixes = m_head.size() + m_tail.size();
    for (std::size_t index = 0; index < parts.size(); ++index) {
        VariantPart &part = parts[index];
        const qint64 from = count * qint64(index) / threads;
        part.count = count * qint64(index + 1) / threads - from;
        const double value = first + double(from);
        const qint64 numbers = NumberRun::totalLength(*m_pattern, value, part.count);
        EntryList::BlockWriter(part.list).addBlock({part.count, part.count * affixes + numbers},
                                                   width);
        part.run.emplace(*m_pattern, value);
    }
    EntryList::BlockWriter(m_results).reserveBlocks(parts.size());
    return parts;
}

void RuleExpansion::writeParts(std::vector<VariantPart> &parts) const
{
    FanOut fanOut(parts.size(), [this, &parts](std::size_t index) {
        VariantPart &part = parts[index];
        writeVariants(part.list, *part.run, part.count, part.census);
    });
    for (std::size_t index = 0; index < parts.size(); ++index)
        fanOut.await(index);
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
            if (!m_run) {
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
                startTemplate(text.toString(), token);
            }
            // As many variants as the characters allow, judged by the length of the next one.
            const qint64 length = m_head.size() + m_run->text().size() + m_tail.size();
            const qint64 now = std::clamp<qint64>(
                std::min(budget.entries, m_stepsLeft), 1,
                std::max<qint64>(budget.characters / std::max<qint64>(length, 1), 1));
            makeVariants(now);
            m_stepsLeft -= now;
            m_doneEntries += now;
            spend(now, now * length);
            if (m_stepsLeft == 0) {
                m_run.reset();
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
