#include "text_field.h"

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

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The room a line edit leaves between its contents rectangle and its text.
constexpr int HorizontalMargin = 2;
// A text up to this long is laid out whole, as a line edit lays it out; a longer one in a
// stretch around the caret.
constexpr qsizetype WholeLineLimit = 1024;
// How far a stretch's ends may move to fall behind a space, where the words on either side are
// shaped apart anyway.
constexpr qsizetype SpaceReach = 64;

// Qt's accessibility events and this field's signals carry positions as int. A value too large
// becomes the largest int instead of wrapping round, and a negative one becomes 0.
int toInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, std::numeric_limits<int>::max()));
}

// A first guess at how many characters it takes to cross width pixels in font: twice as many as
// of its narrowest common letter fit there.
qsizetype charactersAcross(qsizetype width, const QFont &font)
{
    // For 400 pixels and an i of 4 pixels this gives 200 characters. The inner bound avoids a
    // division by zero, and the outer one keeps the guess above zero, since callers double it
    // until it is enough and a zero would never grow.
    return std::max<qsizetype>(
        32, 2 * width / std::max(1, QFontMetrics(font).horizontalAdvance(QLatin1Char('i'))));
}

// A stretch end moved off the second half of a surrogate pair, and behind a space near it.
qsizetype stretchStartNear(const QString &text, qsizetype position)
{
    for (qsizetype at = position; at > 0 && at > position - SpaceReach; --at) {
        if (text.at(at - 1).isSpace())
            return at;
    }
    return position > 0 && text.at(position).isLowSurrogate() ? position - 1 : position;
}

qsizetype stretchEndNear(const QString &text, qsizetype position)
{
    for (qsizetype at = position; at < text.size() && at < position + SpaceReach; ++at) {
        if (text.at(at).isSpace())
            return at + 1;
    }
    return position < text.size() && text.at(position).isLowSurrogate() ? position + 1 : position;
}

} // namespace

int TextField::toInt(qsizetype value)
{
    return ::toInt(value);
}

TextField::TextField(const QString &text, QWidget *parent) : QWidget(parent)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(textFieldAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    m_control.setText(text);
    connect(&m_control, &LineControl::textChanged, this, &TextField::textChanged);
    connect(&m_control, &LineControl::textEdited, this, &TextField::textEdited);
    connect(&m_control, &LineControl::cursorPositionChanged, this, &TextField::caretMoved);
    connect(&m_control, &LineControl::selectionChanged, this, &TextField::selectionMoved);
    connect(&m_control, &LineControl::textReplaced, this, &TextField::textReplaced);
    connect(&m_control, &LineControl::displayChanged, this, [this] {
        m_shownValid = false;
        update();
    });
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setMouseTracking(true);
    setAcceptDrops(true);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
}

TextField::~TextField() = default;

void TextField::textReplaced(qsizetype position, const QString &removed, const QString &inserted)
{
    // The shown stretch keeps its start where the edit is behind it, so that the text before the
    // edit stays where it is drawn.
    const qsizetype change = inserted.size() - removed.size();
    const qsizetype removedEnd = position + removed.size();
    if (removedEnd < m_shownStart || (!removed.isEmpty() && removedEnd == m_shownStart)) {
        m_shownStart += change;
        m_shownEnd += change;
    } else if (position < m_shownStart) {
        m_shownStart = m_shownEnd = 0; // chosen afresh
    } else if (position <= m_shownEnd) {
        m_shownEnd = std::max(position + inserted.size(), m_shownEnd + change);
    }
    m_shownValid = false;
    update();
    announceTextChange(position, removed, inserted);
}

void TextField::announceTextChange(qsizetype position, const QString &removed,
                                   const QString &inserted)
{
    // Without a screen reader or similar client the events are not even built.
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
        // A replacement is announced as one event, so it is not heard as a removal followed by an
        // insertion.
        QAccessibleTextUpdateEvent event(this, toInt(position), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void TextField::caretMoved(int oldPosition, int newPosition)
{
    update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive() && !hasSelectedText()) {
        QAccessibleTextCursorEvent event(this, newPosition);
        QAccessible::updateAccessibility(&event);
    }
    emit cursorPositionChanged(oldPosition, newPosition);
}

void TextField::selectionMoved()
{
    // As a line edit's, the caret shows beside a selection where the style blinks it there.
    if (m_control.preedit().isEmpty()) {
        const QStyleOptionFrame option = frameOption();
        m_cursorVisible =
            hasSelectedText()
                ? style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this)
                : hasFocus();
    }
    update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    emit selectionChanged();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, toInt(m_control.selectionStart()),
                                            toInt(m_control.selectionEnd()));
        event.setCursorPosition(cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
}

// Describes the field to the style as a line edit's frame. Painting, the text area and both size
// hints use it, so they agree on how much room the frame takes.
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

QRect TextField::contentsArea() const
{
    const QStyleOptionFrame option = frameOption();
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

QRect TextField::lineArea() const
{
    shownLayout(); // measures the shown text
    const QRect area = contentsArea();
    // As a line edit's, the line is as tall as the fonts its text is drawn in.
    const int height = std::max(QFontMetrics(font()).height(), m_shownHeight);
    return {area.x() + HorizontalMargin, area.y() + (area.height() - height + 1) / 2, lineWidth(),
            height};
}

int TextField::lineWidth() const
{
    return contentsArea().width() - 2 * HorizontalMargin;
}

int TextField::caretWidth() const
{
    const QStyleOptionFrame option = frameOption();
    return style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
}

void TextField::chooseStretch() const
{
    const QString &text = m_control.text();
    const qsizetype cursor = m_control.cursor();
    if (text.size() <= WholeLineLimit) {
        m_shownStart = 0;
        m_shownEnd = text.size();
        return;
    }
    // Enough characters on either side of the caret to fill the field twice over, unless the
    // text ends first.
    const qsizetype reach = charactersAcross(lineWidth(), font());
    const qsizetype length = 3 * reach;
    const bool holdsCaret = m_shownStart <= cursor && cursor <= m_shownEnd
                            && m_shownEnd <= text.size() && m_shownEnd - m_shownStart <= 2 * length
                            && (m_shownStart == 0 || cursor - m_shownStart >= reach)
                            && (m_shownEnd == text.size() || m_shownEnd - cursor >= reach);
    if (holdsCaret)
        return;
    const qsizetype start = std::clamp<qsizetype>(cursor - length / 2, 0, text.size() - length);
    m_shownStart = start == 0 ? 0 : stretchStartNear(text, start);
    m_shownEnd = start + length == text.size() ? text.size() : stretchEndNear(text, start + length);
}

const QTextLayout &TextField::shownLayout() const
{
    const qsizetype oldStart = m_shownStart;
    const qsizetype oldEnd = m_shownEnd;
    chooseStretch();
    if (m_shownValid && oldStart == m_shownStart && oldEnd == m_shownEnd)
        return m_shown;
    // A new stretch keeps the caret where it was on the screen; one it has moved far from puts
    // it at the edge it went towards. A stretch the text only changed in keeps its scroll.
    const bool moved = oldStart != m_shownStart;
    qreal caretOnScreen = 0;
    bool caretWasShown = false;
    const qsizetype cursor = m_control.cursor();
    if (moved && m_shownValid && oldStart <= cursor && cursor <= oldEnd) {
        caretOnScreen =
            m_shown.lineAt(0).cursorToX(int(cursor - oldStart) + m_control.preeditCursor())
            - m_scroll;
        caretWasShown = true;
    }

    QString shown = m_control.text().mid(m_shownStart, m_shownEnd - m_shownStart);
    // As a line edit does, control characters are shown as spaces, not as boxes.
    for (QChar &character : shown) {
        if (character.unicode() < 0x20 && character != u'\t')
            character = u' ';
    }
    m_shown.setText(shown);
    m_shown.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    // The direction of the whole line, not of the stretch.
    option.setTextDirection(m_control.text().isEmpty() ? layoutDirection()
                                                       : m_control.textDirection());
    m_shown.setTextOption(option);
    m_shown.setCacheEnabled(true);
    m_shown.clearFormats();
    if (!m_control.preedit().isEmpty() && cursor >= m_shownStart && cursor <= m_shownEnd) {
        const int at = int(cursor - m_shownStart);
        m_shown.setPreeditArea(at, m_control.preedit());
        QList<QTextLayout::FormatRange> formats = m_control.preeditFormats();
        for (QTextLayout::FormatRange &range : formats)
            range.start += at;
        m_shown.setFormats(formats);
    } else {
        m_shown.setPreeditArea(-1, {});
    }
    m_shown.beginLayout();
    m_shown.createLine();
    m_shown.endLayout();
    m_shownValid = true;
    // A text laid out whole is measured as a line edit measures it; a stretch by its line.
    const QTextLine line = m_shown.lineAt(0);
    m_shownHeight = m_shownStart == 0 && m_shownEnd == m_control.text().size()
                        ? QFontMetrics(font()).boundingRect(shown + m_control.preedit()).height()
                        : qRound(line.ascent() + line.descent());

    if (moved) {
        // A line edit that has not scrolled yet shows the left end of its line; one whose caret
        // went far puts it at the edge it went towards.
        const qreal caret = std::round(caretX());
        const bool leftToRight = m_control.textDirection() == Qt::LeftToRight;
        const bool leftEndShown =
            leftToRight ? m_shownStart == 0 : m_shownEnd == m_control.text().size();
        if (caretWasShown)
            m_scroll = caret - std::round(caretOnScreen);
        else if (!m_laidOut && leftEndShown)
            m_scroll = 0;
        else if (!m_laidOut || (cursor > m_laidOutCursor) == leftToRight)
            m_scroll = caret - lineWidth() + 1;
        else
            m_scroll = caret;
    }
    m_laidOut = true;
    m_laidOutCursor = cursor;
    return m_shown;
}

qreal TextField::caretX() const
{
    const QTextLayout &layout = shownLayout();
    return layout.lineAt(0).cursorToX(int(m_control.cursor() - m_shownStart)
                                      + m_control.preeditCursor());
}

void TextField::updateScroll()
{
    // As a line edit scrolls its whole line: the text aligned to its side while it fits, else
    // moved just enough to show the caret, and held against its end when text is removed there.
    const QTextLayout &layout = shownLayout();
    const int width = lineWidth();
    const qreal caret = std::round(caretX());
    const qreal used = std::round(layout.lineAt(0).naturalTextWidth()) + 1;
    const bool wholeLine = m_shownStart == 0 && m_shownEnd == m_control.text().size();
    const bool rightToLeft =
        !m_control.text().isEmpty() && m_control.textDirection() == Qt::RightToLeft;
    if (wholeLine && used <= width)
        m_scroll = rightToLeft ? used - width + 1 : 0;
    else if (caret - m_scroll >= width)
        m_scroll = caret - width + 1;
    else if (caret - m_scroll < 0 && m_scroll < used)
        m_scroll = caret;
    else if (used - m_scroll < width)
        m_scroll = used - width + 1;
    else
        m_scroll = std::max<qreal>(0, m_scroll);
}

QPointF TextField::layoutOrigin() const
{
    const QRect line = lineArea();
    const QTextLayout &layout = shownLayout();
    // The baseline stays where the font puts it, also where a fallback font is taller.
    const int ascentShift = qRound(layout.lineAt(0).ascent()) - QFontMetrics(font()).ascent();
    return {line.left() - std::round(m_scroll), qreal(line.top() - ascentShift)};
}

int TextField::positionAtX(qreal x) const
{
    const QTextLayout &layout = shownLayout();
    const int inShown =
        layout.lineAt(0).xToCursor(x - layoutOrigin().x(), QTextLine::CursorBetweenCharacters);
    return toInt(std::min(m_shownStart + inShown, m_shownEnd));
}

int TextField::positionAt(const QPoint &point) const
{
    return positionAtX(point.x());
}

QRect TextField::characterRect(int position) const
{
    const QTextLayout &layout = shownLayout();
    if (position < m_shownStart || position >= m_shownEnd)
        return {};
    const QTextLine line = layout.lineAt(0);
    const int inShown = int(position - m_shownStart);
    const qreal left = line.cursorToX(inShown);
    const qreal right = line.cursorToX(layout.nextCursorPosition(inShown));
    const QPointF origin = layoutOrigin();
    return QRect(QPoint(qRound(origin.x() + std::min(left, right)), lineArea().top()),
                 QSize(std::max(1, qRound(std::abs(right - left))), QFontMetrics(font()).height()));
}

QRect TextField::cursorRect() const
{
    const QTextLayout &layout = shownLayout();
    const int x = qRound(caretX());
    const QPointF origin = layoutOrigin();
    return QRect(x - 5, 0, caretWidth() + 9, int(layout.lineAt(0).height() + 1))
        .translated(qRound(origin.x()), qRound(origin.y()));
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
    add(tr("Delete"), QKeySequence::UnknownKey, hasSelectedText(), [this] {
        m_control.removeSelectedText();
        m_control.deselect();
    });
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
    return menu;
}

QSize TextField::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(font());
    const int height = std::max(metrics.height(), 14) + 2;
    const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * HorizontalMargin;
    const QStyleOptionFrame option = frameOption();
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize TextField::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(font());
    const int height = metrics.height() + std::max(2, metrics.leading());
    const int width = metrics.maxWidth() + 2 * HorizontalMargin;
    const QStyleOptionFrame option = frameOption();
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is a stretch around the caret, with the positions in it: an input
    // method needs the words near the caret, not a megabyte on every key. It is cut only for
    // the queries that read it.
    const QString &text = m_control.text();
    const qsizetype cursor = m_control.cursor();
    const qsizetype aroundStart = std::max<qsizetype>(0, cursor - 1024);
    const auto around = [&] {
        return text.mid(aroundStart, std::min(text.size(), cursor + 1024) - aroundStart);
    };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        return toInt(cursor);
    case Qt::ImCursorPosition:
        return toInt(cursor - aroundStart);
    case Qt::ImSurroundingText:
        return around();
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImAnchorPosition:
        return toInt(std::clamp<qsizetype>(m_control.anchor() - aroundStart, 0, around().size()));
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImTextBeforeCursor:
        return text.mid(aroundStart, cursor - aroundStart);
    case Qt::ImTextAfterCursor:
        return text.mid(cursor, std::min<qsizetype>(1024, text.size() - cursor));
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
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The keys the field handles are not the window's shortcuts while it has the focus.
        if (LineControl::fieldKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyRelease:
        restartBlinking();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStyleOptionFrame option = frameOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setClipRect(contentsArea());
    updateScroll();
    const QTextLayout &layout = shownLayout();
    const QPointF origin = layoutOrigin();

    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText() && m_control.selectionEnd() > m_shownStart
        && m_control.selectionStart() < m_shownEnd) {
        const qsizetype begin = std::max(m_control.selectionStart(), m_shownStart);
        const qsizetype finish = std::min(m_control.selectionEnd(), m_shownEnd);
        QTextLayout::FormatRange range;
        range.start = int(begin - m_shownStart);
        range.length = int(finish - begin);
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, origin, selections, contentsArea());
    if (m_cursorVisible && m_blinkOn && !m_control.caretHiddenInPreedit()) {
        layout.drawCursor(&painter, origin,
                          int(m_control.cursor() - m_shownStart) + m_control.preeditCursor(),
                          caretWidth());
    }
}

void TextField::keepLayoutDirection()
{
    // As a line edit, the field takes the direction of its text, for the style that draws it.
    const Qt::LayoutDirection direction =
        text().isEmpty() ? Qt::LayoutDirectionAuto : m_control.textDirection();
    if (direction != layoutDirection())
        setLayoutDirection(direction);
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    if (!m_control.processKeyEvent(event)) {
        // Enter, Escape, Tab and the rest are the window's.
        event->ignore();
        return;
    }
    event->accept();
    keepLayoutDirection();
    restartBlinking();
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    m_mousePressPoint = point;
    if (event->button() == Qt::RightButton)
        return;
    if (m_tripleClickTimer.isActive()
        && (point - m_tripleClickPoint).manhattanLength()
               < QGuiApplication::styleHints()->startDragDistance()) {
        selectAll();
        return;
    }
    m_control.moveCursor(positionAt(point), event->modifiers() & Qt::ShiftModifier);
}

void TextField::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragged well above or below the line, the selection goes to the start or the end.
    const QPoint point = event->position().toPoint();
    const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    if (threshold > 0 && point.y() > m_mousePressPoint.y() + threshold)
        rightToLeft ? home(true) : end(true);
    else if (threshold > 0 && point.y() + threshold < m_mousePressPoint.y())
        rightToLeft ? end(true) : home(true);
    else
        m_control.moveCursor(positionAt(point), true);
}

void TextField::mouseReleaseEvent(QMouseEvent *event)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        return;
    if (event->button() == Qt::LeftButton) {
        m_control.copy(QClipboard::Selection);
    } else if (event->button() == Qt::MiddleButton) {
        deselect();
        m_control.paste(QClipboard::Selection);
    }
}

void TextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_control.commitPreedit();
    m_control.selectWordAt(positionAt(event->position().toPoint()));
    m_tripleClickTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    m_tripleClickPoint = event->position().toPoint();
}

void TextField::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Reached with the keyboard, the field's text is selected, so that typing replaces it.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
         || reason == Qt::ShortcutFocusReason)
        && !hasSelectedText())
        selectAll();
    const QStyleOptionFrame option = frameOption();
    if ((!hasSelectedText() && m_control.preedit().isEmpty())
        || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this))
        m_cursorVisible = true;
    restartBlinking();
    update();
    QWidget::focusInEvent(event);
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_cursorVisible = false;
    m_blinkTimer.stop();
    update();
    QWidget::focusOutEvent(event);
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    m_control.processInputMethodEvent(event);
    event->accept();
}

void TextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // popup returns at once and the menu stays open, so it has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextField::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void TextField::dragMoveEvent(QDragMoveEvent *event)
{
    // As over a line edit, the caret follows the text dragged over the field.
    if (!event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        return;
    event->acceptProposedAction();
    m_control.moveCursor(positionAt(event->position().toPoint()), false);
    m_cursorVisible = true;
    update();
}

void TextField::dragLeaveEvent(QDragLeaveEvent *)
{
    if (m_cursorVisible && !hasFocus()) {
        m_cursorVisible = false;
        update();
    }
}

// Dropped text goes where it was let go of, as one edit, its line breaks dropped.
void TextField::dropEvent(QDropEvent *event)
{
    const QString dropped = event->mimeData()->text();
    if (dropped.isNull()) {
        event->ignore();
        update();
        return;
    }
    m_control.moveCursor(positionAt(event->position().toPoint()), false);
    m_cursorVisible = false; // as in a line edit, until the caret next blinks or moves
    event->acceptProposedAction();
    insert(dropped);
}

void TextField::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        update();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void TextField::restartBlinking()
{
    m_blinkOn = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime >= 2)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
    update();
}

void TextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LayoutDirectionChange) {
        m_shownValid = false;
        update();
    }
    QWidget::changeEvent(event);
}

void TextField::resizeEvent(QResizeEvent *event)
{
    m_shownValid = false;
    QWidget::resizeEvent(event);
}
