#pragma once

#include <QtGlobal>

#include <optional>

// A list never holds more entries than this: the rows a view can count.
inline constexpr qsizetype MaximumEntries = 2'147'483'647;

// The bounds an operation that makes entries stays within.
struct ExpansionLimits
{
    qsizetype maximumEntries = MaximumEntries;
    // The memory that may still be taken; when unset, the machine's figure where measureMachine
    // is set, else no check at all.
    std::optional<quint64> availableBytes;
    bool measureMachine = false;

    // The memory that may still be taken, when known. The machine's figure is read afresh.
    std::optional<quint64> available() const;
    // Whether bytes more can be taken, with room left for the rest of the program.
    bool fits(quint64 bytes) const;

    static ExpansionLimits ofThisMachine() { return {MaximumEntries, std::nullopt, true}; }
};
