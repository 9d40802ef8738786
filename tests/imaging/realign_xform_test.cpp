/*
 * Runs the realignment transform over small pages and compares each result with rows worked out by
 * hand or by a plain model of the arithmetic. An offset counts sixteenths of a row and makes a
 * column read from further down the page, so the transform holds input rows in a ring until the
 * lowest one needed has arrived. A test sets the instance up, feeds rows one at a time or through
 * `run`, and a null row flushes what the ring still holds. Setting up also writes a log under the
 * user's data folder, so tests that do it first redirect that folder with a `ScopedStateFolder`.
 */
#include "imaging/realign_log.h"
#include "imaging/xform_table.h"
#include "platform/common_app_data.h"
#include "tests/imaging/xform_harness.h"
#include "tests/support/scoped_state_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Info for `columns` table entries, a base offset and three channel offsets.
Info realignInfo(LONGLONG columns, LONGLONG base = 0, LONGLONG c0 = 0, LONGLONG c1 = 0, LONGLONG c2 = 0)
{
    // Entry 0 is the column count and must match the length of the offset table passed beside it.
    // With the default base of 0 the table's own largest offset sizes the ring.
    return {columns, base, c0, c1, c2};
}

std::vector<Row> countingRows(size_t rows, size_t bytes, int step = 10)
{
    std::vector<Row> page;
    for (size_t r = 0; r < rows; ++r) {
        Row row(bytes);
        // Row 2, byte 3 holds 10 * 2 + 3 = 23, so a wrong row shows as a multiple of `step` and a
        // wrong column as a small difference.
        for (size_t k = 0; k < bytes; ++k) row[k] = static_cast<BYTE>(step * r + k);
        page.push_back(row);
    }
    return page;
}

// Output row m of an 8-bit page: column i from input rows m+d and m+d+1 of its
// offset d + f/16, reading white fill rows past the page's end.
std::vector<Row> realigned8(const std::vector<Row>& in, const std::vector<WORD>& offsets)
{
    const auto at = [&](size_t r, size_t i) -> int { return r < in.size() ? in[r][i] : 0xFF; };
    std::vector<Row> out;
    for (size_t m = 0; m < in.size(); ++m) {
        Row row(in[m].size());
        for (size_t i = 0; i < row.size(); ++i) {
            // Offset 40 gives d = 2 and f = 8, an even blend of the rows two and three below;
            // offset 16 gives d = 1 and f = 0, exactly the row below. Columns past the table count
            // as offset 0.
            const int off = i < offsets.size() ? offsets[i] : 0, d = off / 16, f = off % 16;
            // The weights add up to 16, so the shift by 4 keeps the result within a byte and
            // rounds down: 11 and 22 at f = 8 give 264 >> 4 = 16.
            row[i] = static_cast<BYTE>((at(m + d, i) * (16 - f) + at(m + d + 1, i) * f) >> 4);
        }
        out.push_back(row);
    }
    return out;
}

TEST(Realign, ZeroOffsetsPassRowsThroughUndelayed)
{
    ScopedStateFolder state;
    const std::vector<WORD> offsets(3, 0);
    XformUnderTest x(realignXform);
    ASSERT_EQ(x.setUp(pageTraits(3, 8, 1, 3), realignInfo(3), offsets.data()), IP_DONE);
    // Three 8-bit pixels make a row of 3 bytes, the least input a call can work on.
    EXPECT_EQ(x.minIn, 3u);
    for (const Row& row : countingRows(3, 3)) {
        const auto s = x.convert(&row);
        EXPECT_EQ(s.result, IP_MORE_INPUT | IP_IN_ROW | IP_OUT_ROW);
        EXPECT_EQ(s.out, row);
        // The output row begins at the byte where its input row began, which shows that no row is
        // held back.
        EXPECT_EQ(s.outPos + 3, s.nextInPos);
    }
    // Nothing is stored when all offsets are zero, so the flush ends at once without emitting a
    // row.
    EXPECT_EQ(x.convert(nullptr).result, IP_DONE);
}

TEST(Realign, RingOfFourRowsForOffsetsUpToTwoAndAHalfRows)
{
    ScopedStateFolder state;
    const std::vector<WORD> offsets = {0, 24, 40, 16};
    const std::vector<Row> page = countingRows(6, 5);  // the fifth column lies beyond the table
    XformUnderTest x(realignXform);
    ASSERT_EQ(x.setUp(pageTraits(5, 8, 1, 6), realignInfo(4), offsets.data()), IP_DONE);
    // The largest offset, 40, reads rows m+2 and m+3. Output row 0 therefore needs input rows 0 to
    // 3, and the first three calls take a row without giving one.
    for (int k = 0; k < 3; ++k) {
        const auto s = x.convert(&page[k]);
        EXPECT_EQ(s.result, IP_MORE_INPUT | IP_IN_ROW) << k;
        EXPECT_TRUE(s.out.empty()) << k;
    }
    const auto first = x.convert(&page[3]);
    EXPECT_EQ(first.result, IP_MORE_INPUT | IP_IN_ROW | IP_OUT_ROW);
    // Column 1 (offset 24): half of the row one below, half of the row two below.
    EXPECT_EQ(first.out[1], (page[1][1] + page[2][1]) / 2);
    // Column 4 has no table entry and is not shifted, yet it leaves with the same delay as the
    // others: the value is that of row 0, not of row 3 just fed.
    EXPECT_EQ(first.out[4], page[0][4]);

    // The first instance is already in mid-page, so the whole-page comparison needs a new one.
    XformUnderTest whole(realignXform);
    ASSERT_EQ(whole.setUp(pageTraits(5, 8, 1, 6), realignInfo(4), offsets.data()), IP_DONE);
    EXPECT_EQ(whole.run(page), realigned8(page, offsets));
}

TEST(Realign, OffsetsTooLargeForTheRingAreCut)
{
    ScopedStateFolder state;
    const std::vector<WORD> sized = {40, 0};
    const std::vector<WORD> later = {200, 8};  // 200: beyond a ring of 4 rows
    const std::vector<Row> page = countingRows(5, 2);
    XformUnderTest x(realignXform);
    ASSERT_EQ(x.setUp(pageTraits(2, 8, 1, 5), realignInfo(2), sized.data()), IP_DONE);
    BYTE extra[kXformExtraBytes] = {};
    // The extra block carries the address of the table, not its entries, so the pointer's own
    // bytes are copied in. The vector has to stay alive while the transform may read it.
    const WORD* p = later.data();
    std::memcpy(extra, &p, sizeof p);
    const Info info = realignInfo(2, 200);  // the ring keeps its size
    ASSERT_EQ(realignXform.setSpec(x.instance, info.data(), extra), IP_DONE);
    // A ring of 4 rows reaches at most 3 rows down, so 200 is cut to 3 * 16 = 48, while 8 fits and
    // stays as given.
    EXPECT_EQ(x.run(page), realigned8(page, {48, 8}));
}

TEST(Realign, DepthsSampleBySample)
{
    ScopedStateFolder state;
    const std::vector<WORD> half = {8, 8};
    {
        SCOPED_TRACE("48 bits: whole 16-bit samples");
        // Blending the bytes separately would turn 0x00FF and 0x0100 into 0x007F, because the
        // carry between the low and high byte would be lost. 0xFFFF checks that the weighted sum
        // does not overflow 16 bits.
        const uint16_t a[6] = {0x00FF, 0x1000, 0xFFFF, 0, 0, 0};
        const uint16_t b[6] = {0x0100, 0x2000, 0xFFFF, 0, 0, 0};
        Row ra(12), rb(12), rc(12, 0);
        std::memcpy(ra.data(), a, 12);
        std::memcpy(rb.data(), b, 12);
        XformUnderTest x(realignXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 48, 3, 3), realignInfo(1), half.data()), IP_DONE);
        const std::vector<Row> out = x.run({ra, rb, rc});
        ASSERT_EQ(out.size(), 3u);
        uint16_t got[6];
        std::memcpy(got, out[0].data(), 12);
        EXPECT_EQ(got[0], 0x00FF);  // (0x00FF + 0x0100) / 2, not byte by byte
        EXPECT_EQ(got[1], 0x1800);
        EXPECT_EQ(got[2], 0xFFFF);
        EXPECT_EQ(got[3], 0);  // the second pixel lies beyond the one-column table
    }
    {
        SCOPED_TRACE("1 bit: pixel 0 is the most significant bit, taken from the row below");
        const std::vector<WORD> offsets = {16, 0};
        XformUnderTest x(realignXform);
        ASSERT_EQ(x.setUp(pageTraits(8, 1, 1, 2), realignInfo(2), offsets.data()), IP_DONE);
        // Pixel 0 has offset 16: output row 0 takes it from row 1 (set) and output row 1 from the
        // flush row (clear). The other seven pixels stay in their own row, giving 0x80 and 0x7F.
        const std::vector<Row> out = x.run({{0x00}, {0xFF}});
        EXPECT_EQ(out, (std::vector<Row>{{0x80}, {0x7F}}));  // flush rows are white (0) at 1 bit
    }
    {
        SCOPED_TRACE("16-bit grey: refused once there is something to realign");
        XformUnderTest x(realignXform);
        ASSERT_EQ(x.setUp(pageTraits(2, 16, 1, 2), realignInfo(2), half.data()), IP_DONE);
        WORD last = 0;
        // Setting up succeeds at this depth, so the refusal shows only in the result of the
        // conversion, with no row emitted before it.
        EXPECT_TRUE(x.run(countingRows(2, 4), &last).empty());
        EXPECT_EQ(last, IP_FATAL_ERROR);
        const std::vector<WORD> none = {0, 0};
        XformUnderTest plain(realignXform);
        ASSERT_EQ(plain.setUp(pageTraits(2, 16, 1, 2), realignInfo(2), none.data()), IP_DONE);
        EXPECT_EQ(plain.run(countingRows(2, 4)), countingRows(2, 4));
    }
}

TEST(Realign, FlushWithUnknownRowCountEmitsEveryStoredRow)
{
    ScopedStateFolder state;
    const std::vector<WORD> offsets = {32, 0, 16};
    const std::vector<Row> page = countingRows(5, 3);
    XformUnderTest x(realignXform);
    // A row count of -1 means unknown, so the transform has to tell from the null row alone where
    // the page ends and still emit the rows waiting in the ring.
    ASSERT_EQ(x.setUp(pageTraits(3, 8, 1, -1), realignInfo(3), offsets.data()), IP_DONE);
    WORD last = 0;
    EXPECT_EQ(x.run(page, &last), realigned8(page, offsets));
    EXPECT_EQ(last, IP_DONE);
}

TEST(Realign, Refusals)
{
    ScopedStateFolder state;
    const std::vector<WORD> offsets = {0, 0};
    struct Case { const char* name; ImageTraits traits; Info info; const WORD* table; };
    // The offset cases aim at the arithmetic that sizes the ring: INT64_MAX + 16 would overflow a
    // signed 64-bit sum, and 0xFFFFFFF0 + 0x20 fits 64 bits but not 32. In the last case the
    // offset itself fits, but about 268 million rows of 8 MiB each would be needed.
    const Case cases[] = {
        {"no width", pageTraits(0, 8, 1), realignInfo(2), offsets.data()},
        {"no depth", pageTraits(2, 0, 1), realignInfo(2), offsets.data()},
        {"columns without a table", pageTraits(2, 8, 1), realignInfo(2), nullptr},
        {"negative columns", pageTraits(2, 8, 1), realignInfo(-1), offsets.data()},
        {"absurd column count", pageTraits(2, 8, 1), realignInfo(LONGLONG{1} << 40), offsets.data()},
        {"negative channel offset", pageTraits(2, 8, 1), realignInfo(2, 0, -16), offsets.data()},
        {"offset beyond 32 bits", pageTraits(2, 8, 1), realignInfo(2, LONGLONG{1} << 40), offsets.data()},
        {"offset near the 64-bit limit", pageTraits(2, 8, 1), realignInfo(2, INT64_MAX, 0, 16), offsets.data()},
        {"sum beyond 32 bits", pageTraits(2, 8, 1), realignInfo(2, 0xFFFFFFF0, 0, 0x20), offsets.data()},
        {"ring too large", pageTraits(1 << 20, 64, 4), realignInfo(2, 0xFFFFFF00), offsets.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XformUnderTest x(realignXform);
        EXPECT_EQ(x.setUp(c.traits, c.info, c.table), IP_FATAL_ERROR);
    }
    XformUnderTest x(realignXform);
    ASSERT_EQ(x.setUp(pageTraits(2, 8, 1, 1), realignInfo(2), offsets.data()), IP_DONE);
    // One byte where a row takes two: a partial row is an error, not something to wait on for the
    // rest.
    const Row shortRow(1, 0);
    EXPECT_EQ(x.convert(&shortRow).result, IP_FATAL_ERROR);
    // A block that `setUp` never prepared must be recognised and refused rather than used as an
    // instance.
    DWORD notAnInstance[64] = {};
    EXPECT_EQ(realignXform.newPage(notAnInstance), IP_FATAL_ERROR);
}

TEST(RealignLog, TextHasTheHeadingAndOneLinePerColumn)
{
    const SYSTEMTIME when = {2026, 3, 4, 5, 7, 8, 9, 10};
    const WORD offsets[] = {0, 24, 40};
    // SYSTEMTIME lists the weekday between month and day, so the 4 is the weekday and the 5 the
    // day. Weekday and milliseconds do not appear in the heading.
    EXPECT_EQ(realignLogText(40, when, offsets, 3),
              "realign_getActualTraits(40) called at 03/05/26 07:08:09\n0 0\n1 24\n2 40\n");
    EXPECT_EQ(realignLogText(0, when, nullptr, 0), "realign_getActualTraits(0) called at 03/05/26 07:08:09\n");
}

std::string fileText(const std::filesystem::path& p)
{
    // A file that cannot be opened yields an empty string, so a missing log fails the caller's
    // comparison instead of throwing.
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RealignLog, RewrittenWhenTheTraitsAreKnown)
{
    ScopedStateFolder state;
    const std::filesystem::path log = UserAppDataFolder() / kRealignLogName;
    const std::vector<WORD> offsets = {0, 24, 40};
    // With base 0 the heading shows the table's largest offset, 40. With base 64 it shows the base
    // plus the largest channel offset, 64 + 16 = 80, and the table no longer counts.
    for (LONGLONG base : {0, 64}) {
        SCOPED_TRACE(base);
        XformUnderTest x(realignXform);
        ASSERT_EQ(x.setUp(pageTraits(3, 8, 1), realignInfo(3, base, 16, 8), offsets.data()), IP_DONE);
        const std::string text = fileText(log);
        // The clock is the machine's: take the stamp from the heading.
        const std::string heading = "realign_getActualTraits(" + std::to_string(base ? base + 16 : 40) + ") called at ";
        // The heading must stand at the very start, since the stamp is read from just behind it.
        ASSERT_EQ(text.rfind(heading, 0), 0u) << text;
        SYSTEMTIME t{};
        unsigned mo, d, y, h, mi, s;
        ASSERT_EQ(std::sscanf(text.c_str() + heading.size(), "%u/%u/%u %u:%u:%u", &mo, &d, &y, &h, &mi, &s), 6);
        t.wMonth = WORD(mo), t.wDay = WORD(d), t.wYear = WORD(2000 + y), t.wHour = WORD(h), t.wMinute = WORD(mi),
        t.wSecond = WORD(s);
        // Comparing the whole text also proves that the second round replaced the log: appended or
        // left-over lines from the first would make it longer.
        EXPECT_EQ(text, realignLogText(DWORD(base ? base + 16 : 40), t, offsets.data(), 3));
    }
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    // Only the owner may read or write the log.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// Files the driver creates never follow links: another user's link in place
// of the log leaves its target as it was.
TEST(RealignLog, LinkInPlaceOfTheFileIsNotFollowed)
{
    ScopedStateFolder state;
    const std::filesystem::path folder = UserAppDataFolder();
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path target = state.path() / "elsewhere.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // transform runs.
    std::ofstream(target) << "untouched";
    const std::filesystem::path log = folder / kRealignLogName;
    // A link cannot be created under a name already taken.
    std::filesystem::remove(log);
#ifdef _WIN32
    if (!CreateSymbolicLinkW(log.c_str(), target.c_str(), 0))
        GTEST_SKIP() << "no symbolic links here: error " << GetLastError();
#else
    std::filesystem::create_symlink(target, log);
#endif
    const std::vector<WORD> offsets = {0};
    XformUnderTest x(realignXform);
    // A log that cannot be written must not stop the scan, so setting up still succeeds.
    ASSERT_EQ(x.setUp(pageTraits(1, 8, 1), realignInfo(1), offsets.data()), IP_DONE);  // best effort
    EXPECT_EQ(fileText(target), "untouched");
    // Removes the link itself, not the file it points to.
    std::filesystem::remove(log);
}

// The scan job client's use: the template with the device's offsets.
TEST(Realign, RealignsThroughThePipelineTemplate)
{
    ScopedStateFolder state;
    const std::vector<WORD> offsets = {0, 24, 40, 16};
    // Works on a copy, so the shared template keeps its values for other tests.
    XformSpec spec = XformSpecTemplates[kRealignmentTemplate];
    spec.info[0] = 4;
    const WORD* p = offsets.data();
    std::memcpy(spec.extra, &p, sizeof p);
    const std::vector<Row> page = countingRows(6, 4);
    WORD last = 0;
    EXPECT_EQ(runPipeline({spec}, pageTraits(4, 8, 1, 6), joined(page), &last), joined(realigned8(page, offsets)));
    EXPECT_EQ(last, IP_DONE);
}

} // namespace
