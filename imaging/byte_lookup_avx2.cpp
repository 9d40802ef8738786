// A 256-entry lookup as sixteen 16-entry shuffles, 32 bytes at a time. For
// step k the bytes are lowered by 16 k and raised by 0x70 with saturation:
// only bytes whose high nibble is k land in 0x70..0x7F, which selects their
// low nibble in part k of the table; every other byte has its top bit set,
// which the shuffle turns into 0. The sixteen results are ORed. Three tables
// in turn are served by splitting 96 bytes into the three bytes of each
// triple, one table each, and putting them together again.
#include "imaging/byte_lookup.h"

#if QV_HAVE_AVX2_KERNELS

#include "imaging/pixel_shuffle_avx2.h"

namespace {

constexpr DWORD kBytesPerStep = 32;
constexpr DWORD kTriplesPerStep = 32;

struct TableParts {
    __m256i part[16];  // entries 16 k .. 16 k + 15 in both halves
};

QV_TARGET_AVX2 inline void loadParts(const BYTE* table, TableParts& t)
{
    for (int k = 0; k < 16; ++k)
        t.part[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
}

QV_TARGET_AVX2 inline __m256i lookup32(const TableParts& t, __m256i v)
{
    const __m256i step = _mm256_set1_epi8(16);
    const __m256i select = _mm256_set1_epi8(0x70);
    __m256i r = _mm256_setzero_si256();
    for (int k = 0; k < 16; ++k) {
        r = _mm256_or_si256(r, _mm256_shuffle_epi8(t.part[k], _mm256_adds_epu8(v, select)));
        v = _mm256_sub_epi8(v, step);
    }
    return r;
}

QV_TARGET_AVX2 inline __m256i join(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

QV_TARGET_AVX2 DWORD lookupOneTable(const BYTE* table, const BYTE* in, BYTE* out, DWORD n)
{
    TableParts t;
    loadParts(table, t);
    DWORD i = 0;
    for (; i + kBytesPerStep <= n; i += kBytesPerStep) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), lookup32(t, v));
    }
    return i;
}

// Whole steps of 32 triples; returns the bytes done, a multiple of three.
QV_TARGET_AVX2 DWORD lookupThreeTables(const BYTE* const tables[kLookupTableCycle], const BYTE* in, BYTE* out,
                                       DWORD n)
{
    TableParts t[kLookupTableCycle];
    for (int k = 0; k < kLookupTableCycle; ++k) loadParts(tables[k], t[k]);
    constexpr DWORD kStepBytes = 3 * kTriplesPerStep;
    DWORD i = 0;
    for (; i + kStepBytes <= n; i += kStepBytes) {
        __m128i lo[3], hi[3];
        pixel_shuffle::deinterleave3x16(in + i, lo[0], lo[1], lo[2]);
        pixel_shuffle::deinterleave3x16(in + i + kStepBytes / 2, hi[0], hi[1], hi[2]);
        __m256i r[3];
        for (int k = 0; k < kLookupTableCycle; ++k) r[k] = lookup32(t[k], join(lo[k], hi[k]));
        pixel_shuffle::interleave3x16(_mm256_castsi256_si128(r[0]), _mm256_castsi256_si128(r[1]),
                                      _mm256_castsi256_si128(r[2]), out + i);
        pixel_shuffle::interleave3x16(_mm256_extracti128_si256(r[0], 1), _mm256_extracti128_si256(r[1], 1),
                                      _mm256_extracti128_si256(r[2], 1), out + i + kStepBytes / 2);
    }
    return i;
}

} // namespace

QV_TARGET_AVX2 void lookupBytesAvx2(const BYTE* const tables[kLookupTableCycle], const BYTE* in, BYTE* out, DWORD n)
{
    // The rest goes on at the start of the cycle: three tables are left on a
    // multiple of three bytes, and one table given thrice may be left anywhere.
    const bool one = tables[0] == tables[1] && tables[1] == tables[2];
    const DWORD done = one ? lookupOneTable(tables[0], in, out, n) : lookupThreeTables(tables, in, out, n);
    lookupBytesScalar(tables, in + done, out + done, n - done);
}

#endif
