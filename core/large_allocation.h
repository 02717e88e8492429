#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

// Memory for big uninitialised arrays. Memory the system hands out for the first time costs the
// most on the first touch, so nothing is written to it before it is used.
void *AllocateLarge(std::size_t bytes);
// Gives back the end of a block; the block may move. Keeps the block when that fails.
void *ShrinkLarge(void *memory, std::size_t bytes) noexcept;
void FreeLarge(void *memory) noexcept;

struct LargeFree
{
    void operator()(void *memory) const noexcept { FreeLarge(memory); }
};

template<typename T>
using LargeArray = std::unique_ptr<T[], LargeFree>;

template<typename T>
LargeArray<T> AllocateLargeArray(std::size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return LargeArray<T>(static_cast<T *>(AllocateLarge(count * sizeof(T))));
}

template<typename T>
void ShrinkLargeArray(LargeArray<T> &array, std::size_t count) noexcept
{
    array.reset(static_cast<T *>(ShrinkLarge(array.release(), count * sizeof(T))));
}

// memcpy for ranges that may be empty, where the pointers may be null.
inline void CopyBytes(void *destination, const void *source, std::size_t bytes)
{
    if (bytes > 0)
        std::memcpy(destination, source, bytes);
}
