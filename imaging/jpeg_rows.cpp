/*
 * Builds output bytes from the per-component sample buffers of the current MCU row, which it only
 * reads. Row mode repeats subsampled components up to full width, while block mode keeps every
 * sample and groups them by column unit. The two size functions give the bytes each assembler
 * writes; neither assembler checks the room at its output pointer.
 */
#include "imaging/jpeg_rows.h"

#include <cstring>

#include "imaging/jpeg_interleave.h"

namespace {

bool unsampled(const JpegDecoder& d)
{
    return d.maxHSamp == 1 && d.maxVSamp == 1;
}

// Column units of a group: pixels when nothing is subsampled, else chroma columns.
DWORD groupUnits(const JpegDecoder& d)
{
    // Subsampled groups cover whole MCUs, padding included: 7 MCUs per row give 56 units whatever
    // the pixel width.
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
    // Sampling 2x2, 1x1, 1x1 gives 4 + 1 + 1 = 6 bytes per unit.
    for (int c = 0; c < d.numComponents; ++c) perUnit += static_cast<DWORD>(d.hSamp[c] * d.vSamp[c]);
    return groupUnits(d) * perUnit;
}

namespace {

// log2(maxHSamp / h) when that ratio is a whole power of two, else -1: then
// sample j * h / maxHSamp is j shifted right.
int replicationShift(int h, int maxH)
{
    for (int shift = 0; shift <= 2; ++shift)
        if (h << shift == maxH) return shift;
    return -1;
}

} // namespace

void assembleRow(const JpegDecoder& d, int r, BYTE* out)
{
    const DWORD width = static_cast<DWORD>(d.traits.lRowPixels);
    const int n = d.numComponents;
    const BYTE* src[kJpegMaxComponents];
    int shift[kJpegMaxComponents];
    bool shifts = true;
    for (int c = 0; c < n; ++c) {
        // The division repeats rows: with vSamp 1 and maxVSamp 2, rows 0 and 1 both read buffer
        // row 0.
        src[c] = d.rowBufs[c].data() + DWORD(r * d.vSamp[c] / d.maxVSamp) * d.rowStride[c];
        shift[c] = replicationShift(d.hSamp[c], d.maxHSamp);
        shifts = shifts && shift[c] >= 0;
    }
    if (n == 1) {
        std::memcpy(out, src[0], width);
    } else if (n == 3 && shifts && shift[0] == 0 && shift[1] == shift[2]) {
        // The common colour pages: full luma, both chroma components alike.
        d.interleave3(src, shift[1], width, out);
    } else if (shifts) {
        for (int c = 0; c < n; ++c) {
            BYTE* dst = out + c;
            for (DWORD j = 0; j < width; ++j, dst += n) *dst = src[c][j >> shift[c]];
        }
    } else {
        for (int c = 0; c < n; ++c) {
            BYTE* dst = out + c;
            const int h = d.hSamp[c];
            // Multiplying before dividing keeps uneven ratios right: 2 of 3 maps pixels 0, 1, 2 to
            // samples 0, 0, 1.
            for (DWORD j = 0; j < width; ++j, dst += n) *dst = src[c][j * h / d.maxHSamp];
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
            // With 2x2 sampling, unit 3 of group 1 starts at row 2, column 6.
            const BYTE* src = d.rowBufs[c].data() + DWORD(g * v) * d.rowStride[c] + j * h;
            for (int rr = 0; rr < v; ++rr, src += d.rowStride[c])
                for (int cc = 0; cc < h; ++cc) *out++ = src[cc];
        }
    }
}
