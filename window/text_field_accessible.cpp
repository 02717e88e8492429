#include "text_field_accessible.h"

#include "text_field.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <limits>

namespace {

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
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): Qt's interface
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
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
};

} // namespace

QAccessibleInterface *textFieldAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(TextField::staticMetaObject.className())
        && object->isWidgetType())
        return new TextFieldAccessible(static_cast<TextField *>(object));
    return nullptr;
}
