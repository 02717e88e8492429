// The longest time the window does not answer during long work: the real window (offscreen)
// applies a rule, then exports its results, while a timer that should fire every millisecond
// records the longest gap between two of its turns of the event loop.
//   event_loop_gaps ENTRIES [TEMPLATE PATTERN FROM]   (under taskset -c 0, taskset -c 0,1, ...)
// From FROM (0), ENTRIES numbers are made; the pattern is 00000000 unless given.
#include "tests/message_catcher.h"
#include "window/main_window.h"
#include "window/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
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
        return {double(m_longest) / 1e6, double(m_clock.nsecsElapsed()) / 1e6};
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
