// The broker's global allocation functions. Every broker caller tests the
// result: a failed allocation answers null and nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// A heap block of `size` bytes; a request for 0 bytes is served as one byte, so
// every success is a distinct block. Null when the heap cannot serve it and for
// every size of 4 GiB or more, which the layer's 32-bit count cannot express.
void* qvOSMalloc(uint64_t size);

// Moves a block from qvOSMalloc (or null) to one of `size` bytes holding the
// old block's octets up to the smaller size; the heap may grow it where it
// stands. Null, the old block left as it was, when the heap cannot serve it
// and for every size of 4 GiB or more.
void* qvOSRealloc(void* block, uint64_t size);

// Returns a block from qvOSMalloc to the heap; null is ignored.
void qvOSFree(void* block);

// Deleter for std::unique_ptr over blocks from qvOSMalloc.
struct BrokerFree {
    void operator()(void* block) const { qvOSFree(block); }
};


// Base of the broker's heap objects: `new` of such a class takes its memory from
// qvOSMalloc and answers null when it cannot (the constructor is then not run),
// in the plain and the std::nothrow form alike; `delete` gives it back with
// qvOSFree. The global operator new stays as the runtime has it.
struct BrokerAllocated {
    static void* operator new(size_t size) noexcept { return qvOSMalloc(size); }
    static void* operator new[](size_t size) noexcept { return qvOSMalloc(size); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return qvOSMalloc(size); }
    static void* operator new[](size_t size, const std::nothrow_t&) noexcept { return qvOSMalloc(size); }
    static void operator delete(void* block) noexcept { qvOSFree(block); }
    static void operator delete[](void* block) noexcept { qvOSFree(block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { qvOSFree(block); }
    static void operator delete[](void* block, const std::nothrow_t&) noexcept { qvOSFree(block); }
};
