/*
 * Converts rows of 3-byte pixels between YCbCr, RGB, an 8-bit L*a*b* and lightness-hue-saturation
 * in integer arithmetic. syccRowConverter turns a mode into a row function, and the scalar ones
 * walk the row through convertPixels, which hands each pixel to a small kernel. The L*a*b* kernels
 * also read a gamma table, which syccBuildGammaTable must have filled for the same mode, since the
 * two directions bend opposite ways.
 */
#include "imaging/sycc_convert.h"

#include "imaging/cpu_features.h"
#include "imaging/sycc_tables.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t clamp8(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

struct Rgb {
    int r, g, b;
};

// The green terms are added while still scaled by 16 and rounded once. The sums are left unclamped
// and can leave 0..255, so callers clamp before storing or indexing.
Rgb yccToRgb(const SyccTables& t, int y, int cb, int cr)
{
    return {y + t.crToR[cr], y + ((t.cbToG[cb] + t.crToG[cr] + 8) >> 4), y + t.cbToB[cb]};
}

void rgbToYcc(const SyccTables& t, int r, int g, int b, uint8_t* out)
{
    // The weights add up to slightly more than 1: white gives (1236 + 2409 + 465 + 8) >> 4 = 257,
    // clamped to 255. The clamp also keeps both differences within -255..255, the range of the
    // chroma tables.
    const int y = clamp8((t.lumaR[r] + t.lumaG[g] + t.lumaB[b] + 8) >> 4);
    out[0] = static_cast<uint8_t>(y);
    out[1] = t.diffToCb[b - y + kSyccDiffBias];
    out[2] = t.diffToCr[r - y + kSyccDiffBias];
}

// Row `row` of a 16.16 matrix applied to (a, b, c).
int applyRow(const int32_t (&m)[3][3], int row, int a, int b, int c)
{
    return (m[row][0] * a + m[row][1] * b + m[row][2] * c + 0x8000) >> 16;
}

// Near-neutral pixels snap to grey, and the brightest greys to white, so that
// paper white stays white after the round trip through L*a*b*.
void snapNeutral(int& y, int& cb, int& cr)
{
    // The lift comes first, so the thresholds below test lifted luma: 240 becomes 247, and with
    // both chroma values within 3 of 128 the pixel turns white. Coloured pixels are lifted too.
    if (y >= kHighlightFirst) y = highlightTable[y - kHighlightFirst];
    const int dCb = std::abs(cb - 128), dCr = std::abs(cr - 128);
    const auto grey = [&](int below, int newY) {
        if (dCb < below && dCr < below) {
            y = newY;
            cb = cr = 128;
        }
    };
    if (y == 255) grey(5, 255);
    else if (y >= 241) grey(4, 255);
    else if (y >= 231) grey(3, 250);
    else if (y >= 221) grey(3, 240);
    else if (y >= 61) grey(3, y);
}

void yccToLab(const SyccTables& t, const uint8_t gamma[256], const uint8_t* p, uint8_t* out)
{
    int y = p[0], cb = p[1], cr = p[2];
    snapNeutral(y, cb, cr);
    const Rgb c = yccToRgb(t, y, cb, cr);
    const int r = gamma[clamp8(c.r)], g = gamma[clamp8(c.g)], b = gamma[clamp8(c.b)];
    const int x = clamp8(applyRow(rgbToXyz, 0, r, g, b));
    const int yv = clamp8(applyRow(rgbToXyz, 1, r, g, b));
    const int z = clamp8(applyRow(rgbToXyz, 2, r, g, b));
    int l = t.lstarTable[yv];
    int fX = t.cubeRootTable[x];
    const int fY = t.cubeRootTable[yv], fZ = t.cubeRootTable[z];
    // 1544 = 96 x 16 + 8 puts neutral b* at 96 and rounds the shift. A result below 0 cannot be
    // stored, so its excess moves elsewhere: at -10, l gains 5 and fX loses 60, lowering a*.
    const int bStar = (fY - fZ + 1544) >> 4;
    out[2] = clamp8(bStar);
    if (bStar < 0) {
        l = clamp8(l - (bStar >> 1));
        fX += 6 * bStar;
    }
    const int diff = fX - fY;
    out[1] = clamp8((3 * diff - (diff >> 4) + 2056) >> 4);
    out[0] = static_cast<uint8_t>(l);
}

void labToYcc(const SyccTables& t, const uint8_t gamma[256], const uint8_t* p, uint8_t* out)
{
    const int l = p[0], a = p[1], b = p[2];
    const int yl = t.lstarInvTable[l];
    const int fy = (t.cubeRootTable[yl] + 8) >> 4;
    // Undoes the a* scaling of yccToLab, whose factor is 3 - 1/16: 22282 / 65536 is about 0.34,
    // its reciprocal, and 2819328 is 128 x 22282 less one half for rounding.
    const int x = t.cubeTable[clamp8(((a * 22282 - 2819328) >> 16) + fy)];
    const int z = t.cubeTable[clamp8(fy - b + 96)];
    const int r = gamma[clamp8(applyRow(xyzToRgb, 0, x, yl, z))];
    const int g = gamma[clamp8(applyRow(xyzToRgb, 1, x, yl, z))];
    const int bl = gamma[clamp8(applyRow(xyzToRgb, 2, x, yl, z))];
    rgbToYcc(t, r, g, bl, out);
}

void rgbToHls(const uint8_t* p, uint8_t* out)
{
    const int r = p[0], g = p[1], b = p[2];
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int d = mx - mn;
    const int l = (mx + mn) >> 1;
    int h = 0, s = 0;
    // A spread of 1 counts as grey. Beyond that q cannot be 0, as max + min is then neither 0 nor
    // 510. For (200, 100, 50), d = 150 and q = 250 give l = 125, s = 153, h = 14.
    if (d > 1) {
        const int q = l > 127 ? 510 - (mx + mn) : mx + mn;
        s = (d * 510 / q + 1) >> 1;
        int numerator, base;
        if (r == mx) numerator = g - b, base = 0;
        else if (g == mx) numerator = b - r, base = 1365;
        else numerator = r - g, base = 2730;
        // A full turn is 4096 before the shift. Reds with more blue than green come out negative
        // and wrap in the byte: -14 is stored as 242.
        h = ((numerator * 2048) / (3 * d) + base + 8) >> 4;
    }
    out[0] = static_cast<uint8_t>(l);
    out[1] = static_cast<uint8_t>(h);
    out[2] = static_cast<uint8_t>(s);
}

void hlsToRgb(const uint8_t* p, uint8_t* out)
{
    const int l = p[0], h = p[1], s = p[2];
    const int sector = (6 * h) >> 8;
    int f = (6 * h) & 255;
    if (sector & 1) f = 256 - f;
    // Levels carry six fraction bits, and e is close to ss x ls / (64 x 255). For (125, 14, 153),
    // hi, mid and lo are 12825, 6362 and 3207, hence (200, 99, 50).
    const int ls = l * 64 + 16, ss = s * 64;
    const int t = ss * ls;
    const int e = (t + (t >> 8)) >> 14;
    const int hi = ls <= 8144 ? ls + e : ls + ss - e;
    const int lo = 2 * ls - hi;
    const int mid = lo + (((hi - lo) * f) >> 8);
    const uint8_t h8 = static_cast<uint8_t>((hi + 32) >> 6);
    const uint8_t l8 = static_cast<uint8_t>((lo + 32) >> 6);
    const uint8_t m8 = static_cast<uint8_t>((mid + 32) >> 6);
    // Which of the three levels each channel takes, by hue sector.
    static constexpr uint8_t kOrder[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    const uint8_t level[3] = {h8, m8, l8};
    for (int c = 0; c < 3; ++c) out[c] = level[kOrder[sector][c]];
}

} // namespace

void syccBuildGammaTable(int32_t mode, float g, uint8_t table[256])
{
    // The exponent ends up as g itself towards L*a*b* and 1 / g on the way back: at 2.2, level 128
    // becomes 56 or 186.
    if (mode == kSyccYccToLab) g = 1.0f / g;
    const bool curve = (mode == kSyccYccToLab || mode == kSyccLabToYcc) && g != 1.0f;
    const float exponent = 1.0f / g;
    for (int i = 0; i < 256; ++i) {
        if (!curve) {
            table[i] = static_cast<uint8_t>(i);
            continue;
        }
        const float x = static_cast<float>(i) / 255.0f;
        // At 2.2 the root curve alone would lift level 1 to about 21; the limit makes it 4.
        int v = static_cast<int>(255.0 * std::pow(static_cast<double>(x), static_cast<double>(exponent)) + 0.5);
        // Near black a root curve would be near vertical; its slope is held to 4.
        if (exponent < 1.0f) v = std::min(v, 4 * i);
        table[i] = clamp8(v);
    }
}

namespace {

// Every pixel of a row through one conversion: the mode is chosen once per
// row, not once per pixel.
template <class Convert>
void convertPixels(const uint8_t* in, uint8_t* out, uint32_t pixels, Convert convert)
{
    for (uint32_t i = 0; i < pixels; ++i, in += 3, out += 3) convert(in, out);
}

} // namespace

// Also finishes rows for the AVX2 kernel: of 35 pixels, 32 go through the vectors and 3 through
// here. A change of rounding must be made in both, or a row's tail would differ from the rest.
void yccToRgbRowScalar(const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    const SyccTables& t = syccTables();
    convertPixels(in, out, pixels, [&t](const uint8_t* p, uint8_t* o) {
        const Rgb c = yccToRgb(t, p[0], p[1], p[2]);
        o[0] = clamp8(c.r);
        o[1] = clamp8(c.g);
        o[2] = clamp8(c.b);
    });
}

namespace {

// The YCbCr to RGB kernels need no gamma table.
void yccToRgbRowScalarMode(const uint8_t*, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    yccToRgbRowScalar(in, out, pixels);
}

#if QV_HAVE_AVX2_KERNELS
void yccToRgbRowAvx2Mode(const uint8_t*, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    yccToRgbRowAvx2(in, out, pixels);
}
#endif

void rgbToYccRow(const uint8_t*, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    const SyccTables& t = syccTables();
    convertPixels(in, out, pixels, [&t](const uint8_t* p, uint8_t* o) { rgbToYcc(t, p[0], p[1], p[2], o); });
}

void swapOuterRow(const uint8_t*, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    convertPixels(in, out, pixels, [](const uint8_t* p, uint8_t* o) {
        const uint8_t p0 = p[0], p1 = p[1], p2 = p[2];
        o[0] = p2;
        o[1] = p1;
        o[2] = p0;
    });
}

void yccToLabRow(const uint8_t* gamma, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    const SyccTables& t = syccTables();
    convertPixels(in, out, pixels, [&](const uint8_t* p, uint8_t* o) { yccToLab(t, gamma, p, o); });
}

void labToYccRow(const uint8_t* gamma, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    const SyccTables& t = syccTables();
    convertPixels(in, out, pixels, [&](const uint8_t* p, uint8_t* o) { labToYcc(t, gamma, p, o); });
}

void rgbToHlsRow(const uint8_t*, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    convertPixels(in, out, pixels, rgbToHls);
}

void hlsToRgbRow(const uint8_t*, const uint8_t* in, uint8_t* out, uint32_t pixels)
{
    convertPixels(in, out, pixels, hlsToRgb);
}

} // namespace

// A new mode needs a case here and, if it uses a tone curve, a place in the curve test of
// syccBuildGammaTable.
SyccRowFn syccRowConverter(int32_t mode)
{
    switch (mode) {
    case kSyccYccToRgb: return QV_CHOOSE_KERNEL(yccToRgbRowScalarMode, yccToRgbRowAvx2Mode);
    case kSyccRgbToYcc: return rgbToYccRow;
    case kSyccSwapOuter: return swapOuterRow;
    case kSyccYccToLab: return yccToLabRow;
    case kSyccLabToYcc: return labToYccRow;
    case kSyccRgbToHls: return rgbToHlsRow;
    case kSyccHlsToRgb: return hlsToRgbRow;
    default: return nullptr;
    }
}
