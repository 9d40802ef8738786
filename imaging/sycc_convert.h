// Per-pixel kernels of the colour transform: one conversion of 24-bit pixels
// for each mode, through the shared tables and the instance's gamma table.
#pragma once

#include <cstdint>

#include "imaging/simd_target.h"

// Conversion modes carried in info[0].
enum SyccMode : int32_t {
    kSyccYccToLab = 0,
    kSyccLabToYcc = 1,
    kSyccYccToRgb = 2,
    kSyccRgbToYcc = 3,
    kSyccHlsToRgb = 4,
    kSyccRgbToHls = 5,
    kSyccSwapOuter = 100,
};

// Builds the gamma table for `mode` from g (already taken out of 16.16, > 0):
// the identity unless the mode is 0 or 1 and the effective gamma differs from 1.
void syccBuildGammaTable(int32_t mode, float g, uint8_t table[256]);

// Converts `pixels` 3-byte pixels from `in` to `out` (which may not overlap)
// through the instance's gamma table of 256 entries.
using SyccRowFn = void (*)(const uint8_t* gamma, const uint8_t* in, uint8_t* out, uint32_t pixels);
// The conversion of `mode`, with the vector kernel where the processor has one:
// chosen when the mode is set, so that no row asks again. Null for a mode that
// has no conversion.
SyccRowFn syccRowConverter(int32_t mode);

// The YCbCr to RGB conversion of `pixels` pixels alone: the reference kernel
// and the vector kernel with the same results.
using YccToRgbFn = void (*)(const uint8_t* in, uint8_t* out, uint32_t pixels);
void yccToRgbRowScalar(const uint8_t* in, uint8_t* out, uint32_t pixels);
#if QV_HAVE_AVX2_KERNELS
void yccToRgbRowAvx2(const uint8_t* in, uint8_t* out, uint32_t pixels);
#endif
