#pragma once

#include "part_list.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// The user's commands that change the lists, and so can be undone.
enum class UndoCommand { Add, PasteTemplates, Drop, Apply, Continue };

// The steps back through the user's commands, and forward again, each held as the lists' own
// parts: nothing is copied entry by entry.
//
// Every command either appends to the buffer (add, a paste, a drop, Continue, which appends the
// results) or replaces both lists (Apply, which empties the buffer into the results). A step
// back from an append keeps only how long the buffer was; the entries it takes off go to the
// step forward. A step back from Apply keeps the buffer the rule read, which the lists let go
// of: its table of parts, and its stored text where nothing else holds that. So a step of lists
// held as rules costs a table of parts, and stored text costs its memory for as long as a step
// alone holds it (heldBytes()); letGoOldest() gives it back, the oldest step first.
//
// A step is recorded only once its command has changed the lists: the room for it is taken
// first (reserveStep()), so that recording cannot fail.
class UndoHistory
{
public:
    // The lists a step changes.
    struct Lists
    {
        PartList &buffer;
        PartList &results;
    };

    bool canUndo() const { return !m_back.empty(); }
    bool canRedo() const { return !m_forward.empty(); }
    std::optional<UndoCommand> undoCommand() const;
    std::optional<UndoCommand> redoCommand() const;
    // For the step back from an append: the buffer's length before it; for the step forward
    // again: the entries it appends.
    qint64 bufferCountBefore() const { return m_back.empty() ? 0 : m_back.back().bufferCount; }
    qint64 entriesToRedo() const { return m_forward.empty() ? 0 : m_forward.back().lists.count(); }

    // Room for one step more (else std::bad_alloc).
    void reserveStep();
    // Records a command that appended to the buffer, which held bufferCount entries before.
    // Every new command ends the steps forward.
    void recordAppend(UndoCommand command, qint64 bufferCount);
    // Records Apply, which took the buffer it read.
    void recordApply(PartList &&buffer);

    // Puts the lists back as they were before the last command, or after the command undone
    // last, and returns that command; aboutToChange is called once all the memory that takes
    // has been taken, right before the lists change. Either changes nothing when memory runs
    // out (std::bad_alloc).
    UndoCommand undo(Lists lists, const std::function<void()> &aboutToChange);
    UndoCommand redo(Lists lists, const std::function<void()> &aboutToChange);
    // The memory that undo() and redo() may take at most: the new tables of the buffer.
    quint64 bytesToUndo(const PartList &buffer) const;
    quint64 bytesToRedo(const PartList &buffer) const;

    // The memory the steps hold that the lists do not: their tables and the stored text no
    // list holds.
    quint64 heldBytes(const PartList &buffer, const PartList &results) const;
    // Lets go of the oldest step back that holds lists, with the older ones that hold none, or
    // where there is no step back, so of the steps forward farthest from now; false when there
    // is no step at all.
    bool letGoOldest();
    void clear();

private:
    struct Step
    {
        UndoCommand command;
        // For a step back from an append: the buffer's length before it.
        qint64 bufferCount = 0;
        // For a step back from Apply: the buffer it read; for a step forward: what the command
        // adds again (the appended entries, the results of Apply).
        PartList lists;
    };

    std::vector<Step> m_back; // the last command last
    std::vector<Step> m_forward; // the command undone last last
};

// A list cut in two at an entry: the parts are shared, and a part of stored entries that the
// cut falls in is split (std::bad_alloc when memory runs out).
struct SplitList
{
    PartList head;
    PartList tail;
};
SplitList splitEntries(const PartList &list, qint64 index);
