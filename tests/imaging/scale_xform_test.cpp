/*
 * Feeds small hand-made pages to scaleXform and compares the rows that come out with values worked
 * out by hand. The tests set up a transform with page traits and two factors, then either run a
 * whole page or call convert row by row to see which flags and bytes a call yields. Set-up has to
 * succeed before rows go in, so the tests that convert assert it first. Smoothed bilevel rows come
 * out one call late, and a null input flushes the last one. One test calls bilevelSmooth directly,
 * and the last goes through the pipeline table.
 */
#include "imaging/scale_bilevel.h"
#include "imaging/xform_table.h"
#include "tests/imaging/xform_harness.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// A factor as info carries it: 24 fraction bits.
constexpr LONGLONG factor(double f)
{
    // The cast drops whatever is left below 1/2^24. A factor of 0.5 is exact at 8388608, and 7.01
    // still ends up above factor(7).
    return static_cast<LONGLONG>(f * (1 << 24));
}

Info scaleInfo(double x, double y, bool fast = false)
{
    // The flag lands in the third entry as 0 or 1. With 1, grey halving picks the nearest pixel
    // and bilevel rows skip the smoothing.
    return {factor(x), factor(y), fast};
}

TEST(Scale, GreyAtOneToOnePassesUnchanged)
{
    std::vector<Row> page(3, Row(300));
    // The cast wraps values modulo 256: pixel 40 of row 0 is 280 - 256 = 24. The offset of 50 per
    // row makes a repeated or swapped row show up.
    for (size_t r = 0; r < page.size(); ++r)
        for (size_t i = 0; i < 300; ++i) page[r][i] = static_cast<BYTE>(i * 7 + r * 50);
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        XformUnderTest x(scaleXform);
        ASSERT_EQ(x.setUp(pageTraits(300, 8, 1, 3), scaleInfo(1, 1, fast)), IP_DONE);
        EXPECT_EQ(x.outTraits.lRowPixels, 300);
        EXPECT_EQ(x.outTraits.lNumRows, 3);
        EXPECT_EQ(x.run(page), page);
    }
}

TEST(Scale, GreyHorizontal)
{
    struct Case { const char* name; double x; bool fast; Row in; Row out; };
    // Doubling puts the midpoint 100 between 0 and 200, and the last pixel, with no right
    // neighbour, repeats. Halving averages 10 and 20 to 15, whereas the nearest-pixel case keeps
    // the first of each pair. A quarter takes four pixels at a time: (0 + 40 + 80 + 120) / 4 = 60.
    const Case cases[] = {
        {"doubled by interpolation", 2.0, false, {0, 200}, {0, 100, 200, 200}},
        {"halved by box average", 0.5, false, {10, 20, 30, 40}, {15, 35}},
        {"halved by nearest pixel", 0.5, true, {10, 20, 30, 40}, {10, 30}},
        {"a quarter by box average", 0.25, false, {0, 40, 80, 120, 4, 4, 4, 4}, {60, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XformUnderTest x(scaleXform);
        ASSERT_EQ(x.setUp(pageTraits(LONG(c.in.size()), 8, 1), scaleInfo(c.x, 1, c.fast)), IP_DONE);
        EXPECT_EQ(x.outTraits.lRowPixels, LONG(c.out.size()));
        EXPECT_EQ(x.run({c.in}), std::vector<Row>{c.out});
    }
}

TEST(Scale, GreyHalvedVerticallyAveragesPairsAfterTheFirstRow)
{
    const std::vector<Row> page = {{10, 0}, {20, 100}, {40, 50}, {60, 0}, {80, 200}};
    XformUnderTest x(scaleXform);
    ASSERT_EQ(x.setUp(pageTraits(2, 8, 1, 5), scaleInfo(1, 0.5)), IP_DONE);
    // 5 rows x 0.5 = 2.5 is announced as 2, while the run yields three rows because the first
    // input row goes out by itself. The other four pair up: 20 and 40 give 30, 100 and 50 give 75,
    // 60 and 80 give 70, 0 and 200 give 100.
    EXPECT_EQ(x.outTraits.lNumRows, 2);
    EXPECT_EQ(x.run(page), (std::vector<Row>{{10, 0}, {30, 75}, {70, 100}}));
}

TEST(Scale, RgbTripledVerticallyHandsOutTheExtraRowsWithoutInput)
{
    XformUnderTest x(scaleXform);
    ASSERT_EQ(x.setUp(pageTraits(1, 24, 3, 2), scaleInfo(1, 3)), IP_DONE);
    EXPECT_EQ(x.outTraits.lNumRows, 6);
    const Row a = {0, 80, 160}, b = {240, 80, 0};
    const auto first = x.convert(&a);
    // IP_MORE_INPUT is absent because two more rows are due before the next input is taken. It
    // comes back with the last of them, when k is 1; until then b is offered but not used.
    EXPECT_EQ(first.result, IP_IN_ROW | IP_OUT_ROW);
    for (int k = 0; k < 2; ++k) {
        const auto extra = x.convert(&b);
        EXPECT_EQ(extra.used, 0u);
        EXPECT_EQ(extra.result, IP_OUT_ROW | (k == 1 ? IP_MORE_INPUT : 0));
        EXPECT_EQ(extra.out, a);  // the first row enters both buffers
    }
    // This call takes b. The outer bytes become 5/8 x 0 + 3/8 x 240 = 90 and 5/8 x 160 + 3/8 x 0 =
    // 100, then 150 and 60 with the weights exchanged. The middle byte is 80 in both rows, so it
    // stays.
    std::vector<Row> out = {x.convert(&b).out};
    for (int k = 0; k < 2; ++k) out.push_back(x.convert(&b).out);
    // Five, then three eighths of the older row, then the newer row alone.
    EXPECT_EQ(out, (std::vector<Row>{{90, 80, 100}, {150, 80, 60}, {240, 80, 0}}));
}

TEST(Scale, MoreThanSevenRowsPerRowIsRefused)
{
    for (LONG bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        XformUnderTest x(scaleXform);
        EXPECT_EQ(x.setUp(pageTraits(8, bits, bits == 24 ? 3 : 1), scaleInfo(1, 7.01)), IP_FATAL_ERROR);
        XformUnderTest seven(scaleXform);
        EXPECT_EQ(seven.setUp(pageTraits(8, bits, bits == 24 ? 3 : 1), scaleInfo(1, 7)), IP_DONE);
    }
}

TEST(Scale, Refusals)
{
    struct Case { const char* name; ImageTraits traits; Info info; };
    // 1 << 60 with 24 fraction bits is a factor of 2^36, too large for 16 integer bits. The wide
    // row would need 2147483647 x 65535 x 3 bytes, far beyond 32 bits. Three pixels x 0.25 come to
    // 0.75, so no whole pixel is left.
    const Case cases[] = {
        {"horizontal factor 0", pageTraits(8, 8, 1), scaleInfo(0, 1)},
        {"vertical factor 0", pageTraits(8, 8, 1), scaleInfo(1, 0)},
        {"negative factor", pageTraits(8, 8, 1), {-factor(1), factor(1)}},
        {"factor beyond 16.16", pageTraits(8, 8, 1), {LONGLONG{1} << 60, factor(1)}},
        {"row too wide", pageTraits(0x7FFFFFFF, 24, 3), {LONGLONG{0xFFFF} << 24, factor(1)}},
        {"row shrinks to nothing", pageTraits(3, 8, 1), scaleInfo(0.25, 1)},
        {"bilevel below one half", pageTraits(64, 1, 1), scaleInfo(0.4, 1, true)},
        {"16-bit grey", pageTraits(8, 16, 1), scaleInfo(1, 1)},
        {"24 bits of one component", pageTraits(8, 24, 1), scaleInfo(1, 1)},
        {"no width", pageTraits(0, 8, 1), scaleInfo(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XformUnderTest x(scaleXform);
        EXPECT_EQ(x.setUp(c.traits, c.info), IP_FATAL_ERROR);
    }
    XformUnderTest x(scaleXform);
    ASSERT_EQ(x.setUp(pageTraits(4, 8, 1), scaleInfo(1, 1)), IP_DONE);
    const Row shortRow(3), row(4);
    EXPECT_EQ(x.convert(&shortRow).result, IP_FATAL_ERROR);
    EXPECT_EQ(x.convert(&row, 3).result, IP_FATAL_ERROR);
}

TEST(Scale, BilevelWithoutSmoothing)
{
    struct Case { const char* name; LONG width; double x, y; Row in; std::vector<Row> out; };
    // Bits run from the high end and 1 is black. 0xC1 is 11 00 00 01 in pairs, which halves to
    // 1001, or 0x90. In the row of 13, 0x08 in the second byte is pixel 12; doubled it fills
    // pixels 24 and 25, the top two bits of the fourth byte.
    const Case cases[] = {
        {"halved: a pair with any black pixel is black", 16, 0.5, 1, {0xC1, 0x00}, {{0x90}}},
        {"doubled", 8, 2, 1, {0xA0}, {{0xCC, 0x00}}},
        {"tripled: doubled, then by 1.5", 8, 3, 1, {0x80}, {{0xE0, 0x00, 0x00}}},
        {"last pixel of a row of 13 doubled", 13, 2, 1, {0x00, 0x08}, {{0x00, 0x00, 0x00, 0xC0}}},
        {"repeated for the vertical factor", 8, 1, 2, {0x5A}, {{0x5A}, {0x5A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XformUnderTest x(scaleXform);
        ASSERT_EQ(x.setUp(pageTraits(c.width, 1, 1), scaleInfo(c.x, c.y, true)), IP_DONE);
        EXPECT_EQ(x.run({c.in}), c.out);
    }
}

TEST(Scale, BilevelSmoothingTrailsByOneRowAndEmitsTheLastAtTheFlush)
{
    XformUnderTest x(scaleXform);
    ASSERT_EQ(x.setUp(pageTraits(8, 1, 1, 3), scaleInfo(1, 1)), IP_DONE);
    const std::vector<Row> page = {{0x81}, {0x3C}, {0xFF}};
    const auto first = x.convert(&page[0]);
    EXPECT_TRUE(first.out.empty());
    EXPECT_EQ(x.convert(&page[1]).out, page[0]);
    EXPECT_EQ(x.convert(&page[2]).out, page[1]);
    // Smoothing looks at the row below, so the last row is still held here. The first null input
    // releases it and asks for one more call; the second finds nothing left.
    const auto flush = x.convert(nullptr);
    EXPECT_EQ(flush.out, page[2]);
    EXPECT_EQ(flush.result, IP_MORE_INPUT | IP_OUT_ROW);
    EXPECT_EQ(x.convert(nullptr).result, IP_DONE);
}

TEST(Scale, BilevelHalvedVerticallyKeepsThinLinesOfDroppedRows)
{
    // 0x3D has a run of four black pixels, 2 to 5, and a single one at 7. The run survives as 0x3C
    // and the single pixel goes.
    XformUnderTest x(scaleXform);
    ASSERT_EQ(x.setUp(pageTraits(8, 1, 1, 4), scaleInfo(1, 0.5)), IP_DONE);
    // A horizontal line in the row that is dropped; a lone dot in it is not carried.
    EXPECT_EQ(x.run({{0x3D}, {0x00}, {0x00}, {0x00}}), (std::vector<Row>{{0x3C}, {0x00}}));
}

// Solid areas stay solid and white stays white however much a smoothed row is
// enlarged, and every output row is written, up to seven per input row.
TEST(Scale, SmoothedEnlargementWritesEveryRow)
{
    for (double y : {1.0, 1.1, 2.0, 3.0, 4.0, 5.0, 7.0})
        for (double xf : {1.2, 1.5, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << "x " << xf << " y " << y);
            XformUnderTest x(scaleXform);
            ASSERT_EQ(x.setUp(pageTraits(16, 1, 1, 3), scaleInfo(xf, y)), IP_DONE);
            const LONG outPixels = x.outTraits.lRowPixels;
            const std::vector<Row> out = x.run({{0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00}});
            ASSERT_EQ(out.size(), size_t(x.outTraits.lNumRows));
            for (const Row& row : out) {
                // The black left half ends near outPixels / 2, with no black past 3/4 of the row.
                for (LONG i = 0; i < outPixels / 2 - 2; ++i) ASSERT_TRUE(row[i / 8] & (0x80 >> (i % 8))) << i;
                // Between the two loops lies a margin for the smoothed edge. A row of 19 output
                // pixels must be black in 0 to 6 and white from 14 on.
                for (LONG i = outPixels * 3 / 4; i < outPixels; ++i) ASSERT_FALSE(row[i / 8] & (0x80 >> (i % 8))) << i;
            }
        }
}

TEST(Scale, SmoothingSpreadsAPixelOverItsEnlargedArea)
{
    // A lone black pixel, enlarged by 1.5 across and 3 down: about 1.5 x 1.5
    // of black around its centre, none in the far corners.
    const BYTE white = 0x00, dot = 0x40;  // pixel 1 of the pair (0, 1)
    BYTE r0 = 0, r1 = 0, r2 = 0;
    BYTE* const dst[] = {&r0, &r1, &r2};
    EXPECT_EQ(bilevelSmooth(&white, &dot, &white, 2, 3, dst, 8), 3u);
    // At 1.5 across, the pair (0, 1) covers three output pixels, which the mask 0xE0 singles out.
    // The dot blackens pixels 1 and 2 in the middle row and pixel 2 alone above and below.
    EXPECT_EQ(r0 & 0xE0, 0x20);
    EXPECT_EQ(r1 & 0xE0, 0x60);
    EXPECT_EQ(r2 & 0xE0, 0x20);
    const BYTE black = 0xFF;
    EXPECT_EQ(bilevelSmooth(&black, &black, &black, 2, 3, dst, 8), 3u);
    EXPECT_EQ(r0 & 0xE0, 0xE0);
    EXPECT_EQ(r2 & 0xE0, 0xE0);
}

TEST(Scale, ScalesThroughThePipelineTable)
{
    // The zeroed spec leaves the third info entry at 0, which selects interpolation. With a single
    // input row there is nothing to blend vertically, so the doubled row appears twice.
    XformSpec spec{};
    spec.xformIndex = kScaleXformIndex;
    spec.info[0] = factor(2);
    spec.info[1] = factor(2);
    WORD last = 0;
    const Row out = runPipeline({spec}, pageTraits(2, 8, 1, 1), {0, 200}, &last);
    EXPECT_EQ(last, IP_DONE);
    EXPECT_EQ(out, (Row{0, 100, 200, 200, 0, 100, 200, 200}));
}

} // namespace
