// Decodes a colour A4 page at 300 dpi (4:2:0, quality 85) through ipConvert
// to rows, and the same file with the reference decoder to YCbCr with
// replicated chroma, with its SIMD code and without. Prints the time ratio
// ours / reference for both.
#include <cstdio>

#include "bench/bench_support.h"
#include "imaging/xform_table.h"

namespace {

// The machine may be shared: the three decoders take turns, round after
// round, and each keeps its best time, so that a busy moment slows all three.
constexpr int kRounds = 9;

const ImageTraits kJpegInput = {0, 0, 0, 300, 300, -1, -1, -1};

} // namespace

int main(int argc, char** argv)
{
    if (runReferenceOnly(argc, argv)) return 0;
    const std::vector<uint8_t> jpeg = benchJpegPage();
    if (jpeg.empty()) {
        std::fprintf(stderr, "jpeg_decode_bench: the reference encoder failed\n");
        return 1;
    }
    std::vector<uint8_t> image(size_t{kBenchPageWidth} * kBenchPageHeight * 3);
    const XformSpec spec = XformSpecTemplates[kJpegDecodeTemplate];
    const auto ours = [&] { return runPipeline(&spec, 1, kJpegInput, jpeg, image); };
    if (const int runs = oursOnlyRuns(argc, argv)) {
        for (int i = 0; i < runs; ++i)
            if (!ours()) return 1;
        return 0;
    }
    const BenchPageFile page(jpeg);
    bool ok = true;
    double mine = 1e300, simd = 1e300, plain = 1e300;
    for (int round = 0; round < kRounds && ok; ++round) {
        mine = std::min(mine, bestMilliseconds(1, [&] { ok = ours() && ok; }));
        const double s = referenceDecodeMilliseconds(jpeg, 1);
        const double p = referenceWithoutSimdMilliseconds(argv[0], page);
        ok = ok && s > 0 && p > 0;
        simd = std::min(simd, s);
        plain = std::min(plain, p);
    }
    if (!ok) {
        std::fprintf(stderr, "jpeg_decode_bench: a decode failed\n");
        return 1;
    }
    std::printf("JPEG decoding: page %d x %d, 4:2:0 quality 85, %zu bytes; best of %d rounds\n", kBenchPageWidth,
                kBenchPageHeight, jpeg.size(), kRounds);
    std::printf("ours through ipConvert:        %8.2f ms\n", mine);
    std::printf("reference with SIMD:           %8.2f ms\n", simd);
    std::printf("reference without SIMD:        %8.2f ms\n", plain);
    std::printf("ratio ours / reference (SIMD):    %.2f\n", mine / simd);
    std::printf("ratio ours / reference (no SIMD): %.2f\n", mine / plain);
    return 0;
}
