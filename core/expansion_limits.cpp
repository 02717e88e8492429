#include "expansion_limits.h"

#include "available_memory.h"

namespace {

// Kept free for everything else the program does while an operation runs.
constexpr quint64 Headroom = quint64(64) << 20;

} // namespace

std::optional<quint64> ExpansionLimits::available() const
{
    switch (m_memory) {
    case Memory::Unchecked:
        return std::nullopt;
    case Memory::Given:
        return m_availableBytes;
    case Memory::Measured:
        return availableMemoryBytes();
    }
    Q_UNREACHABLE();
}

bool ExpansionLimits::fits(quint64 bytes) const
{
    if (bytes == 0)
        return true;
    const std::optional<quint64> room = available();
    return !room || (*room > Headroom && bytes <= *room - Headroom);
}
