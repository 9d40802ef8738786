// Mirroring with byte shuffles, sixteen pixels a block: one 16-byte block of
// grey pixels or three of colour ones, the pixels beyond the last whole block
// mirrored the scalar way. The source is taken from its start and the
// destination written from its end: the processor fetches ahead of a read
// that goes up through memory, not of one that goes down, and a store costs
// the same either way. The streaming kernels first bring the destination to
// a block boundary with a scalar head, so that their stores are aligned.
#include "imaging/mirror_pixels.h"

#if QV_HAVE_AVX2_KERNELS

#include "imaging/pixel_shuffle_avx2.h"

#include <algorithm>
#include <cstdint>

using pixel_shuffle::load16;
using pixel_shuffle::Mask;
using pixel_shuffle::store16;
using pixel_shuffle::take;

namespace {

constexpr uintptr_t kBlock = 16;

// The lanes of output block `out` of sixteen mirrored 3-byte pixels that come
// from input block `in` of the sixteen source pixels; the others cleared.
constexpr Mask reverseColourMask(int out, int in)
{
    Mask m{};
    for (int b = 0; b < 16; ++b) {
        const int o = 16 * out + b;
        const int s = 3 * (15 - o / 3) + o % 3;
        m[b] = static_cast<int8_t>(s / 16 == in ? s % 16 : -128);
    }
    return m;
}

QV_TARGET_AVX2 inline void stream16(BYTE* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }

// Bytes from `dst` to its next block boundary.
DWORD toBoundary(const BYTE* dst) { return static_cast<DWORD>((kBlock - (reinterpret_cast<uintptr_t>(dst) & (kBlock - 1))) & (kBlock - 1)); }

// The row in blocks written by `Store`, after the first `head` destination
// pixels, which go the scalar way.
template <void (*Store)(BYTE*, __m128i)>
QV_TARGET_AVX2 inline void mirrorGreyBlocks(const BYTE* src, BYTE* dst, DWORD width, DWORD head)
{
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const DWORD end = head + (width - head) / 16 * 16;
    mirrorKernelScalar(1)(src, dst + end, width - end);
    for (DWORD j = end; j > head;) {
        j -= 16;
        Store(dst + j, _mm_shuffle_epi8(load16(src + width - 16 - j), reverse));
    }
    mirrorKernelScalar(1)(src + width - head, dst, head);
}

template <void (*Store)(BYTE*, __m128i)>
QV_TARGET_AVX2 inline void mirrorColourBlocks(const BYTE* src, BYTE* dst, DWORD width, DWORD head)
{
    static constexpr Mask k0b = reverseColourMask(0, 1), k0c = reverseColourMask(0, 2);
    static constexpr Mask k1a = reverseColourMask(1, 0), k1b = reverseColourMask(1, 1), k1c = reverseColourMask(1, 2);
    static constexpr Mask k2a = reverseColourMask(2, 0), k2b = reverseColourMask(2, 1);
    const DWORD end = head + (width - head) / 16 * 16;
    mirrorKernelScalar(3)(src, dst + 3 * end, width - end);
    for (DWORD j = end; j > head;) {
        j -= 16;
        const BYTE* s = src + 3 * (width - 16 - j);
        const __m128i a = load16(s), b = load16(s + 16), c = load16(s + 32);
        BYTE* d = dst + 3 * j;
        Store(d + 32, _mm_or_si128(take(a, k2a), take(b, k2b)));
        Store(d + 16, _mm_or_si128(_mm_or_si128(take(a, k1a), take(b, k1b)), take(c, k1c)));
        Store(d, _mm_or_si128(take(b, k0b), take(c, k0c)));
    }
    mirrorKernelScalar(3)(src + 3 * (width - head), dst, head);
}

}  // namespace

QV_TARGET_AVX2 void mirrorGreyAvx2(const BYTE* src, BYTE* dst, DWORD width) { mirrorGreyBlocks<store16>(src, dst, width, 0); }

QV_TARGET_AVX2 void mirrorColourAvx2(const BYTE* src, BYTE* dst, DWORD width) { mirrorColourBlocks<store16>(src, dst, width, 0); }

QV_TARGET_AVX2 void mirrorGreyStreamAvx2(const BYTE* src, BYTE* dst, DWORD width)
{
    mirrorGreyBlocks<stream16>(src, dst, width, std::min(toBoundary(dst), width));
}

QV_TARGET_AVX2 void mirrorColourStreamAvx2(const BYTE* src, BYTE* dst, DWORD width)
{
    // 3 x head pixels reach the boundary: 11 is the inverse of 3 modulo 16.
    constexpr DWORD kInverseOfThree = 11;
    const DWORD head = std::min(static_cast<DWORD>((toBoundary(dst) * kInverseOfThree) & (kBlock - 1)), width);
    mirrorColourBlocks<stream16>(src, dst, width, head);
}

#endif
