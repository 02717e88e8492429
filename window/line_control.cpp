/*
 * Keeps one line of text with its caret, selection, undo history and the text an input method is
 * still composing, and turns key and input method events into edits of it. Keys are first mapped
 * to a command by fieldKey, then processKeyEvent runs the matching edit or caret move. Outside
 * setText, the text changes only through replaceText, which emits textReplaced in the midst of an
 * edit; the edit then places the caret and ends in finishChange, which emits the remaining
 * signals. Caret and anchor are the two ends of the selection and are equal when nothing is
 * selected. History entries at and beyond m_undoState are those that redo can replay.
 */
#include "line_control.h"

#include "single_line_validator.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

// How far around a position the caret's steps look: a character (with its combining marks) is
// far shorter, a word may be longer and is then stepped through in such stretches.
constexpr qsizetype CharacterReach = 64;
constexpr qsizetype WordReach = 1024;

// A piece cut from a longer text. An offset inside the piece plus start gives the position in the
// whole text.
struct Stretch
{
    qsizetype start;
    QString text;
};

// The text around position, reach characters either side, not splitting a surrogate pair.
Stretch stretchAround(const QString &text, qsizetype position, qsizetype reach)
{
    // At position 100 with a reach of 64 in a text of 120 units, the stretch runs from 36 to 120.
    // An edge that would fall inside a surrogate pair moves outward by one unit, so the stretch
    // only ever grows.
    qsizetype start = std::max<qsizetype>(0, position - reach);
    if (start > 0 && text.at(start).isLowSurrogate())
        --start;
    qsizetype finish = std::min(text.size(), position + reach);
    if (finish < text.size() && text.at(finish).isLowSurrogate())
        ++finish;
    return {start, text.mid(start, finish - start)};
}

// A layout that only answers where the caret may go: it is never shaped.
qsizetype stepInLayout(const QString &text, qsizetype position, qsizetype reach, bool forward,
                       QTextLayout::CursorMode mode)
{
    // Laying out just the stretch keeps the cost of a step bound to the reach, however long the
    // text is.
    const Stretch stretch = stretchAround(text, position, reach);
    QTextLayout layout(stretch.text);
    // The layout counts in int. The cast loses nothing, as a stretch holds at most twice the reach
    // plus two units.
    const int inStretch = int(position - stretch.start);
    return stretch.start
           + (forward ? layout.nextCursorPosition(inStretch, mode)
                      : layout.previousCursorPosition(inStretch, mode));
}

// Positions are qsizetype, but cursorPositionChanged carries int. A position beyond the int range
// is reported as the largest int instead of wrapping to a negative one.
int toInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, std::numeric_limits<int>::max()));
}

// The first character of a strong direction from position on, outside isolates, and that
// direction.
std::pair<qsizetype, Qt::LayoutDirection> firstStrongFrom(QStringView text, qsizetype position)
{
    // Depth of the isolates open at this point; strong characters count only at depth 0. For LRI,
    // "a", PDI and a Hebrew letter, the "a" at 1 is passed over and the result is 3 with
    // right-to-left.
    int isolates = 0;
    for (qsizetype at = position; at < text.size(); ++at) {
        char32_t code = text.at(at).unicode();
        if (QChar::isHighSurrogate(code) && at + 1 < text.size()
            && text.at(at + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
        // Kept before the index moves on to the low surrogate, so that the result points at the
        // first unit of a pair.
        const qsizetype start = at;
        if (code > 0xffff)
            ++at;
        switch (QChar::direction(code)) {
        case QChar::DirL:
            if (isolates == 0)
                return {start, Qt::LeftToRight};
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return {start, Qt::RightToLeft};
            break;
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            // A closing mark with nothing open is ignored. A negative depth would hide the strong
            // characters after it.
            isolates = std::max(0, isolates - 1);
            break;
        default:
            break;
        }
    }
    // Without a strong character the position is the text's size. noteDirectionChange compares
    // against that to tell that none was found.
    return {text.size(), Qt::LeftToRight};
}

// Which key scheme the platform's key bindings follow: Windows' moves the caret on from a
// selection with the arrows, where the others collapse the selection first.
bool windowsKeyScheme()
{
    // Alt+Backspace belongs to Undo in the Windows scheme alone, so finding it among the bindings
    // identifies the scheme.
    return QKeySequence::keyBindings(QKeySequence::Undo)
        .contains(QKeySequence(Qt::AltModifier | Qt::Key_Backspace));
}

// Whether a key's text is something to type: what a line edit takes.
bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    // Format characters (joiners, direction marks) are typed with Ctrl+Shift on some systems.
    if (first.category() == QChar::Other_Format)
        return true;
    // Just these two exact combinations are refused. Ctrl+Alt passes, because that is how AltGr
    // characters arrive on Windows.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    if (first.isPrint() || first.category() == QChar::Other_PrivateUse)
        return true;
    // A character beyond U+FFFF starts with a high surrogate, which isPrint() refuses, so a whole
    // pair is accepted here.
    return first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

} // namespace

LineControl::LineControl(QObject *parent) : QObject(parent) { }

void LineControl::setText(const QString &text)
{
    // Ends a running composition first, since it belongs to the text that is about to go.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->reset();
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
    // Notes a lost selection before the caret and anchor are overwritten; finishChange then
    // reports it.
    internalDeselect();
    QString kept = SingleLineValidator::withoutLineBreaks(text);
    const bool changed = kept != m_text;
    // The records hold positions in the old text, so none of them can be applied to the new one.
    // This happens even when the text turns out to be the same.
    m_history.clear();
    m_undoState = 0;
    m_separator = false;
    if (changed) {
        const QString old = std::exchange(m_text, std::move(kept));
        const auto [first, direction] = firstStrongFrom(m_text, 0);
        m_firstStrong = first;
        m_firstStrongDirection = direction;
        m_textDirty = true;
        // Set ahead of the signal, so that a listener to textReplaced finds the caret within the
        // new text.
        m_cursor = m_anchor = m_text.size();
        emit textReplaced(0, old, m_text);
    }
    // Text that did not change sends the caret to the end as well. The false below leaves out
    // textEdited, which is for edits and not for text set from code.
    m_cursor = m_anchor = m_text.size();
    finishChange(false);
}

QString LineControl::selectedText() const
{
    return hasSelectedText() ? m_text.mid(selectionStart(), selectionEnd() - selectionStart())
                             : QString();
}

// Only marks the selection as changed and emits nothing. The caller has to go on to finishChange
// or to moveCursor's own check, or selectionChanged is not sent.
void LineControl::internalDeselect()
{
    m_selectionDirty |= m_anchor != m_cursor;
    m_anchor = m_cursor;
}

// The caret is one end of the range and the anchor takes the other: for 2 to 5, a caret at 2 puts
// the anchor at 5, and a caret at 5 puts it at 2. Nothing is clamped or signalled here, as undo
// and redo pass in recorded positions and signal afterwards.
void LineControl::setSelectionBounds(qsizetype start, qsizetype end, qsizetype cursor)
{
    m_cursor = cursor;
    m_anchor = start == end ? cursor : cursor == start ? end : start;
}

void LineControl::moveCursor(qsizetype position, bool mark)
{
    // Must come before the clamp below: committing can change the text and so its length.
    commitPreedit();
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    // A caret move ends the current undo step, so what is typed before and after it is undone
    // separately.
    if (position != m_cursor)
        separate();
    if (mark) {
        const qsizetype from = anchor();
        m_cursor = position;
        m_anchor = from;
    } else {
        internalDeselect();
        m_cursor = m_anchor = position;
    }
    // With mark, selectionChanged is sent even if the caret stayed where it was; without it, only
    // when a selection was dropped.
    if (mark || m_selectionDirty) {
        m_selectionDirty = false;
        emit selectionChanged();
    }
    emitCursorPositionChanged();
    emit displayChanged();
}

// The sign of length decides which end gets the caret. From 5, a length of 3 selects 5 to 8 with
// the caret at 8, and a length of -3 selects 2 to 5 with the caret at 2. A length of 0 drops the
// selection and places the caret at start. A selection that is already in place, caret included,
// sends no signals.
void LineControl::setSelection(qsizetype start, qsizetype length)
{
    commitPreedit();
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    if (length > 0) {
        const qsizetype end = std::min(start + length, m_text.size());
        if (hasSelectedText() && selectionStart() == start && selectionEnd() == end
            && m_cursor == end)
            return;
        m_anchor = start;
        m_cursor = end;
    } else if (length < 0) {
        const qsizetype begin = std::max<qsizetype>(start + length, 0);
        if (hasSelectedText() && selectionStart() == begin && selectionEnd() == start
            && m_cursor == begin)
            return;
        m_anchor = start;
        m_cursor = begin;
    } else if (hasSelectedText()) {
        m_cursor = m_anchor = start;
    } else {
        m_cursor = m_anchor = start;
        emitCursorPositionChanged();
        emit displayChanged();
        return;
    }
    emit selectionChanged();
    emitCursorPositionChanged();
    emit displayChanged();
}

void LineControl::selectAll()
{
    m_cursor = m_anchor = 0;
    moveCursor(m_text.size(), true);
}

void LineControl::deselect()
{
    internalDeselect();
    finishChange();
}

void LineControl::selectWordAt(qsizetype position)
{
    // As a line edit does: from the start of the word at position to the start of the next,
    // less the spaces before that.
    const qsizetype next = std::min(position + 1, m_text.size());
    // Stepping back from one past position finds the word that position is in, even when it is the
    // word's first character. In "one two three", position 4 steps back from 5 to 4, the next word
    // starts at 8, and trimming the space leaves 4 to 7, "two".
    const qsizetype start = previousWord(next);
    moveCursor(start, false);
    qsizetype end = nextWord(start);
    while (end > position && m_text.at(end - 1).isSpace())
        --end;
    moveCursor(end, true);
}

// Appends an edit to the history or merges it into the last record. If a step was closed before, a
// separator goes in first, carrying the current caret and selection, so callers set the caret to
// what redo should restore before they call this.
void LineControl::addRecord(Record record)
{
    // A new edit discards the undone records, whose positions no longer fit the text. There is
    // nothing to redo after it.
    m_history.erase(m_history.begin() + qsizetype(m_undoState), m_history.end());
    if (m_separator && m_undoState > 0 && m_history.back().kind != Kind::Separator)
        m_history.push_back({Kind::Separator, m_cursor, {}, selectionStart(), selectionEnd()});
    m_separator = false;
    // A record that goes on from the last of its kind joins it, as the characters of a run do.
    if (!m_history.empty() && m_history.back().kind == record.kind) {
        // Typing "a" at 3 and "b" at 4 becomes one insert of "ab" at 3. Backspacing "b" at 4 and
        // then "a" at 3 puts the later character in front and moves the record to 3. Delete
        // pressed repeatedly stays at one position, so its characters are appended. A separator in
        // between prevents joining, because the last record is then of another kind.
        Record &last = m_history.back();
        switch (record.kind) {
        case Kind::Insert:
            if (last.position + last.characters.size() == record.position) {
                last.characters += record.characters;
                m_undoState = m_history.size();
                return;
            }
            break;
        case Kind::Remove:
        case Kind::RemoveSelection:
            if (record.position + record.characters.size() == last.position) {
                last.characters.prepend(record.characters);
                last.position = record.position;
                m_undoState = m_history.size();
                return;
            }
            break;
        case Kind::Delete:
            if (record.position == last.position) {
                last.characters += record.characters;
                m_undoState = m_history.size();
                return;
            }
            break;
        default:
            break;
        }
    }
    m_history.push_back(std::move(record));
    m_undoState = m_history.size();
}

void LineControl::noteDirectionChange(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (position > m_firstStrong) {
        return; // the first strong character stays where it was
    }
    // The text has already been changed, so the right side computes its former length; a first
    // strong position equal to that meant there was none. In "12 abc" it is 3: inserting "9" at 0
    // moves it to 4, while inserting "x" there makes it 0 with the direction of "x".
    if (position + removed <= m_firstStrong && m_firstStrong < m_text.size() - inserted + removed) {
        // Before it: it moves, unless the new text holds one.
        const auto [first, direction] =
            firstStrongFrom(QStringView(m_text).left(position + inserted), position);
        if (first < position + inserted) {
            m_firstStrong = first;
            m_firstStrongDirection = direction;
        } else {
            m_firstStrong += inserted - removed;
        }
        return;
    }
    // The first strong character was removed, or there was none. The scan can begin at position
    // because the old one, or the old end of the text, was not before it.
    const auto [first, direction] = firstStrongFrom(m_text, position);
    m_firstStrong = first;
    m_firstStrongDirection = direction;
}

// The one place where an edit, undo or redo touches the text. It leaves the caret, the anchor and
// the history to the caller, and takes a copy of the removed text first because the signal has to
// carry it.
void LineControl::replaceText(qsizetype position, qsizetype length, const QString &inserted)
{
    const QString removed = m_text.mid(position, length);
    m_text.replace(position, length, inserted);
    noteDirectionChange(position, length, inserted.size());
    m_textDirty = true;
    emit textReplaced(position, removed, inserted);
}

void LineControl::internalInsert(const QString &text)
{
    if (text.isEmpty())
        return;
    if (hasSelectedText())
        addRecord({Kind::SetSelection, m_cursor, {}, selectionStart(), selectionEnd()});
    const qsizetype at = m_cursor;
    replaceText(at, 0, text);
    // A step that starts here remembers the caret behind the first character, as a line edit's.
    m_cursor = m_anchor = at + 1;
    // Stands between the two caret assignments because addRecord copies the caret into the
    // separator it may add.
    addRecord({Kind::Insert, at, text});
    m_cursor = m_anchor = at + text.size();
}

void LineControl::internalDelete(qsizetype position, qsizetype length, bool backspace)
{
    if (length <= 0 || position >= m_text.size())
        return;
    const QString removed = m_text.mid(position, length);
    replaceText(position, length, {});
    // A step that starts here remembers the caret on the first character removed.
    m_cursor = m_anchor = backspace ? m_cursor - 1 : position;
    // The kind decides where undo leaves the caret: behind the restored text for Remove, in front
    // of it for Delete.
    addRecord({backspace ? Kind::Remove : Kind::Delete, position, removed});
    m_cursor = m_anchor = position;
}

void LineControl::removeSelectedText()
{
    if (!hasSelectedText())
        return;
    separate();
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    // Recorded ahead of the removal. Undo runs backwards, so it restores the text first and can
    // then select it again.
    addRecord({Kind::SetSelection, m_cursor, {}, start, end});
    const QString removed = m_text.mid(start, end - start);
    // With the caret at the start, an undo leaves it there; at the end, behind what it brings back.
    addRecord({m_cursor == start ? Kind::DeleteSelection : Kind::RemoveSelection, start, removed});
    replaceText(start, end - start, {});
    // Has to run before the caret and anchor are made equal, or the loss of the selection would go
    // unnoticed.
    internalDeselect();
    m_cursor = m_anchor = start;
}

void LineControl::insert(const QString &text)
{
    removeSelectedText();
    internalInsert(SingleLineValidator::withoutLineBreaks(text));
    finishChange();
}

void LineControl::backspace()
{
    if (hasSelectedText()) {
        removeSelectedText();
    } else if (m_cursor > 0) {
        // One code unit, a surrogate pair whole.
        qsizetype previous = m_cursor - 1;
        if (previous > 0 && m_text.at(previous).isLowSurrogate()
            && m_text.at(previous - 1).isHighSurrogate())
            --previous;
        internalDelete(previous, m_cursor - previous, true);
    }
    finishChange();
}

// Takes a whole character, unlike backspace: with "e" followed by a combining accent, Delete in
// front removes both, while Backspace behind removes just the accent.
void LineControl::del()
{
    if (hasSelectedText())
        removeSelectedText();
    else
        internalDelete(m_cursor, nextCharacter(m_cursor) - m_cursor, false);
    finishChange();
}

void LineControl::undo()
{
    if (!isUndoAvailable())
        return;
    internalDeselect();
    while (m_undoState > 0) {
        const Record &record = m_history[--m_undoState];
        switch (record.kind) {
        case Kind::Insert:
            replaceText(record.position, record.characters.size(), {});
            m_cursor = m_anchor = record.position;
            break;
        case Kind::SetSelection:
            setSelectionBounds(record.selectionStart, record.selectionEnd, record.position);
            break;
        case Kind::Remove:
        case Kind::RemoveSelection:
            replaceText(record.position, 0, record.characters);
            m_cursor = m_anchor = record.position + record.characters.size();
            break;
        case Kind::Delete:
        case Kind::DeleteSelection:
            replaceText(record.position, 0, record.characters);
            m_cursor = m_anchor = record.position;
            break;
        case Kind::Separator:
            // A separator changes no text and is no step of its own, so undo goes straight on to
            // the record before it.
            continue;
        }
        // A step ends where the kind of edit changes; a selection removed goes with what
        // replaced it.
        if (m_undoState > 0) {
            // Replacing a selected "abc" by "x" leaves the records SetSelection, RemoveSelection
            // and Insert. Neither of the first two stops the loop, so one undo removes "x",
            // restores "abc" and selects it. The comparisons depend on the order of Kind's values,
            // with plain edits and the separator below RemoveSelection.
            const Kind next = m_history[m_undoState - 1].kind;
            if (next != record.kind && next < Kind::RemoveSelection
                && (record.kind < Kind::RemoveSelection || next == Kind::Separator))
                break;
        }
    }
    // Here the caret's signal goes out ahead of textChanged, unlike after insert or del.
    emitCursorPositionChanged();
    finishChange();
}

void LineControl::redo()
{
    if (!isRedoAvailable())
        return;
    internalDeselect();
    while (m_undoState < m_history.size()) {
        const Record &record = m_history[m_undoState++];
        switch (record.kind) {
        case Kind::Insert:
            replaceText(record.position, 0, record.characters);
            m_cursor = m_anchor = record.position + record.characters.size();
            break;
        case Kind::SetSelection:
        case Kind::Separator:
            setSelectionBounds(record.selectionStart, record.selectionEnd, record.position);
            break;
        case Kind::Remove:
        case Kind::Delete:
        case Kind::RemoveSelection:
        case Kind::DeleteSelection:
            replaceText(record.position, record.characters.size(), {});
            m_cursor = m_anchor = record.position;
            break;
        }
        if (m_undoState < m_history.size()) {
            // Mirrors the rule in undo: a selection, its removal and the text replacing it are
            // redone together. A separator behind the step is replayed with it, which puts the
            // caret where it was when the next step began.
            const Kind next = m_history[m_undoState].kind;
            if (next != record.kind && record.kind < Kind::RemoveSelection
                && next != Kind::Separator
                && (next < Kind::RemoveSelection || record.kind == Kind::Separator))
                break;
        }
    }
    emitCursorPositionChanged();
    finishChange();
}

// Ends an edit by reporting what has piled up. Each flag is cleared before its signal, so a slot
// that calls back into the control does not cause the same change to be reported twice.
void LineControl::finishChange(bool edited)
{
    if (m_textDirty) {
        m_textDirty = false;
        if (edited)
            emit textEdited(m_text);
        emit textChanged(m_text);
    }
    if (m_selectionDirty) {
        m_selectionDirty = false;
        emit selectionChanged();
    }
    emitCursorPositionChanged();
    emit displayChanged();
}

void LineControl::emitCursorPositionChanged()
{
    // Compares with the last position reported, not the last one held, so the caret's detours
    // during an edit stay unseen. The new position is stored before the signal for the sake of
    // nested calls.
    if (m_cursor == m_lastCursor)
        return;
    const qsizetype old = std::exchange(m_lastCursor, m_cursor);
    emit cursorPositionChanged(toInt(old), toInt(m_cursor));
}

void LineControl::copy(QClipboard::Mode mode) const
{
    const QString selected = selectedText();
    // With nothing selected the clipboard keeps what it has.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected, mode);
}

void LineControl::cut()
{
    if (!hasSelectedText())
        return;
    copy();
    del();
}

void LineControl::paste(QClipboard::Mode mode)
{
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    // An empty clipboard still deletes the selection, as pasting replaces it with nothing.
    if (!pasted.isEmpty() || hasSelectedText()) {
        separate(); // a paste is a step of its own
        insert(pasted);
        separate();
    }
}

Qt::LayoutDirection LineControl::textDirection() const
{
    return m_firstStrongDirection;
}

void LineControl::commitPreedit()
{
    if (m_preedit.isEmpty())
        return;
    // The input method is asked to commit, which normally comes back through
    // processInputMethodEvent and empties m_preedit. If it does not, the composed text is dropped
    // below.
    QGuiApplication::inputMethod()->commit();
    if (m_preedit.isEmpty())
        return;
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
    emit displayChanged();
}

qsizetype LineControl::nextCharacter(qsizetype position) const
{
    if (position >= m_text.size())
        return m_text.size();
    return stepInLayout(m_text, position, CharacterReach, true, QTextLayout::SkipCharacters);
}

qsizetype LineControl::previousCharacter(qsizetype position) const
{
    if (position <= 0)
        return 0;
    return stepInLayout(m_text, position, CharacterReach, false, QTextLayout::SkipCharacters);
}

qsizetype LineControl::nextWord(qsizetype position) const
{
    if (position >= m_text.size())
        return m_text.size();
    return stepInLayout(m_text, position, WordReach, true, QTextLayout::SkipWords);
}

qsizetype LineControl::previousWord(qsizetype position) const
{
    if (position <= 0)
        return 0;
    return stepInLayout(m_text, position, WordReach, false, QTextLayout::SkipWords);
}

std::optional<FieldKey> LineControl::fieldKey(const QKeyEvent *event)
{
    using QKS = QKeySequence;
    // Enter is never taken here, so processKeyEvent returns false for it and leaves it to the
    // caller.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        return std::nullopt;
    // clang-format off
    static constexpr std::pair<QKS::StandardKey, FieldKey> Bindings[] = {
        {QKS::Undo, FieldKey::Undo},
        {QKS::Redo, FieldKey::Redo},
        {QKS::SelectAll, FieldKey::SelectAll},
        {QKS::Copy, FieldKey::Copy},
        {QKS::Paste, FieldKey::Paste},
        {QKS::Cut, FieldKey::Cut},
        {QKS::DeleteEndOfLine, FieldKey::DeleteEndOfLine},
        {QKS::MoveToStartOfLine, FieldKey::Home},
        {QKS::MoveToStartOfBlock, FieldKey::Home},
        {QKS::MoveToEndOfLine, FieldKey::End},
        {QKS::MoveToEndOfBlock, FieldKey::End},
        {QKS::SelectStartOfLine, FieldKey::SelectToHome},
        {QKS::SelectStartOfBlock, FieldKey::SelectToHome},
        {QKS::SelectEndOfLine, FieldKey::SelectToEnd},
        {QKS::SelectEndOfBlock, FieldKey::SelectToEnd},
        {QKS::MoveToNextChar, FieldKey::NextCharacter},
        {QKS::SelectNextChar, FieldKey::SelectNextCharacter},
        {QKS::MoveToPreviousChar, FieldKey::PreviousCharacter},
        {QKS::SelectPreviousChar, FieldKey::SelectPreviousCharacter},
        {QKS::MoveToNextWord, FieldKey::NextWord},
        {QKS::MoveToPreviousWord, FieldKey::PreviousWord},
        {QKS::SelectNextWord, FieldKey::SelectNextWord},
        {QKS::SelectPreviousWord, FieldKey::SelectPreviousWord},
        {QKS::Delete, FieldKey::Delete},
        {QKS::DeleteEndOfWord, FieldKey::DeleteEndOfWord},
        {QKS::DeleteStartOfWord, FieldKey::DeleteStartOfWord},
        {QKS::DeleteCompleteLine, FieldKey::DeleteCompleteLine},
    };
    // clang-format on
    for (const auto &[standard, key] : Bindings) {
        // The first match in the table wins. Ctrl+Shift+Insert, where the platform binds it to
        // Paste, is singled out to paste from the selection clipboard instead.
        if (event->matches(standard)) {
            if (key == FieldKey::Paste && event->key() == Qt::Key_Insert
                && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
                return FieldKey::PasteSelection;
            return key;
        }
    }
    // Comes after the table, so a binding such as Alt+Backspace for Undo on Windows has already
    // been taken.
    if (event->key() == Qt::Key_Backspace)
        return event->modifiers() & Qt::ControlModifier ? FieldKey::DeleteStartOfWord
                                                        : FieldKey::Backspace;
    // Tested last, so that a key bound to a command is not typed as text as well.
    if (isTypedText(event))
        return FieldKey::TypeText;
    return std::nullopt;
}

bool LineControl::processKeyEvent(QKeyEvent *event)
{
    const std::optional<FieldKey> key = fieldKey(event);
    if (!key)
        return false;
    // The arrows go the way the line runs: Right goes back in a right-to-left line.
    const bool leftToRight = textDirection() == Qt::LeftToRight;
    const auto stepRight = [&](qsizetype from) {
        return leftToRight ? nextCharacter(from) : previousCharacter(from);
    };
    const auto stepLeft = [&](qsizetype from) {
        return leftToRight ? previousCharacter(from) : nextCharacter(from);
    };
    const auto wordRight = [&](bool mark) {
        moveCursor(leftToRight ? nextWord(m_cursor) : previousWord(m_cursor), mark);
    };
    const auto wordLeft = [&](bool mark) {
        moveCursor(leftToRight ? previousWord(m_cursor) : nextWord(m_cursor), mark);
    };
    switch (*key) {
    case FieldKey::Undo:
        undo();
        break;
    case FieldKey::Redo:
        redo();
        break;
    case FieldKey::SelectAll:
        selectAll();
        break;
    case FieldKey::Copy:
        copy();
        break;
    case FieldKey::Paste:
        paste();
        break;
    case FieldKey::PasteSelection:
        paste(QClipboard::Selection);
        break;
    case FieldKey::Cut:
        cut();
        break;
    case FieldKey::DeleteEndOfLine:
        // The length may reach past the end; setSelection cuts it there. With the caret at 3 of
        // 10, it selects 3 to 10. The removed text also goes to the clipboard.
        setSelection(m_cursor, m_text.size());
        copy();
        del();
        break;
    case FieldKey::DeleteCompleteLine:
        setSelection(0, m_text.size());
        copy();
        del();
        break;
    case FieldKey::Home:
        moveCursor(0, false);
        break;
    case FieldKey::End:
        moveCursor(m_text.size(), false);
        break;
    case FieldKey::SelectToHome:
        moveCursor(0, true);
        break;
    case FieldKey::SelectToEnd:
        moveCursor(m_text.size(), true);
        break;
    case FieldKey::NextCharacter:
        if (hasSelectedText() && !windowsKeyScheme())
            moveCursor(selectionEnd(), false);
        else
            moveCursor(stepRight(m_cursor), false);
        break;
    case FieldKey::PreviousCharacter:
        if (hasSelectedText() && !windowsKeyScheme())
            moveCursor(selectionStart(), false);
        else
            moveCursor(stepLeft(m_cursor), false);
        break;
    case FieldKey::SelectNextCharacter:
        moveCursor(stepRight(m_cursor), true);
        break;
    case FieldKey::SelectPreviousCharacter:
        moveCursor(stepLeft(m_cursor), true);
        break;
    case FieldKey::NextWord:
        wordRight(false);
        break;
    case FieldKey::PreviousWord:
        wordLeft(false);
        break;
    case FieldKey::SelectNextWord:
        wordRight(true);
        break;
    case FieldKey::SelectPreviousWord:
        wordLeft(true);
        break;
    case FieldKey::Delete:
        del();
        break;
    case FieldKey::DeleteEndOfWord:
        // Deleting by way of a selection lets one undo bring the word back, selected.
        moveCursor(nextWord(m_cursor), true);
        del();
        break;
    case FieldKey::DeleteStartOfWord:
        // With a selection too, as a line edit does: it reaches back to the word's start.
        moveCursor(previousWord(m_cursor), true);
        // At the start of the text nothing gets selected, and del() would then remove the
        // character after the caret.
        if (hasSelectedText())
            del();
        break;
    case FieldKey::Backspace:
        backspace();
        break;
    case FieldKey::TypeText:
        insert(event->text());
        // Typing leaves nothing selected, so there is nothing to hand to the primary selection
        // below.
        return true;
    }
    // What a key selected becomes the X primary selection.
    if (QGuiApplication::clipboard()->supportsSelection())
        copy(QClipboard::Selection);
    return true;
}

void LineControl::processInputMethodEvent(QInputMethodEvent *event)
{
    // An event that only restyles the composition or moves its caret is not input and must not
    // delete the selection.
    const bool gettingInput = !event->commitString().isEmpty()
                              || event->preeditString() != m_preedit
                              || event->replacementLength() > 0;
    bool caretMoved = false;
    bool selectionMoved = false;
    if (gettingInput)
        removeSelectedText();

    // Where the caret goes behind the committed text.
    qsizetype after = m_cursor;
    // Only replaced text in front of the caret pulls it back. With the caret at 5, a start of -2,
    // a length of 1 and nothing committed, the unit at 3 goes and the caret ends at 4, behind the
    // same character as before. When text is committed, internalInsert places the caret instead.
    if (event->replacementStart() <= 0)
        after += event->commitString().size()
                 - std::min<qsizetype>(-event->replacementStart(), event->replacementLength());
    m_cursor = std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_text.size());
    m_anchor = m_cursor;
    // The range to replace is made the selection, so its removal is recorded for undo like that of
    // any selected text.
    if (event->replacementLength() > 0) {
        m_anchor = std::min<qsizetype>(m_cursor + event->replacementLength(), m_text.size());
        removeSelectedText();
    }
    const QString committed = SingleLineValidator::withoutLineBreaks(event->commitString());
    if (!event->commitString().isEmpty()) {
        internalInsert(committed);
        caretMoved = true;
    } else {
        m_cursor = m_anchor = std::clamp<qsizetype>(after, 0, m_text.size());
    }
    // Handled after the commit, since these positions count in the text that includes it. A
    // negative length puts the caret in front of the anchor: start 5 and length -3 give anchor 5
    // and caret 2.
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type != QInputMethodEvent::Selection)
            continue;
        const qsizetype caret =
            std::clamp<qsizetype>(qsizetype(attribute.start) + attribute.length, 0, m_text.size());
        if (attribute.length != 0) {
            m_anchor = std::clamp<qsizetype>(attribute.start, 0, m_text.size());
            m_cursor = caret;
            selectionMoved = true;
        } else {
            selectionMoved |= hasSelectedText();
            m_cursor = m_anchor = caret;
        }
        caretMoved = true;
    }
    // The composed text is kept apart from m_text and the history until it is committed. Its caret
    // stands at the end unless a Cursor attribute places it, and a length of 0 there hides it.
    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    m_caretHiddenInPreedit = false;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            m_caretHiddenInPreedit = attribute.length == 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({attribute.start, attribute.length, format});
        }
    }
    if (caretMoved)
        emitCursorPositionChanged();
    if (gettingInput)
        finishChange();
    // The attributes set the anchor directly without marking the selection as changed, so
    // finishChange does not know of it.
    if (selectionMoved)
        emit selectionChanged();
    // Sent for every event, because the composition's formats or caret may be all that changed.
    emit displayChanged();
}
