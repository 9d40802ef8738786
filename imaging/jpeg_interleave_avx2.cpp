// Sixteen pixels at a time with byte shuffles; what is left of a row, and
// the quarter-width chroma of 4:1:1, go through the scalar kernel.
#include "imaging/jpeg_interleave.h"

#if QV_HAVE_AVX2_KERNELS

#include "imaging/pixel_shuffle_avx2.h"

using pixel_shuffle::load16;
using pixel_shuffle::load8;

namespace {

constexpr DWORD kPixelsPerStep = 16;

} // namespace

QV_TARGET_AVX2 void interleave3Avx2(const BYTE* const planes[3], int chromaShift, DWORD width, BYTE* out)
{
    const BYTE* y = planes[0];
    const BYTE* cb = planes[1];
    const BYTE* cr = planes[2];
    DWORD j = 0;
    if (chromaShift == 0) {
        for (; j + kPixelsPerStep <= width; j += kPixelsPerStep)
            pixel_shuffle::interleave3x16(load16(y + j), load16(cb + j), load16(cr + j), out + 3 * j);
    } else if (chromaShift == 1) {
        for (; j + kPixelsPerStep <= width; j += kPixelsPerStep) {
            const __m128i chroma = _mm_unpacklo_epi64(load8(cb + j / 2), load8(cr + j / 2));
            pixel_shuffle::interleave3x16HalfChroma(load16(y + j), chroma, out + 3 * j);
        }
    }
    const BYTE* rest[3] = {y + j, cb + (j >> chromaShift), cr + (j >> chromaShift)};
    interleave3Scalar(rest, chromaShift, width - j, out + 3 * j);
}

#endif
