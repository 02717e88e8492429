#pragma once

#include "core/stepped_job.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>

class QWidget;

// What the thread that runs a job tells the window thread.
struct WorkerProgress
{
    std::atomic<qint64> doneEntries{0};
    std::atomic<bool> finishing{false}; // the steps are done; the job is finishing
};

// What the progress dialog says, built afresh each time the window thread looks at the work:
// from the entries done of all, and whether the steps are done and the job is finishing.
using ProgressLabel = std::function<QString(qint64 done, qint64 total, bool finishing)>;

// What a stop that comes after the work finished does: nothing, what was done is in place (a
// file), or it still cancels, what was done shows only once committed (a rule's results).
enum class LateStop { TooLate, Cancels };

// Runs work on a thread of its own while the window thread goes on handling events: painting,
// the progress shown once the work has run for showAfter, its Cancel button, and whatever
// requests a stop through stop (the close box). Returns when the work has ended, after it
// stopped at its next step when it was cancelled; Cancelled also for finished work that a late
// stop still cancels. Where no thread can be started, the work runs here, at once. While the
// job finishes, the bar only shows that it is busy.
WorkOutcome runBesideEventLoop(
    QWidget *parent, const ProgressLabel &label, qint64 totalEntries,
    std::chrono::milliseconds showAfter, std::stop_source stop, LateStop lateStop,
    const std::function<WorkOutcome(const std::stop_token &, WorkerProgress &)> &work);

// A job's steps and finish, as the worker runs them: steps sized by their time, a stop request
// honoured between any two of them, and what was done dropped unless it finished.
template<SteppedJob Job>
WorkOutcome runSteps(Job &job, const std::stop_token &stop, WorkerProgress &progress)
{
    StepSizer sizer;
    while (!job.isFinished()) {
        if (stop.stop_requested()) {
            job.cancel();
            return WorkOutcome::Cancelled;
        }
        const auto started = std::chrono::steady_clock::now();
        if (!job.step(sizer.budget())) {
            job.cancel();
            return WorkOutcome::Failed;
        }
        sizer.took(std::chrono::steady_clock::now() - started);
        progress.doneEntries = job.doneEntries();
    }
    progress.finishing = true;
    const WorkOutcome outcome = stop.stop_requested() ? WorkOutcome::Cancelled : job.finish(stop);
    if (outcome != WorkOutcome::Finished)
        job.cancel();
    return outcome;
}

// Runs a job beside the event loop, and commits it here, on the window thread, when it
// finished and no stop came before the commit that shows it.
template<SteppedJob Job>
WorkOutcome runJobBesideEventLoop(QWidget *parent, const ProgressLabel &label, Job &job,
                                  std::chrono::milliseconds showAfter, std::stop_source stop)
{
    WorkOutcome worked = WorkOutcome::Failed;
    const WorkOutcome outcome =
        runBesideEventLoop(parent, label, qint64(job.totalEntries()), showAfter, std::move(stop),
                           Job::ShownByCommit ? LateStop::Cancels : LateStop::TooLate,
                           [&job, &worked](const std::stop_token &token, WorkerProgress &progress) {
                               worked = runSteps(job, token, progress);
                               return worked;
                           });
    if (outcome == WorkOutcome::Finished)
        job.commit();
    else if (worked == WorkOutcome::Finished)
        job.cancel(); // stopped after its finish, before it showed
    return outcome;
}
