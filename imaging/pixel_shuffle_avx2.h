// Byte shuffles of 3-byte pixels for the vector kernels: sixteen pixels split
// into their three planes and put together again; and the unaligned loads
// and stores they work with. Included only by sources
// that build AVX2 kernels; every function here carries the AVX2 target.
#pragma once

#include "imaging/simd_target.h"

#if QV_HAVE_AVX2_KERNELS

#include <array>
#include <cstdint>
#include <immintrin.h>

namespace pixel_shuffle {

// A shuffle mask as 16 bytes; 0x80 clears the lane.
using Mask = std::array<int8_t, 16>;

// The lanes of output chunk `chunk` (of three 16-byte chunks of interleaved
// pixels) that come from plane `plane`, at their pixel index; the other
// lanes cleared.
constexpr Mask interleaveMask(int chunk, int plane)
{
    Mask m{};
    for (int b = 0; b < 16; ++b) {
        const int pos = 16 * chunk + b;
        m[b] = static_cast<int8_t>(pos % 3 == plane ? pos / 3 : -128);
    }
    return m;
}

// The chroma lanes of output chunk `chunk` for pixels (y[p], cb[p / 2],
// cr[p / 2]), taken from one register with cb in its low and cr in its high
// half; the luma lanes cleared.
constexpr Mask halfChromaMask(int chunk)
{
    Mask m{};
    for (int b = 0; b < 16; ++b) {
        const int pos = 16 * chunk + b;
        const int half = (pos / 3) >> 1;
        m[b] = static_cast<int8_t>(pos % 3 == 0 ? -128 : pos % 3 == 1 ? half : 8 + half);
    }
    return m;
}

// The lanes of plane `plane` that chunk `chunk` of the input holds, moved to
// their pixel index; the other lanes cleared.
constexpr Mask deinterleaveMask(int chunk, int plane)
{
    Mask m{};
    for (int p = 0; p < 16; ++p) {
        const int pos = 3 * p + plane - 16 * chunk;
        m[p] = static_cast<int8_t>(pos >= 0 && pos < 16 ? pos : -128);
    }
    return m;
}

QV_TARGET_AVX2 inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

QV_TARGET_AVX2 inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

QV_TARGET_AVX2 inline void store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

QV_TARGET_AVX2 inline __m128i load(const Mask& m)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data()));
}

QV_TARGET_AVX2 inline __m128i take(__m128i v, const Mask& m)
{
    return _mm_shuffle_epi8(v, load(m));
}

// Sixteen pixels (a[p], b[p], c[p]) as 48 bytes at out.
QV_TARGET_AVX2 inline void interleave3x16(__m128i a, __m128i b, __m128i c, uint8_t* out)
{
    static constexpr Mask kMasks[3][3] = {
        {interleaveMask(0, 0), interleaveMask(0, 1), interleaveMask(0, 2)},
        {interleaveMask(1, 0), interleaveMask(1, 1), interleaveMask(1, 2)},
        {interleaveMask(2, 0), interleaveMask(2, 1), interleaveMask(2, 2)},
    };
    for (int k = 0; k < 3; ++k) {
        store16(out + 16 * k, _mm_or_si128(_mm_or_si128(take(a, kMasks[k][0]), take(b, kMasks[k][1])), take(c, kMasks[k][2])));
    }
}

// Sixteen pixels (y[p], cb[p / 2], cr[p / 2]) as 48 bytes at out; chroma
// holds cb[0..7] in its low half and cr[0..7] in its high half.
QV_TARGET_AVX2 inline void interleave3x16HalfChroma(__m128i y, __m128i chroma, uint8_t* out)
{
    static constexpr Mask kLuma[3] = {interleaveMask(0, 0), interleaveMask(1, 0), interleaveMask(2, 0)};
    static constexpr Mask kChroma[3] = {halfChromaMask(0), halfChromaMask(1), halfChromaMask(2)};
    for (int k = 0; k < 3; ++k) {
        store16(out + 16 * k, _mm_or_si128(take(y, kLuma[k]), take(chroma, kChroma[k])));
    }
}

// The 48 bytes of sixteen pixels at in, split into their three planes.
QV_TARGET_AVX2 inline void deinterleave3x16(const uint8_t* in, __m128i& a, __m128i& b, __m128i& c)
{
    static constexpr Mask kMasks[3][3] = {
        {deinterleaveMask(0, 0), deinterleaveMask(1, 0), deinterleaveMask(2, 0)},
        {deinterleaveMask(0, 1), deinterleaveMask(1, 1), deinterleaveMask(2, 1)},
        {deinterleaveMask(0, 2), deinterleaveMask(1, 2), deinterleaveMask(2, 2)},
    };
    const __m128i v0 = load16(in);
    const __m128i v1 = load16(in + 16);
    const __m128i v2 = load16(in + 32);
    __m128i* planes[3] = {&a, &b, &c};
    for (int p = 0; p < 3; ++p)
        *planes[p] = _mm_or_si128(_mm_or_si128(take(v0, kMasks[p][0]), take(v1, kMasks[p][1])), take(v2, kMasks[p][2]));
}

} // namespace pixel_shuffle

#endif
