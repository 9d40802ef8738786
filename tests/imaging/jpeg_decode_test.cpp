/*
 * Encodes synthetic pictures with a reference encoder, decodes them through the image pipeline and
 * compares the rows either with a reference decoder or with another pipeline run. The first test
 * covers the whole fixture table; the later ones vary how the stream is cut into pieces, the
 * output mode or the header form, or edit the encoded bytes to produce early ends, late row
 * counts, bad restart markers and unsupported forms. The last test calls the pipeline functions
 * directly, to place a second transform behind the decoder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/pipeline.h"
#include "imaging/xform.h"
#include "imaging/xform_table.h"
#include "platform/debug_sink.h"
#include "tests/imaging/jpeg_oracle.h"
#include "tests/imaging/jpeg_stream_edit.h"
#include "tests/imaging/pipeline_decode.h"
#include "tests/imaging/synthetic_page.h"
#include "tests/imaging/test_xform.h"

namespace {

enum class Kind { kPhoto, kBars, kDocument };

// `args` goes to the encoder, while `h` and `v` serve just the replication check. The two are kept
// in step by hand: a changed `-sample` argument needs changed factors here. Without a `-sample`
// argument the three-component fixtures expect 2x2 for the first component and 1x1 for the others.
struct Fixture {
    const char* name;
    Kind kind;
    int width, height, comps;
    const char* args;
    int h[3], v[3];  // sampling factors the arguments ask for
};

// Samples of component c at pixels that the subsampling maps to the same
// chroma sample must be equal.
void expectReplicated(const Bytes& rows, const Fixture& f)
{
    const int maxH = std::max({f.h[0], f.h[1], f.h[2]});
    const int maxV = std::max({f.v[0], f.v[1], f.v[2]});
    // Indexes without a range check, so the caller has to compare the size of the rows with the
    // reference first.
    const auto at = [&](int x, int y, int c) { return rows[(size_t(y) * f.width + x) * f.comps + c]; };
    // Starts at 1 because component 0 has the largest factors in the three-component fixtures and
    // so has no repeated samples to check.
    for (int c = 1; c < f.comps; ++c)
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                // Integer division gives the index of the coded sample. With `h` 1 and a maximum
                // of 2, pixels 2 and 3 both map to sample 1 and must be equal, while pixel 4 maps
                // to sample 2 and may differ. With `h` equal to the maximum no neighbours share a
                // sample and nothing is compared. The first mismatch ends the check, so one fault
                // does not flood the log.
                if (x > 0 && x * f.h[c] / maxH == (x - 1) * f.h[c] / maxH && at(x, y, c) != at(x - 1, y, c))
                    return ADD_FAILURE() << "column replication broken at " << x << "," << y << " comp " << c;
                if (y > 0 && y * f.v[c] / maxV == (y - 1) * f.v[c] / maxV && at(x, y, c) != at(x, y - 1, c))
                    return ADD_FAILURE() << "row replication broken at " << x << "," << y << " comp " << c;
            }
}

// The names are also the keys for `fixture`, so a renamed entry needs its callers changed too.
// Many sizes are no multiple of the MCU, which exercises the cropping at the right and bottom
// edges: 127 x 93 at 4:2:0 is coded as 8 x 6 MCUs, or 128 x 96 pixels.
const Fixture kFixtures[] = {
    {"grey photo", Kind::kPhoto, 133, 77, 1, "-grayscale -quality 90", {1, 1, 1}, {1, 1, 1}},
    {"grey bars", Kind::kBars, 64, 40, 1, "-grayscale -quality 75", {1, 1, 1}, {1, 1, 1}},
    // A lone component is coded a block at a time whatever its factors say.
    {"grey sampled 2x2", Kind::kPhoto, 45, 30, 1, "-grayscale -sample 2x2", {1, 1, 1}, {1, 1, 1}},
    {"4:4:4 photo", Kind::kPhoto, 101, 67, 3, "-sample 1x1,1x1,1x1 -quality 85", {1, 1, 1}, {1, 1, 1}},
    {"4:2:2 photo", Kind::kPhoto, 99, 50, 3, "-sample 2x1,1x1,1x1 -quality 85", {2, 1, 1}, {1, 1, 1}},
    {"4:4:0 photo", Kind::kPhoto, 64, 71, 3, "-sample 1x2,1x1,1x1 -quality 80", {1, 1, 1}, {2, 1, 1}},
    {"4:2:0 photo, odd size", Kind::kPhoto, 127, 93, 3, "-quality 85", {2, 1, 1}, {2, 1, 1}},
    {"4:2:0 bars", Kind::kBars, 80, 48, 3, "-quality 75", {2, 1, 1}, {2, 1, 1}},
    {"4:1:1 photo", Kind::kPhoto, 90, 33, 3, "-sample 4x1,1x1,1x1 -quality 85", {4, 1, 1}, {1, 1, 1}},
    {"mixed 2x2,2x1,1x2", Kind::kPhoto, 75, 61, 3, "-sample 2x2,2x1,1x2 -quality 85", {2, 2, 1}, {2, 1, 2}},
    {"mixed 4x2,1x1,1x1", Kind::kPhoto, 70, 45, 3, "-sample 4x2,1x1,1x1 -quality 85", {4, 1, 1}, {2, 1, 1}},
    {"restart every 3 MCUs", Kind::kPhoto, 96, 64, 3, "-quality 85 -restart 3B", {2, 1, 1}, {2, 1, 1}},
    {"restart every row, 4:4:4", Kind::kPhoto, 50, 40, 3, "-sample 1x1,1x1,1x1 -restart 1", {1, 1, 1}, {1, 1, 1}},
    {"quality 30", Kind::kPhoto, 64, 64, 3, "-quality 30", {2, 1, 1}, {2, 1, 1}},
    {"quality 100 bars", Kind::kBars, 64, 32, 3, "-quality 100", {2, 1, 1}, {2, 1, 1}},
    {"one pixel", Kind::kPhoto, 1, 1, 3, "-quality 85", {2, 1, 1}, {2, 1, 1}},
    {"17 x 9 grey", Kind::kBars, 17, 9, 1, "-grayscale", {1, 1, 1}, {1, 1, 1}},
    {"document page", Kind::kDocument, 620, 877, 3, "-quality 85", {2, 1, 1}, {2, 1, 1}},
};

Picture makePicture(const Fixture& f)
{
    switch (f.kind) {
    case Kind::kPhoto: return photoPicture(f.width, f.height, f.comps, 7);
    case Kind::kBars: return barsPicture(f.width, f.height, f.comps);
    case Kind::kDocument: break;
    }
    return documentPage(f.width, f.height, 1);
}

Bytes encode(const Fixture& f)
{
    Bytes j = encodeWithReference(makePicture(f), f.args);
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value. The caller then goes on with an empty stream.
    EXPECT_FALSE(j.empty()) << "the reference encoder failed";
    return j;
}

const Fixture& fixture(const char* name)
{
    for (const Fixture& f : kFixtures)
        if (std::string(f.name) == name) return f;
    // An unknown name stops the whole test program, since there is no fixture a reference could be
    // returned to.
    std::abort();
}

TEST(JpegDecode, MatchesTheReferenceDecoderOnEveryFixture)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const Bytes jpeg = encode(f);
        OracleImage ref;
        ASSERT_TRUE(oracleDecode(jpeg, ref));
        const PipelineDecode got = decodeWithPipeline(jpeg, 4096);
        EXPECT_EQ(got.result, IP_DONE);
        EXPECT_EQ(got.traits.lRowPixels, f.width);
        EXPECT_EQ(got.traits.lNumRows, f.height);
        EXPECT_EQ(got.traits.lComponents, f.comps);
        EXPECT_EQ(got.traits.lPixelBits, 8 * f.comps);
        // Fatal, because the loop below uses one index for both buffers.
        ASSERT_EQ(got.rows.size(), ref.samples.size());
        int worst = 0;
        double total = 0;
        for (size_t i = 0; i < ref.samples.size(); ++i) {
            const int diff = std::abs(int(got.rows[i]) - int(ref.samples[i]));
            worst = std::max(worst, diff);
            total += diff;
        }
        // The maximum lets single samples differ by up to 2. The mean limit below catches small
        // errors spread over the picture: if all samples were off by 1 this check would pass, but
        // the mean of 1.0 would fail.
        EXPECT_LE(worst, 2);
        if (f.kind != Kind::kBars) {  // bars and checkerboards: only the maximum applies
            EXPECT_LE(total / double(ref.samples.size()), 0.35);
        }
        expectReplicated(got.rows, f);
    }
}

TEST(JpegDecode, RowsDoNotDependOnHowTheInputIsCut)
{
    // Big enough that the data runs on well past the header buffer.
    const Bytes jpeg = encodeWithReference(photoPicture(400, 300, 3, 3), "-quality 95 -restart 2B");
    // Also makes sure that the largest piece below, 17001 bytes, cuts the stream at least once.
    ASSERT_GT(jpeg.size(), 30000u);
    const PipelineDecode whole = decodeWithPipeline(jpeg, jpeg.size());
    ASSERT_EQ(whole.result, IP_DONE);
    ASSERT_EQ(whole.rows.size(), 400u * 300 * 3);
    // Pieces of one byte part the two bytes of every marker and of every stuffed 0xFF, so the
    // decoder has to carry its state from call to call at any position.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{16999}, size_t{17001}, size_t{4000}}) {
        SCOPED_TRACE(chunk);
        const PipelineDecode cut = decodeWithPipeline(jpeg, chunk, 0, 0, 997);
        EXPECT_EQ(cut.result, IP_DONE);
        EXPECT_TRUE(cut.rows == whole.rows);
    }
}

// Rewrites a standard stream as the short header form: SOI, the 18-byte
// APP1, the entropy-coded data and EOI.
Bytes shortForm(const Bytes& j, int quality, int width, int height)
{
    // The header holds the distance from 100, not the quality itself: 75 is stored as 25.
    const uint8_t q = static_cast<uint8_t>(100 - quality);
    // The length 18 counts its own two bytes and the 16 that follow. Height comes before width,
    // high byte first, and 0x012C is 300, the resolution checked by the caller.
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 18,
                 uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
                 0x01, 0x2C, 0x01, 0x2C, q, 3, 0x21, 0x10, 0x21, 0x10, 0, 0};
    // Copies through to the end of the stream, so the original EOI comes along. The tables are
    // left behind: the decoder has to derive the quantisation from the quality byte and supply the
    // Huffman tables itself, and equal rows show that it did.
    out.insert(out.end(), j.begin() + static_cast<std::ptrdiff_t>(scanDataStart(j)), j.end());
    return out;
}

TEST(JpegDecode, ShortHeaderDecodesLikeTheStandardForm)
{
    for (int quality : {50, 75, 99}) {
        SCOPED_TRACE(quality);
        const Bytes jpeg = encodeWithReference(photoPicture(70, 50, 3, 11), "-quality " + std::to_string(quality));
        const PipelineDecode standard = decodeWithPipeline(jpeg, 4096);
        const PipelineDecode compact = decodeWithPipeline(shortForm(jpeg, quality, 70, 50), 4096);
        EXPECT_EQ(compact.result, IP_DONE);
        EXPECT_TRUE(compact.rows == standard.rows);
        // The resolution is in 16.16 fixed point, with the whole number in the upper half.
        EXPECT_EQ(compact.traits.lXResolution, 300 << 16);
    }
}

TEST(JpegDecode, BlockModeGroupsRowsAndAnnouncesItsSize)
{
    const Fixture& f = fixture("4:2:0 photo, odd size");
    const Bytes jpeg = encode(f);
    const PipelineDecode rows = decodeWithPipeline(jpeg, 4096);
    const PipelineDecode blocks = decodeWithPipeline(jpeg, 4096, 1);
    ASSERT_EQ(blocks.result, IP_DONE);
    // For 127 pixels this is 142 / 16 = 8 MCUs of 8 chroma columns, so 64 units. The 93 rows make
    // 47 groups, and at 6 bytes a unit the output is 47 * 64 * 6 = 18048 bytes.
    const int units = (f.width + 15) / 16 * 8;  // chroma columns of the padded width
    const int groups = (f.height + 1) / 2;
    ASSERT_EQ(blocks.rows.size(), size_t(groups) * units * 6);
    const auto rowAt = [&](int x, int y, int c) { return rows.rows[(size_t(y) * f.width + x) * 3 + c]; };
    // Stops short of the bottom: with 93 rows `g` ends at 44, and the last group would need a row
    // 93 that row mode does not deliver. In the same way `j` ends at 62, because unit 63 reaches
    // into the padding column 127.
    for (int g = 0; g + 1 < f.height / 2; ++g)
        for (int j = 0; 2 * j + 1 < f.width; ++j) {
            // A unit holds four luma samples, left to right and top to bottom, then one sample of
            // each chroma component. Row mode repeats that chroma sample over the four pixels, so
            // comparing with the top left one is enough.
            const uint8_t* b = &blocks.rows[(size_t(g) * units + j) * 6];
            ASSERT_EQ(b[0], rowAt(2 * j, 2 * g, 0));
            ASSERT_EQ(b[1], rowAt(2 * j + 1, 2 * g, 0));
            ASSERT_EQ(b[2], rowAt(2 * j, 2 * g + 1, 0));
            ASSERT_EQ(b[3], rowAt(2 * j + 1, 2 * g + 1, 0));
            ASSERT_EQ(b[4], rowAt(2 * j, 2 * g, 1));
            ASSERT_EQ(b[5], rowAt(2 * j, 2 * g, 2));
        }
    // Without subsampling a group is one row, as in row mode.
    const Bytes flat = encode(fixture("4:4:4 photo"));
    EXPECT_TRUE(decodeWithPipeline(flat, 4096, 1).rows == decodeWithPipeline(flat, 4096).rows);
}

// The first rows of a 4:2:0 fixture, cut after `keepDataBytes` of its
// entropy-coded data, with `tail` appended.
Bytes cutData(const Bytes& j, size_t keepDataBytes, const Bytes& tail)
{
    Bytes out(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(scanDataStart(j) + keepDataBytes));
    // A cut between 0xFF and its second byte would leave half a pair that joins up with the tail,
    // so the lone 0xFF goes too.
    if (!out.empty() && out.back() == 0xFF) out.pop_back();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(JpegDecode, EarlyEndOfImageLeavesTheRestWhiteAndEndsThePage)
{
    // Twenty MCUs a row, four rows; the cut falls in the middle of the second.
    const int width = 320;
    const Bytes jpeg = encodeWithReference(photoPicture(width, 64, 3, 7), "-quality 85");
    const PipelineDecode full = decodeWithPipeline(jpeg, 4096);
    // Takes off the two bytes of the EOI, which leaves the entropy-coded data alone.
    const size_t dataBytes = jpeg.size() - scanDataStart(jpeg) - 2;
    struct Case {
        const char* name;
        Bytes tail;
        // Without an EOI the page still ends, but the input error bit is set beside `IP_DONE`.
        WORD result;
    } cases[] = {
        {"EOI after half the data", {0xFF, 0xD9}, IP_DONE},
        {"data ends without EOI", {}, IP_DONE | IP_INPUT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three eighths of four MCU rows is about one and a half, so the cut leaves the first row
        // whole and the second in part. The decoder then delivers 2 * 16 = 32 rows of the 64.
        const PipelineDecode got = decodeWithPipeline(cutData(jpeg, dataBytes * 3 / 8, c.tail), 4096);
        EXPECT_EQ(got.result, c.result);
        const size_t rowBytes = size_t(width) * 3;
        ASSERT_EQ(got.rows.size() % (16 * rowBytes), 0u) << "whole MCU rows are delivered";
        ASSERT_EQ(got.rows.size(), 32 * rowBytes);
        ASSERT_LT(got.rows.size(), full.rows.size());
        // Every MCU row before the last one delivered is complete and correct.
        const size_t complete = got.rows.size() - 16 * rowBytes;
        EXPECT_TRUE(std::equal(got.rows.begin(), got.rows.begin() + std::ptrdiff_t(complete), full.rows.begin()));
        // The MCUs of the last row that never arrived are white.
        const uint8_t* last = &got.rows[got.rows.size() - 3];
        // White is 255 in luma and 128 in both chroma components, as the decoder hands out the
        // components without turning them into RGB. The last pixel belongs to the last MCU of the
        // row, which the cut has removed.
        EXPECT_EQ(last[0], 255);
        EXPECT_EQ(last[1], 128);
        EXPECT_EQ(last[2], 128);
    }
}

TEST(JpegDecode, InputAfterEndOfImageIsTakenWithoutMoreRows)
{
    const Bytes jpeg = encode(fixture("4:2:2 photo"));
    Bytes padded = jpeg;
    // The filler contains no 0xFF and so no marker, and it is longer than four input pieces, so
    // whole pieces arrive after the page has ended.
    padded.insert(padded.end(), 20000, 0x5A);
    const PipelineDecode plain = decodeWithPipeline(jpeg, 4096);
    const PipelineDecode got = decodeWithPipeline(padded, 4096);
    EXPECT_EQ(got.result, IP_DONE);
    EXPECT_TRUE(got.rows == plain.rows);
}

TEST(JpegDecode, RowCountFromDnlWhenTheFrameGivesNone)
{
    const Fixture& f = fixture("4:2:2 photo");
    Bytes jpeg = encode(f);
    const PipelineDecode plain = decodeWithPipeline(jpeg, 4096);
    const size_t sof = findSegment(jpeg, 0xC0);
    // `sof` is the position of the 0xFF. After the marker, the length and the precision byte, the
    // row count lies at offsets 5 and 6, and zero there means that a DNL segment gives it later.
    jpeg[sof + 5] = 0;
    jpeg[sof + 6] = 0;
    // Goes in just before the two bytes of the EOI, which is after the scan data. The length 4
    // covers itself and the row count, here 50 as 0x00 0x32.
    jpeg.insert(jpeg.end() - 2, {0xFF, 0xDC, 0x00, 0x04, uint8_t(f.height >> 8), uint8_t(f.height)});
    const PipelineDecode got = decodeWithPipeline(jpeg, 4096);
    EXPECT_EQ(got.result, IP_DONE);
    EXPECT_EQ(got.traits.lNumRows, f.height);
    EXPECT_TRUE(got.rows == plain.rows);
}

TEST(JpegDecode, RestartMarkersAreStrict)
{
    const Bytes jpeg = encode(fixture("restart every 3 MCUs"));
    const size_t rst0 = findDataMarker(jpeg, 0xD0);
    ASSERT_NE(rst0, size_t(-1));
    Bytes missing = jpeg;
    // Removes both bytes of the marker, so coded data follows where the restart interval calls for
    // RST0.
    missing.erase(missing.begin() + std::ptrdiff_t(rst0), missing.begin() + std::ptrdiff_t(rst0) + 2);
    Bytes wrongNumber = jpeg;
    // The low three bits of the second byte are the restart number, so this turns RST0 into RST1.
    wrongNumber[rst0 + 1] = 0xD1;
    struct Case {
        const char* name;
        Bytes stream;
        std::string text;
    } cases[] = {
        {"restart marker missing", missing, "-->JPEG_DECOMPRESSION: jpgDecode_convert: got a syntax error\n"},
        {"RST1 where RST0 is due", wrongNumber,
         "-->JPEG_DECOMPRESSION: handleMarkerInStream: illegal marker\n"
         "-->JPEG_DECOMPRESSION: jpgDecode_convert: got a syntax error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case and before the decode, so that the captured text is that of
        // this stream alone.
        DebugSinkCapture capture;
        EXPECT_EQ(decodeWithPipeline(c.stream, 4096).result, IP_FATAL_ERROR);
        EXPECT_EQ(capture.text(), c.text);
    }
}

TEST(JpegDecode, RejectedStreamFormsFailTheHeader)
{
    const Picture picture = photoPicture(40, 24, 3, 5);
    // One sequential scan per component.
    const std::string scans = testing::TempDir() + "qv_three_scans.txt";
    std::FILE* f = std::fopen(scans.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("0;\n1;\n2;\n", f);
    // Closed before the encoder runs, so that the script is fully written when it is read.
    std::fclose(f);
    const std::string multiScan = "-scans " + scans;
    for (const std::string& args : {std::string("-progressive"), std::string("-arithmetic"), multiScan}) {
        SCOPED_TRACE(args);
        const Bytes jpeg = encodeWithReference(picture, args);
        // An empty stream could fail to decode as well, and the check below would then say nothing
        // about the form under test.
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(decodeWithPipeline(jpeg, 4096).result, IP_FATAL_ERROR);
    }
    std::remove(scans.c_str());
}

} // namespace

namespace {

TEST(JpegDecode, RowsPassOnToTheNextTransformOfAChain)
{
    const Fixture& f = fixture("4:2:2 photo");
    const Bytes jpeg = encode(f);
    const PipelineDecode alone = decodeWithPipeline(jpeg, 4096);
    XformSpec specs[2] = {XformSpecTemplates[kJpegDecodeTemplate], {}};
    specs[1].pXform = &testXform;
    // The row length in bytes that the second transform works with: 99 * 3 = 297.
    specs[1].info[0] = f.width * 3;
    // The log is shared state outside the pipeline, so it is cleared before the pipeline is
    // opened.
    testXformLog = {};
    IpPipeline* pipe = nullptr;
    ASSERT_EQ(ipOpen(2, specs, 0, &pipe), IP_DONE);
    const ImageTraits input = {0, 0, 0, 300, 300, -1, -1, -1};
    ASSERT_EQ(ipSetInputTraits(pipe, &input), IP_DONE);
    // The spare 100 bytes let surplus output show up in the byte count instead of being held back
    // by a full buffer.
    Bytes rows(alone.rows.size() + 100);
    DWORD used = 0, next = 0, wrote = 0, pos = 0;
    // Returns 0 and not `IP_DONE` although the whole stream was passed in. The next call, with no
    // input, tells the pipeline that nothing more will come; it writes behind the rows already
    // delivered and finishes the page.
    EXPECT_EQ(ipConvert(pipe, DWORD(jpeg.size()), jpeg.data(), &used, &next, DWORD(rows.size()), rows.data(), &wrote, &pos), 0);
    DWORD more = 0;
    EXPECT_EQ(ipConvert(pipe, 0, nullptr, &used, &next, DWORD(rows.size() - wrote), rows.data() + wrote, &more, &pos),
              IP_DONE);
    ASSERT_EQ(wrote + more, alone.rows.size());
    // The test transform adds 1 to each byte, and the cast makes 255 wrap to 0 as it does there.
    for (size_t i = 0; i < alone.rows.size(); ++i) ASSERT_EQ(rows[i], uint8_t(alone.rows[i] + 1)) << i;
    EXPECT_EQ(testXformLog.newPages, 1);  // EOI is the page's end
    ImageTraits in{}, out{};
    ASSERT_EQ(ipGetTraits(pipe, &in, &out), IP_DONE);
    EXPECT_EQ(out.lNumRows, f.height);
    EXPECT_EQ(ipClose(pipe), IP_DONE);
}

} // namespace
