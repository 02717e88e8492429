/*
 * Wraps malloc, realloc and free so that zero bytes means a null pointer.
 */
#include "large_allocation.h"

#include <cstdlib>
#include <new>

void *allocateLarge(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void *memory = std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void *shrinkLarge(void *memory, std::size_t bytes) noexcept
{
    if (!memory)
        return nullptr;
    // Given zero bytes, realloc may free the block and return null, and the fallback below would
    // then return a dangling pointer.
    if (bytes == 0) {
        std::free(memory);
        return nullptr;
    }
    void *shrunk = std::realloc(memory, bytes);
    return shrunk ? shrunk : memory;
}

void freeLarge(void *memory) noexcept
{
    std::free(memory);
}
