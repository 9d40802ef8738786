// Decodes a colour A4 page at 300 dpi (4:2:0, quality 85) through ipConvert
// to rows, and the same file with the reference decoder to YCbCr with
// replicated chroma, with its SIMD code and without. The reference reads its
// SIMD switch once per process, so the run without SIMD is a child process
// of this program. Prints the time ratio ours / reference for both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/pipeline.h"
#include "imaging/xform_table.h"
#include "tests/imaging/jpeg_oracle.h"
#include "tests/imaging/synthetic_page.h"

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;
// The machine may be shared: the three decoders take turns, round after
// round, and each keeps its best time, so that a busy moment slows all three.
constexpr int kRounds = 9;
constexpr int kChildRuns = 2;

using Clock = std::chrono::steady_clock;

template <class F>
double bestMilliseconds(int runs, F&& run)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

// Our decoder: the whole file offered, rows written straight into `image`.
bool decodeOurs(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& image)
{
    XformSpec spec = XformSpecTemplates[kJpegDecodeTemplate];
    IpPipeline* pipe = nullptr;
    if (ipOpen(1, &spec, 0, &pipe) != IP_DONE) return false;
    const ImageTraits input = {0, 0, 0, 300, 300, -1, -1, -1};
    ipSetInputTraits(pipe, &input);
    size_t at = 0, written = 0;
    WORD r = 0;
    while (!(r & (IP_DONE | IP_FATAL_ERROR))) {
        const bool ended = at >= jpeg.size();
        DWORD used = 0, next = 0, wrote = 0, pos = 0;
        r = ipConvert(pipe, ended ? 0 : static_cast<DWORD>(jpeg.size() - at), ended ? nullptr : jpeg.data() + at,
                      &used, &next, static_cast<DWORD>(image.size() - written), image.data() + written, &wrote, &pos);
        at += used;
        written += wrote;
    }
    ipClose(pipe);
    return r == IP_DONE && written == image.size();
}

double referenceMilliseconds(const std::vector<uint8_t>& jpeg, int runs)
{
    OracleImage out;
    bool ok = true;
    const double ms = bestMilliseconds(runs, [&] { ok = oracleDecode(jpeg, out) && ok; });
    return ok ? ms : -1;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The page in a temporary file, for the child process; removed when it goes.
struct PageFile {
    std::string path;
    explicit PageFile(const std::vector<uint8_t>& jpeg)
    {
        const char* dir = std::getenv("TMPDIR");
        std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/qvbenchXXXXXX";
        const int fd = mkstemp(templ.data());
        if (fd < 0) return;
        std::FILE* f = fdopen(fd, "wb");
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
        path = templ;
    }
    ~PageFile()
    {
        if (!path.empty()) std::remove(path.c_str());
    }
};

// Times the reference decoder without SIMD in a process of its own.
double referenceWithoutSimd(const char* self, const PageFile& page)
{
    if (page.path.empty()) return -1;
    const std::string cmd = "JSIMD_FORCENONE=1 '" + std::string(self) + "' --reference-only '" + page.path + "'";
    double ms = -1;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
        pclose(p);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--reference-only") == 0) {
        std::printf("%.3f\n", referenceMilliseconds(readFile(argv[2]), kChildRuns));
        return 0;
    }
    const std::vector<uint8_t> jpeg = encodeWithReference(documentPage(kPageWidth, kPageHeight, 1), "-quality 85");
    if (jpeg.empty()) {
        std::fprintf(stderr, "jpeg_decode_bench: the reference encoder failed\n");
        return 1;
    }
    std::vector<uint8_t> image(size_t{kPageWidth} * kPageHeight * 3);
    const PageFile page(jpeg);
    bool ok = true;
    double ours = 1e300, simd = 1e300, plain = 1e300;
    for (int round = 0; round < kRounds && ok; ++round) {
        ours = std::min(ours, bestMilliseconds(1, [&] { ok = decodeOurs(jpeg, image) && ok; }));
        const double s = referenceMilliseconds(jpeg, 1);
        const double p = referenceWithoutSimd(argv[0], page);
        ok = ok && s > 0 && p > 0;
        simd = std::min(simd, s);
        plain = std::min(plain, p);
    }
    if (!ok) {
        std::fprintf(stderr, "jpeg_decode_bench: a decode failed\n");
        return 1;
    }
    std::printf("page %d x %d, 4:2:0 quality 85, %zu bytes; best of %d rounds\n", kPageWidth, kPageHeight,
                jpeg.size(), kRounds);
    std::printf("ours through ipConvert:        %8.2f ms\n", ours);
    std::printf("reference with SIMD:           %8.2f ms\n", simd);
    std::printf("reference without SIMD:        %8.2f ms\n", plain);
    std::printf("ratio ours / reference (SIMD):    %.2f\n", ours / simd);
    std::printf("ratio ours / reference (no SIMD): %.2f\n", ours / plain);
    return 0;
}
