// Task memory: the allocator through which COM hands texts and buffers to a
// caller that frees them (StringFromIID, for one).
#pragma once

#include <cstddef>

// Null on failure; a request for 0 bytes gets a valid block of its own.
void* CoTaskMemAlloc(size_t size);
// Null is accepted and ignored.
void CoTaskMemFree(void* block);
