#include "imaging/jpeg_idct.h"

#include <cstdint>
#include <cstring>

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

// One line of eight values, `step` apart.
inline void transformLine(LONG* x, int step)
{
    LONG& x0 = x[0];
    LONG& x1 = x[step];
    LONG& x2 = x[2 * step];
    LONG& x3 = x[3 * step];
    LONG& x4 = x[4 * step];
    LONG& x5 = x[5 * step];
    LONG& x6 = x[6 * step];
    LONG& x7 = x[7 * step];

    // A line without AC terms comes out flat; the full steps give the same.
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        x1 = x2 = x3 = x4 = x5 = x6 = x7 = x0;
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

    x0 = tmp0 + tmp7;
    x7 = tmp0 - tmp7;
    x1 = tmp1 + t6;
    x6 = tmp1 - t6;
    x2 = tmp2 + tmp5;
    x5 = tmp2 - tmp5;
    x4 = tmp3 + t4;
    x3 = tmp3 - t4;
}

// Level shift (128 * 32) and rounding (16) before dropping the 5 fraction bits.
constexpr LONG kLevelShiftRound = 4112;

inline BYTE toSample(LONG x)
{
    const LONG v = (x + kLevelShiftRound) >> 5;
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void inverseTransform(LONG block[64])
{
    for (int c = 0; c < 8; ++c) transformLine(block + c, 8);
    for (int r = 0; r < 8; ++r) transformLine(block + 8 * r, 1);
}

void storeSamples(const LONG block[64], BYTE* dst, DWORD stride)
{
    for (int r = 0; r < 8; ++r, dst += stride)
        for (int c = 0; c < 8; ++c) dst[c] = toSample(block[8 * r + c]);
}

void storeFlatBlock(LONG dc, BYTE* dst, DWORD stride)
{
    const BYTE s = toSample(dc);
    for (int r = 0; r < 8; ++r, dst += stride) std::memset(dst, s, 8);
}
