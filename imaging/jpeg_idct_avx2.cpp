// The inverse transform of jpeg_idct.cpp with eight lines at once in AVX2:
// the same steps in 32-bit lanes, so that every sample equals the scalar one.
#include "imaging/jpeg_idct.h"

#if QV_HAVE_AVX2_KERNELS

#include <immintrin.h>

namespace {

// The low 16 bits of each lane, signed, times c (which fits 15 bits), plus
// 4096, shifted right by 13: madd multiplies the low halves by c and the high
// halves by 0.
QV_TARGET_AVX2 inline __m256i mul(__m256i a, int c)
{
    const __m256i product = _mm256_madd_epi16(a, _mm256_set1_epi32(c));
    return _mm256_srai_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(4096)), 13);
}

// One pass over eight lines side by side: x[i] holds value i of every line.
QV_TARGET_AVX2 inline void transformLines(__m256i x[8])
{
    const __m256i tmp10 = _mm256_add_epi32(x[0], x[4]);
    const __m256i tmp11 = _mm256_sub_epi32(x[0], x[4]);
    const __m256i tmp13 = _mm256_add_epi32(x[2], x[6]);
    const __m256i tmp12 = _mm256_sub_epi32(mul(_mm256_sub_epi32(x[2], x[6]), 11585), tmp13);

    const __m256i tmp0 = _mm256_add_epi32(tmp10, tmp13);
    const __m256i tmp3 = _mm256_sub_epi32(tmp10, tmp13);
    const __m256i tmp1 = _mm256_add_epi32(tmp11, tmp12);
    const __m256i tmp2 = _mm256_sub_epi32(tmp11, tmp12);

    const __m256i z13 = _mm256_add_epi32(x[5], x[3]);
    const __m256i z10 = _mm256_sub_epi32(x[5], x[3]);
    const __m256i z11 = _mm256_add_epi32(x[1], x[7]);
    const __m256i z12 = _mm256_sub_epi32(x[1], x[7]);
    const __m256i tmp7 = _mm256_add_epi32(z11, z13);

    const __m256i z5 = mul(_mm256_sub_epi32(z10, z12), 6270);
    const __m256i t6 = _mm256_sub_epi32(_mm256_sub_epi32(mul(z12, 8867), tmp7), z5);
    const __m256i tmp5 = _mm256_sub_epi32(mul(_mm256_sub_epi32(z11, z13), 11585), t6);
    const __m256i t4 = _mm256_sub_epi32(_mm256_add_epi32(z5, tmp5), mul(z10, 21407));

    x[0] = _mm256_add_epi32(tmp0, tmp7);
    x[7] = _mm256_sub_epi32(tmp0, tmp7);
    x[1] = _mm256_add_epi32(tmp1, t6);
    x[6] = _mm256_sub_epi32(tmp1, t6);
    x[2] = _mm256_add_epi32(tmp2, tmp5);
    x[5] = _mm256_sub_epi32(tmp2, tmp5);
    x[4] = _mm256_add_epi32(tmp3, t4);
    x[3] = _mm256_sub_epi32(tmp3, t4);
}

// Rows become columns.
QV_TARGET_AVX2 inline void transpose(__m256i x[8])
{
    const __m256i a0 = _mm256_unpacklo_epi32(x[0], x[1]);
    const __m256i a1 = _mm256_unpackhi_epi32(x[0], x[1]);
    const __m256i a2 = _mm256_unpacklo_epi32(x[2], x[3]);
    const __m256i a3 = _mm256_unpackhi_epi32(x[2], x[3]);
    const __m256i a4 = _mm256_unpacklo_epi32(x[4], x[5]);
    const __m256i a5 = _mm256_unpackhi_epi32(x[4], x[5]);
    const __m256i a6 = _mm256_unpacklo_epi32(x[6], x[7]);
    const __m256i a7 = _mm256_unpackhi_epi32(x[6], x[7]);
    const __m256i b0 = _mm256_unpacklo_epi64(a0, a2);
    const __m256i b1 = _mm256_unpackhi_epi64(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi64(a1, a3);
    const __m256i b3 = _mm256_unpackhi_epi64(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi64(a4, a6);
    const __m256i b5 = _mm256_unpackhi_epi64(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi64(a5, a7);
    const __m256i b7 = _mm256_unpackhi_epi64(a5, a7);
    x[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
    x[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
    x[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
    x[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
    x[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
    x[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
    x[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
    x[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

// Four rows of samples, clamp((x + 4112) >> 5, 0, 255): saturating to 16 bits
// and then to 8 bits clamps the same.
QV_TARGET_AVX2 inline void storeRows(const __m256i* x, BYTE* dst, DWORD stride)
{
    const __m256i round = _mm256_set1_epi32(4112);
    __m256i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm256_srai_epi32(_mm256_add_epi32(x[i], round), 5);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
    // Each row's first four samples lie in the low half, its last four in the high.
    const __m256i rows = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m128i r01 = _mm256_castsi256_si128(rows);
    const __m128i r23 = _mm256_extracti128_si256(rows, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), r01);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_unpackhi_epi64(r01, r01));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * stride), r23);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * stride), _mm_unpackhi_epi64(r23, r23));
}

} // namespace

QV_TARGET_AVX2 void inverseTransformAvx2(LONG block[64], BYTE* dst, DWORD stride)
{
    __m256i x[8];
    for (int i = 0; i < 8; ++i) {
        __m256i* row = reinterpret_cast<__m256i*>(block + 8 * i);
        x[i] = _mm256_loadu_si256(row);
        _mm256_storeu_si256(row, _mm256_setzero_si256());
    }
    transformLines(x);  // the columns
    transpose(x);
    transformLines(x);  // the rows
    transpose(x);
    storeRows(x, dst, stride);
    storeRows(x + 4, dst + 4 * stride, stride);
}

#endif
