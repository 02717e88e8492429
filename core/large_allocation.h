#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

// Memory for big uninitialised arrays. Memory the system hands out for the first time costs the
// most on the first touch, so nothing is written to it before it is used.
void *allocateLarge(std::size_t bytes);
// Gives back the end of a block; the block may move. Keeps the block when that fails.
void *shrinkLarge(void *memory, std::size_t bytes) noexcept;
void freeLarge(void *memory) noexcept;

struct LargeFree
{
    void operator()(void *memory) const noexcept { freeLarge(memory); }
};

template<typename T>
using LargeArray = std::unique_ptr<T[], LargeFree>;

template<typename T>
LargeArray<T> allocateLargeArray(std::size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return LargeArray<T>(static_cast<T *>(allocateLarge(count * sizeof(T))));
}

template<typename T>
void shrinkLargeArray(LargeArray<T> &array, std::size_t count) noexcept
{
    array.reset(static_cast<T *>(shrinkLarge(array.release(), count * sizeof(T))));
}

// memcpy for ranges that may be empty, where the pointers may be null.
inline void copyBytes(void *destination, const void *source, std::size_t bytes)
{
    if (bytes > 0)
        std::memcpy(destination, source, bytes);
}
