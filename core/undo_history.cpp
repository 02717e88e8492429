/*
 * Walks the lists back and forward through the commands by cutting the buffer at a remembered
 * length or exchanging whole tables of parts. Each undo turns the last step back into a step
 * forward and each redo does the reverse, so the two stacks mirror each other. Recording a command
 * needs a slot taken beforehand by reserveStep() and drops the steps forward.
 */
#include "undo_history.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// Room for one element more, growing as a vector does.
template<typename T>
void reserveOneMore(std::vector<T> &steps)
{
    // Reserving a single slot could make each later step move the whole table again. Doubling
    // keeps that rare: a capacity of 0 becomes 16, and a full 16 becomes 32.
    if (steps.size() == steps.capacity())
        steps.reserve(std::max<std::size_t>(16, steps.capacity() * 2));
}

// Appends every entry of other to list, moving its parts.
void appendEntries(PartList &list, PartList &&other)
{
    if (list.isEmpty())
        list = std::move(other);
    else
        list.appendAll(std::move(other));
}

} // namespace

SplitList splitEntries(const PartList &list, qint64 index)
{
    // A cut at or outside the ends leaves one side empty and the other whole, so partOf() below is
    // asked only for an entry that the list holds.
    if (index >= list.count())
        return {list, {}};
    if (index <= 0)
        return {{}, list};
    const std::vector<ListPart> &parts = list.parts();
    const std::size_t split = list.partOf(index);
    // With parts of 5 and 8 entries, a cut at 7 falls in the second part, which starts at 5, so
    // kept is 2: the head gets 5 and 2 entries, the tail 6.
    const qint64 kept = index - list.partStart(split);
    std::vector<ListPart> head;
    std::vector<ListPart> tail;
    head.reserve(split + 1);
    tail.reserve(parts.size() - split);
    head.assign(parts.begin(), parts.begin() + std::ptrdiff_t(split));
    const ListPart &part = parts[split];
    if (kept > 0) {
        // Only stored entries are appended one by one, so only they are split.
        Q_ASSERT(part.isStored());
        // Only the entries behind the cut are read and counted. The census in front of it is what
        // remains of the whole part's, so 3 entries with the token, 1 of them taken, leave 2.
        TokenCensus taken;
        auto text = part.stored().iteratorAt(part.firstStored() + kept);
        for (qint64 i = kept; i < part.templates(); ++i, ++text)
            taken.count(*text);
        TokenCensus left = part.census();
        left.withToken -= taken.withToken;
        left.charactersWithToken -= taken.charactersWithToken;
        left.charactersWithout -= taken.charactersWithout;
        head.push_back(part.slice(0, kept, left));
        tail.push_back(part.slice(kept, part.templates() - kept, taken));
    } else {
        // The cut falls between two parts, so this one goes over whole with its census, stored or
        // not.
        tail.push_back(part);
    }
    tail.insert(tail.end(), parts.begin() + std::ptrdiff_t(split) + 1, parts.end());
    return {PartList(std::move(head)), PartList(std::move(tail))};
}

std::optional<UndoCommand> UndoHistory::undoCommand() const
{
    if (m_back.empty())
        return std::nullopt;
    return m_back.back().command;
}

std::optional<UndoCommand> UndoHistory::redoCommand() const
{
    if (m_forward.empty())
        return std::nullopt;
    return m_forward.back().command;
}

void UndoHistory::reserveStep()
{
    reserveOneMore(m_back);
}

void UndoHistory::recordAppend(UndoCommand command, qint64 bufferCount)
{
    Q_ASSERT(m_back.size() < m_back.capacity());
    // The steps forward continue from the lists as they were before this command, so their parts
    // no longer follow on from what the buffer holds now.
    m_forward.clear();
    m_back.push_back(Step{.command = command, .bufferCount = bufferCount, .lists = {}});
}

void UndoHistory::recordApply(PartList &&buffer)
{
    Q_ASSERT(m_back.size() < m_back.capacity());
    m_forward.clear();
    m_back.push_back(
        Step{.command = UndoCommand::Apply, .bufferCount = 0, .lists = std::move(buffer)});
}

UndoCommand UndoHistory::undo(Lists lists, const std::function<void()> &aboutToChange)
{
    Q_ASSERT(canUndo());
    // The slot is taken before the lists change, because a push_back that failed afterwards would
    // leave them changed with no step to return by.
    reserveOneMore(m_forward);
    Step &step = m_back.back();
    Step forward{.command = step.command, .bufferCount = 0, .lists = {}};
    switch (step.command) {
    case UndoCommand::Apply:
        // Undone right after the rule: the buffer is empty, the results are what it made.
        Q_ASSERT(lists.buffer.isEmpty());
        aboutToChange();
        // The results are kept for redo(), which puts them back without running the rule again.
        forward.lists = std::exchange(lists.results, PartList());
        lists.buffer = std::move(step.lists);
        break;
    case UndoCommand::Continue: {
        // The results were appended behind the buffer's entries, and are taken off again.
        Q_ASSERT(lists.results.isEmpty());
        // If 10 templates had 25 results appended, the buffer of 35 is cut at 10 and the last 25
        // are pending results again. The step forward stays without lists, as redo() finds them
        // there.
        SplitList split = splitEntries(lists.buffer, step.bufferCount);
        aboutToChange();
        lists.buffer = std::move(split.head);
        lists.results = std::move(split.tail);
        break;
    }
    case UndoCommand::Add:
    case UndoCommand::PasteTemplates:
    case UndoCommand::Drop: {
        SplitList split = splitEntries(lists.buffer, step.bufferCount);
        aboutToChange();
        lists.buffer = std::move(split.head);
        forward.lists = std::move(split.tail);
        break;
    }
    }
    // The step is dropped last, since step refers to it until its lists have been moved out.
    m_back.pop_back();
    m_forward.push_back(std::move(forward));
    return m_forward.back().command;
}

UndoCommand UndoHistory::redo(Lists lists, const std::function<void()> &aboutToChange)
{
    Q_ASSERT(canRedo());
    reserveOneMore(m_back);
    Step &step = m_forward.back();
    // The length is read before anything is appended: a buffer of 10 that gets 5 entries back must
    // be cut at 10 by the next undo().
    Step back{.command = step.command, .bufferCount = lists.buffer.count(), .lists = {}};
    switch (step.command) {
    case UndoCommand::Apply:
        Q_ASSERT(lists.results.isEmpty());
        aboutToChange();
        back.lists = std::exchange(lists.buffer, PartList());
        lists.results = std::move(step.lists);
        break;
    case UndoCommand::Continue:
        lists.buffer.reserveParts(lists.results.parts().size());
        aboutToChange();
        appendEntries(lists.buffer, std::exchange(lists.results, PartList()));
        break;
    case UndoCommand::Add:
    case UndoCommand::PasteTemplates:
    case UndoCommand::Drop:
        lists.buffer.reserveParts(step.lists.parts().size());
        aboutToChange();
        appendEntries(lists.buffer, std::move(step.lists));
        break;
    }
    m_forward.pop_back();
    m_back.push_back(std::move(back));
    return m_back.back().command;
}

quint64 UndoHistory::bytesToUndo(const PartList &buffer) const
{
    // The two tables a split makes hold one part more than the buffer's, at most.
    return PartList::bytesForParts(buffer.parts().size() + 1)
           + sizeof(Step) * std::max<std::size_t>(16, m_forward.capacity());
}

quint64 UndoHistory::bytesToRedo(const PartList &buffer) const
{
    // The buffer's table grows to take the parts appended again, or the results'.
    quint64 bytes = sizeof(Step) * std::max<std::size_t>(16, m_back.capacity());
    if (!m_forward.empty())
        bytes +=
            PartList::bytesForParts(buffer.parts().size() + m_forward.back().lists.parts().size());
    return bytes;
}

quint64 UndoHistory::heldBytes(const PartList &buffer, const PartList &results) const
{
    // Each stored list once, and none the lists hold themselves.
    std::unordered_set<const EntryList *> counted;
    // Text that the lists hold is entered first without adding its bytes, so the insert below
    // finds it known and skips it. The same check counts text shared by several steps once.
    for (const PartList *list : {&buffer, &results}) {
        for (const ListPart &part : list->parts())
            counted.insert(&part.stored());
    }
    quint64 bytes = quint64(m_back.capacity() + m_forward.capacity()) * sizeof(Step);
    for (const std::vector<Step> *steps : {&m_back, &m_forward}) {
        for (const Step &step : *steps) {
            if (step.lists.parts().empty())
                continue;
            bytes += PartList::bytesForParts(step.lists.parts().size());
            for (const ListPart &part : step.lists.parts()) {
                if (counted.insert(&part.stored()).second)
                    bytes += part.stored().allocatedBytes();
            }
        }
    }
    return bytes;
}

bool UndoHistory::letGoOldest()
{
    // The oldest steps that hold no lists go with the first that does, at once: alone they give
    // back next to nothing.
    const auto letGo = [](std::vector<Step> &steps) {
        const auto holding = std::find_if(steps.begin(), steps.end(), [](const Step &step) {
            return !step.lists.parts().empty();
        });
        // Of four steps where only the third holds lists, the first three go and the fourth stays.
        // Where no step holds any, all of them go.
        steps.erase(steps.begin(), holding == steps.end() ? holding : holding + 1);
    };
    if (!m_back.empty())
        letGo(m_back);
    else if (!m_forward.empty())
        letGo(m_forward); // from the command undone first
    else
        return false;
    return true;
}

void UndoHistory::clear()
{
    m_back = {};
    m_forward = {};
}
