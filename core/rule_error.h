#pragma once

#include "numeric_text.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

// Why a rule was refused. A refused rule changes nothing.
enum class RuleProblem {
    ToNotANumber,
    FromNotANumber,
    FromAboveTo,
    StepsMissTo, // To - From is no whole number: steps of 1 jump over To
    StepsNotExact, // adding 1 no longer changes the value exactly
    TooManyEntries,
    NotEnoughMemory,
    WrongPhase, // the results of the last rule are still pending
    RuleInProgress, // another rule is expanding the buffer
};

// The field of the rule a refusal is about, where it is one of them.
enum class RuleField { None, From, To, FromAndTo };

struct RuleError
{
    RuleProblem problem;
    qint64 entries = 0; // the entries the rule would have made, where known
    quint64 bytes = 0; // the memory they would have needed, for NotEnoughMemory
    qint64 limit = 0; // the most entries a list may hold, for TooManyEntries
    // The entries each template with the token would have made, for TooManyEntries where all
    // of them together are too many to count.
    qint64 steps = 0;
    RuleField field = RuleField::None; // for StepsNotExact: which number is too large

    friend bool operator==(const RuleError &, const RuleError &) = default;
};

// A range From to To that stepsFromTo() gave up on, for a buffer of withToken templates with
// the token and withoutToken others, under a limit of entries.
struct RefusedRange
{
    double from = 0;
    double to = 0;
    qint64 withToken = 0;
    qint64 withoutToken = 0;
    qint64 limit = 0;
};

// The refusal of such a range: it names the number that is too large, or says how many entries
// the rule would have made, or, where those are too many to count, how many each template
// makes.
inline RuleError rangeRefused(RuleProblem problem, const RefusedRange &range)
{
    const auto [from, to, withToken, withoutToken, limit] = range;
    const bool fromTooLarge = std::fabs(from) > ExactWholeLimit;
    const bool toTooLarge = std::fabs(to) > ExactWholeLimit;
    // Past 2^53 no step can be counted exactly: that is what is wrong, whether or not the walk
    // gave up on "too many" before it got there.
    if (problem == RuleProblem::StepsNotExact
        || (problem == RuleProblem::TooManyEntries && (fromTooLarge || toTooLarge))) {
        const RuleField field = fromTooLarge && toTooLarge ? RuleField::FromAndTo
                                : fromTooLarge             ? RuleField::From
                                                           : RuleField::To;
        return RuleError{.problem = RuleProblem::StepsNotExact, .field = field};
    }
    if (problem != RuleProblem::TooManyEntries)
        return RuleError{.problem = problem};
    // Past the limit the walk was not finished: the span is what a range of whole numbers
    // makes, and what one of fractions makes where it reaches To.
    const auto steps = qint64(std::round(to - from));
    if (steps > (std::numeric_limits<qint64>::max() - withoutToken) / withToken)
        return RuleError{.problem = problem, .limit = limit, .steps = steps};
    return RuleError{
        .problem = problem, .entries = withToken * steps + withoutToken, .limit = limit};
}
