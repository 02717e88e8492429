#pragma once

#include "line_control.h"

#include <QBasicTimer>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <QWidget>

class QMenu;
class QStyleOptionFrame;

// A one-line text field that lays out only a stretch of its text around the caret, so that a key
// typed into a megabyte of text costs about what it costs in a short one (a line edit lays out and
// shapes its whole text on every change). Its editing is a LineControl's, which does what a line
// edit does; the field draws the shown stretch as a line edit draws its text, scrolls it, and
// hands it the keys, the mouse, the input method and dropped text. A text shorter than the
// stretch is laid out whole, and shown exactly as a line edit shows it. It stays one line: line
// breaks typed, pasted or set are dropped.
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

    const QString &text() const { return m_control.text(); }
    // Replaces the whole text, as the program does; this cannot be undone and clears the undo
    // history, and the caret goes to the end, also when the text stays the same.
    void setText(const QString &text) { m_control.setText(text); }
    void clear() { setText({}); }

    int cursorPosition() const { return toInt(m_control.cursor()); }
    void setCursorPosition(int position) { m_control.moveCursor(position, false); }
    void home(bool mark) { m_control.moveCursor(0, mark); }
    void end(bool mark) { m_control.moveCursor(m_control.text().size(), mark); }

    bool hasSelectedText() const { return m_control.hasSelectedText(); }
    QString selectedText() const { return m_control.selectedText(); }
    int selectionStart() const
    {
        return hasSelectedText() ? toInt(m_control.selectionStart()) : -1;
    }
    int selectionLength() const
    {
        return toInt(m_control.selectionEnd() - m_control.selectionStart());
    }
    void setSelection(int start, int length) { m_control.setSelection(start, length); }
    void selectAll() { m_control.selectAll(); }
    void deselect() { m_control.deselect(); }

    // Edits as the user makes them: each can be undone and announces textEdited.
    void insert(const QString &text) { m_control.insert(text); }
    void undo() { m_control.undo(); }
    void redo() { m_control.redo(); }
    bool isUndoAvailable() const { return m_control.isUndoAvailable(); }
    bool isRedoAvailable() const { return m_control.isRedoAvailable(); }
    void cut() { m_control.cut(); }
    void copy() const { m_control.copy(); }
    void paste() { m_control.paste(); }

    // The editing state, for what reads the field as a whole (a screen reader).
    const LineControl &control() const { return m_control; }

    // The text position under a point of the widget, the box a character is drawn in (empty
    // where it is not shown), and the box around the caret as a line edit gives it.
    int positionAt(const QPoint &point) const;
    QRect characterRect(int position) const;
    QRect cursorRect() const;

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
    static int toInt(qsizetype value);
    void textReplaced(qsizetype position, const QString &removed, const QString &inserted);
    void announceTextChange(qsizetype position, const QString &removed, const QString &inserted);
    void caretMoved(int oldPosition, int newPosition);
    void selectionMoved();

    QStyleOptionFrame frameOption() const;
    // The rectangle the text is clipped to, and the line in it the text is drawn on.
    QRect contentsArea() const;
    QRect lineArea() const;
    int lineWidth() const;
    int caretWidth() const;
    // The layout of the shown stretch, from m_shownStart to m_shownEnd, made again when asked
    // for after a change; the stretch follows the caret.
    const QTextLayout &shownLayout() const;
    void chooseStretch() const;
    // The caret's x in the shown layout, with the text being composed.
    qreal caretX() const;
    // Scrolls as a line edit does before it draws: so that the caret is shown, and no room is
    // left empty behind the text while text is hidden.
    void updateScroll();
    // Where the shown layout's origin is drawn.
    QPointF layoutOrigin() const;
    int positionAtX(qreal x) const;
    void restartBlinking();
    void keepLayoutDirection();

    LineControl m_control;

    // The shown stretch of the text: laid out whole when it is short, else a stretch around the
    // caret, long enough to fill the field on either side of it.
    mutable qsizetype m_shownStart = 0;
    mutable qsizetype m_shownEnd = 0;
    mutable QTextLayout m_shown;
    mutable bool m_shownValid = false;
    // How far the shown layout is scrolled to the left, in its own pixels, as a line edit's.
    mutable qreal m_scroll = 0;
    mutable int m_shownHeight = 0; // of the fonts the shown text is drawn in
    mutable bool m_laidOut = false;
    mutable qsizetype m_laidOutCursor = 0; // where the caret was when it was last laid out

    bool m_cursorVisible = false;
    bool m_blinkOn = true;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_tripleClickTimer;
    QPoint m_tripleClickPoint;
    QPoint m_mousePressPoint;
};
