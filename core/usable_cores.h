#pragma once

#include <QtGlobal>

#include <algorithm>
#include <thread>

#if defined(Q_OS_LINUX)
#    include <sched.h>
#elif defined(Q_OS_WIN)
#    include <qt_windows.h>

#    include <bit>
#endif

// The most threads a long piece of work is shared among: beyond these, memory bandwidth and the
// joining of their blocks gain nothing more.
inline constexpr unsigned MostThreads = 8;

// The processors this process may run on: those of its affinity where the system says (a
// program started with taskset, or in a container, gets fewer than the machine has), at least
// one. Work shared out among more threads than these only takes turns with the window.
inline unsigned usableCores()
{
#if defined(Q_OS_LINUX)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(std::max(CPU_COUNT(&set), 1));
#elif defined(Q_OS_WIN)
    // Windows counts every processor of the machine, whatever the affinity (start /affinity).
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return unsigned(std::popcount(quint64(process)));
#endif
    return std::max(std::thread::hardware_concurrency(), 1u);
}
