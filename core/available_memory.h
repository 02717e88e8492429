#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// Memory this process can still be given, when the system tells: the smallest of what the
// machine has available, what the process's control groups still allow and what its address
// space and data limits leave.
std::optional<quint64> availableMemoryBytes();

// Stands in for the system's figure from now on (nullopt goes back to the system's); for tests.
void overrideAvailableMemory(std::optional<quint64> bytes);

// The readers of the system's files, given their text.
namespace MemoryFiles {
// "MemAvailable:" of /proc/meminfo, in bytes.
std::optional<quint64> memAvailable(QByteArrayView meminfo);
// A "kB" line of /proc/self/status such as "VmSize:", in bytes.
std::optional<quint64> statusField(QByteArrayView status, QByteArrayView field);
// The control-group hierarchies that limit memory: version 1's memory controller, and the
// unified hierarchy of version 2.
enum class CgroupHierarchy { Memory, Unified };
// The path of the process's control group in that hierarchy, from /proc/self/cgroup.
std::optional<QByteArray> cgroupPath(QByteArrayView procSelfCgroup, CgroupHierarchy hierarchy);
// A limit such as memory.max: a number of bytes, or nothing for "max".
std::optional<quint64> limitValue(QByteArrayView text);
} // namespace MemoryFiles
