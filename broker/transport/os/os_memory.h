// The broker's global allocation functions. Every broker caller tests the
// result: a failed allocation answers null and nothing is thrown.
#pragma once

#include <cstdint>

// A heap block of `size` bytes; a request for 0 bytes is served as one byte, so
// every success is a distinct block. Null when the heap cannot serve it and for
// every size of 4 GiB or more, which the layer's 32-bit count cannot express.
void* qvOSMalloc(uint64_t size);

// Returns a block from qvOSMalloc to the heap; null is ignored.
void qvOSFree(void* block);

// Deleter for std::unique_ptr over blocks from qvOSMalloc.
struct BrokerFree {
    void operator()(void* block) const { qvOSFree(block); }
};
