#include "large_allocation.h"

#include <cstdlib>
#include <new>

void *AllocateLarge(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void *memory = std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void *ShrinkLarge(void *memory, std::size_t bytes) noexcept
{
    if (!memory)
        return nullptr;
    if (bytes == 0) {
        std::free(memory);
        return nullptr;
    }
    void *shrunk = std::realloc(memory, bytes);
    return shrunk ? shrunk : memory;
}

void FreeLarge(void *memory) noexcept
{
    std::free(memory);
}
