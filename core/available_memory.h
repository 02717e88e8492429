#pragma once

#include <QtGlobal>

#include <optional>

// Memory the machine can still give this process without swapping, when the system tells.
std::optional<quint64> AvailableMemoryBytes();
