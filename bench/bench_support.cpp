/*
 * Gives the benchmarks one common page, drives a pipeline over it and times the reference JPEG
 * decoder. Size and seed are fixed, so the raw and the encoded page show the same picture in each
 * run. For the time without SIMD, the JPEG goes into a temporary file and the benchmark's own
 * executable is started again with a flag and that path. The child prints one number, which the
 * parent parses from its output, so a main has to call runReferenceOnly before it prints anything
 * else.
 */
#include "bench/bench_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "imaging/pipeline.h"
#include "imaging/xform_table.h"
#include "tests/imaging/jpeg_oracle.h"
#include "tests/imaging/synthetic_page.h"

namespace {

// Seed of the document page, so that every run works on the same page.
constexpr uint32_t kPageSeed = 1;

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs of the reference in the child: it starts cold, so it takes the better of two.
constexpr int kChildRuns = 2;

} // namespace

bool runPipeline(const XformSpec* specs, int count, const ImageTraits& traits, const std::vector<uint8_t>& input,
                 std::vector<uint8_t>& image)
{
    IpPipeline* pipe = nullptr;
    if (ipOpen(count, specs, 0, &pipe) != IP_DONE) return false;
    ipSetInputTraits(pipe, &traits);
    size_t at = 0, written = 0;
    WORD r = 0;
    while (!(r & (IP_DONE | IP_FATAL_ERROR))) {
        // The pipeline may take just part of what is offered, so each call starts at the first
        // unused byte. After the last one the calls go on with a null pointer and length 0 until a
        // done or fatal bit comes back.
        const bool ended = at >= input.size();
        DWORD used = 0, next = 0, wrote = 0, pos = 0;
        r = ipConvert(pipe, ended ? 0 : static_cast<DWORD>(input.size() - at), ended ? nullptr : input.data() + at,
                      &used, &next, static_cast<DWORD>(image.size() - written), image.data() + written, &wrote, &pos);
        at += used;
        written += wrote;
    }
    ipClose(pipe);
    return r == IP_DONE && written == image.size();
}

double referenceDecodeMilliseconds(const std::vector<uint8_t>& jpeg, int runs)
{
    OracleImage out;
    bool ok = true;
    // The decoder stands left of && so that it still runs, and is timed, after an earlier failure;
    // one failed run spoils the whole result.
    const double ms = bestMilliseconds(runs, [&] { ok = oracleDecode(jpeg, out) && ok; });
    return ok ? ms : -1;
}

BenchPageFile::BenchPageFile(const std::vector<uint8_t>& bytes)
{
    const char* dir = std::getenv("TMPDIR");
    std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/qvbenchXXXXXX";
    const int fd = mkstemp(templ.data());
    if (fd < 0) return;
    std::FILE* f = fdopen(fd, "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) std::fclose(f);
    // The path is set only after a full write, so an empty path means there is no usable file; the
    // destructor and referenceWithoutSimdMilliseconds both test for that.
    if (written)
        path = templ;
    else
        std::remove(templ.c_str());
}

BenchPageFile::~BenchPageFile()
{
    if (!path.empty()) std::remove(path.c_str());
}

double referenceWithoutSimdMilliseconds(const char* self, const BenchPageFile& page)
{
    if (page.path.empty()) return -1;
    const std::string cmd =
        "JSIMD_FORCENONE=1 '" + std::string(self) + "' " + kReferenceOnlyFlag + " '" + page.path + "'";
    double ms = -1;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
        pclose(p);
    }
    return ms;
}

bool runReferenceOnly(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], kReferenceOnlyFlag) != 0) return false;
    std::printf("%.3f\n", referenceDecodeMilliseconds(readFile(argv[2]), kChildRuns));
    return true;
}

std::vector<uint8_t> benchJpegPage()
{
    return encodeWithReference(documentPage(kBenchPageWidth, kBenchPageHeight, kPageSeed), "-quality 85");
}

std::vector<uint8_t> benchRawPage()
{
    return documentPage(kBenchPageWidth, kBenchPageHeight, kPageSeed).samples;
}

int oursOnlyRuns(int argc, char** argv)
{
    // Text that is not a number gives 0 from atoi and is raised to 1, which keeps 0 free to mean
    // "not asked".
    return argc >= 3 && std::strcmp(argv[1], "--ours-only") == 0 ? std::max(1, std::atoi(argv[2])) : 0;
}

std::vector<WORD> benchRealignOffsets(int columns)
{
    std::vector<WORD> offsets(static_cast<size_t>(columns));
    // Multiplying before dividing spreads the steps evenly: with 2480 columns, column 60 gives
    // 2460 / 2480 = 0, column 61 gives 2501 / 2480 = 1 and the last gives 101639 / 2480 = 40.
    for (int i = 0; i < columns; ++i) offsets[i] = static_cast<WORD>(i * (kBenchMaxOffset + 1) / columns);
    return offsets;
}

XformSpec benchRealignSpec(const std::vector<WORD>& offsets)
{
    XformSpec spec = XformSpecTemplates[kRealignmentTemplate];
    spec.info[0] = static_cast<LONGLONG>(offsets.size());
    // The spec receives the table's address, not its values, so the vector must not be resized
    // either while the spec is in use.
    const WORD* table = offsets.data();
    std::memcpy(spec.extra, &table, sizeof table);
    return spec;
}
