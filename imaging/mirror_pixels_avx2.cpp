// Mirroring with byte shuffles: sixteen grey pixels, or five colour pixels,
// per shuffle. The destination is written from its start, so that the one
// byte a colour store writes beyond its five pixels is written again by the
// next store or by the scalar tail.
#include "imaging/mirror_pixels.h"

#if QV_HAVE_AVX2_KERNELS

#include "imaging/pixel_shuffle_avx2.h"

using pixel_shuffle::load16;
using pixel_shuffle::store16;

QV_TARGET_AVX2 void mirrorGreyAvx2(const BYTE* src, BYTE* dst, DWORD width)
{
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    DWORD j = 0;
    for (; j + 16 <= width; j += 16) store16(dst + j, _mm_shuffle_epi8(load16(src + width - 16 - j), reverse));
    mirrorKernelScalar(1)(src, dst + j, width - j);  // the rest of the row
}

QV_TARGET_AVX2 void mirrorColourAvx2(const BYTE* src, BYTE* dst, DWORD width)
{
    // Destination pixels j..j+4 are source pixels width-5-j..width-1-j, whose
    // 15 bytes are loaded one byte early so that the load ends with them.
    const __m128i reverse = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
    DWORD j = 0;
    for (; j + 6 <= width; j += 5) store16(dst + 3 * j, _mm_shuffle_epi8(load16(src + 3 * (width - 5 - j) - 1), reverse));
    mirrorKernelScalar(3)(src, dst + 3 * j, width - j);
}

#endif
