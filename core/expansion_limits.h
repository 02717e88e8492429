#pragma once

#include <QtGlobal>

#include <optional>

// A list never holds more entries than this: the rows a view can count.
inline constexpr qsizetype MaximumEntries = 2'147'483'647;

// The bounds an operation that makes entries stays within: the most entries a list may hold,
// and how the memory it may still take is known.
class ExpansionLimits
{
public:
    // No memory check at all: for work that is measured or compared, not for the window.
    static ExpansionLimits unchecked() { return ExpansionLimits(Memory::Unchecked, 0); }
    // So many bytes may still be taken.
    static ExpansionLimits withAvailable(quint64 bytes)
    {
        return ExpansionLimits(Memory::Given, bytes);
    }
    // What this machine has, read afresh at every check.
    static ExpansionLimits ofThisMachine() { return ExpansionLimits(Memory::Measured, 0); }

    // The same with another most entries a list may hold.
    ExpansionLimits withMaximumEntries(qsizetype entries) const
    {
        ExpansionLimits limits = *this;
        limits.m_maximumEntries = entries;
        return limits;
    }

    qsizetype maximumEntries() const { return m_maximumEntries; }
    // The memory that may still be taken, when known.
    std::optional<quint64> available() const;
    // Whether bytes more can be taken, with room left for the rest of the program.
    bool fits(quint64 bytes) const;

private:
    enum class Memory { Unchecked, Given, Measured };

    ExpansionLimits(Memory memory, quint64 availableBytes)
        : m_memory(memory), m_availableBytes(availableBytes)
    { }

    Memory m_memory;
    quint64 m_availableBytes;
    qsizetype m_maximumEntries = MaximumEntries;
};
