#pragma once

#include <QtGlobal>

#include <chrono>
#include <concepts>
#include <limits>
#include <stop_token>

// How much one step of long work may do: so many entries, and so many characters of them. A
// runner sizes the steps so that each takes a short, steady time, whatever the entries are.
struct StepBudget
{
    qint64 entries = 0;
    qint64 characters = 0;

    static constexpr StepBudget unlimited()
    {
        return {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    }
};

enum class WorkOutcome { Finished, Cancelled, Failed };

// Work that is done in steps, so that it can run beside the event loop, show its progress and be
// abandoned. The steps and finish() may run on another thread than the one that made the job;
// commit() runs on that one, after finish() said Finished, and only makes the outcome visible.
//   step(budget)   does up to budget more; false when the job failed
//   finish(stop)   after the last step, the slow end (writing to the disk); it may give up as
//                  Cancelled between its stages when stop is requested
//   cancel()       drops what was done, where it was not finished
//   commit()       puts what was done in place
//   ShownByCommit  whether what was done shows only once committed (a rule's results), so that
//                  a stop up to then still cancels; else finish() put it in place (a file)
template<typename Job>
concept SteppedJob = requires(Job &job, const Job &constJob, StepBudget budget,
                              const std::stop_token &stop)
{
    {
        Job::ShownByCommit
        } -> std::convertible_to<bool>;
    {
        constJob.totalEntries()
        } -> std::convertible_to<qint64>;
    {
        constJob.doneEntries()
        } -> std::convertible_to<qint64>;
    {
        constJob.isFinished()
        } -> std::same_as<bool>;
    {
        job.step(budget)
        } -> std::same_as<bool>;
    {
        job.finish(stop)
        } -> std::same_as<WorkOutcome>;
    {
        job.cancel()
        } -> std::same_as<void>;
    {
        job.commit()
        } -> std::same_as<void>;
};

// Runs a job to its end at once, on the calling thread.
template<SteppedJob Job>
WorkOutcome runToEnd(Job &job)
{
    while (!job.isFinished()) {
        if (!job.step(StepBudget::unlimited())) {
            job.cancel();
            return WorkOutcome::Failed;
        }
    }
    const WorkOutcome outcome = job.finish(std::stop_token());
    if (outcome == WorkOutcome::Finished)
        job.commit();
    else
        job.cancel();
    return outcome;
}

// Sizes the steps of a job by the time they take: each next step is scaled so that it would
// take about the target, whatever its entries cost, so that a runner can look at its progress
// and at a cancel request often and evenly.
class StepSizer
{
public:
    static constexpr std::chrono::milliseconds Target{40};

    StepBudget budget() const { return m_budget; }
    // The last step, given budget(), took that long.
    void took(std::chrono::nanoseconds duration);

private:
    // Small enough for any entry to be quick, large enough for the first steps to count.
    StepBudget m_budget{4096, qint64(1) << 18};
};
