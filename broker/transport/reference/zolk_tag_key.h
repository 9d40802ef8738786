// Hash and compare functions of the broker's tables keyed by a profile tag.
#pragma once

#include <cstdint>

#include "platform/windows_types.h"

// A tag hashes to itself.
inline uint32_t tagKeyHash(ULONG tag) { return tag; }

// 1 when the tags differ, 0 when they are equal.
inline int32_t tagKeyDiffers(ULONG a, ULONG b) { return a != b ? 1 : 0; }
