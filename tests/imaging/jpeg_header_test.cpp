/*
 * Feeds hand-built streams to readJpegHeader and checks the error code, the count of bytes taken
 * and the decoder state it leaves. Small builders make single segments, greyHeader joins them into
 * a header that parses, and parse runs the reader on a fresh JpegDecoder. The decoder starts with
 * preset traits, so a test can tell a field the header set from one it left alone. A second kind
 * of header, one APP1 segment built by shortHeader, stands in for tables, frame and scan together.
 */
#include "imaging/jpeg_header.h"

#include <gtest/gtest.h>

#include <memory>

#include "imaging/jpeg_tables.h"
#include "tests/imaging/jpeg_stream_edit.h"

namespace {

// The streams for readJpegHeader begin with this marker; the case that leaves it out expects
// kJpegNoMarker.
const Bytes kSoi = {0xFF, 0xD8};

// A DQT of table 0 with every value 1.
Bytes dqt(uint8_t pq = 0x00)
{
    // Length 67 is 2 for itself, 1 for pq and 64 values. The high nibble of pq is the precision
    // and the low one the table number, so 0x10 asks for 16-bit values and 0x04 for table 4.
    Bytes s = {0xFF, 0xDB, 0x00, 67, pq};
    s.insert(s.end(), 64, 1);
    return s;
}

// A baseline frame of nf components (factors 0x11) of the given size.
Bytes sof(int width, int height, int nf, uint8_t code = 0xC0, uint8_t precision = 8)
{
    // Height stands before width, both high byte first: width 300 becomes 0x01, 0x2C. Callers pass
    // the width first.
    Bytes body = {precision, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), uint8_t(nf)};
    // Component ids count from 1, and the last byte selects quantisation table 0 for each
    // component.
    for (int c = 0; c < nf; ++c) body.insert(body.end(), {uint8_t(c + 1), 0x11, 0});
    // The length counts its own two bytes: one component gives a body of 6 + 3 = 9 and a length of
    // 11.
    Bytes s = {0xFF, code, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// The high nibble of `tables` selects the DC table and the low one the AC table, the same for each
// component. So 0x40 asks for DC table 4, and 0x11 for two tables that tables() does not define.
Bytes sos(int nf, uint8_t tables = 0x00)
{
    Bytes body = {uint8_t(nf)};
    for (int c = 0; c < nf; ++c) body.insert(body.end(), {uint8_t(c + 1), tables});
    // Coefficients 0 to 63 with no successive approximation, the values of a sequential scan.
    body.insert(body.end(), {0, 63, 0});
    // The high length byte can stay 0: five components, the largest count used here, need a body
    // of 1 + 10 + 3 = 14 bytes.
    Bytes s = {0xFF, 0xDA, 0, uint8_t(body.size() + 2)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// Defines quantisation table 0, DC table 0 and AC table 0 (0x10 is class 1, number 0), just what
// sof() and sos() select by default.
Bytes tables()
{
    return cat({dqt(), huffSegment(0x00, kAnnexKLumaDc), huffSegment(0x10, kAnnexKLumaAc)});
}

// A complete grey header of 16 x 8 with `before` spliced in front of the frame.
Bytes greyHeader(const Bytes& before = {})
{
    // `before` sits directly behind SOI, so a bad segment is met before any good table is read.
    return cat({kSoi, before, tables(), sof(16, 8, 1), sos(1)});
}

// Result of one read. The decoder lives on the heap and keeps its address when a Parsed is moved.
struct Parsed {
    JpegError error;
    DWORD used = 0;
    std::unique_ptr<JpegDecoder> d = std::make_unique<JpegDecoder>();
};

Parsed parse(const Bytes& b, bool deviceMode = false)
{
    Parsed p;
    // The resolutions have low bits that no whole dpi shifted left by 16 can have, so finding them
    // afterwards proves that the reader left them alone. The row count starts as -1, unknown.
    p.d->traits = {0, 0, 0, 0x12345, 0x23456, -1, 7, 9};
    // Must be set before the read, because a short header builds its Huffman tables during the
    // read and the mode changes one of them.
    p.d->deviceMode = deviceMode;
    p.error = readJpegHeader(*p.d, b.data(), static_cast<DWORD>(b.size()), &p.used);
    return p;
}

// Bytes of a short header, APP1 of length 18.
Bytes shortHeader(int rows, int width, uint8_t acQ, uint8_t count, uint16_t hs, uint16_t vs, uint8_t dcQ)
{
    // Rows, width, then the resolutions 0x012C = 300 and 0x00C8 = 200. hs and vs hold one factor
    // per component from the top nibble down: 0x2110 means 2, 1, 1 and an unused 0. The body is 16
    // bytes, which makes the length 18.
    return cat({kSoi, segment(0xE1, {uint8_t(rows >> 8), uint8_t(rows), uint8_t(width >> 8), uint8_t(width), 0x01, 0x2C,
                                     0x00, 0xC8, acQ, count, uint8_t(hs >> 8), uint8_t(hs), uint8_t(vs >> 8),
                                     uint8_t(vs), dcQ, 0})});
}

TEST(JpegHeader, ErrorKindsOfBadHeaders)
{
    Bytes longSkip = {0xFF, 0xFE, 0x3A, 0x99};  // a comment of 15001 bytes
    // The length includes its own two bytes, so 14999 body bytes follow. The segment is complete,
    // and its size alone is the reason to refuse it.
    longSkip.resize(longSkip.size() + 15001 - 2, 0);
    const Bytes progressive = cat({kSoi, tables(), sof(16, 8, 1, 0xC2), sos(1)});
    const Bytes grey = greyHeader();
    // Takes the final 0, 63, 0 off the SOS segment, whose length field still says 8.
    const Bytes cutGrey(grey.begin(), grey.end() - 3);
    // Data that ends where a marker should start gives kJpegNoMarker, while a segment reaching
    // past the data gives kJpegSyntax. Well-formed features that the decoder lacks give
    // kJpegUnsupported. The oversubscribed Huffman row asks for three codes of length 1 where only
    // two exist. In the short header rows only the top `count` nibbles matter: with count 3,
    // 0x2100 has a 0 in use.
    struct Case {
        const char* name;
        Bytes stream;
        JpegError error;
    } cases[] = {
        {"no SOI", cat({tables(), sof(16, 8, 1), sos(1)}), kJpegNoMarker},
        {"garbage where a marker must stand", cat({kSoi, {0x12, 0x34}, tables()}), kJpegNoMarker},
        {"marker code outside the table", cat({kSoi, {0xFF, 0x01}, tables()}), kJpegSyntax},
        {"EOI before any scan", cat({kSoi, tables(), {0xFF, 0xD9}}), kJpegSyntax},
        {"data ends inside the header", cat({kSoi, tables(), sof(16, 8, 1)}), kJpegNoMarker},
        {"segment running past the data", cutGrey, kJpegSyntax},
        {"segment length 0", cat({kSoi, {0xFF, 0xFE, 0x00, 0x00}, tables()}), kJpegSyntax},
        {"segment length 1", cat({kSoi, {0xFF, 0xFE, 0x00, 0x01}, tables()}), kJpegSyntax},
        {"segment over 15000 bytes", cat({kSoi, longSkip, tables()}), kJpegSyntax},
        {"progressive frame", progressive, kJpegUnsupported},
        {"arithmetic frame", cat({kSoi, tables(), sof(16, 8, 1, 0xC9), sos(1)}), kJpegUnsupported},
        {"other frame with a wrong length", cat({kSoi, segment(0xC2, {8, 0, 8, 0, 16, 1})}), kJpegSyntax},
        {"12-bit precision", cat({kSoi, tables(), sof(16, 8, 1, 0xC1, 12), sos(1)}), kJpegUnsupported},
        {"five components", cat({kSoi, tables(), sof(16, 8, 5), sos(5)}), kJpegUnsupported},
        {"no components", cat({kSoi, segment(0xC0, {8, 0, 8, 0, 16, 0})}), kJpegSyntax},
        {"frame length wrong", cat({kSoi, segment(0xC0, {8, 0, 8, 0, 16, 1, 1, 0x11, 0, 0})}), kJpegSyntax},
        {"width 0", cat({kSoi, tables(), sof(0, 8, 1), sos(1)}), kJpegSyntax},
        {"sampling factor 0", cat({kSoi, segment(0xC0, {8, 0, 8, 0, 16, 1, 1, 0x01, 0})}), kJpegSyntax},
        {"sampling factor 5", cat({kSoi, segment(0xC0, {8, 0, 8, 0, 16, 1, 1, 0x51, 0})}), kJpegSyntax},
        {"quantisation selector 4", cat({kSoi, segment(0xC0, {8, 0, 8, 0, 16, 1, 1, 0x11, 4})}), kJpegSyntax},
        {"arithmetic conditioning", cat({kSoi, {0xFF, 0xCC}}), kJpegUnsupported},
        {"hierarchical progression", cat({kSoi, {0xFF, 0xDE}}), kJpegUnsupported},
        {"16-bit quantisation table", greyHeader(dqt(0x10)), kJpegUnsupported},
        {"quantisation table 4", greyHeader(dqt(0x04)), kJpegUnsupported},
        {"quantisation bytes left over", cat({kSoi, segment(0xDB, {0, 1, 2})}), kJpegSyntax},
        {"Huffman table 4", greyHeader(huffSegment(0x04, kAnnexKLumaDc)), kJpegUnsupported},
        {"more Huffman values than the segment holds",
         cat({kSoi, segment(0xC4, {0x00, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})}), kJpegSyntax},
        {"oversubscribed Huffman counts",
         cat({kSoi, segment(0xC4, {0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3})}), kJpegSyntax},
        {"DC magnitude above 15",
         cat({kSoi, segment(0xC4, {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16})}), kJpegSyntax},
        {"Huffman bytes left over",
         cat({kSoi, segment(0xC4, {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 9})}), kJpegSyntax},
        {"restart interval length 5", greyHeader(segment(0xDD, {0, 4, 0})), kJpegSyntax},
        {"DNL with 0 lines", greyHeader(segment(0xDC, {0, 0})), kJpegSyntax},
        {"DNL length 5", greyHeader(segment(0xDC, {0, 8, 0})), kJpegSyntax},
        {"scan before frame", cat({kSoi, tables(), sos(1)}), kJpegSyntax},
        {"scan of fewer components than the frame", cat({kSoi, tables(), sof(16, 8, 3), sos(1)}), kJpegSyntax},
        {"scan table selector 4", cat({kSoi, tables(), sof(16, 8, 1), sos(1, 0x40)}), kJpegSyntax},
        {"scan uses an undefined Huffman table", cat({kSoi, tables(), sof(16, 8, 1), sos(1, 0x11)}), kJpegSyntax},
        {"frame uses an undefined quantisation table",
         cat({kSoi, huffSegment(0x00, kAnnexKLumaDc), huffSegment(0x10, kAnnexKLumaAc), sof(16, 8, 1), sos(1)}), kJpegSyntax},
        {"short header of 0 components", shortHeader(8, 16, 50, 0, 0x1000, 0x1000, 0), kJpegSyntax},
        {"short header of 5 components", shortHeader(8, 16, 50, 5, 0x1111, 0x1111, 0), kJpegSyntax},
        {"short header of width 0", shortHeader(8, 0, 50, 1, 0x1000, 0x1000, 0), kJpegSyntax},
        {"short header factor 0 in use", shortHeader(8, 16, 50, 3, 0x2100, 0x2110, 0), kJpegSyntax},
        {"short header factor 5 in use", shortHeader(8, 16, 50, 3, 0x5110, 0x1110, 0), kJpegSyntax},
    };
    for (const Case& c : cases) {
        // Names the failing row; EXPECT_EQ then lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.stream).error, c.error);
    }
}

TEST(JpegHeader, ReadsFrameAndScanAndReportsTheBytesTaken)
{
    const Bytes header = cat({kSoi, tables(), segment(0xDD, {0, 4}), sof(300, 0, 3), sos(3)});
    Bytes stream = header;
    // Scan data and an EOI follow the header. They must not count in `used`, which has to point at
    // the first byte of scan data.
    stream.insert(stream.end(), {0x12, 0x34, 0xFF, 0xD9});
    const Parsed p = parse(stream);
    ASSERT_EQ(p.error, kJpegOk);
    EXPECT_EQ(p.used, header.size());
    EXPECT_EQ(p.d->traits.lRowPixels, 300);
    EXPECT_EQ(p.d->traits.lNumRows, -1);  // height 0: DNL gives it later
    EXPECT_EQ(p.d->traits.lComponents, 3);
    EXPECT_EQ(p.d->traits.lPixelBits, 24);
    EXPECT_EQ(p.d->traits.lXResolution, 0x12345);  // no JFIF, G3FAX or short header
    EXPECT_EQ(p.d->traits.lSpareA, 7);
    EXPECT_EQ(p.d->traits.lSpareB, 9);
    EXPECT_EQ(p.d->restartInterval, 4);
    EXPECT_FALSE(p.d->shortHeader);
}

TEST(JpegHeader, ResolutionsFromApplicationSegments)
{
    const auto jfif = [](uint8_t units, uint16_t x, uint16_t y) {
        return segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, units, uint8_t(x >> 8), uint8_t(x), uint8_t(y >> 8), uint8_t(y), 0, 0});
    };
    const auto g3fax = [](uint16_t dpi) {
        return segment(0xE1, {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, uint8_t(dpi >> 8), uint8_t(dpi)});
    };
    Bytes thumbnail = jfif(1, 300, 300);
    // Byte 3 is the low byte of the segment length: 16 grows to 20 to take in the four bytes
    // appended next. The longer segment is accepted but sets no resolution.
    thumbnail[3] = 20;
    thumbnail.insert(thumbnail.end(), 4, 0);
    // Has the marker and length of a short header, so only the G3FAX name tells them apart. Its
    // 300 dpi is not taken either, unlike in the shorter form.
    const Bytes g3fax18 = segment(0xE1, {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, 0x01, 0x2C, 0, 0, 0, 0, 0, 0});
    // Resolutions come out in 16.16 fixed point, so 300 dpi is 300 << 16. Rows that expect 0x12345
    // and 0x23456 hold segments the reader must pass over without touching the traits. The
    // lower-case row edits bytes 4 to 6, the first body bytes behind marker and length.
    struct Case {
        const char* name;
        Bytes segment;
        LONG x, y;
    } cases[] = {
        {"JFIF in dots per inch", jfif(1, 300, 600), 300 << 16, 600 << 16},
        {"JFIF in lower case", [&] { Bytes s = jfif(1, 200, 200); s[4] = 'j'; s[5] = 'f'; s[6] = 'i'; return s; }(),
         200 << 16, 200 << 16},
        {"JFIF without units", jfif(0, 1, 1), 0x12345, 0x23456},
        {"JFIF in dots per cm", jfif(2, 118, 118), 0x12345, 0x23456},
        {"JFIF with a thumbnail", thumbnail, 0x12345, 0x23456},
        {"G3FAX 300", g3fax(300), 300 << 16, 300 << 16},
        {"G3FAX 600", g3fax(600), 0x12345, 0x23456},
        {"G3FAX of length 18 is no short header", g3fax18, 0x12345, 0x23456},
        {"APP2 of length 18 is skipped", segment(0xE2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         0x12345, 0x23456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(greyHeader(c.segment));
        ASSERT_EQ(p.error, kJpegOk);
        EXPECT_FALSE(p.d->shortHeader);
        EXPECT_EQ(p.d->traits.lXResolution, c.x);
        EXPECT_EQ(p.d->traits.lYResolution, c.y);
    }
}

TEST(JpegHeader, QuantisationTablesAreScaledForTheTransform)
{
    // One segment with two tables: 2 + 65 + 65 = 132.
    Bytes two = {0xFF, 0xDB, 0x00, 132, 0x00};
    two.insert(two.end(), 64, 2);
    // Starts the second table: 8-bit values, number 1.
    two.push_back(0x01);
    two.insert(two.end(), 64, 10);
    const Parsed p = parse(cat({kSoi, two, huffSegment(0x00, kAnnexKLumaDc), huffSegment(0x10, kAnnexKLumaAc), sof(8, 8, 1), sos(1)}));
    ASSERT_EQ(p.error, kJpegOk);
    ASSERT_TRUE(p.d->quantDefined[0] && p.d->quantDefined[1]);
    EXPECT_EQ(p.d->quantTables[0][0], 16384);                           // 2 * 0.125 * 65536
    // Each position has its own factor, so entries 1 and 63 also show that the factors run in step
    // with the values.
    EXPECT_EQ(p.d->quantTables[1][1], LONG(10 * 0.17338f * 65536 + 0.5f));
    EXPECT_EQ(p.d->quantTables[1][63], LONG(10 * 0.009558f * 65536 + 0.5f));
}

TEST(JpegHeader, ShortHeaderInstallsTheExampleTablesScaledByQuality)
{
    // Rows 0 leaves the height open, quality 50 keeps the tables unscaled, and the factors are
    // 2x2, 1x1, 1x1.
    const Bytes b = shortHeader(0, 640, 50, 3, 0x2110, 0x2110, 0);
    const Parsed p = parse(b);
    ASSERT_EQ(p.error, kJpegOk);
    EXPECT_TRUE(p.d->shortHeader);
    // SOI and the one segment, 22 bytes, are the whole header: no DQT, DHT, SOF or SOS follows.
    EXPECT_EQ(p.used, b.size());
    EXPECT_EQ(p.d->traits.lNumRows, -1);
    EXPECT_EQ(p.d->traits.lRowPixels, 640);
    EXPECT_EQ(p.d->traits.lXResolution, 300 << 16);
    EXPECT_EQ(p.d->traits.lYResolution, 200 << 16);
    EXPECT_EQ(p.d->maxHSamp, 2);
    EXPECT_EQ(p.d->hSamp[1], 1);
    EXPECT_EQ(p.d->quantSel[0], 0);
    // Component 0 uses the luma tables, number 0; the later ones share the chroma tables, number
    // 1.
    EXPECT_EQ(p.d->quantSel[1], 1);
    EXPECT_EQ(p.d->dcSel[2], 1);
    // Quality 50 gives the example tables themselves.
    for (int t = 0; t < 2; ++t) {
        const std::array<BYTE, 64>& base = t == 0 ? kAnnexKLumaQuant : kAnnexKChromaQuant;
        WORD q[64];
        for (int k = 0; k < 64; ++k) q[k] = base[k];
        LONG expected[64];
        scaleQuantTable(q, expected);
        for (int k = 0; k < 64; ++k) ASSERT_EQ(p.d->quantTables[t][k], expected[k]) << t << "," << k;
    }
    EXPECT_EQ(kAnnexKLumaQuant[0], 16);
    EXPECT_EQ(kAnnexKLumaQuant[2], 12);  // zig-zag order: second entry of the first column
}

TEST(JpegHeader, QualityScaling)
{
    EXPECT_EQ(qualityScaled(16, 50), 16);
    EXPECT_EQ(qualityScaled(16, 100), 32);
    EXPECT_EQ(qualityScaled(10, 1), 1);    // never below 1
    EXPECT_EQ(qualityScaled(99, 1), 2);
    EXPECT_EQ(qualityScaled(200, 255), 255);  // never above 255

    // A DC quality of 0 takes the AC quality for entry 0 too.
    const Parsed same = parse(shortHeader(8, 16, 20, 1, 0x1000, 0x1000, 0));
    // Before rounding, luma entry 0 is 16 * 20 / 50 = 6.4 with the AC quality and 16 * 90 / 50 =
    // 28.8 with its own. Entry 5 follows the AC quality in both.
    const Parsed own = parse(shortHeader(8, 16, 20, 1, 0x1000, 0x1000, 90));
    ASSERT_EQ(same.error, kJpegOk);
    ASSERT_EQ(own.error, kJpegOk);
    EXPECT_LT(same.d->quantTables[0][0], own.d->quantTables[0][0]);
    EXPECT_EQ(same.d->quantTables[0][5], own.d->quantTables[0][5]);
}

TEST(JpegHeader, ShortHeaderDeviceModeLengthensTheLastLumaCode)
{
    const Bytes b = shortHeader(8, 16, 50, 1, 0x1000, 0x1000, 0);
    const Parsed plain = parse(b);
    const Parsed device = parse(b, true);
    ASSERT_EQ(plain.error, kJpegOk);
    ASSERT_EQ(device.error, kJpegOk);
    const auto& pl = plain.d->acTables[0]->longCodes;
    const auto& dv = device.d->acTables[0]->longCodes;
    // Equal sizes show that device mode changes the length of a code and neither adds nor drops
    // one.
    ASSERT_EQ(pl.size(), dv.size());
    // K.5's one 15-bit code (value 0x82) is 16 bits long here.
    EXPECT_EQ(pl.front().length, 15);
    EXPECT_EQ(pl.front().value, 0x82);
    EXPECT_EQ(dv.front().length, 16);
    EXPECT_EQ(dv.front().value, 0x82);
}

} // namespace
