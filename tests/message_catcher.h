#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <vector>

// Answers the modal message boxes a test's clicks open, and tells what they said.
class MessageCatcher
{
public:
    struct Message
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    MessageCatcher() { poll(); }

    const std::vector<Message> &messages() const { return m_messages; }
    void clear() { m_messages.clear(); }
    // The answer to boxes that ask Yes or No.
    void answerQuestionsWith(QMessageBox::StandardButton answer) { m_answer = answer; }

private:
    void poll()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            m_messages.push_back(
                {box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            (ok ? ok : box->button(m_answer))->click();
        }
        // Timers bound to m_context end with the catcher.
        QTimer::singleShot(5, &m_context, [this] { poll(); });
    }

    std::vector<Message> m_messages;
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    QObject m_context;
};
