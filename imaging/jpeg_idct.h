// The integer inverse transform of one 8x8 block (the AAN factorisation in
// 13-bit fixed point), with the level shift and clamp to 8-bit samples.
#pragma once

#include "imaging/simd_target.h"
#include "platform/windows_types.h"

// Transforms the dequantised coefficients in `block` (row-major, scaled by the
// quantisation tables), columns first, then rows, which gives 32 times each
// sample before the level shift; stores clamp((x + 4112) >> 5, 0, 255) as 8
// rows of 8 at dst, `stride` bytes apart. `block` is left all zero, ready for
// the next block's coefficients: clearing it here, while it is in registers,
// costs less than clearing it before the next block.
using InverseTransformFn = void (*)(LONG block[64], BYTE* dst, DWORD stride);

// The reference kernel, and the vector kernel with the same results.
void inverseTransformScalar(LONG block[64], BYTE* dst, DWORD stride);
#if QV_HAVE_AVX2_KERNELS
void inverseTransformAvx2(LONG block[64], BYTE* dst, DWORD stride);
#endif

// The kernel for this processor.
InverseTransformFn inverseTransformKernel();

// Samples of a block whose only coefficient is the DC value dc: every sample
// equals the one the full transform gives.
void storeFlatBlock(LONG dc, BYTE* dst, DWORD stride);
