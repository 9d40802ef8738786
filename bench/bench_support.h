// What every benchmark here shares: best-of timing, a page pushed through a
// pipeline the way the scan job client pushes it, the reference decoder timed
// in this process or, without its SIMD code, in a child process of its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/xform_spec.h"

using BenchClock = std::chrono::steady_clock;

// The best of `runs` timings of run(), in milliseconds.
template <class F>
double bestMilliseconds(int runs, F&& run)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = BenchClock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count());
    }
    return best;
}

// Runs a pipeline of `count` transforms over the whole of `input` (offered at
// once, as the scan job client offers a packet), rows written straight into
// `image`. True when the pipeline finished and filled `image` exactly.
bool runPipeline(const XformSpec* specs, int count, const ImageTraits& traits, const std::vector<uint8_t>& input,
                 std::vector<uint8_t>& image);

// Times the reference decoder on `jpeg` (best of `runs`); -1 when it fails.
double referenceDecodeMilliseconds(const std::vector<uint8_t>& jpeg, int runs);

// A page in a temporary file, for a child process; removed when it goes.
struct BenchPageFile {
    std::string path;
    explicit BenchPageFile(const std::vector<uint8_t>& bytes);
    ~BenchPageFile();
    BenchPageFile(const BenchPageFile&) = delete;
    BenchPageFile& operator=(const BenchPageFile&) = delete;
};

// The reference decoder without its SIMD code: it reads its SIMD switch once
// per process, so `self` is run again as a child with kReferenceOnlyFlag.
// -1 when the child fails.
double referenceWithoutSimdMilliseconds(const char* self, const BenchPageFile& page);

// The child's side: when argv asks for it, times the reference on the named
// file, prints the time and returns true.
inline constexpr const char* kReferenceOnlyFlag = "--reference-only";
bool runReferenceOnly(int argc, char** argv);

// The A4 colour page at 300 dpi that every benchmark here works on.
inline constexpr int kBenchPageWidth = 2480;
inline constexpr int kBenchPageHeight = 3508;

// The page encoded by the reference encoder, 4:2:0 at quality 85; empty when
// the encoder failed.
std::vector<uint8_t> benchJpegPage();

// The page as raw 24-bit rows.
std::vector<uint8_t> benchRawPage();

// Column offsets of a realigning device: a sensor tilted by up to
// kBenchMaxOffset sixteenths of a row from one edge of the page to the other.
inline constexpr WORD kBenchMaxOffset = 40;
std::vector<WORD> benchRealignOffsets(int columns);

// The realignment spec for that table (which must outlive it).
XformSpec benchRealignSpec(const std::vector<WORD>& offsets);

// "--ours-only N ...": a benchmark runs only its own side N times, for a
// profiler; 0 when not asked.
int oursOnlyRuns(int argc, char** argv);
