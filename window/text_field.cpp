#include "text_field.h"

#include "single_line_validator.h"
#include "text_field_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

// The room a line edit leaves between its contents rectangle and its text.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;
// How far around a position the caret's steps look: a character (with its combining marks) is
// far shorter, a word may be longer and is then stepped through in such stretches.
constexpr qsizetype CharacterReach = 64;
constexpr qsizetype WordReach = 1024;

// A stretch of text, and where it starts in the whole.
struct Stretch
{
    qsizetype start;
    QString text;
};

// The text around position, reach characters either side, not splitting a surrogate pair.
Stretch stretchAround(const QString &text, qsizetype position, qsizetype reach)
{
    qsizetype start = std::max<qsizetype>(0, position - reach);
    if (start > 0 && text.at(start).isLowSurrogate())
        --start;
    qsizetype finish = std::min(text.size(), position + reach);
    if (finish < text.size() && text.at(finish).isLowSurrogate())
        ++finish;
    return {start, text.mid(start, finish - start)};
}

// A layout of text, one line that is never wrapped; it is laid out, not shaped, until drawn or
// measured.
void startLayout(QTextLayout &layout, const QString &text, const QFont &font)
{
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
}

void finishLayout(QTextLayout &layout)
{
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Where a line of text in font starts from the top, centred in area as in a line edit.
int textTop(const QRect &area, const QFont &font)
{
    return area.top() + (area.height() - QFontMetrics(font).height() + 1) / 2;
}

// A first guess at how many characters it takes to cross width pixels in font: twice as many as
// of its narrowest common letter fit there.
qsizetype charactersAcross(qsizetype width, const QFont &font)
{
    return std::max<qsizetype>(
        32, 2 * width / std::max(1, QFontMetrics(font).horizontalAdvance(QLatin1Char('i'))));
}

int toInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

TextField::TextField(const QString &text, QWidget *parent)
    : QWidget(parent),
      m_text(SingleLineValidator::withoutLineBreaks(text)),
      m_cursor(m_text.size()),
      m_anchor(m_cursor)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(textFieldAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setAcceptDrops(true);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
}

TextField::~TextField() = default;

void TextField::setText(const QString &text)
{
    QString kept = SingleLineValidator::withoutLineBreaks(text);
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldAnchor = m_anchor;
    const bool changed = kept != m_text;
    // A text being composed is dropped with the text it was to go into.
    if (!m_preedit.isEmpty() && hasFocus())
        QGuiApplication::inputMethod()->reset();
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
    m_shownValid = false;
    m_undoSteps.clear();
    m_redoSteps.clear();
    if (changed) {
        const QString old = std::exchange(m_text, std::move(kept));
        m_firstShown = 0;
        announceTextChange(0, old, m_text);
    }
    m_cursor = m_anchor = m_text.size();
    afterChange(oldCursor, oldAnchor, changed);
}

void TextField::setCursorPosition(int position)
{
    moveCursor(position, false);
}

QString TextField::selectedText() const
{
    return m_text.mid(selectionBegin(), selectionFinish() - selectionBegin());
}

void TextField::setSelection(int start, int length)
{
    const qsizetype begin = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype finish = std::clamp<qsizetype>(qsizetype(start) + length, 0, m_text.size());
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldAnchor = m_anchor;
    // The caret goes to the end the selection was given towards, as a line edit's does.
    m_anchor = begin;
    m_cursor = finish;
    afterChange(oldCursor, oldAnchor, false);
}

void TextField::selectAll()
{
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldAnchor = m_anchor;
    m_anchor = 0;
    m_cursor = m_text.size();
    afterChange(oldCursor, oldAnchor, false);
}

void TextField::insert(const QString &text)
{
    replaceSelection(text, EditKind::Other);
}

void TextField::undo()
{
    if (m_undoSteps.empty())
        return;
    EditStep step = std::move(m_undoSteps.back());
    m_undoSteps.pop_back();
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldAnchor = m_anchor;
    m_text.replace(step.position, step.inserted.size(), step.removed);
    m_cursor = step.cursorBefore;
    m_anchor = step.anchorBefore;
    announceTextChange(step.position, step.inserted, step.removed);
    m_redoSteps.push_back(std::move(step));
    afterChange(oldCursor, oldAnchor, true);
    emit textEdited(m_text);
}

void TextField::redo()
{
    if (m_redoSteps.empty())
        return;
    EditStep step = std::move(m_redoSteps.back());
    m_redoSteps.pop_back();
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldAnchor = m_anchor;
    m_text.replace(step.position, step.removed.size(), step.inserted);
    m_cursor = m_anchor = step.position + step.inserted.size();
    announceTextChange(step.position, step.removed, step.inserted);
    step.typed = false; // a step redone is not typed on
    m_undoSteps.push_back(std::move(step));
    afterChange(oldCursor, oldAnchor, true);
    emit textEdited(m_text);
}

void TextField::cut()
{
    if (!hasSelectedText())
        return;
    copy();
    replaceSelection({}, EditKind::Other);
}

void TextField::copy() const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TextField::paste()
{
    const QString pasted = QGuiApplication::clipboard()->text();
    if (!pasted.isEmpty() || hasSelectedText())
        insert(pasted);
}

void TextField::replaceSelection(const QString &text, EditKind kind)
{
    replace(selectionBegin(), selectionFinish(), text, kind);
}

void TextField::removeSelectionOr(qsizetype start, qsizetype finish)
{
    if (hasSelectedText())
        replaceSelection({}, EditKind::Other);
    else if (start != finish)
        replace(start, finish, {}, EditKind::Other);
}

void TextField::replace(qsizetype start, qsizetype finish, QString text, EditKind kind)
{
    text = SingleLineValidator::withoutLineBreaks(std::move(text));
    if (start == finish && text.isEmpty())
        return;
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldAnchor = m_anchor;
    QString removed = m_text.mid(start, finish - start);
    // Letters typed one after another are undone together, as a word is.
    const bool typed = kind == EditKind::Typed;
    if (typed && removed.isEmpty() && !m_undoSteps.empty() && m_undoSteps.back().typed
        && m_undoSteps.back().position + m_undoSteps.back().inserted.size() == start) {
        m_undoSteps.back().inserted += text;
    } else {
        m_undoSteps.push_back({start, removed, text, oldCursor, oldAnchor, typed});
    }
    m_redoSteps.clear();
    m_text.replace(start, finish - start, text);
    m_cursor = m_anchor = start + text.size();
    announceTextChange(start, removed, text);
    afterChange(oldCursor, oldAnchor, true);
    emit textEdited(m_text);
}

void TextField::announceTextChange(qsizetype position, const QString &removed,
                                   const QString &inserted)
{
    if (!QAccessible::isActive())
        return;
    // Only what changed: a screen reader need not be handed the whole text for every key.
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, toInt(position), inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, toInt(position), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, toInt(position), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void TextField::moveCursor(qsizetype position, bool mark)
{
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldAnchor = m_anchor;
    m_cursor = std::clamp<qsizetype>(position, 0, m_text.size());
    if (!mark)
        m_anchor = m_cursor;
    afterChange(oldCursor, oldAnchor, false);
}

void TextField::afterChange(qsizetype oldCursor, qsizetype oldAnchor, bool textChangedToo)
{
    const bool selectionMoved =
        (oldCursor != oldAnchor || m_cursor != m_anchor)
        && (std::min(oldCursor, oldAnchor) != selectionBegin()
            || std::max(oldCursor, oldAnchor) != selectionFinish() || textChangedToo);
    if (textChangedToo)
        m_shownValid = false;
    showCaret();
    restartBlinking();
    update();
    // The input method follows the caret: where its window goes, which text is around it.
    if (hasFocus() && (textChangedToo || m_cursor != oldCursor || m_anchor != oldAnchor))
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (textChangedToo)
        emit textChanged(m_text);
    if (m_cursor != oldCursor) {
        // With a selection the caret moves with it, and screen readers hear of the selection
        // alone, as from a line edit.
        if (QAccessible::isActive() && !hasSelectedText()) {
            QAccessibleTextCursorEvent event(this, toInt(m_cursor));
            QAccessible::updateAccessibility(&event);
        }
        emit cursorPositionChanged(toInt(oldCursor), toInt(m_cursor));
    }
    if (selectionMoved) {
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent event(this, toInt(selectionBegin()),
                                                toInt(selectionFinish()));
            QAccessible::updateAccessibility(&event);
        }
        emit selectionChanged();
    }
}

qsizetype TextField::nextCharacter(qsizetype position) const
{
    if (position >= m_text.size())
        return m_text.size();
    const Stretch stretch = stretchAround(m_text, position, CharacterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch.text);
    finder.setPosition(position - stretch.start);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? m_text.size() : stretch.start + next;
}

qsizetype TextField::previousCharacter(qsizetype position) const
{
    if (position <= 0)
        return 0;
    const Stretch stretch = stretchAround(m_text, position, CharacterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch.text);
    finder.setPosition(position - stretch.start);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : stretch.start + previous;
}

// A word step goes where a line edit's goes: to the start of the next word, or of this one.
qsizetype TextField::nextWord(qsizetype position) const
{
    if (position >= m_text.size())
        return m_text.size();
    const Stretch stretch = stretchAround(m_text, position, WordReach);
    QTextLayout layout;
    startLayout(layout, stretch.text, font());
    return stretch.start
           + layout.nextCursorPosition(int(position - stretch.start), QTextLayout::SkipWords);
}

qsizetype TextField::previousWord(qsizetype position) const
{
    if (position <= 0)
        return 0;
    const Stretch stretch = stretchAround(m_text, position, WordReach);
    QTextLayout layout;
    startLayout(layout, stretch.text, font());
    return stretch.start
           + layout.previousCursorPosition(int(position - stretch.start), QTextLayout::SkipWords);
}

std::pair<qsizetype, qsizetype> TextField::wordAt(qsizetype position) const
{
    const Stretch stretch = stretchAround(m_text, position, WordReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, stretch.text);
    const qsizetype inStretch = position - stretch.start;
    finder.setPosition(inStretch);
    qsizetype start = inStretch;
    if (!finder.isAtBoundary() || inStretch == stretch.text.size())
        start = std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(start);
    qsizetype finish = finder.toNextBoundary();
    if (finish < 0)
        finish = stretch.text.size();
    return {stretch.start + start, stretch.start + finish};
}

QStyleOptionFrame TextField::frameOption() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = contentsRect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return option;
}

QRect TextField::textArea() const
{
    const QStyleOptionFrame option = frameOption();
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, this)
        .adjusted(HorizontalMargin, VerticalMargin, -HorizontalMargin, -VerticalMargin);
}

int TextField::caretWidth() const
{
    return style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
}

void TextField::layOutStretch(QTextLayout &layout, qsizetype start, qsizetype length) const
{
    startLayout(layout, m_text.mid(start, length), font());
    if (!m_preedit.isEmpty() && m_cursor >= start && m_cursor <= start + length) {
        layout.setPreeditArea(int(m_cursor - start), m_preedit);
        layout.setFormats(m_preeditFormats);
    }
    finishLayout(layout);
}

const QTextLayout &TextField::shownLayout() const
{
    if (m_shownValid)
        return m_shown;
    // Enough characters to reach past the right edge: a first guess, doubled until the laid-out
    // text is wide enough or the text ends.
    const int room = textArea().width() + HorizontalMargin + caretWidth();
    qsizetype length = charactersAcross(room, font());
    for (;;) {
        qsizetype finish = std::min(m_text.size(), m_firstShown + length);
        if (finish < m_text.size() && m_text.at(finish).isLowSurrogate())
            ++finish;
        m_shownLength = finish - m_firstShown;
        layOutStretch(m_shown, m_firstShown, m_shownLength);
        if (finish == m_text.size()
            || m_shown.lineAt(0).cursorToX(int(m_shownLength + m_preedit.size())) > room)
            break;
        length *= 2;
    }
    m_shownValid = true;
    return m_shown;
}

qreal TextField::caretRoom() const
{
    return qreal(std::max(1, textArea().width() - caretWidth()));
}

qsizetype TextField::firstPositionFitting(qsizetype finish) const
{
    const qreal room = caretRoom();
    qsizetype back = charactersAcross(qsizetype(room), font());
    for (;;) {
        qsizetype from = std::max<qsizetype>(0, finish - back);
        if (from > 0 && m_text.at(from).isLowSurrogate())
            --from;
        QTextLayout layout;
        layOutStretch(layout, from, finish - from);
        const QTextLine line = layout.lineAt(0);
        const int end = int(finish - from) + (m_cursor == finish ? int(m_preedit.size()) : 0);
        const qreal endX = line.cursorToX(end);
        if (endX <= room && from == 0)
            return 0;
        if (endX > room) {
            const qreal leftEdge = endX - room;
            int first = line.xToCursor(leftEdge, QTextLine::CursorBetweenCharacters);
            while (first < end && line.cursorToX(first) < leftEdge)
                first = layout.nextCursorPosition(first);
            return from + std::min<qsizetype>(first, finish - from);
        }
        back *= 2;
    }
}

qreal TextField::caretX() const
{
    const QTextLayout &layout = shownLayout();
    const int inShown = int(m_cursor - m_firstShown) + m_preeditCursor;
    return layout.lineAt(0).cursorToX(inShown);
}

void TextField::showCaret()
{
    const qreal room = caretRoom();
    if (m_firstShown > m_text.size() || m_cursor < m_firstShown) {
        m_firstShown = std::min(m_cursor, m_text.size());
        m_shownValid = false;
    }
    if (caretX() > room) {
        m_firstShown = firstPositionFitting(m_cursor);
        m_shownValid = false;
        return;
    }
    // Text deleted at the end: what is hidden at the left comes back into the empty room.
    if (m_firstShown > 0 && m_firstShown + m_shownLength == m_text.size()) {
        const QTextLayout &layout = shownLayout();
        if (layout.lineAt(0).cursorToX(int(m_shownLength + m_preedit.size())) < room) {
            m_firstShown = firstPositionFitting(m_text.size());
            m_shownValid = false;
        }
    }
}

int TextField::positionAt(const QPoint &point) const
{
    const QTextLayout &layout = shownLayout();
    const qreal x = point.x() - textArea().left();
    const int inShown = layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    return toInt(
        std::min(m_text.size(), m_firstShown + std::min<qsizetype>(inShown, m_shownLength)));
}

QRect TextField::characterRect(int position) const
{
    const QTextLayout &layout = shownLayout();
    if (position < m_firstShown || position >= m_firstShown + m_shownLength)
        return {};
    const QTextLine line = layout.lineAt(0);
    const int inShown = int(position - m_firstShown);
    const qreal left = line.cursorToX(inShown);
    const qreal right = line.cursorToX(layout.nextCursorPosition(inShown));
    const QRect area = textArea();
    const QFontMetrics metrics(font());
    return QRect(QPoint(area.left() + qRound(std::min(left, right)), textTop(area, font())),
                 QSize(std::max(1, qRound(std::abs(right - left))), metrics.height()));
}

QMenu *TextField::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [this, menu](const QString &text, QKeySequence::StandardKey key, bool enabled,
                                  auto act) {
        QAction *action = menu->addAction(text);
        if (key != QKeySequence::UnknownKey)
            action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, act);
    };
    add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
    add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, hasSelectedText(), [this] { cut(); });
    add(tr("&Copy"), QKeySequence::Copy, hasSelectedText(), [this] { copy(); });
    add(tr("&Paste"), QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(),
        [this] { paste(); });
    add(tr("Delete"), QKeySequence::UnknownKey, hasSelectedText(),
        [this] { replaceSelection({}, EditKind::Other); });
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !m_text.isEmpty(), [this] { selectAll(); });
    return menu;
}

QSize TextField::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(font());
    const int height = std::max(metrics.height(), 14) + 2 * VerticalMargin;
    const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * HorizontalMargin;
    const QStyleOptionFrame option = frameOption();
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize TextField::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(font());
    const int height = metrics.height() + std::max(2 * VerticalMargin, metrics.leading());
    const int width = metrics.maxWidth() + 2 * HorizontalMargin;
    const QStyleOptionFrame option = frameOption();
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is a stretch around the caret, with the positions in it: an input
    // method needs the words near the caret, not a megabyte on every key. It is cut only for
    // the queries that read it.
    const auto around = [this] { return stretchAround(m_text, m_cursor, WordReach); };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const QRect area = textArea();
        return QRect(area.left() + qRound(caretX()), textTop(area, font()), caretWidth(),
                     QFontMetrics(font()).height());
    }
    case Qt::ImAnchorRectangle:
        return inputMethodQuery(Qt::ImCursorRectangle);
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        return toInt(m_cursor);
    case Qt::ImCursorPosition:
        return toInt(m_cursor - around().start);
    case Qt::ImSurroundingText:
        return around().text;
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImAnchorPosition: {
        const Stretch stretch = around();
        return toInt(std::clamp<qsizetype>(m_anchor - stretch.start, 0, stretch.text.size()));
    }
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImTextBeforeCursor: {
        const Stretch stretch = around();
        return stretch.text.left(m_cursor - stretch.start);
    }
    case Qt::ImTextAfterCursor: {
        const Stretch stretch = around();
        return stretch.text.mid(m_cursor - stretch.start);
    }
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

bool TextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The field's own keys are not taken by the window's shortcuts while it has the focus.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool editing =
            key == QKeySequence::Copy || key == QKeySequence::Paste || key == QKeySequence::Cut
            || key == QKeySequence::Undo || key == QKeySequence::Redo
            || key == QKeySequence::SelectAll || key == QKeySequence::Delete
            || key == QKeySequence::MoveToStartOfLine || key == QKeySequence::MoveToEndOfLine
            || key == QKeySequence::MoveToNextWord || key == QKeySequence::MoveToPreviousWord
            || key == QKeySequence::DeleteStartOfWord || key == QKeySequence::DeleteEndOfWord
            || key->key() == Qt::Key_Home || key->key() == Qt::Key_End
            || key->key() == Qt::Key_Backspace
            || (!key->text().isEmpty() && key->text().front().isPrint()
                && !(key->modifiers() & Qt::ControlModifier));
        if (editing) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStyleOptionFrame option = frameOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect area = textArea();
    // As a line edit's, the text reaches into the margins.
    painter.setClipRect(
        area.adjusted(-HorizontalMargin, -VerticalMargin, HorizontalMargin, VerticalMargin));
    const QTextLayout &layout = shownLayout();
    const QPointF origin(area.left(), textTop(area, font()));

    QList<QTextLayout::FormatRange> selections;
    const qsizetype shownFinish = m_firstShown + m_shownLength;
    if (hasSelectedText() && selectionFinish() > m_firstShown && selectionBegin() < shownFinish) {
        const qsizetype begin = std::max(selectionBegin(), m_firstShown);
        const qsizetype finish = std::min(selectionFinish(), shownFinish);
        QTextLayout::FormatRange range;
        range.start = int(begin - m_firstShown);
        range.length = int(finish - begin);
        // Past the caret a composed text is drawn in between.
        if (!m_preedit.isEmpty() && begin >= m_cursor)
            range.start += int(m_preedit.size());
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, origin, selections, area);
    if (hasFocus() && m_caretVisible) {
        painter.setPen(palette().color(QPalette::Text));
        layout.drawCursor(&painter, origin, int(m_cursor - m_firstShown) + m_preeditCursor,
                          caretWidth());
    }
    if (m_dropPosition >= m_firstShown && m_dropPosition <= shownFinish)
        layout.drawCursor(&painter, origin, int(m_dropPosition - m_firstShown), caretWidth());
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    const bool hasSelection = hasSelectedText();
    if (event == QKeySequence::Undo) {
        undo();
    } else if (event == QKeySequence::Redo) {
        redo();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToNextChar) {
        moveCursor(hasSelection ? selectionFinish() : nextCharacter(m_cursor), false);
    } else if (event == QKeySequence::MoveToPreviousChar) {
        moveCursor(hasSelection ? selectionBegin() : previousCharacter(m_cursor), false);
    } else if (event == QKeySequence::SelectNextChar) {
        moveCursor(nextCharacter(m_cursor), true);
    } else if (event == QKeySequence::SelectPreviousChar) {
        moveCursor(previousCharacter(m_cursor), true);
    } else if (event == QKeySequence::MoveToNextWord) {
        moveCursor(nextWord(m_cursor), false);
    } else if (event == QKeySequence::MoveToPreviousWord) {
        moveCursor(previousWord(m_cursor), false);
    } else if (event == QKeySequence::SelectNextWord) {
        moveCursor(nextWord(m_cursor), true);
    } else if (event == QKeySequence::SelectPreviousWord) {
        moveCursor(previousWord(m_cursor), true);
    } else if (event == QKeySequence::MoveToStartOfLine || event == QKeySequence::MoveToStartOfBlock
               || event == QKeySequence::MoveToStartOfDocument) {
        home(false);
    } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock
               || event == QKeySequence::MoveToEndOfDocument) {
        end(false);
    } else if (event == QKeySequence::SelectStartOfLine || event == QKeySequence::SelectStartOfBlock
               || event == QKeySequence::SelectStartOfDocument) {
        home(true);
    } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock
               || event == QKeySequence::SelectEndOfDocument) {
        end(true);
    } else if (event == QKeySequence::DeleteStartOfWord) {
        removeSelectionOr(previousWord(m_cursor), m_cursor);
    } else if (event == QKeySequence::DeleteEndOfWord) {
        removeSelectionOr(m_cursor, nextWord(m_cursor));
    } else if (event == QKeySequence::Delete) {
        removeSelectionOr(m_cursor, nextCharacter(m_cursor));
    } else if (event->key() == Qt::Key_Backspace
               && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // Backspace takes one character back, a combining mark at a time, and a surrogate pair
        // whole.
        qsizetype previous = std::max<qsizetype>(0, m_cursor - 1);
        if (previous > 0 && m_text.at(previous).isLowSurrogate()
            && m_text.at(previous - 1).isHighSurrogate())
            --previous;
        removeSelectionOr(previous, m_cursor);
    } else if (!event->text().isEmpty() && event->text().front().isPrint()) {
        replaceSelection(event->text(), EditKind::Typed);
    } else {
        // Enter, Escape, Tab and the rest are the window's.
        event->ignore();
        return;
    }
    event->accept();
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const bool tripleClick = m_sinceDoubleClick.isValid()
                                 && m_sinceDoubleClick.elapsed()
                                        < QGuiApplication::styleHints()->mouseDoubleClickInterval()
                                 && (point - m_doubleClickPoint).manhattanLength()
                                        <= QGuiApplication::styleHints()->startDragDistance();
        m_sinceDoubleClick.invalidate();
        if (tripleClick) {
            selectAll();
        } else {
            moveCursor(positionAt(point), event->modifiers() & Qt::ShiftModifier);
            m_selectingWithMouse = true;
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString pasted = QGuiApplication::clipboard()->text(QClipboard::Selection);
        moveCursor(positionAt(point), false);
        insert(pasted);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TextField::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selectingWithMouse && (event->buttons() & Qt::LeftButton)) {
        // Past an edge the caret goes on to the text hidden there, which comes into view.
        const QPoint point = event->position().toPoint();
        const QRect area = textArea();
        qsizetype position = positionAt(point);
        if (point.x() < area.left())
            position = previousCharacter(std::min<qsizetype>(position, m_cursor));
        else if (point.x() > area.right())
            position = nextCharacter(std::max<qsizetype>(position, m_cursor));
        moveCursor(position, true);
    }
}

void TextField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selectingWithMouse) {
        m_selectingWithMouse = false;
        updateSelectionClipboard();
    }
}

void TextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto [start, finish] = wordAt(positionAt(event->position().toPoint()));
    setSelection(int(start), int(finish - start));
    m_selectingWithMouse = false;
    m_sinceDoubleClick.start();
    m_doubleClickPoint = event->position().toPoint();
    updateSelectionClipboard();
}

void TextField::updateSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Reached with the keyboard, the field's text is selected, so that typing replaces it.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason)
        selectAll();
    restartBlinking();
    update();
    QWidget::focusInEvent(event);
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_blinkTimer.stop();
    update();
    QWidget::focusOutEvent(event);
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    // The text composed so far is shown at the caret; what the input method commits replaces
    // the selection, or the stretch around the caret it names.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        qsizetype start = m_cursor;
        qsizetype finish = m_cursor;
        if (hasSelectedText()) {
            start = selectionBegin();
            finish = selectionFinish();
        } else if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            start = std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_text.size());
            finish = std::clamp<qsizetype>(start + event->replacementLength(), 0, m_text.size());
        }
        m_preedit.clear();
        replace(start, finish, event->commitString(), EditKind::Typed);
    }
    m_preedit = event->preeditString();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
    bool caretShownInPreedit = true;
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            caretShownInPreedit = attribute.length > 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({attribute.start, attribute.length, format});
        } else if (attribute.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            setSelection(int(std::clamp<qsizetype>(attribute.start, 0, m_text.size())),
                         attribute.length);
        }
    }
    m_caretVisible = caretShownInPreedit;
    m_shownValid = false;
    showCaret();
    update();
    event->accept();
}

void TextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextField::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TextField::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    m_dropPosition = positionAt(event->position().toPoint());
    event->acceptProposedAction();
    update();
}

void TextField::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropPosition = -1;
    update();
}

// Dropped text goes where it was let go of, as one edit, and is selected there.
void TextField::dropEvent(QDropEvent *event)
{
    m_dropPosition = -1;
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const qsizetype position = positionAt(event->position().toPoint());
    moveCursor(position, false);
    // The caret goes behind what was put in, its line breaks dropped.
    replace(position, position, event->mimeData()->text(), EditKind::Other);
    setSelection(int(position), int(m_cursor - position));
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

void TextField::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretVisible = !m_caretVisible;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

void TextField::restartBlinking()
{
    m_caretVisible = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime >= 2)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
}

void TextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LayoutDirectionChange) {
        m_shownValid = false;
        showCaret();
        update();
    }
    QWidget::changeEvent(event);
}

void TextField::resizeEvent(QResizeEvent *event)
{
    m_shownValid = false;
    showCaret();
    QWidget::resizeEvent(event);
}
