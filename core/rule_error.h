#pragma once

#include "numeric_text.h"

#include <QtGlobal>

// Why a rule was refused. A refused rule changes nothing.
enum class RuleProblem {
    ToNotANumber,
    FromNotANumber,
    FromAboveTo,
    StepsMissTo, // To - From is no whole number: steps of 1 jump over To
    StepsNotExact, // adding 1 (or the step) no longer changes the value exactly
    StepNotANumber,
    StepIsZero, // the numbers would never move on
    TooManyEntries,
    NotEnoughMemory,
    WrongPhase, // the results of the last rule are still pending
    RuleInProgress, // another rule is expanding the buffer
};

// The field of the rule a refusal is about, where it is one of them.
enum class RuleField { None, From, To, FromAndTo, Step };

struct RuleError
{
    RuleProblem problem;
    qint64 entries = 0; // the entries the rule would have made, where known
    quint64 bytes = 0; // the memory they would have needed, for NotEnoughMemory
    qint64 limit = 0; // the most entries a list may hold, for TooManyEntries
    // The entries each template with the token would have made, for TooManyEntries where all
    // of them together are too many to count.
    qint64 steps = 0;
    RuleField field =
        RuleField::None; // for StepsNotExact: which number is too large (or the step too small)
    bool emptyText = false; // for FromNotANumber and ToNotANumber: nothing but spaces was typed

    friend bool operator==(const RuleError &, const RuleError &) = default;
};
