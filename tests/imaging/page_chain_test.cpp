// The chain the scan job client builds for a page: colour conversion,
// rotation and realignment, each fed by the one before it through the driver.
#include "imaging/sycc_convert.h"
#include "imaging/xform_table.h"
#include "tests/imaging/synthetic_page.h"
#include "tests/imaging/xform_harness.h"
#include "tests/support/scoped_state_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// For the 4 rows of 3 pixels used here the bytes are all different: row 0 runs from 1 to 25 and
// row 1 starts at 41. A row or byte out of place therefore shows.
std::vector<Row> page24(size_t rows, size_t pixels)
{
    std::vector<Row> page;
    for (size_t r = 0; r < rows; ++r) {
        Row row(pixels * 3);
        for (size_t k = 0; k < row.size(); ++k) row[k] = static_cast<BYTE>(40 * r + 3 * k + 1);
        page.push_back(row);
    }
    return page;
}

// The rows after one transform alone.
std::vector<Row> through(XformOps& ops, const ImageTraits& traits, const Info& info, const std::vector<Row>& rows,
                         const void* extra = nullptr)
{
    // Drives one transform without the pipeline, which gives the chain test an expected result
    // independent of the driver.
    XformUnderTest x(ops);
    EXPECT_EQ(x.setUp(traits, info, extra), IP_DONE);
    return x.run(rows);
}

// Keeps the offsets beside the specs, because the realignment spec refers to them by pointer.
struct Chain {
    std::vector<XformSpec> specs;
    std::vector<WORD> offsets = {16, 0, 8};
};

Chain pageChain(bool flip, LONGLONG rows)
{
    Chain c;
    XformSpec sycc = XformSpecTemplates[kSyccTemplate];
    sycc.info[0] = kSyccSwapOuter;
    XformSpec rotate = XformSpecTemplates[kRotationTemplate];
    rotate.info[0] = 1;
    rotate.info[1] = flip;
    // The flip case passes the row count here; without a flip the caller passes 0.
    rotate.info[2] = rows;
    XformSpec realign = XformSpecTemplates[kRealignmentTemplate];
    realign.info[0] = static_cast<LONGLONG>(c.offsets.size());
    c.specs = {sycc, rotate, realign};
    return c;
}

TEST(PageChain, EachTransformTakesTheRowsOfTheOneBefore)
{
    ScopedStateFolder state;
    for (bool flip : {false, true})
        for (LONG knownRows : {4, -1}) {
            SCOPED_TRACE(testing::Message() << "flip " << flip << ", rows " << knownRows);
            const ImageTraits traits = pageTraits(3, 24, 3, knownRows);
            const std::vector<Row> page = page24(4, 3);
            Chain c = pageChain(flip, flip ? 4 : 0);
            // Taken from the finished Chain. `extra` receives the bytes of the pointer, not the
            // offsets, so c must outlive the pipeline run.
            const WORD* p = c.offsets.data();
            std::memcpy(c.specs[2].extra, &p, sizeof p);

            std::vector<Row> expected = through(syccXform, traits, {kSyccSwapOuter}, page);
            expected = through(rotateXform, traits, {1, flip, flip ? 4 : 0}, expected);
            // With a flip the rotation was told the count, so realignment sees 4 rows even when
            // the input traits say -1.
            expected = through(realignXform, pageTraits(3, 24, 3, flip ? 4 : knownRows), {3}, expected, p);
            ASSERT_EQ(expected.size(), page.size());

            WORD last = 0;
            EXPECT_EQ(runPipeline(c.specs, traits, joined(page), &last), joined(expected));
            EXPECT_EQ(last, IP_DONE);
        }
}

// A page that the device sends as JPEG in sYCC comes out as the picture that
// was encoded, in RGB.
TEST(PageChain, JpegInSyccComesOutAsRgb)
{
    const Picture picture = photoPicture(64, 48, 3, 11);
    // Full chroma sampling and quality 100 keep the coding loss small enough for the tight limits
    // below.
    const std::vector<uint8_t> jpeg = encodeWithReference(picture, "-sample 1x1,1x1,1x1 -quality 100");
    ASSERT_FALSE(jpeg.empty());
    // Width, depth and components are 0 and the row count is -1, so they have to come from the
    // JPEG header.
    const ImageTraits unknown = {0, 0, 0, 150, 150, -1, -1, -1};
    WORD last = 0;
    const Row out = runPipeline({XformSpecTemplates[kJpegDecodeTemplate], XformSpecTemplates[kSyccTemplate]}, unknown,
                                Row(jpeg.begin(), jpeg.end()), &last);
    EXPECT_EQ(last, IP_DONE);
    // Stops here on a wrong size, since the loop indexes both buffers by the same i.
    ASSERT_EQ(out.size(), picture.samples.size());
    int64_t total = 0;
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const int e = std::abs(int(out[i]) - int(picture.samples[i]));
        total += e;
        worst = std::max(worst, e);
    }
    // The mean catches a general shift of colour, the worst case a single bad sample.
    EXPECT_LE(double(total) / out.size(), 1.0);
    EXPECT_LE(worst, 6);
}

} // namespace
