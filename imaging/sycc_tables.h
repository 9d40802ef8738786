// Lookup tables of the colour transform, shared by every instance in the
// process. They are built once, on first use, under the language's thread-safe
// static initialisation, and never freed.
#pragma once

#include <cstdint>

// Offset of d = 0 in the two 511-entry chroma tables, which are indexed by a
// difference d in -255..255.
inline constexpr int kSyccDiffBias = 255;

struct SyccTables {
    uint8_t lstarTable[256];     // L* scaled to 0..255, from linear luminance
    uint8_t lstarInvTable[256];  // linear luminance from scaled L*
    int16_t cubeRootTable[256];  // f(t) of the L*a*b* formulas, scaled by 255 x 16
    uint8_t cubeTable[256];      // 255 x^3
    int16_t lumaR[256], lumaG[256], lumaB[256];  // luma weights x 16
    int16_t cbToB[256], crToR[256];              // chroma to blue and red
    int16_t cbToG[256], crToG[256];              // chroma to green, x 16
    uint8_t diffToCb[511], diffToCr[511];        // blue and red difference to chroma
};

// The process-wide tables; built on the first call, from any thread.
const SyccTables& syccTables();

// Maps luma 210..255 to the lifted highlight luma of the L*a*b* conversion.
inline constexpr int kHighlightFirst = 210;
extern const uint8_t highlightTable[256 - kHighlightFirst];

// 3 x 3 matrices of signed 16.16 values, applied per row as
// (m0 a + m1 b + m2 c + 0x8000) >> 16.
extern const int32_t rgbToXyz[3][3];
extern const int32_t xyzToRgb[3][3];
