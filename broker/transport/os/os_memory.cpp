/*
 * Serves the broker's heap requests from the C heap, refusing sizes at the 4 GiB limit before they
 * are narrowed to size_t.
 */
#include "broker/transport/os/os_memory.h"

#include <cstdlib>

#include "broker/transport/os/os_limits.h"

void* qvOSMalloc(uint64_t size)
{
    if (size >= kOSAllocationLimit) return nullptr;
    return std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
}

void* qvOSRealloc(void* block, uint64_t size)
{
    if (size >= kOSAllocationLimit) return nullptr;
    // Size 0 must not reach realloc, which might free the block.
    return std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
}

void qvOSFree(void* block) { std::free(block); }
