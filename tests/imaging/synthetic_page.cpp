/*
 * Generates repeatable test pictures from formulas and seeded noise, and turns a picture into JPEG
 * bytes by running an external encoder. The generators start from a blank picture and overwrite
 * its samples row by row, interleaved, with clamp8 limiting computed values to a byte. For
 * encoding, the samples go to a temporary PNM file, a shell command writes a second temporary
 * file, and its bytes are read back before both files are removed.
 */
#include "tests/imaging/synthetic_page.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#ifndef QV_CJPEG
// The build can define this as another command or path; the plain name is looked up on PATH by the
// shell.
#define QV_CJPEG "cjpeg"
#endif

namespace {

uint8_t clamp8(double v)
{
    // Clamping comes first because converting an out-of-range double to an integer type is
    // undefined. The cast then cuts the fraction: 250.9 becomes 250.
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

Picture blank(int width, int height, int comps, uint8_t value)
{
    Picture p{width, height, comps, {}};
    // Casting the width first makes the whole product size_t, so a large page does not overflow
    // int.
    p.samples.assign(static_cast<size_t>(width) * height * comps, value);
    return p;
}

// A temporary file that is removed when it goes.
struct TempFile {
    std::string path;
    explicit TempFile(const char* suffix)
    {
        const char* dir = std::getenv("TMPDIR");
        // mkstemps needs the six X characters directly before the suffix and is told the suffix
        // length, 4 for ".ppm". An unset or empty TMPDIR falls back to /tmp.
        std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/qvjpegXXXXXX" + suffix;
        const int fd = mkstemps(templ.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
        // On failure path stays empty, which callers must check and which keeps the destructor
        // from removing anything. On success only the name is needed, so the descriptor is closed.
        if (fd >= 0) {
            close(fd);
            path = templ;
        }
    }
    ~TempFile()
    {
        if (!path.empty()) std::remove(path.c_str());
    }
};

} // namespace

Picture photoPicture(int width, int height, int comps, uint32_t seed)
{
    Picture p = blank(width, height, comps, 0);
    // A seed repeats its picture with the same standard library; normal_distribution may give
    // other values in another one.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < comps; ++c) {
                const double fx = x / double(width), fy = y / double(height);
                // The ramp's height depends on the component: with three it rises by 40, 80 and
                // 120 across the width, with one by the full 120.
                double v = 60 + 120 * fx * (c + 1) / comps + 50 * std::sin(fy * 7 + c) +
                           40 * std::cos((fx + fy) * 11 + 2 * c) * std::sin(fx * 5);
                v += noise(rng);
                p.samples[(static_cast<size_t>(y) * width + x) * comps + c] = clamp8(v);
            }
    return p;
}

Picture barsPicture(int width, int height, int comps)
{
    Picture p = blank(width, height, comps, 0);
    static constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                            {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool checker = y >= height / 2;
            // Multiplying before dividing keeps the index in 0 to 7: at width 80, x = 79 gives 632
            // / 80 = 7.
            const int bar = x * 8 / width;
            for (int c = 0; c < comps; ++c) {
                // Checker squares of 5 pixels do not line up with JPEG's 8 x 8 blocks, so edges
                // fall inside blocks. A grey picture uses the first colour column, 255, 255, 0, 0
                // and then the same again.
                const uint8_t v = checker ? (((x / 5 + y / 5) & 1) ? 230 : 20) : kBars[bar][comps == 1 ? 0 : c];
                p.samples[(static_cast<size_t>(y) * width + x) * comps + c] = v;
            }
        }
    return p;
}

Picture documentPage(int width, int height, uint32_t seed)
{
    Picture p = blank(width, height, 3, 0);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-4, 4);
    std::uniform_int_distribution<int> glyph(0, 99);
    const int margin = width / 12;
    const int lineHeight = std::max(12, height / 120);
    for (int y = 0; y < height; ++y) {
        const bool photoBand = y > height / 3 && y < height / 2;
        const int inLine = y % lineHeight;
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.samples[(static_cast<size_t>(y) * width + x) * 3];
            double r = 250, g = 248, b = 244;  // paper
            if (photoBand && x > margin && x < width - margin) {
                const double fx = x / double(width), fy = y / double(height);
                r = 128 + 100 * std::sin(fx * 9 + fy * 4);
                g = 110 + 90 * std::cos(fx * 5 - fy * 13);
                b = 90 + 80 * std::sin((fx + fy) * 17);
            } else if (!photoBand && x > margin && x < width - margin && inLine < lineHeight * 2 / 3) {
                // Strokes of a glyph column: a dark vertical or horizontal bar.
                const int cell = x / 7;
                const int kind = (cell * 31 + y / lineHeight * 17) % 100;
                const bool stroke = (kind < 55 && x % 7 < 2) || (kind < 20 && inLine % 6 < 2);
                if (stroke) r = g = b = 25;
            }
            // One offset serves all three channels, so the noise is grey. About one pixel in a
            // hundred is lifted by a further 12.
            const int n = grain(rng) + (glyph(rng) == 0 ? 12 : 0);
            px[0] = clamp8(r + n);
            px[1] = clamp8(g + n);
            px[2] = clamp8(b + n);
        }
    }
    return p;
}

std::vector<uint8_t> encodeWithReference(const Picture& picture, const std::string& args)
{
    TempFile in(picture.comps == 1 ? ".pgm" : ".ppm");
    TempFile out(".jpg");
    if (in.path.empty() || out.path.empty()) return {};
    {
        // The inner scope closes the stream, so the samples are flushed to disk before the encoder
        // opens the file.
        std::ofstream f(in.path, std::ios::binary);
        f << (picture.comps == 1 ? "P5" : "P6") << "\n" << picture.width << " " << picture.height << "\n255\n";
        f.write(reinterpret_cast<const char*>(picture.samples.data()), static_cast<std::streamsize>(picture.samples.size()));
    }
    // The arguments are inserted unquoted so that the shell splits them into separate options.
    const std::string cmd = std::string(QV_CJPEG) + " " + args + " -outfile '" + out.path + "' '" + in.path + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream f(out.path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
