// Kernels of the scaling transform for bilevel rows (1 bit per pixel, pixel 0
// in the most significant bit of the first byte, 1 black): byte reduction,
// nibble enlargement, smoothed enlargement by 1.5 with the rows above and
// below, and the thinning masks of vertical reduction. Every table is derived
// from a stated rule. Writers never pass the capacity they are given; pixels
// past a source row's width read as white.
#pragma once

#include <cstdint>

#include "platform/windows_types.h"

// Smallest horizontal factor (16.16) the byte reduction serves: it maps a byte
// to no fewer than 4 bits.
inline constexpr uint32_t kBilevelMinReduction = 0x8000;

// Reduces by a factor in [0.5, 1.0) (16.16): each input byte gives the k-bit
// image (k about 8 x factor, 4..8) of its pixels, an output bit black when any
// pixel it covers is. Answers the pixels written (at most capacityPixels).
uint32_t bilevelReduce(const BYTE* src, uint32_t pixels, uint32_t factor, BYTE* dst, uint32_t capacityPixels);

// Enlarges by a factor in (1.0, 2.0] (16.16), every nibble to 4..8 bits by
// replication. Answers the pixels written.
uint32_t bilevelEnlarge(const BYTE* src, uint32_t pixels, uint32_t factor, BYTE* dst, uint32_t capacityPixels);

// Enlarges `cur` by 1.5 into `rows` (1..3) output rows, smoothed with the rows
// above and below: each output pixel is black when the bilinear blend of the
// pixels around its position is at least half black. dst[r] receives row r.
// Answers the pixels written per row.
uint32_t bilevelSmooth(const BYTE* above, const BYTE* cur, const BYTE* below, uint32_t pixels, int rows,
                       BYTE* const dst[], uint32_t capacityPixels);

// The black pixels of a dropped row's byte that are carried into the next row:
// those with a black neighbour in the byte, so that horizontal lines survive
// and lone dots do not thicken the next row.
BYTE bilevelThinningMask(BYTE b);

// Copies `pixels` pixels of `src` (which holds `have` valid pixels) to `dst`,
// white past `have` and in the pad bits of the last byte.
void bilevelFinish(const BYTE* src, uint32_t have, BYTE* dst, uint32_t pixels);
