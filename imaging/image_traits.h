// The description of an image as it enters or leaves a transform of the
// pipeline: eight signed 32-bit fields in a fixed order, 32 bytes in all.
#pragma once

#include <cstddef>

#include "platform/windows_types.h"

struct ImageTraits {
    LONG lRowPixels;    // pixels per row, > 0
    LONG lPixelBits;    // bits per pixel
    LONG lComponents;   // 1 for grey or bilevel, 3 for colour
    LONG lXResolution;  // dots per inch, 16.16 fixed point
    LONG lYResolution;  // dots per inch, 16.16 fixed point
    LONG lNumRows;      // -1 until known
    LONG lSpareA;       // carried through every transform unchanged; -1 until known
    LONG lSpareB;       // likewise
};

static_assert(sizeof(ImageTraits) == 32);
static_assert(offsetof(ImageTraits, lNumRows) == 20 && offsetof(ImageTraits, lSpareB) == 28);
