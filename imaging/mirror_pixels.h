// Mirroring of one row of whole-byte pixels: pixel i of the source becomes
// pixel width - 1 - i of the destination, the bytes inside a pixel in order.
#pragma once

#include "imaging/simd_target.h"
#include "platform/windows_types.h"

using MirrorFn = void (*)(const BYTE* src, BYTE* dst, DWORD width);

// The reference kernel for pixels of 1, 2, 3 or 6 bytes; null for any other size.
MirrorFn mirrorKernelScalar(DWORD pixelBytes);

#if QV_HAVE_AVX2_KERNELS
// Vector kernels for grey (1 byte) and colour (3 bytes) pixels.
void mirrorGreyAvx2(const BYTE* src, BYTE* dst, DWORD width);
void mirrorColourAvx2(const BYTE* src, BYTE* dst, DWORD width);
// The same into a page store that is read back only once the whole page is
// in: aligned blocks of the destination are written past the caches, so
// that they fetch no line they overwrite. streamCopyFence() orders them.
void mirrorGreyStreamAvx2(const BYTE* src, BYTE* dst, DWORD width);
void mirrorColourStreamAvx2(const BYTE* src, BYTE* dst, DWORD width);
#endif

// The kernel for this processor and pixel size; null for a size
// that cannot be mirrored.
MirrorFn mirrorKernel(DWORD pixelBytes);
// The kernel for mirroring into a page store: a streaming one where this
// processor has it, else mirrorKernel's.
MirrorFn mirrorStoreKernel(DWORD pixelBytes);
