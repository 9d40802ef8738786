/*
 * Builds the lookup tables and holds the matrices that the colour conversions share. The first
 * syccTables call runs buildTables, which fills the tables in one pass over the byte values and a
 * second over the differences -255..255; later calls return the same constant object.
 */
#include "imaging/sycc_tables.h"

#include <algorithm>
#include <cmath>

const uint8_t highlightTable[256 - kHighlightFirst] = {
    210, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 223, 224, 225, 226, 228,
    230, 232, 233, 234, 235, 237, 238, 239, 240, 242, 243, 244, 245, 246, 247, 248,
    249, 250, 251, 252, 253, 254, 255,
    255, 255, 255, 255, 255, 255, 255,
};

// Each row sums to about 65536, so equal R, G and B give nearly equal X, Y and Z.
const int32_t rgbToXyz[3][3] = {
    {31828, 23233, 10750},
    {14458, 45935, 3486},
    {410, 4011, 61625},
};

const int32_t xyzToRgb[3][3] = {
    {196558, -106018, -26473},
    {-61383, 125598, 1808},
    {4514, -15012, 75832},
};

namespace {

// Add one half and drop the fraction.
int rounded(float v)
{
    // Rounds to nearest only for values of 0 and above, as the cast truncates towards zero.
    return static_cast<int>(v + 0.5f);
}

uint8_t chromaFromDifference(int d, double scale)
{
    int v = static_cast<int>(std::floor(d / scale + 0.5));
    // Small differences become exactly neutral: at scale 1.77243, d = 7 gives 4 and so chroma 128,
    // while d = 8 gives 5 and so 133.
    if (v >= -4 && v <= 4) v = 0;
    return static_cast<uint8_t>(std::clamp(v + 128, 0, 255));
}

SyccTables buildTables()
{
    SyccTables t{};
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        const float cubeRoot = std::pow(x, 1.0f / 3.0f);

        const float lstar = (x > 0.008856f ? 116.0f * cubeRoot - 16.0f : 903.3f * x) * 2.55f;
        t.lstarTable[i] = static_cast<uint8_t>(rounded(std::clamp(lstar, 0.0f, 255.0f)));

        if (i > 7) {
            const float f = (100.0f * x + 16.0f) / 116.0f;
            t.lstarInvTable[i] = static_cast<uint8_t>(rounded(255.0f * f * f * f));
        } else {
            t.lstarInvTable[i] = static_cast<uint8_t>(rounded(static_cast<float>(i) * 0.1107052f));
        }

        const float fx = x > 0.008856f ? cubeRoot : 7.7867f * x + 0.13793103f;
        t.cubeRootTable[i] = static_cast<int16_t>(rounded(fx * 255.0f * 16.0f));
        t.cubeTable[i] = static_cast<uint8_t>(255.0f * x * x * x);

        t.lumaR[i] = static_cast<int16_t>(i * 0.3031589673913043 * 16);
        t.lumaG[i] = static_cast<int16_t>(i * 0.5905694169960474 * 16);
        t.lumaB[i] = static_cast<int16_t>(i * 0.11417675395256917 * 16);

        const int c = i - 128;
        // The AVX2 kernel recomputes these four tables from integer formulas, so a changed factor
        // or rounding here needs matching constants there.
        t.cbToB[i] = static_cast<int16_t>(std::floor(c * 1.77243 + 0.5));
        t.crToR[i] = static_cast<int16_t>(std::floor(c * 1.39946 + 0.5));
        t.cbToG[i] = static_cast<int16_t>(c * -0.344228 * 16);
        t.crToG[i] = static_cast<int16_t>(c * -0.717202 * 16);
    }
    for (int d = -255; d <= 255; ++d) {
        t.diffToCb[d + kSyccDiffBias] = chromaFromDifference(d, 1.77243);
        t.diffToCr[d + kSyccDiffBias] = chromaFromDifference(d, 1.39946);
    }
    return t;
}

} // namespace

const SyccTables& syccTables()
{
    static const SyccTables tables = buildTables();
    return tables;
}
