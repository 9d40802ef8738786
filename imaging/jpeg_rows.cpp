#include "imaging/jpeg_rows.h"

#include <cstring>

namespace {

bool unsampled(const JpegDecoder& d)
{
    return d.maxHSamp == 1 && d.maxVSamp == 1;
}

// Column units of a group: pixels when nothing is subsampled, else chroma columns.
DWORD groupUnits(const JpegDecoder& d)
{
    return unsampled(d) ? static_cast<DWORD>(d.traits.lRowPixels) : static_cast<DWORD>(d.mcusPerRow) * 8;
}

} // namespace

DWORD jpegRowBytes(const JpegDecoder& d)
{
    return static_cast<DWORD>(d.traits.lRowPixels) * d.numComponents;
}

DWORD jpegGroupBytes(const JpegDecoder& d)
{
    DWORD perUnit = 0;
    for (int c = 0; c < d.numComponents; ++c) perUnit += static_cast<DWORD>(d.hSamp[c] * d.vSamp[c]);
    return groupUnits(d) * perUnit;
}

void assembleRow(const JpegDecoder& d, int r, BYTE* out)
{
    const DWORD width = static_cast<DWORD>(d.traits.lRowPixels);
    const int n = d.numComponents;
    for (int c = 0; c < n; ++c) {
        const int h = d.hSamp[c];
        const BYTE* src = d.rowBufs[c].data() + DWORD(r * d.vSamp[c] / d.maxVSamp) * d.rowStride[c];
        if (n == 1) {
            std::memcpy(out, src, width);
            return;
        }
        BYTE* dst = out + c;
        if (h == d.maxHSamp) {
            for (DWORD j = 0; j < width; ++j, dst += n) *dst = src[j];
        } else if (2 * h == d.maxHSamp) {
            for (DWORD j = 0; j < width; ++j, dst += n) *dst = src[j >> 1];
        } else {
            for (DWORD j = 0; j < width; ++j, dst += n) *dst = src[j * h / d.maxHSamp];
        }
    }
}

void assembleGroup(const JpegDecoder& d, int g, BYTE* out)
{
    const DWORD units = groupUnits(d);
    for (DWORD j = 0; j < units; ++j) {
        for (int c = 0; c < d.numComponents; ++c) {
            const int h = d.hSamp[c];
            const int v = d.vSamp[c];
            const BYTE* src = d.rowBufs[c].data() + DWORD(g * v) * d.rowStride[c] + j * h;
            for (int rr = 0; rr < v; ++rr, src += d.rowStride[c])
                for (int cc = 0; cc < h; ++cc) *out++ = src[cc];
        }
    }
}
