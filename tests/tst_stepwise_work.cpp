#include "window/stepwise_work.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Passes that the test hands out, one taken by each wait. A mutex and a condition variable,
// never std::counting_semaphore nor a wait on a stop token: MinGW's libstdc++ has no futex, and
// its semaphores (which stop tokens also use) can lose a wake-up, after which the waiter sleeps
// for good.
class Gate
{
public:
    void release(int passes = 1)
    {
        const std::lock_guard lock(m_mutex);
        m_passes += passes;
        m_opened.notify_all();
    }
    void acquire()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_passes > 0; });
        --m_passes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    int m_passes = 0;
};

// Should the window thread itself wait on held work, nothing the test does from the event loop
// could run: after a while rescue lets the work go, so that the test fails instead of hanging.
class Watchdog
{
public:
    explicit Watchdog(std::function<void()> rescue)
        : m_thread([this, rescue = std::move(rescue)] {
              std::unique_lock lock(m_mutex);
              if (!m_ended.wait_for(lock, std::chrono::seconds(20), [this] { return m_testEnded; }))
                  rescue();
          })
    { }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_testEnded = true;
            m_ended.notify_all();
        }
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_testEnded = false;
    std::thread m_thread; // last: it starts once the rest is there
};

// A job whose steps and finish wait until the test lets them go on, so that the window thread
// can be watched while the work is held.
class HeldJob
{
public:
    static constexpr bool ShownByCommit = true;

    qint64 totalEntries() const { return 10; }
    qint64 doneEntries() const { return m_done; } // also read by the window thread
    bool isFinished() const { return m_done == 10; }
    bool step(StepBudget)
    {
        if (holdSteps)
            goOn.acquire();
        ++m_done;
        return !failSteps;
    }
    WorkOutcome finish(const std::stop_token &stop)
    {
        if (holdFinish)
            goOn.acquire();
        if (beforeFinishReturns)
            beforeFinishReturns();
        if (finishIgnoresStop)
            return WorkOutcome::Finished;
        return stop.stop_requested() ? WorkOutcome::Cancelled : WorkOutcome::Finished;
    }
    void cancel() { cancelled = true; }
    void commit() { committed = true; }

    Gate goOn;
    bool holdSteps = false;
    bool holdFinish = false;
    bool failSteps = false;
    // A finish that has nothing to give up between stages, as a rule's has.
    bool finishIgnoresStop = false;
    std::function<void()> beforeFinishReturns; // on the worker
    bool cancelled = false;
    bool committed = false;

private:
    std::atomic<qint64> m_done = 0;
};

static_assert(SteppedJob<HeldJob>);

// Tells when the object it watches is hidden.
class HideWatcher : public QObject
{
public:
    explicit HideWatcher(std::function<void()> hidden) : m_hidden(std::move(hidden)) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_hidden();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_hidden;
};

enum class EscapeTime { DuringFinish, AsWorkerEnds, AsProgressHides };

const ProgressLabel Working = [](qint64, qint64, bool) { return QStringLiteral("Working…"); };

// Does action as soon as test() holds, looking every millisecond from the event loop.
void whenTrue(QObject *context, const std::function<bool()> &test,
              const std::function<void()> &action)
{
    if (test())
        action();
    else
        QTimer::singleShot(1, context, [=] { whenTrue(context, test, action); });
}

} // namespace

Q_DECLARE_METATYPE(EscapeTime)

class TestStepwiseWork : public QObject
{
    Q_OBJECT

private slots:
    void windowAnswersWhileAStepIsHeld();
    void cancelStopsTheWorkBeforeTheDialogHides_data();
    void cancelStopsTheWorkBeforeTheDialogHides();
    void stopDuringTheFinishCancels();
    void escapeBeforeTheCommitCancels_data();
    void escapeBeforeTheCommitCancels();
    void failedJobIsNeverCommitted();
    void shortJobFinishesWithoutProgress();
    void labelFollowsTheProgress();

private:
    QProgressDialog *shownProgress() const
    {
        auto *dialog = m_window.findChild<QProgressDialog *>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    QWidget m_window;
};

void TestStepwiseWork::windowAnswersWhileAStepIsHeld()
{
    HeldJob job;
    job.holdSteps = true;
    bool posted = false;
    bool progressAtFirst = true;
    qint64 doneWhileHeld = -1;
    QTimer::singleShot(0, &m_window, [&] {
        posted = true;
        progressAtFirst = shownProgress() != nullptr;
    });
    whenTrue(
        &m_window, [&] { return posted && shownProgress(); },
        [&] {
            doneWhileHeld = job.doneEntries();
            shownProgress()->findChild<QPushButton *>()->click();
            job.goOn.release();
        });
    std::optional<Watchdog> watchdog(std::in_place, [&job] { job.goOn.release(10); });
    const WorkOutcome outcome =
        runJobBesideEventLoop(&m_window, Working, job, 300ms, std::stop_source());
    watchdog.reset();

    QVERIFY(posted);
    QVERIFY(!progressAtFirst);
    QCOMPARE(doneWhileHeld, 0); // the first step was still held
    QCOMPARE(outcome, WorkOutcome::Cancelled);
    QCOMPARE(job.doneEntries(), 1); // it stopped at the next step
    QVERIFY(job.cancelled);
    QVERIFY(!job.committed);
}

// Hiding a window can be slow (two seconds under Wine without a window manager): the work,
// told only once its dialog is gone, would go on writing what is then thrown away.
void TestStepwiseWork::cancelStopsTheWorkBeforeTheDialogHides_data()
{
    QTest::addColumn<bool>("escape"); // else the Cancel button

    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestStepwiseWork::cancelStopsTheWorkBeforeTheDialogHides()
{
    QFETCH(bool, escape);

    std::stop_source stop;
    std::optional<bool> stopAskedAsItHid;
    HideWatcher watcher([&] {
        if (!stopAskedAsItHid)
            stopAskedAsItHid = stop.stop_requested();
    });
    // Escape reaches the dialog's shortcut once it is the active window, as a user's key does.
    whenTrue(
        &m_window,
        [&] { return shownProgress() && (!escape || shownProgress()->isActiveWindow()); },
        [&] {
            QProgressDialog *dialog = shownProgress();
            dialog->installEventFilter(&watcher);
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->findChild<QPushButton *>()->click();
        });
    // Work that goes on until it is told to stop, for 20 s at most.
    const auto untilStopped = [](const std::stop_token &token, WorkerProgress &) {
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (!token.stop_requested() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        return token.stop_requested() ? WorkOutcome::Cancelled : WorkOutcome::Failed;
    };
    QCOMPARE(runBesideEventLoop(&m_window, Working, 10, 0ms, stop, LateStop::TooLate, untilStopped),
             WorkOutcome::Cancelled);
    QVERIFY2(stopAskedAsItHid.has_value(), "the dialog was never hidden");
    QVERIFY2(*stopAskedAsItHid, "the dialog was hidden before the work was told to stop");
}

void TestStepwiseWork::stopDuringTheFinishCancels()
{
    HeldJob job;
    job.holdFinish = true;
    std::stop_source stop;
    whenTrue(
        &m_window, [&] { return job.isFinished(); },
        [&] {
            stop.request_stop(); // as the close box does
            job.goOn.release();
        });
    std::optional<Watchdog> watchdog(std::in_place, [&job] { job.goOn.release(); });
    QCOMPARE(runJobBesideEventLoop(&m_window, Working, job, 0ms, stop), WorkOutcome::Cancelled);
    watchdog.reset();
    QVERIFY(job.cancelled);
    QVERIFY(!job.committed);
}

// Until the results show, Escape cancels: also when the finish does not look at the stop, when
// the key comes as the worker ends, after it last looked, and when it comes while the progress
// hides (which takes seconds under Wine without a window manager) and waits in the queue.
void TestStepwiseWork::escapeBeforeTheCommitCancels_data()
{
    QTest::addColumn<EscapeTime>("when");

    QTest::newRow("during the finish") << EscapeTime::DuringFinish;
    QTest::newRow("as the worker ends") << EscapeTime::AsWorkerEnds;
    QTest::newRow("as the progress hides") << EscapeTime::AsProgressHides;
}

void TestStepwiseWork::escapeBeforeTheCommitCancels()
{
    QFETCH(EscapeTime, when);

    HeldJob job;
    job.finishIgnoresStop = true;
    bool escaped = false;
    const auto pressEscape = [&] {
        if (QProgressDialog *dialog = shownProgress()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            escaped = true;
        }
    };
    HideWatcher escapeOnHide([&] {
        QCoreApplication::postEvent(
            &m_window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        escaped = true;
    });
    switch (when) {
    case EscapeTime::DuringFinish:
        job.holdFinish = true;
        whenTrue(
            &m_window, [&] { return job.isFinished() && shownProgress(); },
            [&] {
                pressEscape();
                job.goOn.release();
            });
        break;
    case EscapeTime::AsWorkerEnds:
        // Queued before the worker says it ended: the window takes it first.
        job.beforeFinishReturns = [&] {
            QMetaObject::invokeMethod(&m_window, pressEscape, Qt::QueuedConnection);
        };
        break;
    case EscapeTime::AsProgressHides:
        job.holdFinish = true;
        whenTrue(
            &m_window, [&] { return job.isFinished() && shownProgress(); },
            [&] {
                shownProgress()->installEventFilter(&escapeOnHide);
                job.goOn.release();
            });
        break;
    }
    std::optional<Watchdog> watchdog(std::in_place, [&job] { job.goOn.release(); });
    const WorkOutcome outcome =
        runJobBesideEventLoop(&m_window, Working, job, 0ms, std::stop_source());
    watchdog.reset();
    // A key the work did not take must not reach the next test's.
    QCoreApplication::removePostedEvents(&m_window, QEvent::KeyPress);
    QVERIFY(escaped);
    QCOMPARE(outcome, WorkOutcome::Cancelled);
    QVERIFY(job.cancelled);
    QVERIFY(!job.committed);
}

void TestStepwiseWork::failedJobIsNeverCommitted()
{
    HeldJob job;
    job.failSteps = true;
    QCOMPARE(runJobBesideEventLoop(&m_window, Working, job, 0ms, std::stop_source()),
             WorkOutcome::Failed);
    QCOMPARE(job.doneEntries(), 1);
    QVERIFY(job.cancelled);
    QVERIFY(!job.committed);
}

void TestStepwiseWork::shortJobFinishesWithoutProgress()
{
    HeldJob job;
    QCOMPARE(runJobBesideEventLoop(&m_window, Working, job, 60s, std::stop_source()),
             WorkOutcome::Finished);
    QVERIFY(job.committed);
    QVERIFY(!job.cancelled);
    QVERIFY(!m_window.findChild<QProgressDialog *>());
}

void TestStepwiseWork::labelFollowsTheProgress()
{
    HeldJob job;
    job.holdSteps = true;
    job.holdFinish = true;
    const ProgressLabel label = [](qint64 done, qint64 total, bool finishing) {
        return finishing ? QStringLiteral("finishing")
                         : QStringLiteral("%1 of %2").arg(done).arg(total);
    };
    QStringList seen;
    int busyMaximum = -1;
    const auto shows = [&](const QString &text) {
        return [&, text] { return shownProgress() && shownProgress()->labelText() == text; };
    };
    // The steps go on in two bursts, each once the dialog told the one before.
    whenTrue(&m_window, shows("0 of 10"), [&] {
        seen.append(shownProgress()->labelText());
        job.goOn.release(3);
        whenTrue(&m_window, shows("3 of 10"), [&] {
            seen.append(shownProgress()->labelText());
            job.goOn.release(7);
            whenTrue(&m_window, shows("finishing"), [&] {
                seen.append(shownProgress()->labelText());
                busyMaximum = shownProgress()->maximum();
                job.goOn.release();
            });
        });
    });
    std::optional<Watchdog> watchdog(std::in_place, [&job] { job.goOn.release(11); });
    QCOMPARE(runJobBesideEventLoop(&m_window, label, job, 0ms, std::stop_source()),
             WorkOutcome::Finished);
    watchdog.reset();
    QCOMPARE(seen, QStringList({"0 of 10", "3 of 10", "finishing"}));
    QCOMPARE(busyMaximum, 0); // no bar standing at 100 % while the job finishes
}

QTEST_MAIN(TestStepwiseWork)
#include "tst_stepwise_work.moc"
