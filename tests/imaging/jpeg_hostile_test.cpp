// Corrupt and cut streams: every one ends with a result, without a crash, a
// hang or a read outside the bytes given (the sanitizer build checks).
#include <gtest/gtest.h>

#include <random>

#include "imaging/xform.h"
#include "tests/imaging/jpeg_stream_edit.h"
#include "tests/imaging/pipeline_decode.h"
#include "tests/imaging/synthetic_page.h"

namespace {

const Bytes& smallPage()
{
    static const Bytes jpeg = encodeWithReference(photoPicture(48, 32, 3, 9), "-quality 75 -restart 2B");
    return jpeg;
}

void expectEnded(const PipelineDecode& got, size_t rowLimit)
{
    const WORD r = got.result;
    EXPECT_TRUE(r == IP_FATAL_ERROR || r == IP_DONE || r == (IP_DONE | IP_INPUT_ERROR)) << std::hex << r;
    EXPECT_LE(got.rows.size(), rowLimit);
}

TEST(JpegHostile, EveryTruncationEnds)
{
    const Bytes& jpeg = smallPage();
    ASSERT_FALSE(jpeg.empty());
    const size_t limit = 48 * 32 * 3;
    for (size_t n = 0; n <= jpeg.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(n));
        const PipelineDecode got = decodeWithPipeline(cut, 4096);
        expectEnded(got, limit);
        if (n > scanDataStart(jpeg) && n < jpeg.size() - 1) {
            // Cut inside the data: the page ends, marked as cut short.
            EXPECT_EQ(got.result, IP_DONE | IP_INPUT_ERROR);
        }
    }
}

TEST(JpegHostile, SeededByteFlipsEnd)
{
    const Bytes& jpeg = smallPage();
    ASSERT_FALSE(jpeg.empty());
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<size_t> where(0, jpeg.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> count(1, 4);
    for (int i = 0; i < 3000; ++i) {
        Bytes bad = jpeg;
        for (int k = count(rng); k > 0; --k) bad[where(rng)] = static_cast<uint8_t>(value(rng));
        SCOPED_TRACE(i);
        // A frame header may now announce another size: bound by its largest.
        expectEnded(decodeWithPipeline(bad, i % 10 == 0 ? 1 : 4096), size_t(65535) * 65535 * 4);
    }
}

} // namespace
