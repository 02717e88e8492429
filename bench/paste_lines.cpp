// A paste of many lines into the buffer of the real window (offscreen), in a fresh process:
//   paste_lines LINES latin1|wide
// prints "paste_ms painted_ms added_kb": the time of the paste itself (the clipboard's text
// read, every line a template), then until the buffer has painted its new rows, and the peak
// memory (VmHWM) it added above the window with the text on the clipboard.
#include "window/entry_list_view.h"
#include "window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: paste_lines LINES latin1|wide\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qsizetype lines = QByteArray(argv[1]).toLongLong();
    const bool wide = std::strcmp(argv[2], "wide") == 0;
    // Web addresses of 40 characters or so, the wide ones with one character beyond Latin-1.
    QString text;
    text.reserve(lines * 44);
    for (qsizetype i = 0; i < lines; ++i) {
        text += wide ? QStringLiteral("http://\u4e00.example.com/photos/{*}/img")
                     : QStringLiteral("http://www.example.com/photos/{*}/img");
        text += QString::number(i);
        text += QStringLiteral(".jpg\n");
    }
    QGuiApplication::clipboard()->setText(text);
    text = QString();

    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    auto *buffer = window.findChild<EntryListView *>(QStringLiteral("lstBuff"));
    QAction *paste = buffer->actions().value(0);
    const qint64 before = peakKilobytes();

    QElapsedTimer clock;
    clock.start();
    paste->trigger();
    const double pasted = double(clock.nsecsElapsed()) / 1e6;
    buffer->viewport()->repaint();
    const double painted = double(clock.nsecsElapsed()) / 1e6;
    if (window.expansionModel().buffer().count() != lines) {
        std::fprintf(stderr, "the buffer holds %lld templates, not %lld\n",
                     static_cast<long long>(window.expansionModel().buffer().count()),
                     static_cast<long long>(lines));
        return 1;
    }
    std::printf("%.1f %.1f %lld\n", pasted, painted,
                static_cast<long long>(peakKilobytes() - before));
    return 0;
}
