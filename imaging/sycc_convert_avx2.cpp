// YCbCr to RGB sixteen pixels at a time. The shared tables' entries are
// reproduced by integer formulas, each equal to its table for all 256
// indices, so that every pixel equals the scalar kernel's.
#include "imaging/sycc_convert.h"

#if QV_HAVE_AVX2_KERNELS

#include "imaging/pixel_shuffle_avx2.h"

namespace {

constexpr uint32_t kPixelsPerStep = 16;

// c x k + bias, shifted right by `shift`: crToR (1433, 484, 10) and cbToB
// (1815, 510, 10) for c = chroma - 128.
QV_TARGET_AVX2 inline __m256i scaled(__m256i c, int k, int bias, int shift)
{
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(c, _mm256_set1_epi32(k)), _mm256_set1_epi32(bias)),
                             shift);
}

// The green tables truncate towards zero: the scaled magnitude, given the
// sign opposite to c's. cbToG (1409, 61, 8), crToG (23501, 0, 11).
QV_TARGET_AVX2 inline __m256i greenPart(__m256i c, int k, int bias, int shift)
{
    const __m256i magnitude = scaled(_mm256_abs_epi32(c), k, bias, shift);
    return _mm256_sign_epi32(magnitude, _mm256_sub_epi32(_mm256_setzero_si256(), c));
}

struct Rgb8 {
    __m256i r, g, b;
};

// Eight pixels from Y, Cb, Cr widened to 32-bit lanes.
QV_TARGET_AVX2 inline Rgb8 convert8(__m256i y, __m256i cb, __m256i cr)
{
    const __m256i bias = _mm256_set1_epi32(128);
    cb = _mm256_sub_epi32(cb, bias);
    cr = _mm256_sub_epi32(cr, bias);
    const __m256i green = _mm256_add_epi32(_mm256_add_epi32(greenPart(cb, 1409, 61, 8), greenPart(cr, 23501, 0, 11)),
                                           _mm256_set1_epi32(8));
    return {_mm256_add_epi32(y, scaled(cr, 1433, 484, 10)), _mm256_add_epi32(y, _mm256_srai_epi32(green, 4)),
            _mm256_add_epi32(y, scaled(cb, 1815, 510, 10))};
}

// Sixteen 32-bit values clamped to bytes, in order.
QV_TARGET_AVX2 inline __m128i toBytes(__m256i lo, __m256i hi)
{
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

QV_TARGET_AVX2 inline __m256i widenLow(__m128i v)
{
    return _mm256_cvtepu8_epi32(v);
}

QV_TARGET_AVX2 inline __m256i widenHigh(__m128i v)
{
    return _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));
}

} // namespace

QV_TARGET_AVX2 void yccToRgbRowAvx2(const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    uint32_t i = 0;
    for (; i + kPixelsPerStep <= pixels; i += kPixelsPerStep, in += 3 * kPixelsPerStep, out += 3 * kPixelsPerStep) {
        __m128i y, cb, cr;
        pixel_shuffle::deinterleave3x16(in, y, cb, cr);
        const Rgb8 lo = convert8(widenLow(y), widenLow(cb), widenLow(cr));
        const Rgb8 hi = convert8(widenHigh(y), widenHigh(cb), widenHigh(cr));
        pixel_shuffle::interleave3x16(toBytes(lo.r, hi.r), toBytes(lo.g, hi.g), toBytes(lo.b, hi.b), out);
    }
    yccToRgbRowScalar(in, out, pixels - i);
}

#endif
