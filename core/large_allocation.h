#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

// Memory for big uninitialised arrays. Large blocks are asked for in transparent huge pages
// where the system offers them, which makes first use of the memory several times faster.
void *AllocateLarge(std::size_t bytes);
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

// memcpy for ranges that may be empty, where the pointers may be null.
inline void CopyBytes(void *destination, const void *source, std::size_t bytes)
{
    if (bytes > 0)
        std::memcpy(destination, source, bytes);
}
