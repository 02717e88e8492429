#include "large_allocation.h"

#include <QtGlobal>

#include <cstdlib>
#include <new>

#if defined(Q_OS_LINUX)
#    include <sys/mman.h>
#endif

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t HugeThreshold = std::size_t(16) << 20;

} // namespace

void *AllocateLarge(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void *memory = nullptr;
#if defined(Q_OS_LINUX)
    if (bytes >= HugeThreshold) {
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        memory = std::aligned_alloc(HugePage, rounded);
        if (memory)
            madvise(memory, rounded, MADV_HUGEPAGE); // only a hint: failure is harmless
    }
#endif
    if (!memory)
        memory = std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void FreeLarge(void *memory) noexcept
{
    std::free(memory);
}
