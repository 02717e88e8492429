#include "one_size.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

bool sizedByCompositor(Qt::WindowStates states)
{
    return (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

// Lets the window go beyond its one size while the compositor sizes it.
class CompositorSizing : public QObject
{
public:
    CompositorSizing(QWidget *window, QSize size) : QObject(window), m_window(window), m_size(size)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show && !m_watching && m_window->windowHandle()) {
            // The frame's maximise box asks the QWindow directly, and Qt sends the request to
            // the compositor before this hears of it: the answer, the size to take, comes after.
            connect(m_window->windowHandle(), &QWindow::windowStateChanged, this,
                    [this](Qt::WindowState state) {
                        if (sizedByCompositor(state))
                            m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                    });
            m_watching = true;
        } else if (event->type() == QEvent::WindowStateChange
                   && !sizedByCompositor(m_window->windowState())) {
            // The compositor has put the window back in its normal state, of its normal size.
            m_window->setFixedSize(m_size);
        }
        return false;
    }

private:
    QWidget *m_window;
    QSize m_size;
    bool m_watching = false;
};

} // namespace

void setOneSize(QWidget *window, QSize size)
{
    window->setFixedSize(size);
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        new CompositorSizing(window, size);
}
