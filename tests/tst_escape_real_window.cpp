#include "window/main_window.h"
#include "window/messages.h"
#include "window/stepwise_work.h"

#include <QApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

// Escape with real keyboard input on a real X server (the xcb platform on Xvfb): pressed with
// the focus in the main window or in the progress dialog, at each stage of the work, it
// cancels the work as the dialog's Cancel does.
class TestEscapeRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeCancelsWhereverTheFocusIs_data();
    void escapeCancelsWhereverTheFocusIs();
};

namespace {

// Runs xdotool with the arguments; false when it failed.
bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

} // namespace

void TestEscapeRealWindow::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server: the test runs with one under tests/with_xvfb.sh");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("xdotool is not installed");
}

void TestEscapeRealWindow::escapeCancelsWhereverTheFocusIs_data()
{
    QTest::addColumn<bool>("finishing");
    QTest::addColumn<QString>("focus");
    QTest::newRow("making entries, focus in the main window") << false << "main window";
    QTest::newRow("making entries, focus in the progress dialog") << false << "progress dialog";
    QTest::newRow("writing to disk, focus in the main window") << true << "main window";
    QTest::newRow("writing to disk, focus in the progress dialog") << true << "progress dialog";
}

void TestEscapeRealWindow::escapeCancelsWhereverTheFocusIs()
{
    QFETCH(bool, finishing);
    QFETCH(QString, focus);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Work that goes on until it is stopped, or for 20 seconds.
    std::mutex mutex;
    std::condition_variable stopped;
    const auto work = [&](const std::stop_token &stop, WorkerProgress &progress) {
        progress.doneEntries = 10;
        progress.finishing = finishing;
        std::unique_lock lock(mutex);
        const std::stop_callback wake(stop, [&] {
            const std::lock_guard woken(mutex);
            stopped.notify_all();
        });
        const bool cancelled =
            stopped.wait_for(lock, std::chrono::seconds(20), [&] { return stop.stop_requested(); });
        return cancelled ? WorkOutcome::Cancelled : WorkOutcome::Finished;
    };

    // Once the dialog shows: the focus goes where the row says, by the X server, and once the
    // program has it there, Escape is typed.
    QString label;
    QString wantedWindow;
    QString focusedWindow;
    bool typed = false;
    QTimer look;
    look.setInterval(20);
    int state = 0;
    QWidget *target = nullptr;
    connect(&look, &QTimer::timeout, this, [&] {
        QProgressDialog *dialog = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            dialog = qobject_cast<QProgressDialog *>(widget)
                         ? static_cast<QProgressDialog *>(widget)
                         : dialog;
        // The dialog shows before the work has begun: it is looked at once it tells the stage.
        if (state == 0 && dialog && dialog->isVisible() && dialog->windowHandle()
            && dialog->windowHandle()->isExposed()
            && dialog->labelText().startsWith(u"Writing to disk…"_s) == finishing) {
            label = dialog->labelText();
            target = focus == u"main window"_s ? static_cast<QWidget *>(&window) : dialog;
            wantedWindow = target->windowTitle();
            xdotool({u"windowfocus"_s, u"--sync"_s, QString::number(target->winId())});
            state = 1;
        } else if (state == 1 && QGuiApplication::focusWindow() == target->windowHandle()) {
            focusedWindow = target->windowTitle();
            typed = xdotool({u"key"_s, u"Escape"_s});
            state = 2;
        }
    });
    look.start();

    std::stop_source stop;
    const WorkOutcome outcome = runBesideEventLoop(
        &window,
        [](qint64 done, qint64 total, bool ending) {
            return Messages::exportProgress(done, total, ending);
        },
        100, std::chrono::milliseconds(0), stop, LateStop::TooLate, work);
    look.stop();

    QVERIFY(!wantedWindow.isEmpty());
    QCOMPARE(focusedWindow, wantedWindow);
    QVERIFY(typed);
    QCOMPARE(outcome, WorkOutcome::Cancelled);
    QCOMPARE(label.startsWith(u"Writing to disk…"_s), finishing);
}

QTEST_MAIN(TestEscapeRealWindow)
#include "tst_escape_real_window.moc"
