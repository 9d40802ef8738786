#include "imaging/jpeg_idct.h"

#include <cstdint>
#include <cstring>

#include "imaging/cpu_features.h"

namespace {

// 1.414214, 1.082392, 0.765367 and 2.613126 in 13-bit fixed point.
constexpr LONG kFix1_414 = 11585;
constexpr LONG kFix1_082 = 8867;
constexpr LONG kFix0_765 = 6270;
constexpr LONG kFix2_613 = 21407;

// The low 16 bits of a, signed, times c, rounded and descaled by 13 bits:
// the arithmetic of the 16-bit multiplier the transform was written for.
inline LONG mul(LONG a, LONG c)
{
    return (static_cast<int16_t>(a) * c + 4096) >> 13;
}

// One line of eight values `step` apart at in, transformed; value i of the
// result goes to put(i, value). With kFlatShortcut a line without AC terms
// goes to flat(x0) instead (the full steps would give x0 eight times); without
// it the steps have no branch, so that lines side by side vectorise.
template <bool kFlatShortcut, class Put, class Flat>
[[gnu::always_inline]] inline void transformLine(const LONG* in, int step, Put put, Flat flat)
{
    const LONG x0 = in[0];
    const LONG x1 = in[step];
    const LONG x2 = in[2 * step];
    const LONG x3 = in[3 * step];
    const LONG x4 = in[4 * step];
    const LONG x5 = in[5 * step];
    const LONG x6 = in[6 * step];
    const LONG x7 = in[7 * step];

    if (kFlatShortcut && (x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        flat(x0);
        return;
    }

    const LONG tmp10 = x0 + x4;
    const LONG tmp11 = x0 - x4;
    const LONG tmp13 = x2 + x6;
    const LONG tmp12 = mul(x2 - x6, kFix1_414) - tmp13;

    const LONG tmp0 = tmp10 + tmp13;
    const LONG tmp3 = tmp10 - tmp13;
    const LONG tmp1 = tmp11 + tmp12;
    const LONG tmp2 = tmp11 - tmp12;

    const LONG z13 = x5 + x3;
    const LONG z10 = x5 - x3;
    const LONG z11 = x1 + x7;
    const LONG z12 = x1 - x7;
    const LONG tmp7 = z11 + z13;

    const LONG z5 = mul(z10 - z12, kFix0_765);
    const LONG t6 = mul(z12, kFix1_082) - tmp7 - z5;
    const LONG tmp5 = mul(z11 - z13, kFix1_414) - t6;
    const LONG t4 = z5 + tmp5 - mul(z10, kFix2_613);

    put(0, tmp0 + tmp7);
    put(7, tmp0 - tmp7);
    put(1, tmp1 + t6);
    put(6, tmp1 - t6);
    put(2, tmp2 + tmp5);
    put(5, tmp2 - tmp5);
    put(4, tmp3 + t4);
    put(3, tmp3 - t4);
}

// Level shift (128 * 32) and rounding (16) before dropping the 5 fraction bits.
constexpr LONG kLevelShiftRound = 4112;

inline BYTE toSample(LONG x)
{
    const LONG v = (x + kLevelShiftRound) >> 5;
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void inverseTransformScalar(LONG block[64], BYTE* dst, DWORD stride)
{
    // Columns into a transposed workspace: columns[8 * c + r] is row r of column c.
    LONG columns[64];
    for (int c = 0; c < 8; ++c) {
        LONG* col = columns + 8 * c;
        transformLine<true>(
            block + c, 8, [col](int i, LONG v) { col[i] = v; },
            [col](LONG x0) {
                for (int i = 0; i < 8; ++i) col[i] = x0;
            });
    }
    // Then the eight rows side by side: value k of row r lands in out[k][r].
    LONG out[8][8];
    for (int r = 0; r < 8; ++r)
        transformLine<false>(
            columns + r, 8, [&out, r](int k, LONG v) { out[k][r] = v; }, [](LONG) {});
    for (int r = 0; r < 8; ++r, dst += stride) {
        // A row's eight samples are gathered in one word and stored at once.
        uint64_t samples = 0;
        for (int k = 0; k < 8; ++k) samples |= uint64_t{toSample(out[k][r])} << (8 * k);
        std::memcpy(dst, &samples, 8);
    }
    std::memset(block, 0, 64 * sizeof *block);
}

void storeFlatBlock(LONG dc, BYTE* dst, DWORD stride)
{
    const BYTE s = toSample(dc);
    for (int r = 0; r < 8; ++r, dst += stride) std::memset(dst, s, 8);
}

InverseTransformFn inverseTransformKernel()
{
    return QV_CHOOSE_KERNEL(inverseTransformScalar, inverseTransformAvx2);
}
