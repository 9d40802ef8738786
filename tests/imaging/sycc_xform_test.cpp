/*
 * Checks the colour conversions of syccXform between YCbCr, RGB, HLS and Lab, together with the
 * gamma table behind the Lab modes. Single pixels go through an instance set up with a mode and a
 * gamma, while the exhaustive and HLS round-trip tests call the row converters directly with an
 * identity table. Expected values come from hand-worked pixels, a double-precision formula or a
 * trip there and back. The remaining tests cover rows passed through unchanged, refused input and
 * a run through the pipeline template.
 */
#include "imaging/sycc_convert.h"
#include "imaging/xform_table.h"
#include "tests/imaging/xform_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Pixel = std::array<BYTE, 3>;

// The row converters take a 256-entry table as their first argument; this one leaves values as
// they are. It is built on the first call and is static, so the pointer stays valid after the
// return.
const uint8_t* identity()
{
    static const auto table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
        return t;
    }();
    return table.data();
}

// Sends one pixel through a fresh instance, so nothing carries over between calls. The gamma is
// 16.16 fixed point, and 0 selects the default of 2.2.
Pixel convertPixel(int32_t mode, Pixel p, LONGLONG gamma = 0)
{
    XformUnderTest x(syccXform);
    EXPECT_EQ(x.setUp(pageTraits(1, 24, 3), {mode, gamma}), IP_DONE);
    const Row in(p.begin(), p.end());
    const auto s = x.convert(&in);
    EXPECT_EQ(s.result, IP_MORE_INPUT | IP_IN_ROW | IP_OUT_ROW);
    EXPECT_EQ(s.out.size(), 3u);
    return {s.out[0], s.out[1], s.out[2]};
}

TEST(Sycc, ConvertsKnownPixels)
{
    struct Case { const char* name; int32_t mode; Pixel in; Pixel out; };
    // HLS bytes are stored as lightness, hue, saturation. Pure red has lightness (255 + 0) / 2 =
    // 127, hue 0 and full saturation; {10, 11, 10} has lightness 10.5, cut to 10, and its spread
    // of 1 counts as grey.
    const Case cases[] = {
        {"YCbCr mid grey", kSyccYccToRgb, {128, 128, 128}, {128, 128, 128}},
        {"YCbCr white", kSyccYccToRgb, {255, 128, 128}, {255, 255, 255}},
        {"swap of the outer bytes", kSyccSwapOuter, {1, 2, 3}, {3, 2, 1}},
        {"near grey has no hue or saturation", kSyccRgbToHls, {10, 11, 10}, {10, 0, 0}},
        {"pure red to HLS", kSyccRgbToHls, {255, 0, 0}, {127, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertPixel(c.mode, c.in), c.out);
    }
}

TEST(Sycc, GreyHasNeutralChroma)
{
    for (int v = 0; v < 256; ++v) {
        const Pixel p = convertPixel(kSyccRgbToYcc, {BYTE(v), BYTE(v), BYTE(v)});
        // A grey of 100 should give about 100.79. At 255 the product is about 257, hence the cap
        // at 255.
        EXPECT_NEAR(p[0], std::min(255.0, v * 1.0079), 1) << v;  // the luma weights sum to a little over 1
        EXPECT_EQ(p[1], 128) << v;
        EXPECT_EQ(p[2], 128) << v;
    }
}

TEST(Sycc, NearWhiteSnapsToTheLabOfPureWhite)
{
    const Pixel white = convertPixel(kSyccYccToLab, {255, 128, 128});
    EXPECT_EQ(convertPixel(kSyccYccToLab, {250, 130, 127}), white);
    EXPECT_GE(white[0], 250);
}

// Every YCbCr input against the conversion in double precision with the same
// coefficients.
TEST(Sycc, YccToRgbIsWithinOneOfTheExactFormulaForEveryInput)
{
    // One row holds the 256 values of Cr for a fixed Y and Cb, so 65536 rows cover the 16777216
    // possible inputs.
    std::vector<uint8_t> in(256 * 3), out(256 * 3);
    int worst = 0;
    for (int y = 0; y < 256; ++y)
        for (int cb = 0; cb < 256; ++cb) {
            for (int cr = 0; cr < 256; ++cr) {
                in[cr * 3] = static_cast<uint8_t>(y);
                in[cr * 3 + 1] = static_cast<uint8_t>(cb);
                in[cr * 3 + 2] = static_cast<uint8_t>(cr);
            }
            syccRowConverter(kSyccYccToRgb)(identity(), in.data(), out.data(), 256);
            for (int cr = 0; cr < 256; ++cr) {
                const double b = cb - 128.0, r = cr - 128.0;
                const double exact[3] = {y + 1.39946 * r, y - 0.344228 * b - 0.717202 * r, y + 1.77243 * b};
                for (int c = 0; c < 3; ++c) {
                    // The formula can leave the byte range, so the reference is clamped as the
                    // output bytes must be.
                    const double want = std::clamp(exact[c], 0.0, 255.0);
                    // Rounding up makes worst the smallest whole bound on the error: 0.4 counts as
                    // 1 and 1.3 as 2. Taking off 1e-9 keeps a difference of exactly 1 from
                    // becoming 2 through floating-point noise.
                    worst = std::max(worst, static_cast<int>(std::ceil(std::abs(out[cr * 3 + c] - want) - 1e-9)));
                }
            }
            // FAIL returns from the test, so a broken converter is reported at the first bad pair
            // of Y and Cb.
            if (worst > 1) FAIL() << "Y " << y << " Cb " << cb << " off by " << worst;
        }
    EXPECT_LE(worst, 1);
}

TEST(Sycc, HlsRoundTripKeepsTheColour)
{
    // Steps of 15 include both ends, 0 and 255, and give 18 values per channel, 5832 colours in
    // all. The tolerance of 6 allows for HLS being rounded to bytes on the way.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
                uint8_t hls[3], back[3];
                syccRowConverter(kSyccRgbToHls)(identity(), rgb, hls, 1);
                syccRowConverter(kSyccHlsToRgb)(identity(), hls, back, 1);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], rgb[c], 6) << r << " " << g << " " << b;
            }
}

// Darker greys come back darker on purpose: the re-gamma curve's slope is held
// to 4 near black.
TEST(Sycc, LabRoundTripKeepsMidGreys)
{
    for (int y = 96; y < 208; y += 8) {
        const Pixel lab = convertPixel(kSyccYccToLab, {BYTE(y), 128, 128});
        // The mode is fixed at set-up, so the way back needs an instance of its own.
        XformUnderTest back(syccXform);
        ASSERT_EQ(back.setUp(pageTraits(1, 24, 3), {kSyccLabToYcc}), IP_DONE);
        const Row in(lab.begin(), lab.end());
        const Row ycc = back.convert(&in).out;
        ASSERT_EQ(ycc.size(), 3u);
        EXPECT_NEAR(ycc[0], y, 3) << y;
        EXPECT_NEAR(ycc[1], 128, 1) << y;
        EXPECT_NEAR(ycc[2], 128, 1) << y;
    }
}

TEST(Sycc, GammaTableFollowsTheModeAndLimitsTheSlopeNearBlack)
{
    uint8_t t[256];
    // For 128 the curve gives 255 x (128/255)^2.2 = 55.98, stored as 56.
    syccBuildGammaTable(kSyccYccToLab, 2.2f, t);  // linearises: exponent 2.2
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[128], 56);
    EXPECT_EQ(t[255], 255);
    // Without the limit, entry 1 would be about 20 and entry 2 about 28; slope 4 holds them to 4
    // and 8. By 128 the curve lies below the limit, and 255 x (128/255)^(1/2.2) = 186.4 is stored
    // as 186.
    syccBuildGammaTable(kSyccLabToYcc, 2.2f, t);  // exponent 1/2.2, held to slope 4
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], 8);
    EXPECT_EQ(t[128], 186);
    EXPECT_EQ(t[255], 255);
    // Modes that do not involve Lab get the identity table whatever the gamma.
    for (int32_t mode : {kSyccYccToRgb, kSyccRgbToHls}) {
        syccBuildGammaTable(mode, 2.2f, t);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
    }
    syccBuildGammaTable(kSyccLabToYcc, 1.0f, t);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
}

TEST(Sycc, GammaZeroMeansTwoPointTwo)
{
    // 2.2 x 65536 = 144179.2, rounded to 144179. The comparison with gamma 1 shows that the value
    // really affects the result.
    const LONGLONG twoPointTwo = std::lround(2.2 * 65536);
    const LONGLONG one = 65536;
    for (Pixel p : {Pixel{100, 90, 160}, Pixel{40, 128, 128}, Pixel{180, 60, 200}}) {
        EXPECT_EQ(convertPixel(kSyccYccToLab, p, 0), convertPixel(kSyccYccToLab, p, twoPointTwo));
        EXPECT_NE(convertPixel(kSyccYccToLab, p, 0), convertPixel(kSyccYccToLab, p, one));
    }
}

TEST(Sycc, NarrowRowsPassUnchangedInEveryMode)
{
    const Row grey = {0, 17, 128, 255, 3};
    // Rows of 8 bits skip the conversion, so even mode 7, which fails on 24-bit rows, passes here.
    for (int32_t mode : {0, 1, 2, 3, 4, 5, 100, 7}) {
        SCOPED_TRACE(mode);
        XformUnderTest x(syccXform);
        ASSERT_EQ(x.setUp(pageTraits(5, 8, 1), {mode}), IP_DONE);
        EXPECT_EQ(x.minIn, 5u);
        EXPECT_EQ(x.minOut, 5u);
        EXPECT_EQ(x.run({grey, grey}), (std::vector<Row>{grey, grey}));
    }
}

TEST(Sycc, RefusesWhatItCannotConvert)
{
    {
        XformUnderTest x(syccXform);
        // Three set-ups fail for separate reasons: four components, zero width, and a negative
        // gamma of -1.0.
        EXPECT_EQ(x.setUp(pageTraits(4, 32, 4), {2}), IP_FATAL_ERROR);
        EXPECT_EQ(x.setUp(pageTraits(0, 24, 3), {2}), IP_FATAL_ERROR);
        EXPECT_EQ(x.setUp(pageTraits(4, 24, 3), {2, -65536}), IP_FATAL_ERROR);
    }
    {
        XformUnderTest x(syccXform);
        // Set-up accepts an unknown mode; the error appears when a 24-bit row is converted.
        ASSERT_EQ(x.setUp(pageTraits(2, 24, 3), {7}), IP_DONE);
        const Row row(6, 1), shortRow(5, 1);
        EXPECT_EQ(x.convert(&row).result, IP_FATAL_ERROR);  // no such mode
    }
    {
        XformUnderTest x(syccXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 24, 3), {2}), IP_DONE);
        const Row row(6, 1), shortRow(5, 1);
        EXPECT_EQ(x.convert(&shortRow).result, IP_FATAL_ERROR);
        EXPECT_EQ(x.convert(&row, 5).result, IP_FATAL_ERROR);
        // No row is held back between calls, so a flush ends at once with nothing consumed.
        const auto flush = x.convert(nullptr);
        EXPECT_EQ(flush.result, IP_DONE);
        EXPECT_EQ(flush.used, 0u);
    }
    // A zeroed block in place of an instance must be turned down by both entry points.
    DWORD notAnInstance[64] = {};
    ImageTraits t = pageTraits(2, 24, 3);
    EXPECT_EQ(syccXform.setInputTraits(notAnInstance, &t), IP_FATAL_ERROR);
    EXPECT_EQ(syccXform.newPage(notAnInstance), IP_FATAL_ERROR);
}

TEST(Sycc, ConvertsThroughThePipelineTemplate)
{
    // Twelve bytes make two rows of two YCbCr pixels. With neutral chroma, R, G and B all equal Y.
    const Row input = {128, 128, 128, 255, 128, 128, 0, 128, 128, 255, 128, 128};
    WORD last = 0;
    const Row out = runPipeline({XformSpecTemplates[kSyccTemplate]}, pageTraits(2, 24, 3), input, &last);
    EXPECT_EQ(last, IP_DONE);
    EXPECT_EQ(out, (Row{128, 128, 128, 255, 255, 255, 0, 0, 0, 255, 255, 255}));
}

} // namespace
