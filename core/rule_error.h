#pragma once

#include <QtGlobal>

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

struct RuleError
{
    RuleProblem problem;
    qint64 entries = 0; // the entries the rule would have made, where known
    quint64 bytes = 0; // the memory they would have needed, for NotEnoughMemory
    qint64 limit = 0; // the most entries a list may hold, for TooManyEntries

    friend bool operator==(const RuleError &, const RuleError &) = default;
};
