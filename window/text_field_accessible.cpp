#include "text_field_accessible.h"

#include "text_field.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

int toInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, -1, std::numeric_limits<int>::max()));
}

// The characters, words and sentences a screen reader asks for, found as Qt's text interface
// finds them for a line edit, on a stretch of text around the offset asked about: an item
// longer than the reach is cut at its edge. Where Qt's search never ends (the word or sentence
// at the end of the text, the word at a start where none begins), an answer is given all the
// same.
class TextItems
{
public:
    TextItems(const QString &text, int offset, QTextBoundaryFinder::BoundaryType type)
        : m_start(std::max<qsizetype>(0, offset - Reach))
    {
        if (m_start > 0 && text.at(m_start).isLowSurrogate())
            --m_start;
        qsizetype finish = std::min(text.size(), qsizetype(offset) + Reach);
        if (finish < text.size() && text.at(finish).isLowSurrogate())
            ++finish;
        m_stretch = text.mid(m_start, finish - m_start);
        m_finder = QTextBoundaryFinder(type, m_stretch);
        m_finder.setPosition(offset - m_start);
    }

    // The item at the offset.
    std::pair<qsizetype, qsizetype> at()
    {
        const qsizetype start = std::max<qsizetype>(0, startOfItemBack());
        m_finder.setPosition(start);
        return {whole(start), whole(nextItemEdge())};
    }
    // The item that ends at or before the offset; its start is -1 when none does.
    std::pair<qsizetype, qsizetype> before()
    {
        const qsizetype end = std::max<qsizetype>(0, startOfItemBack());
        while (m_finder.toPreviousBoundary() > 0) {
            if (atItemEdge())
                break;
        }
        const qsizetype start = m_finder.position();
        return {start < 0 && m_start == 0 ? -1 : whole(std::max<qsizetype>(0, start)), whole(end)};
    }
    // Where the stretch looked at ends.
    qsizetype end() const { return whole(m_stretch.size()); }
    // The item that starts after the offset; it starts at end() when there is none.
    std::pair<qsizetype, qsizetype> after()
    {
        const qsizetype start = nextItemEdge();
        m_finder.setPosition(start);
        return {whole(start), whole(nextItemEdge())};
    }

private:
    static constexpr qsizetype Reach = 4096;

    bool atItemEdge() const
    {
        return m_finder.boundaryReasons().testAnyFlags(QTextBoundaryFinder::StartOfItem
                                                       | QTextBoundaryFinder::EndOfItem);
    }
    // From the offset back to the nearest edge of an item, or the start; -1 when the offset is
    // the start and no item begins there.
    qsizetype startOfItemBack()
    {
        do {
            if (atItemEdge())
                break;
        } while (m_finder.toPreviousBoundary() > 0);
        return m_finder.position();
    }
    // The next edge of an item after the finder's position, or the end.
    qsizetype nextItemEdge()
    {
        for (;;) {
            const qsizetype next = m_finder.toNextBoundary();
            if (next < 0 || next >= m_stretch.size())
                return m_stretch.size();
            if (atItemEdge())
                return next;
        }
    }
    qsizetype whole(qsizetype position) const { return m_start + position; }

    qsizetype m_start;
    QString m_stretch;
    QTextBoundaryFinder m_finder;
};

std::optional<QTextBoundaryFinder::BoundaryType> finderType(QAccessible::TextBoundaryType type)
{
    switch (type) {
    case QAccessible::CharBoundary:
        return QTextBoundaryFinder::Grapheme;
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return std::nullopt; // the whole line
    }
}

// What a screen reader reads of the field: its name and text, its caret and selection, and the
// edits it makes; the text is handed out in the stretches asked for.
class TextFieldAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface
{
public:
    explicit TextFieldAccessible(TextField *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return field()->text();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind == QAccessible::Value)
            field()->setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && field()->hasSelectedText()) {
            *start = field()->selectionStart();
            *end = *start + field()->selectionLength();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            field()->deselect();
    }
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): Qt's interface
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        return field()->text().mid(start, std::max(0, end - start));
    }
    int characterCount() const override
    {
        return int(std::min<qsizetype>(field()->text().size(), std::numeric_limits<int>::max()));
    }
    QRect characterRect(int offset) const override
    {
        const QRect box = field()->characterRect(offset);
        return box.isValid() ? QRect(field()->mapToGlobal(box.topLeft()), box.size()) : box;
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return field()->positionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override
    {
        field()->setCursorPosition(end);
        field()->setCursorPosition(start);
    }
    // The field has no text attributes.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        return handOut(item(offset, type, Side::At), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        return handOut(item(offset, type, Side::Before), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        return handOut(item(offset, type, Side::After), startOffset, endOffset);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        field()->setSelection(start, end - start);
        field()->insert(text);
    }

private:
    TextField *field() const { return static_cast<TextField *>(widget()); }

    using Range = std::pair<qsizetype, qsizetype>;
    static constexpr Range NoItem{-1, -1};

    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as Qt's interface hands them out
    QString handOut(Range range, int *startOffset, int *endOffset) const
    {
        const auto [start, end] = range;
        *startOffset = toInt(start);
        *endOffset = toInt(end);
        const qsizetype from = std::max<qsizetype>(0, start);
        return field()->text().mid(from, std::max<qsizetype>(0, end - from));
    }

    enum class Side { At, Before, After };
    // The item of a kind at, before or after an offset, as Qt's line edit answers.
    Range item(int offset, QAccessible::TextBoundaryType type, Side side) const
    {
        const QString &text = field()->text();
        if (text.isEmpty() || offset < 0 || offset > text.size())
            return NoItem;
        const std::optional<QTextBoundaryFinder::BoundaryType> finder = finderType(type);
        // The field is one line: no line comes before or after it.
        if (!finder)
            return side == Side::At ? Range{0, text.size()} : NoItem;
        switch (side) {
        case Side::At:
            return offset < text.size() ? TextItems(text, offset, *finder).at() : NoItem;
        case Side::Before:
            return offset > 0 ? TextItems(text, offset, *finder).before() : NoItem;
        case Side::After:
            if (offset < text.size()) {
                TextItems items(text, offset, *finder);
                const Range after = items.after();
                if (after.first < items.end())
                    return after;
            }
            return NoItem;
        }
        return NoItem;
    }
};

} // namespace

QAccessibleInterface *textFieldAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(TextField::staticMetaObject.className())
        && object->isWidgetType())
        return new TextFieldAccessible(static_cast<TextField *>(object));
    return nullptr;
}
