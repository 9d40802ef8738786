#include "imaging/huff_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/jpeg_tables.h"

namespace {

struct Code {
    DWORD bits;
    int length;
    BYTE value;
};

// The canonical codes of T.81 C.2, written out independently of the table.
std::vector<Code> canonical(const BYTE counts[16], const BYTE* values)
{
    std::vector<Code> codes;
    DWORD code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < counts[len - 1]; ++i) codes.push_back({code++, len, values[k++]});
        code <<= 1;
    }
    return codes;
}

// Decodes `c` followed by `after` (the bits that come next) with the table:
// one lookup for short codes, the search for long ones.
int decode(const HuffTable& t, const Code& c, DWORD after)
{
    const DWORD peek16 = ((c.bits << (16 - c.length)) | (after >> c.length)) & 0xFFFF;
    const WORD entry = t.lookup[peek16 >> (16 - t.lookupBits)];
    if (entry) return (entry >> 8) == c.length ? entry & 0xFF : -1;
    const HuffTable::LongCode* lc = findLongCode(t, static_cast<WORD>(peek16));
    return lc && lc->length == c.length ? lc->value : -1;
}

TEST(HuffTable, EveryCodeOfTheExampleTablesDecodesToItsValue)
{
    const struct {
        const char* name;
        const HuffSpec* spec;
        int width;
    } tables[] = {
        {"K.3", &kAnnexKLumaDc, kDcLookupBits},   {"K.4", &kAnnexKChromaDc, kDcLookupBits},
        {"K.5", &kAnnexKLumaAc, kAcLookupBits},   {"K.6", &kAnnexKChromaAc, kAcLookupBits},
        {"device K.5", &kDeviceLumaAc, kAcLookupBits},
    };
    for (const auto& tc : tables) {
        SCOPED_TRACE(tc.name);
        HuffTable t;
        ASSERT_EQ(buildHuffTable(t, tc.width, tc.spec->counts, tc.spec->values), kJpegOk);
        for (const Code& c : canonical(tc.spec->counts, tc.spec->values))
            for (DWORD after : {0x0000u, 0xFFFFu, 0x5A5Au})
                ASSERT_EQ(decode(t, c, after), c.value) << "code of length " << c.length;
    }
}

TEST(HuffTable, TwoHundredFiftySixValuesFitTheLookup)
{
    BYTE counts[16] = {};
    counts[7] = 255;  // 255 codes of 8 bits and one of 9
    counts[8] = 1;
    BYTE values[256];
    for (int i = 0; i < 256; ++i) values[i] = static_cast<BYTE>(255 - i);
    HuffTable t;
    ASSERT_EQ(buildHuffTable(t, kDcLookupBits, counts, values), kJpegOk);
    for (const Code& c : canonical(counts, values)) ASSERT_EQ(decode(t, c, 0), c.value);
    EXPECT_TRUE(t.longCodes.empty());
}

TEST(HuffTable, RefusesCountsTheLengthsCannotHold)
{
    BYTE values[256] = {};
    BYTE overfull[16] = {2, 3};  // two 1-bit codes leave no room for 2-bit ones
    BYTE tooMany[16] = {};
    tooMany[15] = 200;  // 16-bit codes enough, but 257 values in all
    tooMany[14] = 57;
    HuffTable t;
    EXPECT_EQ(buildHuffTable(t, kAcLookupBits, overfull, values), kJpegSyntax);
    EXPECT_EQ(buildHuffTable(t, kAcLookupBits, tooMany, values), kJpegSyntax);
}

TEST(HuffTable, CodesThatMatchNothingAreNotFound)
{
    HuffTable t;
    ASSERT_EQ(buildHuffTable(t, kAcLookupBits, kAnnexKLumaAc.counts, kAnnexKLumaAc.values), kJpegOk);
    EXPECT_EQ(findLongCode(t, 0xFFFF), nullptr);  // all ones is no code
    HuffTable shortOnly;
    ASSERT_EQ(buildHuffTable(shortOnly, kDcLookupBits, kAnnexKLumaDc.counts, kAnnexKLumaDc.values), kJpegOk);
    EXPECT_EQ(findLongCode(shortOnly, 0x1234), nullptr);
    EXPECT_EQ(shortOnly.lookup[0x1FF], 0);  // nine 1 bits begin no code of K.3
}

TEST(HuffTable, FastValuesAgreeWithCodeAndMagnitude)
{
    HuffTable t;
    ASSERT_EQ(buildHuffTable(t, kAcLookupBits, kAnnexKChromaAc.counts, kAnnexKChromaAc.values), kJpegOk);
    buildFastValues(t);
    int checked = 0;
    for (const Code& c : canonical(kAnnexKChromaAc.counts, kAnnexKChromaAc.values)) {
        const int run = c.value >> 4, size = c.value & 15;
        if (size == 0 || c.length + size > kAcLookupBits) continue;  // end of block and zero runs: below
        for (DWORD m = 0; m < (1u << size); ++m) {
            const DWORD index = ((c.bits << size) | m) << (kAcLookupBits - c.length - size);
            const int v = (m >> (size - 1)) ? int(m) : int(m) - (1 << size) + 1;
            const int fast = t.fastValues[index];
            if (v < -128 || v > 127) {
                ASSERT_EQ(fast, 0);
                continue;
            }
            ASSERT_EQ(fast >> 8, v);
            ASSERT_EQ((fast >> 4) & 15, run);
            ASSERT_EQ(fast & 15, c.length + size);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    // End of block ('00' in K.6) and the run of sixteen zeros (10 bits) carry value 0.
    EXPECT_EQ(t.fastValues[0x000], 2);
    EXPECT_EQ(t.fastValues[0x3FA << 2], (15 << 4) | 10);

    // A DC table reads its categories as sizes: '010' is category 1, then
    // the bit 0 gives the difference -1; '00' is a difference of 0.
    HuffTable dc;
    ASSERT_EQ(buildHuffTable(dc, kDcLookupBits, kAnnexKLumaDc.counts, kAnnexKLumaDc.values), kJpegOk);
    buildFastValues(dc);
    EXPECT_EQ(dc.fastValues[0b010'0'00000], -1 * 256 + 4);
    EXPECT_EQ(dc.fastValues[0b00'0000000], 2);
}

} // namespace
