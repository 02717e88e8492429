#include "stepwise_work.h"

#include "escape_cancels.h"
#include "messages.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <system_error>
#include <thread>

namespace {

// How often the window thread looks at the work: progress, Cancel and the close box.
constexpr std::chrono::milliseconds LookInterval{20};

// The dialog's Cancel stops the work at once, even when it is pressed as the dialog shows.
// The work is told first and the dialog hidden after: hiding a window can take long (seconds
// under Wine without a window manager), and the work would go on meanwhile, writing what is
// then thrown away. The dialog's own cancel() hides it, so it runs second.
std::unique_ptr<QProgressDialog> makeProgressDialog(QWidget *parent, const QString &label,
                                                    qint64 totalEntries, std::stop_source &stop)
{
    auto dialog = std::make_unique<QProgressDialog>(label, QProgressDialog::tr("Cancel"), 0,
                                                    int(totalEntries), parent);
    dialog->setWindowTitle(ApplicationTitle);
    // Not modal: a modal dialog would keep the close box of the window it belongs to from
    // reaching it. The window's commands are disabled while work runs instead.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    QProgressDialog *shown = dialog.get();
    QObject::disconnect(shown, &QProgressDialog::canceled, shown, nullptr);
    QObject::connect(shown, &QProgressDialog::canceled, shown, [&stop, shown] {
        stop.request_stop();
        shown->cancel();
    });
    dialog->show();
    return dialog;
}

} // namespace

WorkOutcome runBesideEventLoop(
    QWidget *parent, const ProgressLabel &label, qint64 totalEntries,
    std::chrono::milliseconds showAfter, std::stop_source stop, LateStop lateStop,
    const std::function<WorkOutcome(const std::stop_token &, WorkerProgress &)> &work)
{
    WorkerProgress progress;
    QEventLoop loop;
    std::atomic<bool> ended = false;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    // Escape cancels as the dialog's button does, also before the dialog shows.
    const EscapeCancels escape([&] {
        if (dialog)
            emit dialog->canceled();
        else
            stop.request_stop();
    });
    const auto lookAtWork = [&] {
        if (ended)
            return;
        const qint64 done = progress.doneEntries;
        const bool finishing = progress.finishing;
        if (!dialog && std::chrono::milliseconds(clock.elapsed()) >= showAfter)
            dialog = makeProgressDialog(parent, label(done, totalEntries, finishing), totalEntries,
                                        stop);
        if (!dialog)
            return;
        // Set only when it changed: a new label lays the dialog out again.
        const QString text = label(done, totalEntries, finishing);
        if (text != dialog->labelText())
            dialog->setLabelText(text);
        if (finishing && dialog->maximum() != 0)
            dialog->setRange(0, 0);
        else
            dialog->setValue(int(done));
        // Cancelled some other way than by its button (Escape, its own close box).
        if (dialog->wasCanceled())
            stop.request_stop();
    };
    // Progress that is to show at once shows before the work starts.
    lookAtWork();

    WorkOutcome outcome = WorkOutcome::Failed;
    // The worker says it ended through the event loop, which the window thread runs anyway.
    // Never through a semaphore, nor a wait on a stop token (std::counting_semaphore,
    // std::stop_callback and condition_variable_any's stop-token waits, which libstdc++ builds
    // on a semaphore): MinGW's libstdc++ has no futex and falls back to a form that can lose a
    // wake-up, after which the waiter sleeps for good. Where a wait is needed, a mutex and a
    // condition variable.
    // Joined on every path, also when something below throws.
    std::jthread worker;
    try {
        worker = std::jthread([&, token = stop.get_token()] {
            outcome = work(token, progress);
            ended = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the work runs here, and the window waits for it.
        return work(stop.get_token(), progress);
    }
    QTimer look;
    look.setInterval(LookInterval);
    QObject::connect(&look, &QTimer::timeout, lookAtWork);
    look.start();
    if (!ended)
        loop.exec();
    // The loop also ends when the program is told to quit: the work is then stopped.
    if (!ended)
        stop.request_stop();
    worker.join();
    if (outcome == WorkOutcome::Finished && lateStop == LateStop::Cancels) {
        // Until what was done shows, a stop still cancels it: one that came after the worker
        // last looked (as its last step or its finish ran), or while the progress went (which
        // takes seconds under Wine without a window manager), and Escape or the close box still
        // waiting in the window system's queue. The progress goes first, since it would go
        // before anything shows anyway; Escape still stops the work meanwhile.
        dialog.reset();
        if (!stop.stop_requested())
            QCoreApplication::processEvents();
        if (stop.stop_requested())
            return WorkOutcome::Cancelled;
    }
    return outcome;
}
