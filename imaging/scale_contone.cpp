/*
 * Scales one grey or RGB row horizontally and blends two samples for the vertical scaling.
 * contoneScaleRow picks a kernel by the factor: a copy at 1.0, interpolation above it, pixel
 * sampling or box averaging below it. The kernels walk the input with fixed-point counters and
 * keep no state between rows. They read through sample, which repeats the last pixel, so a row
 * must have at least one pixel.
 */
#include "imaging/scale_contone.h"

#include <algorithm>
#include <cstring>

namespace {

// Sample c of pixel i, past the end the last pixel again.
int sample(const BYTE* in, uint32_t pixels, uint32_t pixelBytes, uint64_t i, uint32_t c)
{
    return in[std::min<uint64_t>(i, pixels - 1) * pixelBytes + c];
}

void interpolate(const BYTE* in, uint32_t pixels, uint32_t pb, uint64_t step, BYTE* out, uint32_t outPixels)
{
    uint64_t d = 0, i = 0;
    // d is the distance past pixel i. The step is below 1.0 here, so masking d moves on by exactly
    // one pixel. At 2.0 the step is 0x8001: d = 0 gives pixel i, then w = 128 mixes it evenly with
    // the next.
    for (uint32_t o = 0; o < outPixels; ++i, d &= 0xFFFF) {
        for (; d < kScaleOne && o < outPixels; d += step, ++o) {
            const int w = static_cast<int>(d >> 8);
            for (uint32_t c = 0; c < pb; ++c)
                out[size_t(o) * pb + c] = static_cast<BYTE>(
                    ((256 - w) * sample(in, pixels, pb, i, c) + w * sample(in, pixels, pb, i + 1, c)) >> 8);
        }
    }
}

void nearest(const BYTE* in, uint32_t pixels, uint32_t pb, uint64_t step, BYTE* out, uint32_t outPixels)
{
    uint64_t sum = 0, i = 0;
    for (uint32_t o = 0; o < outPixels; ++o) {
        for (uint32_t c = 0; c < pb; ++c) out[size_t(o) * pb + c] = static_cast<BYTE>(sample(in, pixels, pb, i, c));
        sum += step;
        i += sum >> 16;
        sum &= 0xFFFF;
    }
}

// Each output pixel averages the input pixels it covers: the first with the
// part c left over from the previous output pixel, whole ones in the middle,
// and the last with what remains, which it shares with the next output pixel.
void boxAverage(const BYTE* in, uint32_t pixels, uint32_t pb, uint32_t factor, BYTE* out, uint32_t outPixels)
{
    const uint32_t middleWeight = factor >> 8;
    uint64_t c = factor, i = 0;
    for (uint32_t o = 0; o < outPixels; ++o) {
        uint64_t covered = c;
        uint32_t sums[3] = {};
        const uint32_t firstWeight = static_cast<uint32_t>(c >> 8);
        for (uint32_t k = 0; k < pb; ++k) sums[k] = sample(in, pixels, pb, i, k) * firstWeight;
        uint32_t total = firstWeight;
        for (++i; covered + factor < kScaleOne; ++i, covered += factor, total += middleWeight)
            for (uint32_t k = 0; k < pb; ++k) sums[k] += sample(in, pixels, pb, i, k) * middleWeight;
        // Taking the rest of 256 makes the weights add up exactly, so a flat area keeps its value.
        // At 0.75 the first output pixel weighs inputs 0 and 1 by 192 and 64, the next weighs 1
        // and 2 by 128 each.
        const uint32_t lastWeight = 256 - total;
        for (uint32_t k = 0; k < pb; ++k)
            out[size_t(o) * pb + k] = static_cast<BYTE>((sums[k] + sample(in, pixels, pb, i, k) * lastWeight) >> 8);
        c = covered + factor - kScaleOne;
    }
}

} // namespace

void contoneScaleRow(const BYTE* in, uint32_t pixels, uint32_t pixelBytes, uint32_t xFactor, bool fast, BYTE* out,
                     uint32_t outPixels)
{
    if (xFactor == kScaleOne) std::memcpy(out, in, size_t(std::min(pixels, outPixels)) * pixelBytes);
    else if (xFactor > kScaleOne) interpolate(in, pixels, pixelBytes, scaleStep(xFactor), out, outPixels);
    else if (fast) nearest(in, pixels, pixelBytes, scaleStep(xFactor), out, outPixels);
    else boxAverage(in, pixels, pixelBytes, xFactor, out, outPixels);
}

BYTE blendEighths(BYTE older, BYTE newer, int k)
{
    const int o = older, n = newer;
    int v;
    // Each term truncates by itself, so regrouping them changes the output: 255 and 255 at k = 4
    // give 127 + 127 = 254.
    switch (k) {
    case 0: v = n; break;
    case 1: v = o / 8 + n - n / 8; break;
    case 2: v = o / 4 + n - n / 4; break;
    case 3: v = o / 4 + o / 8 + n / 8 + n / 2; break;
    case 4: v = n / 2 + o / 2; break;
    case 5: v = o / 2 + o / 8 + n / 8 + n / 4; break;
    case 6: v = n / 4 + o - o / 4; break;
    case 7: v = n / 8 + o - o / 8; break;
    default: v = o; break;
    }
    return static_cast<BYTE>(v);
}
