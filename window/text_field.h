#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <vector>

class QMenu;
class QStyleOptionFrame;

// A one-line text field that lays out only the stretch of its text it shows, so that a key typed
// into a megabyte of text costs about what it costs in a short one (a line edit lays out and
// shapes its whole text on every change). It behaves as a line edit does in what its users rely
// on: the caret, selection with the mouse and with Shift and the keys, Ctrl+A, copy, cut and
// paste (also the middle button's), text dropped on it, undo and redo, Home and End, word steps,
// input methods, the context menu, and for screen readers its name, its value and its text. It
// stays one line: line breaks typed, pasted or set are dropped.
class TextField : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition)
    Q_PROPERTY(QString selectedText READ selectedText)
    Q_PROPERTY(bool undoAvailable READ isUndoAvailable)
    Q_PROPERTY(bool redoAvailable READ isRedoAvailable)

public:
    explicit TextField(const QString &text = {}, QWidget *parent = nullptr);
    ~TextField() override;

    const QString &text() const { return m_text; }
    // Replaces the whole text, as the program does; this cannot be undone and clears the undo
    // history, and the caret goes to the end, also when the text stays the same.
    void setText(const QString &text);
    void clear() { setText({}); }

    int cursorPosition() const { return int(m_cursor); }
    void setCursorPosition(int position);
    void home(bool mark) { moveCursor(0, mark); }
    void end(bool mark) { moveCursor(m_text.size(), mark); }

    bool hasSelectedText() const { return m_cursor != m_anchor; }
    QString selectedText() const;
    int selectionStart() const { return hasSelectedText() ? int(selectionBegin()) : -1; }
    int selectionLength() const { return int(selectionFinish() - selectionBegin()); }
    void setSelection(int start, int length);
    void selectAll();
    void deselect() { moveCursor(m_cursor, false); }

    // Edits as the user makes them: each can be undone and announces textEdited.
    void insert(const QString &text);
    void undo();
    void redo();
    bool isUndoAvailable() const { return !m_undoSteps.empty(); }
    bool isRedoAvailable() const { return !m_redoSteps.empty(); }
    void cut();
    void copy() const;
    void paste();

    // The text position under a point of the widget, and the box a character is drawn in (empty
    // where it is not shown).
    int positionAt(const QPoint &point) const;
    QRect characterRect(int position) const;

    QMenu *createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Every change of the text, also by setText().
    void textChanged(const QString &text);
    // The changes the user made, not those by setText().
    void textEdited(const QString &text);
    void selectionChanged();
    void cursorPositionChanged(int oldPosition, int newPosition);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // One edit, as undo needs it: at position, removed was replaced by inserted.
    struct EditStep
    {
        qsizetype position;
        QString removed;
        QString inserted;
        qsizetype cursorBefore;
        qsizetype anchorBefore;
        bool typed;
    };
    enum class EditKind { Typed, Other };

    qsizetype selectionBegin() const { return std::min(m_cursor, m_anchor); }
    qsizetype selectionFinish() const { return std::max(m_cursor, m_anchor); }
    // Replaces [start, finish) with text, from which line breaks are dropped, as an edit of the
    // user's; the caret goes behind what was put in.
    void replace(qsizetype start, qsizetype finish, QString text, EditKind kind);
    // Replaces the selection, if any, with text.
    void replaceSelection(const QString &text, EditKind kind);
    // Removes the selection, or else [start, finish).
    void removeSelectionOr(qsizetype start, qsizetype finish);
    void moveCursor(qsizetype position, bool mark);
    void afterChange(qsizetype oldCursor, qsizetype oldAnchor, bool textChangedToo);
    void announceTextChange(qsizetype position, const QString &removed, const QString &inserted);

    // The caret steps, worked out on a stretch of text around position.
    qsizetype nextCharacter(qsizetype position) const;
    qsizetype previousCharacter(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;

    QStyleOptionFrame frameOption() const;
    QRect textArea() const;
    int caretWidth() const;
    // The layout of the shown stretch, from m_firstShown to past the right edge of the text area.
    const QTextLayout &shownLayout() const;
    void layOutStretch(QTextLayout &layout, qsizetype start, qsizetype length) const;
    // The room for text left of the caret at the right edge, in pixels.
    qreal caretRoom() const;
    // The first position from which the text up to finish fits into the caret's room.
    qsizetype firstPositionFitting(qsizetype finish) const;
    // Scrolls so that the caret is shown and no room is left empty behind the end of the text
    // while text is hidden at the left.
    void showCaret();
    qreal caretX() const; // in the text area, from its left edge
    void restartBlinking();
    void updateSelectionClipboard() const;

    QString m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    // The input method's text being composed at the caret, not part of the text yet.
    QString m_preedit;
    int m_preeditCursor = 0;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    std::vector<EditStep> m_undoSteps;
    std::vector<EditStep> m_redoSteps;

    qsizetype m_firstShown = 0;
    // The layout of the shown stretch, made again when asked for after a change.
    mutable QTextLayout m_shown;
    mutable qsizetype m_shownLength = 0;
    mutable bool m_shownValid = false;

    bool m_selectingWithMouse = false;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPoint;
    qsizetype m_dropPosition = -1; // where dragged text would go, while it is over the field
    QBasicTimer m_blinkTimer;
    bool m_caretVisible = true;
};
