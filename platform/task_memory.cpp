/*
 * Serves task memory from malloc, asking one byte for zero since malloc(0) may return null.
 */
#include "platform/task_memory.h"

#include <cstdlib>

void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }

void CoTaskMemFree(void* block) { std::free(block); }
