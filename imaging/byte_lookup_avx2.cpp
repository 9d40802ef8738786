// A 256-entry lookup as sixteen 16-entry shuffles, 32 bytes at a time. For
// step k the bytes are lowered by 16 k and raised by 0x70 with saturation:
// only bytes whose high nibble is k land in 0x70..0x7F, which selects their
// low nibble in part k of the table; every other byte has its top bit set,
// which the shuffle turns into 0. The sixteen results are ORed.
#include "imaging/byte_lookup.h"

#if QV_HAVE_AVX2_KERNELS

#include <immintrin.h>

QV_TARGET_AVX2 void lookupBytesAvx2(const BYTE table[256], const BYTE* in, BYTE* out, DWORD n)
{
    __m256i parts[16];
    for (int k = 0; k < 16; ++k)
        parts[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i step = _mm256_set1_epi8(16);
    const __m256i select = _mm256_set1_epi8(0x70);
    DWORD i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i r = _mm256_setzero_si256();
        for (int k = 0; k < 16; ++k) {
            r = _mm256_or_si256(r, _mm256_shuffle_epi8(parts[k], _mm256_adds_epu8(v, select)));
            v = _mm256_sub_epi8(v, step);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
    }
    lookupBytesScalar(table, in + i, out + i, n - i);
}

#endif
