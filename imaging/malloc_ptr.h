// Owning pointers to runtime-heap arrays, for the stores and tables of the
// transforms: allocation failure is an answer (null), never an exception.
#pragma once

#include <cstdlib>
#include <memory>

struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using MallocPtr = std::unique_ptr<T[], MallocFree>;

// `count` uninitialised elements of a trivially copyable T; null when count
// is 0 or memory runs out.
template <class T>
MallocPtr<T> mallocArray(std::size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
    return MallocPtr<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}
