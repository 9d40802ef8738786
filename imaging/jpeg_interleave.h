// Interleaving of the three planes of a colour MCU row into 3-byte pixels:
// luma at full width, both chroma planes taking sample j >> chromaShift.
#pragma once

#include "imaging/simd_target.h"
#include "platform/windows_types.h"

using InterleaveFn = void (*)(const BYTE* const planes[3], int chromaShift, DWORD width, BYTE* out);

// Writes `width` pixels (planes[0][j], planes[1][j >> chromaShift],
// planes[2][j >> chromaShift]) at out; chromaShift is 0, 1 or 2.
void interleave3Scalar(const BYTE* const planes[3], int chromaShift, DWORD width, BYTE* out);
#if QV_HAVE_AVX2_KERNELS
// The same bytes, sixteen pixels at a time.
void interleave3Avx2(const BYTE* const planes[3], int chromaShift, DWORD width, BYTE* out);
#endif

// The kernel for this processor.
InterleaveFn interleave3Kernel();
