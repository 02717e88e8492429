// What very long results cost in the real window (offscreen), each figure from one fresh process:
//   window_scale memory ENTRIES   peak memory (VmHWM) once the results are shown; 0: none added
//   window_scale apply ENTRIES    the click on Apply until the results list has painted
//   window_scale end ENTRIES      ctrl+End in the results list until it has painted the last row
//   window_scale export ENTRIES   peak memory once the results are exported (to a file on
//                                 /dev/shm, whose pages are not the process's)
// The template is http://www.example.com/photos/img{*}.jpg, From 0, To ENTRIES, pattern
// 000000000. Each timed figure is taken twice: cold (the first in the process) and warm (a
// second window, or a second key press, in the same process). Prints one line, "mode value".
#include "tests/message_catcher.h"
#include "window/main_window.h"
#include "window/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

long peakKilobytes()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    long peak = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::strtol(line + 6, nullptr, 10);
    }
    if (status)
        std::fclose(status);
    return peak;
}

double millisecondsSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

QString lastEntry(qint64 entries)
{
    return QStringLiteral("http://www.example.com/photos/img%1.jpg")
        .arg(entries - 1, 9, 10, QLatin1Char('0'));
}

// The window with the template added and its fields set for a rule of entries numbers.
class Window
{
public:
    explicit Window(qint64 entries)
    {
        m_window.show();
        QCoreApplication::processEvents();
        if (entries == 0)
            return;
        field("txtSource")->setText(QStringLiteral("http://www.example.com/photos/img{*}.jpg"));
        field("txtMin")->setText(QStringLiteral("0"));
        field("txtMax")->setText(QString::number(entries));
        field("txtFormat")->setText(QStringLiteral("000000000"));
        button("cmdAdd")->click();
        QCoreApplication::processEvents();
    }

    // Apply, until the results list has painted what it made.
    double apply()
    {
        QElapsedTimer clock;
        clock.start();
        button("cmdRule")->click();
        results()->repaint();
        return millisecondsSince(clock);
    }

    // Export, its message boxes answered as soon as they show; whether the file holds every
    // line.
    bool exportResults(qint64 entries)
    {
        const MessageCatcher answer;
        button("cmdExport")->click();
        const QFileInfo file(QDir(QDir::homePath()).filePath(QStringLiteral("A.txt")));
        return file.size() == entries * (lastEntry(entries).size() + 2);
    }

    // ctrl+End (or another key) in the results list, until it has painted.
    double press(Qt::Key key)
    {
        QListView *view = results();
        view->setFocus();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(view, &release);
        view->repaint();
        return millisecondsSince(clock);
    }

    // The row the view draws at its bottom edge, and its text.
    std::pair<qint64, QString> bottomRow()
    {
        QListView *view = results();
        const QRect area = view->viewport()->rect();
        const QModelIndex index = view->indexAt(QPoint(area.left() + 4, area.bottom() - 2));
        return {index.row(), index.data().toString()};
    }

    QListView *results() { return m_window.findChild<QListView *>(QStringLiteral("lstLastLay")); }

private:
    TextField *field(const char *name)
    {
        return m_window.findChild<TextField *>(QString::fromLatin1(name));
    }
    QPushButton *button(const char *name)
    {
        return m_window.findChild<QPushButton *>(QString::fromLatin1(name));
    }

    MainWindow m_window;
};

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail("usage: window_scale memory|export|apply|end ENTRIES");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale::c());
    const std::string_view mode = argv[1];
    QTemporaryDir home(mode == "export"
                           ? QStringLiteral("/dev/shm/window_scale-XXXXXX")
                           : QDir::temp().filePath(QStringLiteral("window_scale-XXXXXX")));
    qputenv("HOME", QFile::encodeName(home.path()));
    const qint64 entries = QByteArray(argv[2]).toLongLong();

    if (mode == "memory") {
        Window window(entries);
        if (entries > 0) {
            window.apply();
            window.press(Qt::Key_End);
            if (window.bottomRow().second != lastEntry(entries))
                return fail("the last row is not shown");
        }
        std::printf("memory_kb %ld\n", peakKilobytes());
        return 0;
    }
    if (mode == "export") {
        Window window(entries);
        window.apply();
        if (!window.exportResults(entries))
            return fail("the file does not hold every entry");
        std::printf("memory_kb %ld\n", peakKilobytes());
        return 0;
    }
    if (mode == "apply") {
        double taken[2];
        for (double &each : taken) {
            // A second window for the warm figure: the code and the allocator have run once.
            Window window(entries);
            each = window.apply();
            if (window.results()->model()->rowCount() != entries)
                return fail("the results do not hold every entry");
        }
        std::printf("apply_ms %.3f %.3f\n", taken[0], taken[1]);
        return 0;
    }
    if (mode == "end") {
        Window window(entries);
        window.apply();
        const double cold = window.press(Qt::Key_End);
        const auto [row, text] = window.bottomRow();
        if (row != entries - 1 || text != lastEntry(entries))
            return fail("the view does not draw the last row at its bottom");
        window.press(Qt::Key_Home);
        const double warm = window.press(Qt::Key_End);
        if (window.bottomRow().second != lastEntry(entries))
            return fail("the view does not draw the last row at its bottom");
        std::printf("end_ms %.3f %.3f\n", cold, warm);
        return 0;
    }
    return fail("unknown mode");
}
