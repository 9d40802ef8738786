// Kernels of the scaling transform for grey and RGB rows: horizontal scaling
// of one row and the blends of the vertical scaling. Factors and steps are
// 16.16 fixed point; a pixel is 1 or 3 bytes, each channel scaled alike.
#pragma once

#include <cstdint>

#include "platform/windows_types.h"

// 1.0 in 16.16.
inline constexpr uint32_t kScaleOne = 0x10000;

// The reciprocal of a 16.16 factor in 16.16, rounded up.
inline uint64_t scaleStep(uint32_t factor)
{
    return 0x80000000ull / factor * 2 + 1;
}

// Scales `pixels` input pixels to `outPixels` output pixels: a copy at 1.0;
// linear interpolation when enlarging; nearest pixel (fast) or box average
// when reducing. The row reads as if extended by a copy of its last pixel.
void contoneScaleRow(const BYTE* in, uint32_t pixels, uint32_t pixelBytes, uint32_t xFactor, bool fast,
                     BYTE* out, uint32_t outPixels);

// One sample blended from an older and a newer row, k (0..8) eighths of the
// older, in the integer steps the vertical enlargement uses.
BYTE blendEighths(BYTE older, BYTE newer, int k);

// Eighths of the older row for a 16.16 weight w (0..1.0).
inline int eighthsOf(uint32_t w)
{
    return static_cast<int>((w + 4096) >> 13);
}
