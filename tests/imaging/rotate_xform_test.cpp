/*
 * Checks the transform that mirrors rows and flips pages, set by three info values: mirror, flip
 * and row count. Without a flip a row leaves in the call that brought it; with one the page is
 * stored and leaves bottom row first, which is why a flip needs the row count beforehand. A null
 * row flushes, filling a page that ended early with white rows. The first tests compare with a
 * plain model of the turn or with literal rows, the later ones change the row count in mid-page,
 * and the last ones go through the pipeline functions.
 */
#include "imaging/xform_table.h"
#include "tests/imaging/xform_harness.h"

#include <gtest/gtest.h>

namespace {

// Bit `i` of a packed row, pixel 0 in the most significant bit of byte 0.
bool bitAt(const Row& row, size_t i)
{
    // Pixel 9 is in byte 1 under mask 0x80 >> 1 = 0x40.
    return row[i / 8] & (0x80 >> (i % 8));
}

void setBit(Row& row, size_t i, bool v)
{
    const BYTE m = static_cast<BYTE>(0x80 >> (i % 8));
    row[i / 8] = static_cast<BYTE>(v ? row[i / 8] | m : row[i / 8] & ~m);
}

// The page turned by plain index arithmetic: output row r is source row
// (flip ? n-1-r : r), output pixel j is source pixel (mirror ? w-1-j : j).
// Bits past the width keep the source row's values.
std::vector<Row> reference(const std::vector<Row>& page, LONG width, LONG bits, bool mirror, bool flip)
{
    std::vector<Row> out;
    for (size_t r = 0; r < page.size(); ++r) {
        const Row& src = page[flip ? page.size() - 1 - r : r];
        // Starting from a copy of the source row is what keeps the pad bits. The loop reads from
        // `src` and writes to `dst`, so a mirrored pixel is never read after being overwritten.
        Row dst = src;
        for (LONG j = 0; j < width; ++j) {
            const LONG from = mirror ? width - 1 - j : j;
            // Bits keep their order inside a pixel, so mirroring a 24-bit row moves whole pixels
            // and does not swap their channels.
            for (LONG b = 0; b < bits; ++b) setBit(dst, size_t(j) * bits + b, bitAt(src, size_t(from) * bits + b));
        }
        out.push_back(dst);
    }
    return out;
}

std::vector<Row> testPage(size_t rows, size_t rowBytes)
{
    std::vector<Row> page;
    for (size_t r = 0; r < rows; ++r) {
        Row row(rowBytes);
        // Neighbouring rows differ by 37 and the square term makes the steps between bytes uneven,
        // so a row or pixel in the wrong place changes the data. Values wrap at 256.
        for (size_t k = 0; k < rowBytes; ++k) row[k] = static_cast<BYTE>(37 * r + 11 * k + 5 + (k * k) % 7);
        page.push_back(row);
    }
    return page;
}

TEST(Rotate, MirrorAndFlipMatchPlainIndexArithmetic)
{
    struct Depth { LONG width, bits, components; };
    // Width 13 at 1 bit leaves three pad bits and needs shifting across bytes, while width 16
    // fills its bytes exactly. The odd widths have a middle pixel that must stay in place.
    const Depth depths[] = {{13, 1, 1}, {16, 1, 1}, {5, 8, 1}, {4, 16, 1}, {3, 24, 3}, {3, 48, 3}};
    struct Turn { const char* name; bool mirror, flip; };
    const Turn turns[] = {{"mirror", true, false}, {"flip", false, true}, {"both", true, true}};
    for (const Depth& d : depths)
        for (const Turn& t : turns) {
            SCOPED_TRACE(testing::Message() << d.bits << " bits, width " << d.width << ", " << t.name);
            // Rounds up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2 bytes.
            const std::vector<Row> page = testPage(4, (size_t(d.width) * d.bits + 7) / 8);
            XformUnderTest x(rotateXform);
            ASSERT_EQ(x.setUp(pageTraits(d.width, d.bits, d.components), {t.mirror, t.flip, 4}), IP_DONE);
            // `pageTraits` is given no row count here, so the 4 can only come from the info.
            EXPECT_EQ(x.outTraits.lNumRows, 4);
            WORD last = 0;
            EXPECT_EQ(x.run(page, &last), reference(page, d.width, d.bits, t.mirror, t.flip));
            EXPECT_EQ(last, IP_DONE);
        }
}

TEST(Rotate, TurnsSmallPagesExactly)
{
    {
        SCOPED_TRACE("180 degrees, 24 bits");
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 24, 3), {1, 1, 3}), IP_DONE);
        // The three bytes of a pixel are equal, so this case shows the order of pixels and rows
        // only; the order of channels is left to the comparison with `reference`.
        const std::vector<Row> page = {{1, 1, 1, 2, 2, 2}, {3, 3, 3, 4, 4, 4}, {5, 5, 5, 6, 6, 6}};
        EXPECT_EQ(x.run(page), (std::vector<Row>{{6, 6, 6, 5, 5, 5}, {4, 4, 4, 3, 3, 3}, {2, 2, 2, 1, 1, 1}}));
    }
    {
        SCOPED_TRACE("1 bit, 16 pixels");
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(16, 1, 1), {1, 0, 0}), IP_DONE);
        // Pixels 7 and 8 are set and change places, so the row stays the same. Reversing only the
        // bytes, or only the bits within each byte, would give 0x80, 0x01 instead.
        const Row row = {0x01, 0x80};
        EXPECT_EQ(x.convert(&row).out, row);
    }
    {
        SCOPED_TRACE("1 bit, 13 pixels: pixel 0 to pixel 12, pad bits kept at the end");
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(13, 1, 1), {1, 0, 0}), IP_DONE);
        const Row row = {0x80, 0x07};  // pixel 0 black, pad bits 111
        // Pixel 12 is mask 0x80 >> 4 = 0x08 in byte 1; with the pad bits 0x07 that makes 0x0F.
        EXPECT_EQ(x.convert(&row).out, (Row{0x00, 0x0F}));
    }
}

TEST(Rotate, EarlyFlushCompletesThePageWithWhiteRows)
{
    const Row white(2, 0xFF);
    {
        SCOPED_TRACE("flip: the missing rows come out first");
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 8, 1), {0, 1, 4}), IP_DONE);
        EXPECT_EQ(x.run({{1, 2}, {3, 4}}), (std::vector<Row>{white, white, {3, 4}, {1, 2}}));
    }
    {
        SCOPED_TRACE("no flip: padded up to the row count");
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 8, 1), {1, 0, 3}), IP_DONE);
        EXPECT_EQ(x.run({{1, 2}}), (std::vector<Row>{{2, 1}, white, white}));
    }
    {
        SCOPED_TRACE("no flip and no row count: the flush ends at once");
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 8, 1), {1, 0, 0}), IP_DONE);
        WORD last = 0;
        // Without a count nothing says how long the page should be, so no white rows are added.
        EXPECT_EQ(x.run({{1, 2}}, &last), (std::vector<Row>{{2, 1}}));
        EXPECT_EQ(last, IP_DONE);
    }
}

TEST(Rotate, RowsBeyondTheCountAreTakenAndDropped)
{
    XformUnderTest x(rotateXform);
    ASSERT_EQ(x.setUp(pageTraits(2, 8, 1), {0, 0, 2}), IP_DONE);
    EXPECT_EQ(x.run({{1, 2}, {3, 4}, {5, 6}, {7, 8}}), (std::vector<Row>{{1, 2}, {3, 4}}));
    // A row past the count is still consumed, so the caller does not get stuck offering it again.
    // The input position counts it too: five rows of 2 bytes put the next one at 10.
    const Row extra = {9, 9};
    const auto s = x.convert(&extra);
    EXPECT_EQ(s.used, 2u);
    EXPECT_TRUE(s.out.empty());
    EXPECT_EQ(s.result, IP_MORE_INPUT | IP_IN_ROW);
    EXPECT_EQ(s.nextInPos, 10u);
}

TEST(Rotate, LargerTrueRowCountGrowsTheStore)
{
    XformUnderTest x(rotateXform);
    ASSERT_EQ(x.setUp(pageTraits(3, 8, 1), {0, 1, 3}), IP_DONE);
    const Row a = {1, 1, 1}, b = {2, 2, 2};
    EXPECT_EQ(x.convert(&a).result, IP_MORE_INPUT | IP_IN_ROW);
    EXPECT_EQ(x.convert(&b).result, IP_MORE_INPUT | IP_IN_ROW);
    BYTE extra[kXformExtraBytes] = {};
    // The count rises from 3 to 5 while two rows are stored and none has left. The store must grow
    // without losing those two, which come out last.
    const LONGLONG info[kXformInfoCount] = {0, 1, 5};
    ASSERT_EQ(rotateXform.setSpec(x.instance, info, extra), IP_DONE);
    EXPECT_EQ(x.run({{3, 3, 3}, {4, 4, 4}, {5, 5, 5}}), (std::vector<Row>{{5, 5, 5}, {4, 4, 4}, {3, 3, 3}, b, a}));
}

TEST(Rotate, Refusals)
{
    struct Case { const char* name; ImageTraits traits; Info info; };
    // An empty info asks for no mirror, flip or count, so those two refusals come from the traits
    // alone. The last case would need over two billion rows of 6 MiB each.
    const Case setUpCases[] = {
        {"flip without a row count", pageTraits(2, 8, 1), {0, 1, 0}},
        {"no width", pageTraits(0, 8, 1), {}},
        {"no depth", pageTraits(2, 0, 1), {}},
        {"negative row count", pageTraits(2, 8, 1), {0, 0, -5}},
        {"page too large to store", pageTraits(1 << 20, 48, 3), {0, 1, 0x7FFFFFFF}},
    };
    for (const Case& c : setUpCases) {
        SCOPED_TRACE(c.name);
        XformUnderTest x(rotateXform);
        EXPECT_EQ(x.setUp(c.traits, c.info), IP_FATAL_ERROR);
    }
    {
        SCOPED_TRACE("32-bit mirror fails at the first row");
        XformUnderTest x(rotateXform);
        // Setting up accepts this depth; the failure comes only when a row has to be mirrored.
        ASSERT_EQ(x.setUp(pageTraits(2, 32, 4), {1, 0, 0}), IP_DONE);
        const Row row(8, 1);
        EXPECT_EQ(x.convert(&row).result, IP_FATAL_ERROR);
    }
    {
        SCOPED_TRACE("short row while storing");
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(4, 8, 1), {0, 1, 2}), IP_DONE);
        const Row shortRow(3, 1), empty;
        // An empty row is not a short one: the call takes nothing, reports no row and leaves the
        // page able to go on. Three bytes of a 4-byte row are refused.
        EXPECT_EQ(x.convert(&empty).result, IP_MORE_INPUT);
        EXPECT_EQ(x.convert(&shortRow).result, IP_FATAL_ERROR);
    }
    DWORD notAnInstance[64] = {};
    EXPECT_EQ(rotateXform.newPage(notAnInstance), IP_FATAL_ERROR);
}

// A row count given again once rows have begun to leave: the same count
// changes nothing, one that the rows already out contradict is refused and
// the page goes on as it began, and before any row left a count still
// decides the page. Only the count may change once the store is laid out.
TEST(Rotate, ALaterRowCountKeepsTheRowsAlreadyOut)
{
    const std::vector<Row> page = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    const Row white(2, 0xFF);
    struct Case {
        const char* name;
        Info spec;
        size_t fed;     // page rows fed before the later spec
        int pokes;      // then calls with no bytes, each emitting a stored row
        Info later;
        WORD answer;
        std::vector<Row> want;
    };
    // With a flip, feeding all four rows only stores them; a poke then sends out the bottom one.
    // That row was chosen by the old count, so 3 or 6 can no longer be right after it, while
    // before it a count of 3 simply drops the fourth row. Without a flip two rows are out after
    // two are fed, so 1 is refused, 2 ends the page there and 6 adds two white rows.
    const Case cases[] = {
        {"flip, the same count after the first row left", {0, 1, 4}, 4, 1, {0, 1, 4}, IP_DONE,
         {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {"flip, a smaller count after the first row left", {0, 1, 4}, 4, 1, {0, 1, 3}, IP_FATAL_ERROR,
         {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {"flip, a larger count after the first row left", {0, 1, 4}, 4, 1, {0, 1, 6}, IP_FATAL_ERROR,
         {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {"flip, the same count with the page stored", {0, 1, 4}, 4, 0, {0, 1, 4}, IP_DONE,
         {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {"flip, a smaller count with the page stored", {0, 1, 4}, 4, 0, {0, 1, 3}, IP_DONE,
         {{3, 3}, {2, 2}, {1, 1}}},
        {"flip, a smaller count in mid-page", {0, 1, 4}, 2, 0, {0, 1, 3}, IP_DONE, {{3, 3}, {2, 2}, {1, 1}}},
        {"flip, a mirror asked for after the first row left", {0, 1, 4}, 4, 1, {1, 1, 4}, IP_FATAL_ERROR,
         {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {"no flip, a count below the rows out", {0, 0, 4}, 2, 0, {0, 0, 1}, IP_FATAL_ERROR,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"no flip, a count at the rows out", {0, 0, 4}, 2, 0, {0, 0, 2}, IP_DONE, {{1, 1}, {2, 2}}},
        {"no flip, a larger count", {0, 0, 4}, 2, 0, {0, 0, 6}, IP_DONE,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, white, white}},
        {"no flip, a flip asked for in mid-page", {0, 0, 4}, 2, 0, {0, 1, 4}, IP_FATAL_ERROR,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XformUnderTest x(rotateXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 8, 1), c.spec), IP_DONE);
        std::vector<Row> out;
        for (size_t k = 0; k < c.fed; ++k) {
            const auto s = x.convert(&page[k]);
            ASSERT_EQ(s.used, 2u);
            if (!s.out.empty()) out.push_back(s.out);
        }
        for (int k = 0; k < c.pokes; ++k) {
            // A row with no bytes is not the null row: it lets a stored row out without ending the
            // page.
            const Row none;
            const auto s = x.convert(&none);
            ASSERT_FALSE(s.result & IP_FATAL_ERROR);
            out.push_back(s.out);
        }
        BYTE extra[kXformExtraBytes] = {};
        // After a refusal the run below must still give the page as first laid out, which shows
        // that the refused values left no trace in the instance.
        EXPECT_EQ(rotateXform.setSpec(x.instance, c.later.data(), extra), c.answer);
        // Empty when the whole page was fed already; `run` then only flushes.
        const std::vector<Row> rest(page.begin() + static_cast<long>(c.fed), page.end());
        WORD last = 0;
        for (const Row& row : x.run(rest, &last)) out.push_back(row);
        EXPECT_EQ(last, IP_DONE);
        EXPECT_EQ(out, c.want);
    }
}

// The scan job client's use: the template flips, the row count is set before
// the first row and given again with the device's count at the end of the
// page, which may come after every row, when the first has left already.
TEST(Rotate, TrueRowCountThroughThePipeline)
{
    struct Case {
        const char* name;
        DWORD rowsBefore, rowsAtEnd;
        WORD applied;
        LONG counted;
    };
    const Case cases[] = {
        {"fewer rows than the page was opened for", 5, 3, IP_DONE, 3},
        {"the same count after the whole page", 3, 3, IP_DONE, 3},
        {"a smaller count after the whole page", 3, 2, IP_FATAL_ERROR, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IpPipeline* pipe = nullptr;
        ASSERT_EQ(ipOpen(1, &XformSpecTemplates[kRotationTemplate], 0, &pipe), IP_DONE);
        const ImageTraits traits = pageTraits(2, 8, 1);
        ASSERT_EQ(ipSetInputTraits(pipe, &traits), IP_DONE);
        // Entry 2 of transform 0 is the row count. It has to be set before any data because the
        // template flips.
        ASSERT_EQ(ipSetXformInfo(0, 2, c.rowsBefore, pipe), IP_DONE);
        const Row input = {1, 2, 3, 4, 5, 6};
        Row out(64);
        DWORD used = 0, next = 0, wrote = 0, pos = 0;
        ASSERT_EQ(ipConvert(pipe, 6, input.data(), &used, &next, 64, out.data(), &wrote, &pos), 0);
        EXPECT_EQ(used, 6u);
        // Keeps what the first call wrote, since the second call writes into the same buffer from
        // its start. How many rows leave in which call may differ by case; only the joined result
        // is compared.
        Row got(out.begin(), out.begin() + wrote);
        ASSERT_EQ(ipSetXformInfo(0, 2, c.rowsAtEnd, pipe), IP_DONE);
        // Setting the value succeeds even for a count that is too late; whether the transform
        // accepts it is known only here. Opened for 5 rows, the page has let none out after three,
        // so 3 is accepted. Opened for 3, it is complete, and 2 would contradict rows already out.
        EXPECT_EQ(ipApplyXformInfo(0, pipe), c.applied);
        EXPECT_EQ(ipConvert(pipe, 0, nullptr, &used, &next, 64, out.data(), &wrote, &pos), IP_DONE);
        got.insert(got.end(), out.begin(), out.begin() + wrote);
        EXPECT_EQ(got, (Row{5, 6, 3, 4, 1, 2}));
        ImageTraits outTraits{};
        ASSERT_EQ(ipGetTraits(pipe, nullptr, &outTraits), IP_DONE);
        // A refused count must not reach the reported traits either: the last case still reports 3
        // rows, matching the three rows written.
        EXPECT_EQ(outTraits.lNumRows, c.counted);
        EXPECT_EQ(ipClose(pipe), IP_DONE);
    }
}

TEST(Rotate, WhiteRowsOfAnEarlyFlushAreNotCountedAsInput)
{
    XformSpec spec = XformSpecTemplates[kRotationTemplate];
    // The page is announced with 4 rows but gets two, so the flush has to supply the other two.
    spec.info[2] = 4;
    IpPipeline* pipe = nullptr;
    ASSERT_EQ(ipOpen(1, &spec, 0, &pipe), IP_DONE);
    const ImageTraits traits = pageTraits(2, 8, 1);
    ASSERT_EQ(ipSetInputTraits(pipe, &traits), IP_DONE);
    const Row input = {1, 2, 3, 4};
    Row out(64);
    DWORD used = 0, next = 0, wrote = 0, pos = 0;
    ASSERT_EQ(ipConvert(pipe, 4, input.data(), &used, &next, 64, out.data(), &wrote, &pos), 0);
    ASSERT_EQ(ipConvert(pipe, 0, nullptr, &used, &next, 64, out.data(), &wrote, &pos), IP_DONE);
    // All 8 bytes come from the flush: with rows still missing, the first call could only store.
    out.resize(wrote);
    EXPECT_EQ(out, (Row{0xFF, 0xFF, 0xFF, 0xFF, 3, 4, 1, 2}));
    ImageTraits in{}, outTraits{};
    ASSERT_EQ(ipGetTraits(pipe, &in, &outTraits), IP_DONE);
    // The input side reports the two rows that really came, the output side the four that left. A
    // caller reading the input count thus learns the true length of the scan.
    EXPECT_EQ(in.lNumRows, 2);
    EXPECT_EQ(outTraits.lNumRows, 4);
    EXPECT_EQ(ipClose(pipe), IP_DONE);
}

} // namespace
