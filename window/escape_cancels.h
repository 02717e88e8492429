#pragma once

#include <QObject>

#include <functional>

// While it lives, Escape pressed in any window of the program (the main window, the progress
// dialog) does what cancel does, wherever the keyboard focus is; an open menu or drop-down list
// keeps Escape for closing itself.
class EscapeCancels : public QObject
{
public:
    explicit EscapeCancels(std::function<void()> cancel);
    ~EscapeCancels() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_cancel;
};
