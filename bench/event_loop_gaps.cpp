// The longest time the window does not answer during long work: the real window (offscreen)
// applies a rule, then exports its results, while a timer that should fire every millisecond
// records the longest gap between two of its turns of the event loop (and the last turn and the
// end of the work, which the window ends with).
//   event_loop_gaps ENTRIES [TEMPLATE PATTERN FROM [CANCEL_AT]]   (under taskset -c 0, ...)
// From FROM (0), ENTRIES numbers are made; the pattern is 00000000 unless given. With CANCEL_AT
// (a percentage), Escape is pressed once the progress shows that much of the rule done, and
// nothing is exported: the gap then includes letting go of what the rule had made.
#include "tests/message_catcher.h"
#include "window/main_window.h"
#include "window/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// The longest gap between turns of the event loop while it is being watched.
class GapWatch
{
public:
    GapWatch()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    // The longest gap in milliseconds, and how long the watch ran.
    std::pair<double, double> stop()
    {
        m_timer.stop();
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - std::max<qint64>(m_last, 0));
        return {double(m_longest) / 1e6, double(now) / 1e6};
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale::c());
    const QString entries = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("40000000");
    const auto argument = [argc, argv](int index, const char *otherwise) {
        return QString::fromLocal8Bit(argc > index ? argv[index] : otherwise);
    };
    const QString pattern = argument(3, "00000000");
    const double from = argument(4, "0").toDouble();
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));

    MainWindow window;
    window.show();
    const auto field = [&window](const char *name) {
        return window.findChild<TextField *>(QString::fromLatin1(name));
    };
    const auto button = [&window](const char *name) {
        return window.findChild<QPushButton *>(QString::fromLatin1(name));
    };
    field("txtSource")->setText(argument(2, "http://www.example.com/photos/img{*}.jpg"));
    field("txtMin")->setText(QString::number(from, 'f', 1));
    field("txtMax")->setText(QString::number(from + entries.toDouble(), 'f', 1));
    field("txtFormat")->setText(pattern);
    button("cmdAdd")->click();
    // The export's message box is answered as soon as it shows.
    const MessageCatcher answer;

    GapWatch watch;
    if (argc > 5) {
        const double cancelAt = argument(5, "94").toDouble() / 100;
        QTimer escape;
        escape.setInterval(1);
        QObject::connect(&escape, &QTimer::timeout, [&] {
            auto *dialog = window.findChild<QProgressDialog *>();
            if (dialog && dialog->isVisible() && dialog->maximum() > 0
                && dialog->value() >= qint64(cancelAt * dialog->maximum())) {
                QCoreApplication::postEvent(
                    dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                escape.stop();
            }
        });
        escape.start();
        watch.start();
        button("cmdRule")->click();
        const auto [longest, took] = watch.stop();
        std::printf("Cancel at %s %% of %s entries: took %.0f ms, longest gap %.1f ms\n",
                    qPrintable(argument(5, "")), qPrintable(entries), took, longest);
        return 0;
    }
    for (const char *command : {"cmdRule", "cmdExport"}) {
        watch.start();
        button(command)->click();
        const auto [longest, took] = watch.stop();
        std::printf("%s of %s entries: took %.0f ms, longest gap %.1f ms\n",
                    command == std::string_view("cmdRule") ? "Apply" : "Export",
                    qPrintable(entries), took, longest);
    }
    return 0;
}
