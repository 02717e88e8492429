#pragma once

#include <QClipboard>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <vector>

class QInputMethodEvent;
class QKeyEvent;

// What a key does in a text field. One list: the field claims exactly these keys from the
// window's shortcuts and handles exactly these.
enum class FieldKey {
    Undo,
    Redo,
    SelectAll,
    Copy,
    Paste,
    PasteSelection, // the X primary selection, Ctrl+Shift+Insert where the desktop has it
    Cut,
    DeleteEndOfLine,
    DeleteCompleteLine,
    Home,
    End,
    SelectToHome,
    SelectToEnd,
    NextCharacter,
    PreviousCharacter,
    SelectNextCharacter,
    SelectPreviousCharacter,
    NextWord,
    PreviousWord,
    SelectNextWord,
    SelectPreviousWord,
    Delete,
    DeleteEndOfWord,
    DeleteStartOfWord,
    Backspace,
    TypeText,
};

// The editing state of a one-line text field, without a widget: the text, the caret, the
// selection, the text an input method is composing, undo and redo, and what keys and input-method
// events do to them, as Qt's line edit does it. Positions are in UTF-16 code units. Undo steps
// group as a line edit's do: a run of typing, or of Backspace, or of Delete, is one step, and an
// undo brings back the selection that an edit replaced. The texts around the caret that steps and
// words are worked out on are stretches of a bounded length, so that nothing costs what the whole
// text costs.
class LineControl : public QObject
{
    Q_OBJECT

public:
    explicit LineControl(QObject *parent = nullptr);

    const QString &text() const { return m_text; }
    // Replaces the whole text; this cannot be undone and clears the undo history, and the caret
    // goes to the end. Line breaks are dropped.
    void setText(const QString &text);

    qsizetype cursor() const { return m_cursor; }
    // The end of the selection away from the caret; the caret itself without a selection.
    qsizetype anchor() const { return hasSelectedText() ? m_anchor : m_cursor; }
    bool hasSelectedText() const { return !m_text.isEmpty() && m_anchor != m_cursor; }
    qsizetype selectionStart() const { return std::min(m_cursor, anchor()); }
    qsizetype selectionEnd() const { return std::max(m_cursor, anchor()); }
    QString selectedText() const;

    void moveCursor(qsizetype position, bool mark);
    // Selects length code units from start (backwards for a negative length; the caret goes to
    // the end it was given towards). Positions are clamped to the text.
    void setSelection(qsizetype start, qsizetype length);
    void selectAll();
    void deselect();
    // Selects the word at position, without the spaces behind it, as a double click does.
    void selectWordAt(qsizetype position);

    // Edits as the user makes them: each can be undone and announces textEdited.
    void insert(const QString &text);
    void backspace();
    void del();
    void undo();
    void redo();
    bool isUndoAvailable() const { return m_undoState > 0; }
    bool isRedoAvailable() const { return m_undoState < m_history.size(); }
    void removeSelectedText();

    void copy(QClipboard::Mode mode = QClipboard::Clipboard) const;
    void cut();
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);

    // The direction of the line: that of its first strong character (left to right when it has
    // none), as a line edit lays its text out and moves its caret.
    Qt::LayoutDirection textDirection() const;

    // The key of the list above that an event is, if any.
    static std::optional<FieldKey> fieldKey(const QKeyEvent *event);
    // Applies a key; returns whether the field handled it (Enter, Escape, Tab and the rest are
    // the window's).
    bool processKeyEvent(QKeyEvent *event);
    void processInputMethodEvent(QInputMethodEvent *event);

    // The input method's text being composed at the caret, not part of the text yet.
    const QString &preedit() const { return m_preedit; }
    int preeditCursor() const { return m_preeditCursor; }
    bool caretHiddenInPreedit() const { return m_caretHiddenInPreedit; }
    const QList<QTextLayout::FormatRange> &preeditFormats() const { return m_preeditFormats; }
    // Commits what the input method composes, or drops it.
    void commitPreedit();

    // The caret's steps, worked out on a stretch around position.
    qsizetype nextCharacter(qsizetype position) const;
    qsizetype previousCharacter(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;

signals:
    // Every change of the text, also by setText().
    void textChanged(const QString &text);
    // The changes the user made, not those by setText().
    void textEdited(const QString &text);
    void cursorPositionChanged(int oldPosition, int newPosition);
    void selectionChanged();
    // At position, removed was replaced by inserted (for screen readers).
    void textReplaced(qsizetype position, const QString &removed, const QString &inserted);
    // What is shown changed without the text changing: the composed text, the selection.
    void displayChanged();

private:
    // The kinds of an undo record, in the order whose comparisons decide where an undo step ends.
    enum class Kind {
        Separator,
        Insert,
        Remove,
        Delete,
        RemoveSelection,
        DeleteSelection,
        SetSelection
    };
    // One undo record: the characters of a run of edits of one kind at adjacent positions.
    // Insert: inserted at position; Remove (backspace) and RemoveSelection: removed from position
    // on, the caret behind them after an undo; Delete and DeleteSelection: removed from position
    // on, the caret before them after an undo. SetSelection and Separator keep the caret and the
    // selection of their moment.
    struct Record
    {
        Kind kind;
        qsizetype position;
        QString characters;
        qsizetype selectionStart = 0;
        qsizetype selectionEnd = 0;
    };

    void addRecord(Record record);
    void separate() { m_separator = true; }
    void internalInsert(const QString &text);
    void internalDelete(qsizetype position, qsizetype length, bool backspace);
    void internalDeselect();
    // Announces what an edit changed, once it is complete.
    void finishChange(bool edited = true);
    void emitCursorPositionChanged();
    void replaceText(qsizetype position, qsizetype length, const QString &inserted);
    void setSelectionBounds(qsizetype start, qsizetype end, qsizetype cursor);
    void noteDirectionChange(qsizetype position, qsizetype removed, qsizetype inserted);

    QString m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    qsizetype m_lastCursor = 0; // the caret last announced

    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_caretHiddenInPreedit = false;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    std::vector<Record> m_history;
    size_t m_undoState = 0;
    bool m_separator = false;
    bool m_textDirty = false;
    bool m_selectionDirty = false;

    // Where the first strong character is (the text's size when there is none), and its
    // direction: kept as the text changes, so that a key in a long text does not look again.
    qsizetype m_firstStrong = 0;
    Qt::LayoutDirection m_firstStrongDirection = Qt::LeftToRight;
};
