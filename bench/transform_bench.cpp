// The row transforms on a raw colour A4 page at 300 dpi, each as the only
// transform of a pipeline fed the whole page through ipConvert, beside a
// plain memcpy of the same page. Prints each one's time ratio to memcpy.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_support.h"
#include "imaging/xform_table.h"
#include "tests/support/scoped_state_folder.h"

namespace {

constexpr int kRounds = 9;

// Tone-table kinds of the benchmark: a gamma curve, and three caller tables.
constexpr LONGLONG kTonemapGamma = 2;
constexpr LONGLONG kTonemapThreeTables = 5;
constexpr LONGLONG kGamma22 = 144179;  // 2.2 in 16.16

const ImageTraits kRawPage = {kBenchPageWidth, 24, 3, 300, 300, kBenchPageHeight, -1, -1};

struct Case {
    std::string name;
    XformSpec spec;
    double best = 1e300;
};

XformSpec rotateSpec(bool mirror, bool flip)
{
    XformSpec spec = XformSpecTemplates[kRotationTemplate];
    spec.info[0] = mirror;
    spec.info[1] = flip;
    spec.info[2] = kBenchPageHeight;
    return spec;
}

XformSpec tonemapSpec(LONGLONG kind, LONGLONG p, LONGLONG q = 0, LONGLONG r = 0)
{
    XformSpec spec{};
    spec.xformIndex = kTonemapXformIndex;
    spec.info[0] = kind;
    spec.info[1] = p;
    spec.info[2] = q;
    spec.info[3] = r;
    return spec;
}

LONGLONG pointerInfo(const BYTE* p)
{
    return static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

int main(int argc, char** argv)
{
    const ScopedStateFolder state;  // the realignment writes its log there
    const std::vector<uint8_t> raw = benchRawPage();
    std::vector<uint8_t> image(raw.size());
    const std::vector<WORD> offsets = benchRealignOffsets(kBenchPageWidth);
    BYTE tables[3][256];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i) tables[k][i] = static_cast<BYTE>(255 - (i * (k + 2)) / 4 % 256);
    Case cases[] = {
        {"mirror", rotateSpec(true, false)},
        {"flip", rotateSpec(false, true)},
        {"rotation (mirror and flip)", rotateSpec(true, true)},
        {"tone table, gamma", tonemapSpec(kTonemapGamma, kGamma22)},
        {"tone table, three tables",
         tonemapSpec(kTonemapThreeTables, pointerInfo(tables[0]), pointerInfo(tables[1]), pointerInfo(tables[2]))},
        {"realignment", benchRealignSpec(offsets)},
    };
    if (const int runs = oursOnlyRuns(argc, argv)) {
        // A fourth argument picks the cases whose names begin with it.
        const std::string only = argc > 3 ? argv[3] : "";
        for (int i = 0; i < runs; ++i)
            for (const Case& c : cases)
                if (c.name.starts_with(only) && !runPipeline(&c.spec, 1, kRawPage, raw, image)) return 1;
        return 0;
    }
    bool ok = true;
    double copy = 1e300;
    for (int round = 0; round < kRounds && ok; ++round) {
        copy = std::min(copy, bestMilliseconds(1, [&] { std::memcpy(image.data(), raw.data(), raw.size()); }));
        for (Case& c : cases)
            c.best = std::min(c.best, bestMilliseconds(1, [&] { ok = runPipeline(&c.spec, 1, kRawPage, raw, image) && ok; }));
    }
    if (!ok) {
        std::fprintf(stderr, "transform_bench: a transform failed\n");
        return 1;
    }
    std::printf("row transforms: raw page %d x %d x 24 bits, %zu bytes; best of %d rounds\n", kBenchPageWidth,
                kBenchPageHeight, raw.size(), kRounds);
    std::printf("%-28s %8.2f ms\n", "memcpy of the page:", copy);
    for (const Case& c : cases)
        std::printf("%-28s %8.2f ms   ratio / memcpy: %.2f\n", (c.name + ":").c_str(), c.best, c.best / copy);
    return 0;
}
