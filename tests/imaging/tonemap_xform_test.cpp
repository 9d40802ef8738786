/*
 * Checks the tone map transform on 8-bit and 16-bit samples, with info[0] choosing the kind of
 * table and the later values its parameters. A typical test sets up an XformUnderTest, converts
 * one row and compares the output; the last one goes through a whole pipeline. Caller tables
 * travel as addresses inside the info values, so each is declared before the transform that uses
 * it and outlives it.
 */
#include "imaging/xform_table.h"
#include "tests/imaging/xform_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

namespace {

LONGLONG pointer(const void* p)
{
    return static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(p));
}

// The byte table of an 8-bit tone map, read back by mapping every value.
std::vector<BYTE> table8(const Info& info)
{
    // The row holds 0 to 255 in order on a page 256 pixels wide, so output byte i is the table's
    // entry for value i.
    XformUnderTest x(tonemapXform);
    EXPECT_EQ(x.setUp(pageTraits(256, 8, 1), info), IP_DONE);
    Row all(256);
    std::iota(all.begin(), all.end(), BYTE{0});
    return x.convert(&all).out;
}

Row words(std::initializer_list<uint16_t> v)
{
    Row r(v.size() * 2);
    std::memcpy(r.data(), std::data(v), r.size());
    return r;
}

std::vector<uint16_t> asWords(const Row& r)
{
    // Needs an even number of bytes: the copy moves r.size() bytes into r.size() / 2 words.
    std::vector<uint16_t> v(r.size() / 2);
    std::memcpy(v.data(), r.data(), r.size());
    return v;
}

TEST(Tonemap, ByteTables)
{
    const std::vector<BYTE> threshold = table8({3, 128});
    EXPECT_EQ(threshold[127], 0);
    EXPECT_EQ(threshold[128], 255);
    EXPECT_EQ(threshold[0], 0);

    const std::vector<BYTE> reversed = table8({4});
    EXPECT_EQ(reversed[0x01], 0x80);
    EXPECT_EQ(reversed[0x0F], 0xF0);
    // The bit order is reversed: 0xA0 is 10100000, which reads backwards as 00000101, or 0x05.
    EXPECT_EQ(reversed[0xA0], 0x05);

    // The two 16-bit halves of info[1] are the flat ends: 16 entries at 0 and 16 at 255. Equal
    // halves cannot show which end each one sets.
    const std::vector<BYTE> ramp = table8({6, (16 << 16) | 16});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ramp[i], 0) << i;
    for (int i = 240; i < 256; ++i) EXPECT_EQ(ramp[i], 255) << i;
    for (int i = 16; i < 240; ++i) {
        EXPECT_GE(ramp[i] - ramp[i - 1], 1) << i;  // 224 steps across 255 levels
        EXPECT_LE(ramp[i] - ramp[i - 1], 2) << i;
    }

    // Gamma is 16.16 fixed point, so 2 * 65536 means 2 and the exponent is 1/2. Entry 64 is
    // sqrt(64 / 255) * 255 = 127.75, rounded to 128.
    const std::vector<BYTE> gamma = table8({2, 2 * 65536});
    EXPECT_EQ(gamma[0], 0);
    EXPECT_EQ(gamma[64], static_cast<BYTE>(std::pow(64 / 255.0, 0.5) * 255 + 0.5));
    EXPECT_EQ(gamma[255], 255);

    std::vector<BYTE> mine(256);
    for (int i = 0; i < 256; ++i) mine[i] = static_cast<BYTE>(255 - i);
    EXPECT_EQ(table8({0, pointer(mine.data())}), mine);
    std::vector<BYTE> same(256);
    std::iota(same.begin(), same.end(), BYTE{0});
    EXPECT_EQ(table8({1}), same);
}

TEST(Tonemap, ThreeTablesCycleOverTheSamples)
{
    std::vector<BYTE> r(256, 1), g(256, 2), b(256, 3);
    XformUnderTest x(tonemapXform);
    ASSERT_EQ(x.setUp(pageTraits(2, 24, 3), {5, pointer(r.data()), pointer(g.data()), pointer(b.data())}), IP_DONE);
    const Row row = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(x.convert(&row).out, (Row{1, 2, 3, 1, 2, 3}));
}

TEST(Tonemap, SixteenBitSamples)
{
    {
        SCOPED_TRACE("gamma table of 4097 entries, the top one repeated");
        XformUnderTest x(tonemapXform);
        ASSERT_EQ(x.setUp(pageTraits(4, 16, 1), {2, 2 * 65536}), IP_DONE);
        // The top 12 bits pick an entry and the low 4 interpolate towards the next. 0x8008 lies
        // 8/16 of the way from entry 0x800 to 0x801; 0xFFFF starts at entry 4095 and needs the
        // repeated one above it.
        const Row row = words({0, 0xFFFF, 0xFFF0, 0x8008});
        const std::vector<uint16_t> out = asWords(x.convert(&row).out);
        const auto entry = [](int i) { return static_cast<int>(std::pow(i / 4095.0f, 0.5f) * 65535.0f + 0.5f); };
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 65535);
        EXPECT_EQ(out[2], 65535);
        EXPECT_EQ(out[3], entry(0x800) + ((entry(0x801) - entry(0x800)) * 8 >> 4));
    }
    {
        SCOPED_TRACE("byte table interpolated for 16-bit samples");
        std::vector<BYTE> inverse(256);
        for (int i = 0; i < 256; ++i) inverse[i] = static_cast<BYTE>(255 - i);
        XformUnderTest x(tonemapXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 16, 1), {0, pointer(inverse.data())}), IP_DONE);
        // Here the high byte is the index and the low byte the fraction. 0x1234 lies 0x34 / 256 of
        // the way from entry 0x12 (237) to the next (236): 237 * 256 - 52 = 60620, which is
        // 0xECCC.
        const Row row = words({0x1234, 0xFFFF});
        EXPECT_EQ(asWords(x.convert(&row).out), (std::vector<uint16_t>{0xECCC, 0x0000}));
    }
    {
        SCOPED_TRACE("three caller tables over 48-bit pixels, read from an unaligned row");
        std::vector<uint16_t> t[3];
        for (int k = 0; k < 3; ++k) t[k].assign(4096, static_cast<uint16_t>(1000 * (k + 1)));
        XformUnderTest x(tonemapXform);
        ASSERT_EQ(x.setUp(pageTraits(1, 48, 3), {8, pointer(t[0].data()), pointer(t[1].data()), pointer(t[2].data())}),
                  IP_DONE);
        // Starting one byte into the vector's storage puts the 16-bit samples at an odd address.
        Row buffer(1 + 6);
        const Row samples = words({1, 2, 3});
        std::memcpy(buffer.data() + 1, samples.data(), 6);
        const auto s = x.convertBytes(buffer.data() + 1, 6);
        EXPECT_EQ(asWords(s.out), (std::vector<uint16_t>{1000, 2000, 3000}));
    }
    {
        SCOPED_TRACE("16-bit table over bytes: the high byte of entry 16 x s");
        std::vector<uint16_t> t(4096);
        // Sample 0 reads entry 0, 4095 * 16 = 0xFFF0, giving 0xFF; sample 255 reads entry 4080, 15
        // * 16 = 0x00F0, giving 0x00.
        for (int i = 0; i < 4096; ++i) t[i] = static_cast<uint16_t>((4095 - i) * 16);
        XformUnderTest x(tonemapXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 8, 1), {7, pointer(t.data())}), IP_DONE);
        const Row row = {0, 255};
        EXPECT_EQ(x.convert(&row).out, (Row{0xFF, 0x00}));
    }
}

TEST(Tonemap, LaterParametersReplaceTheTables)
{
    std::vector<uint16_t> t(4096, 7);
    XformUnderTest x(tonemapXform);
    ASSERT_EQ(x.setUp(pageTraits(1, 16, 1), {7, pointer(t.data())}), IP_DONE);
    BYTE extra[kXformExtraBytes] = {};
    const LONGLONG gamma[kXformInfoCount] = {2, 65536};
    // Going from a caller's table to a computed one, then computing again, exercises both kinds of
    // replacement. A leftover caller table would give 7 below.
    ASSERT_EQ(tonemapXform.setSpec(x.instance, gamma, extra), IP_DONE);
    ASSERT_EQ(tonemapXform.setSpec(x.instance, gamma, extra), IP_DONE);
    const Row row = words({0x4000});
    // Gamma 1 spreads 4095 steps over 65535: 0x4000 comes out a little higher.
    EXPECT_EQ(asWords(x.convert(&row).out), (std::vector<uint16_t>{16388}));
}

TEST(Tonemap, Refusals)
{
    struct Case { const char* name; ImageTraits traits; Info info; };
    // The address 8 is not null but cannot be read, so the null among three tables has to be found
    // before any table is touched. The ramp case asks for 200 + 57 = 257 entries, one more than a
    // byte table has.
    const Case cases[] = {
        {"gamma 0", pageTraits(2, 8, 1), {2, 0}},
        {"gamma 10", pageTraits(2, 8, 1), {2, 10 * 65536}},
        {"negative gamma", pageTraits(2, 8, 1), {2, -65536}},
        {"threshold 0", pageTraits(2, 8, 1), {3, 0}},
        {"threshold 256", pageTraits(2, 8, 1), {3, 256}},
        {"ramp wider than the table", pageTraits(2, 8, 1), {6, (200 << 16) | 57}},
        {"null caller table", pageTraits(2, 8, 1), {0, 0}},
        {"one of three tables null", pageTraits(2, 8, 1), {5, 8, 0, 8}},
        {"null 16-bit table", pageTraits(2, 16, 1), {7, 0}},
        {"no such kind", pageTraits(2, 8, 1), {9}},
        {"no width", pageTraits(0, 8, 1), {1}},
        {"no depth", pageTraits(2, 0, 1), {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XformUnderTest x(tonemapXform);
        EXPECT_EQ(x.setUp(c.traits, c.info), IP_FATAL_ERROR);
    }
    XformUnderTest x(tonemapXform);
    ASSERT_EQ(x.setUp(pageTraits(4, 8, 1), {1}), IP_DONE);
    // A row here is 4 bytes: too little input and too little room are both refused, and a flush on
    // the same instance still answers IP_DONE.
    const Row shortRow(3), row(4);
    EXPECT_EQ(x.convert(&shortRow).result, IP_FATAL_ERROR);
    EXPECT_EQ(x.convert(&row, 3).result, IP_FATAL_ERROR);
    EXPECT_EQ(x.convert(nullptr).result, IP_DONE);
}

TEST(Tonemap, MapsThroughThePipelineTable)
{
    XformSpec spec{};
    spec.xformIndex = kTonemapXformIndex;
    spec.info[0] = 3;
    spec.info[1] = 100;
    WORD last = 0;
    EXPECT_EQ(runPipeline({spec}, pageTraits(3, 8, 1), {99, 100, 250, 0, 101, 7}, &last),
              (Row{0, 255, 255, 0, 255, 0}));
    EXPECT_EQ(last, IP_DONE);
}

} // namespace
