// The whole colour page path of a device that needs realignment: the JPEG
// page decoded, converted from YCbCr to RGB and realigned, through one
// pipeline of three transforms, beside the reference decoder's decoding of
// the same stream (with its SIMD code). Prints the time ratio.
#include <cstdio>

#include "bench/bench_support.h"
#include "imaging/xform_table.h"
#include "tests/support/scoped_state_folder.h"

namespace {

constexpr int kRounds = 9;

const ImageTraits kJpegInput = {0, 0, 0, 300, 300, -1, -1, -1};

} // namespace

int main(int argc, char** argv)
{
    const ScopedStateFolder state;  // the realignment writes its log there
    const std::vector<uint8_t> jpeg = benchJpegPage();
    if (jpeg.empty()) {
        std::fprintf(stderr, "page_path_bench: the reference encoder failed\n");
        return 1;
    }
    std::vector<uint8_t> image(size_t{kBenchPageWidth} * kBenchPageHeight * 3);
    const std::vector<WORD> offsets = benchRealignOffsets(kBenchPageWidth);
    XformSpec specs[3] = {XformSpecTemplates[kJpegDecodeTemplate], XformSpecTemplates[kSyccTemplate],
                          benchRealignSpec(offsets)};
    const auto ours = [&] { return runPipeline(specs, 3, kJpegInput, jpeg, image); };
    if (const int runs = oursOnlyRuns(argc, argv)) {
        for (int i = 0; i < runs; ++i)
            if (!ours()) return 1;
        return 0;
    }
    bool ok = true;
    double mine = 1e300, reference = 1e300;
    for (int round = 0; round < kRounds && ok; ++round) {
        mine = std::min(mine, bestMilliseconds(1, [&] { ok = ours() && ok; }));
        const double r = referenceDecodeMilliseconds(jpeg, 1);
        ok = ok && r > 0;
        reference = std::min(reference, r);
    }
    if (!ok) {
        std::fprintf(stderr, "page_path_bench: a page failed\n");
        return 1;
    }
    std::printf("page path: JPEG -> sYCC -> realignment, page %d x %d, offsets up to %d/16 row; best of %d rounds\n",
                kBenchPageWidth, kBenchPageHeight, int{kBenchMaxOffset}, kRounds);
    std::printf("ours through ipConvert:        %8.2f ms (%.0f MB/s of rows)\n", mine,
                double(image.size()) / (mine * 1e3));
    std::printf("reference decode with SIMD:    %8.2f ms\n", reference);
    std::printf("ratio page path / reference decode (SIMD): %.2f\n", mine / reference);
    return 0;
}
