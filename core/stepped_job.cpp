#include "stepped_job.h"

#include <algorithm>

void StepSizer::took(std::chrono::nanoseconds duration)
{
    // No step grows or shrinks more than fourfold at once, so that one odd step (a page fault
    // storm, the thread put aside) does not throw the size far off.
    constexpr double MostChange = 4.0;
    constexpr qint64 MostEntries = qint64(1) << 24;
    constexpr qint64 MostCharacters = qint64(1) << 30;
    const double taken = double(std::max<std::chrono::nanoseconds::rep>(duration.count(), 1));
    const double factor = std::clamp(double(std::chrono::nanoseconds(Target).count()) / taken,
                                     1 / MostChange, MostChange);
    const auto scaled = [factor](qint64 value, qint64 most) {
        return std::clamp<qint64>(qint64(double(value) * factor), 1, most);
    };
    m_budget = {scaled(m_budget.entries, MostEntries), scaled(m_budget.characters, MostCharacters)};
}
