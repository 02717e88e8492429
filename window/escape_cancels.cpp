/*
 * Filters the application's events for as long as the object lives, and swallows an Escape press
 * once it has called the cancel function.
 */
#include "escape_cancels.h"

#include <QApplication>
#include <QKeyEvent>

EscapeCancels::EscapeCancels(std::function<void()> cancel) : m_cancel(std::move(cancel))
{
    QCoreApplication::instance()->installEventFilter(this);
}

EscapeCancels::~EscapeCancels()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool EscapeCancels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // The keypad flag is masked out and does not matter; with Shift or Ctrl held, Escape passes
    // on.
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != 0)
        return false;
    // A key reaches the window system's window first, then its widget: taken once, there.
    if (!watched->isWidgetType() || QApplication::activePopupWidget())
        return false;
    m_cancel();
    return true;
}
