// Scaling transform: resizes rows by independent horizontal and vertical
// factors (16.16, given with 24 fraction bits). Grey and RGB rows are
// interpolated, box-averaged or sampled; bilevel rows go through bit-pattern
// tables, optionally smoothed with the rows above and below. One input row may
// yield up to seven output rows; all but the first wait as extra rows.
#include "imaging/malloc_ptr.h"
#include "imaging/scale_bilevel.h"
#include "imaging/scale_contone.h"
#include "imaging/imaging_limits.h"
#include "imaging/xform_table.h"

#include <algorithm>
#include <cstring>

namespace {

enum ScaleKind : int { kBilevel = 0, kGrey = 1, kRgb = 2 };

// Vertical factors from which a pair of smoothed rows is made rather than one
// smoothed row twice (1.2 in 16.16).
constexpr uint32_t kSmoothPairFactor = 78643;

// Rows in the smoothing ring: above, middle (the one output) and below.
constexpr int kRingRows = 3;
constexpr int kMaxSmoothedRows = 3;

// Spare pixels in the bilevel work rows, for the rounding of the passes.
constexpr uint64_t kScratchSparePixels = 64;

// State of one scaling run. In the contone reduction yFrac is the weight left to the oldest
// buffered row; the other paths keep in it the fraction of an output row carried to the next input
// row. rowBufs holds rows of output width for contone but of input width for the smoothing ring,
// so rowBuf() suits contone only.
struct ScaleInstance {
    static constexpr DWORD kCheck = kScaleCheck;
    DWORD check;
    ImageTraits inTraits, outTraits;
    int kind;
    bool fast;
    bool smoothing;
    DWORD xFactor, yFactor, yFrac;
    DWORD pixelBytes;
    DWORD inRowBytes, outRowBytes, outPixels;
    uint64_t xStep, yStep;
    int64_t yPos;
    MallocPtr<BYTE> rowBufs;
    DWORD rowBufCount, rowBufFill;
    DWORD older;  // vertical enlargement: which of the two buffers holds the older row
    DWORD maxRowsOut;
    MallocPtr<BYTE> extraRows;
    DWORD rowsLeft, nextExtra;
    DWORD flushCalls;
    DWORD secondFactor;
    BYTE* ring[kRingRows];  // above, middle, below, inside rowBufs
    bool primed;
    MallocPtr<BYTE> scratch;  // two pass rows, then the smoothed rows
    DWORD scratchPixels;
    DWORD inPos, outPos;
};

// Rows 0 and 1 are the work rows of bilevelHorizontal; rows 2 to 4 hold the smoothed rows it then
// reads.
BYTE* scratchRow(const ScaleInstance& s, int k)
{
    return s.scratch.get() + size_t(k) * ((s.scratchPixels + 7) / 8);
}

BYTE* rowBuf(const ScaleInstance& s, DWORD k)
{
    return s.rowBufs.get() + size_t(k) * s.outRowBytes;
}

// A bilevel row scaled horizontally by `factor` into `dst` (outPixels wide).
void bilevelHorizontal(const ScaleInstance& s, const BYTE* src, uint32_t pixels, uint32_t factor, BYTE* dst)
{
    // src must not be scratch row 0, which the first pass writes while it is still reading src.
    const uint32_t cap = s.scratchPixels;
    if (factor < kScaleOne) {
        pixels = bilevelReduce(src, pixels, factor, scratchRow(s, 0), cap);
        src = scratchRow(s, 0);
    }
    // Enlarged in passes of at most 2.0; a pass of 2.0 halves what remains.
    for (int k = 0; factor > kScaleOne; k ^= 1) {
        const uint32_t pass = std::min<uint32_t>(factor, 2 * kScaleOne);
        pixels = bilevelEnlarge(src, pixels, pass, scratchRow(s, k), cap);
        src = scratchRow(s, k);
        // At 3.0 the first pass of 2.0 leaves 1.5, and the second, being below 2.0, sets the
        // factor to 1.0 and ends the loop. k alternates between the two work rows so that a pass
        // never overwrites its own source.
        factor = pass == 2 * kScaleOne ? factor / 2 : kScaleOne;
    }
    bilevelFinish(src, pixels, dst, s.outPixels);
}

void repeatRows(const ScaleInstance& s, BYTE* const dest[], int from, int n)
{
    for (int j = from; j < n; ++j) std::memcpy(dest[j], dest[0], s.outRowBytes);
}

int bilevelFastStep(ScaleInstance& s, const BYTE* row, BYTE* const dest[])
{
    // Whole output rows are due now and the fraction is carried. At 1.5 a carry of 0 gives one row
    // and leaves 0x8000; the next input row gives two and leaves 0.
    const DWORD total = s.yFrac + s.yFactor;
    const int n = static_cast<int>(total >> 16);
    s.yFrac = total & 0xFFFF;
    if (n > 0) {
        bilevelHorizontal(s, row, static_cast<uint32_t>(s.inTraits.lRowPixels), s.xFactor, dest[0]);
        repeatRows(s, dest, 1, n);
    }
    return n;
}

// Which smoothed row output row j of n takes, of `smoothed` rows made.
int smoothedSource(int j, int n, int smoothed)
{
    // The result must not fall as j grows, because bilevelSmoothStep repeats a row by copying the
    // one just before it. Five rows from three smoothed ones take 0, 0, 1, 1, 2.
    if (smoothed == 1) return 0;
    if (n <= kMaxSmoothedRows) return j;
    if (n == 4) return std::min(j, 2);  // the third repeated
    return j * kMaxSmoothedRows / n;
}

// Output runs one row behind the input, since a row can be smoothed only once the row below it is
// known. The first call therefore just stores its row, and the flush, with a null row, brings out
// the last one.
int bilevelSmoothStep(ScaleInstance& s, const BYTE* row, BYTE* const dest[])
{
    // The new row enters below; the flush enters a white row.
    BYTE* entering = s.ring[0];
    // Only the pointers rotate. The buffer of the oldest row is reused for the entering one, so
    // its contents are gone after this step.
    s.ring[0] = s.ring[1];
    s.ring[1] = s.ring[2];
    s.ring[2] = entering;
    if (row) std::memcpy(entering, row, s.inRowBytes);
    else std::memset(entering, 0, s.inRowBytes);
    if (!s.primed) {
        s.primed = true;
        return 0;
    }
    const uint32_t width = static_cast<uint32_t>(s.inTraits.lRowPixels);
    const BYTE* middle = s.ring[1];
    const DWORD total = s.yFrac + s.yFactor;
    const int n = static_cast<int>(total >> 16);
    s.yFrac = total & 0xFFFF;
    // ring[2] is the middle row of the next call, so what is merged here is scaled with that row,
    // or passed on again if it is dropped too. The mask turns 01100100 into 01100000: the pair
    // stays and the lone dot goes.
    if (n == 0) {
        // A dropped row leaves its lines in the next one.
        for (DWORD k = 0; k < s.inRowBytes; ++k) s.ring[2][k] |= bilevelThinningMask(middle[k]);
        return 0;
    }
    // Smoothing also widens the row by 1.5, so without horizontal enlargement the middle row is
    // scaled and repeated unsmoothed.
    if (s.xFactor <= kScaleOne) {
        bilevelHorizontal(s, middle, width, s.xFactor, dest[0]);
        repeatRows(s, dest, 1, n);
        return n;
    }
    int smoothed = n >= 3 ? kMaxSmoothedRows : 1;
    // Two rows can be due at a factor barely above 1.0: at 1.1 the carry gives n = 2 about every
    // tenth row. One smoothed row then serves for both.
    if (n == 2 && s.yFactor >= kSmoothPairFactor) smoothed = 2;
    BYTE* const rows[kMaxSmoothedRows] = {scratchRow(s, 2), scratchRow(s, 3), scratchRow(s, 4)};
    const uint32_t pixels = bilevelSmooth(s.ring[0], middle, s.ring[2], width, smoothed, rows, s.scratchPixels);
    int done = -1;
    for (int j = 0; j < n; ++j) {
        const int src = smoothedSource(j, n, smoothed);
        if (src == done) {
            std::memcpy(dest[j], dest[j - 1], s.outRowBytes);
            continue;
        }
        // secondFactor can be below 1.0: an xFactor of 1.2 leaves 0.8, so the row widened by 1.5
        // is reduced again. It stays above the 0.5 that bilevelReduce needs, because xFactor is
        // over 1.0 here.
        bilevelHorizontal(s, rows[src], pixels, s.secondFactor, dest[j]);
        done = src;
    }
    return n;
}

void contoneHorizontal(const ScaleInstance& s, const BYTE* row, BYTE* dst)
{
    contoneScaleRow(row, static_cast<uint32_t>(s.inTraits.lRowPixels), s.pixelBytes, s.xFactor, s.fast, dst,
                    s.outPixels);
}

// Works in one of three ways: fast mode samples rows, a factor of 1.0 or more blends the last two
// rows, and a smaller one averages gathered rows. Returns the number of rows written to dest, or
// -1 when the row buffers are full.
int contoneStep(ScaleInstance& s, const BYTE* row, BYTE* const dest[])
{
    const DWORD bytes = s.outRowBytes;
    if (s.fast) {
        const DWORD total = s.yFrac + s.yFactor;
        const int n = static_cast<int>(total >> 16);
        s.yFrac = total & 0xFFFF;
        if (n > 0) {
            contoneHorizontal(s, row, dest[0]);
            repeatRows(s, dest, 1, n);
        }
        return n;
    }
    if (s.yFactor >= kScaleOne) {
        const DWORD newer = 1 - s.older;
        contoneHorizontal(s, row, rowBuf(s, newer));
        // The first row has no predecessor, so it is blended with itself.
        if (s.rowBufFill == 0) std::memcpy(rowBuf(s, s.older), rowBuf(s, newer), bytes);
        s.rowBufFill = 2;
        const DWORD total = s.yFrac + s.yFactor;
        const int n = static_cast<int>(total >> 16);
        s.yFrac = total & 0xFFFF;
        const BYTE* o = rowBuf(s, s.older);
        const BYTE* nw = rowBuf(s, newer);
        for (int j = 0; j < n; ++j) {
            // yPos is the distance of the output row from the older row, so the older row's weight
            // is what is left to 1.0. At 1.5 the first input row gives k = 3, and the second gives
            // 5 and 0. The clamp is needed because the step is rounded up and yPos can pass 1.0
            // slightly.
            const int64_t w = std::clamp<int64_t>(int64_t{kScaleOne} - s.yPos, 0, kScaleOne);
            const int k = eighthsOf(static_cast<uint32_t>(w));
            for (DWORD b = 0; b < bytes; ++b) dest[j][b] = blendEighths(o[b], nw[b], k);
            s.yPos += static_cast<int64_t>(s.yStep);
        }
        // The newer row becomes the older one, so positions are now measured from one input row
        // further on.
        s.yPos -= kScaleOne;
        s.older = newer;
        return n;
    }
    // Reducing: rows gather until they cover one output row.
    if (s.rowBufFill == 0) {
        // The first row fills two slots, because an output row is made from at least two buffered
        // rows.
        contoneHorizontal(s, row, rowBuf(s, 0));
        std::memcpy(rowBuf(s, 1), rowBuf(s, 0), bytes);
        s.rowBufFill = 2;
    } else {
        if (s.rowBufFill >= s.rowBufCount) return -1;
        contoneHorizontal(s, row, rowBuf(s, s.rowBufFill++));
    }
    // The oldest row counts with its remaining weight yFrac, each later one with yFactor. At 0.75
    // with yFrac at 0x8000, two rows cover 0x14000: one output row is due, and 0x4000 of the
    // newest row is left over.
    const DWORD a = s.rowBufFill;
    const uint64_t covered = s.yFrac + uint64_t(s.yFactor) * (a - 1);
    if (covered < kScaleOne) return 0;
    if (a == 2) {
        const int k = eighthsOf(s.yFrac);
        for (DWORD b = 0; b < bytes; ++b) dest[0][b] = blendEighths(rowBuf(s, 0)[b], rowBuf(s, 1)[b], k);
    } else {
        const DWORD first = s.yFrac >> 8, middle = s.yFactor >> 8;
        // The last weight is the rest of 256, so the sum fits a byte after the shift. It cannot go
        // below zero, because the rows before the newest covered less than 1.0, or an output row
        // would already have been made.
        const DWORD last = 256 - first - middle * (a - 2);
        for (DWORD b = 0; b < bytes; ++b) {
            DWORD sum = rowBuf(s, 0)[b] * first + rowBuf(s, a - 1)[b] * last;
            for (DWORD r = 1; r + 1 < a; ++r) sum += rowBuf(s, r)[b] * middle;
            dest[0][b] = static_cast<BYTE>(sum >> 8);
        }
    }
    s.yFrac = static_cast<DWORD>(covered & 0xFFFF);
    // The newest row is only partly used up. It becomes the oldest row of the next output row,
    // with yFrac as its remaining weight.
    std::memcpy(rowBuf(s, 0), rowBuf(s, a - 1), bytes);
    s.rowBufFill = 1;
    return 1;
}

// Rows due for one input row (null: the flush), written to dest; -1 on failure.
int rowStep(ScaleInstance& s, const BYTE* row, BYTE* const dest[])
{
    // Contone rows still gathering at the end are not flushed; only the smoothing path acts on a
    // null row.
    if (s.kind != kBilevel) return row ? contoneStep(s, row, dest) : 0;
    if (s.smoothing) return bilevelSmoothStep(s, row, dest);
    return row ? bilevelFastStep(s, row, dest) : 0;
}

WORD scale_setInputTraits(void* instance, const ImageTraits* traits)
{
    ScaleInstance* s = xformInstance<ScaleInstance>(instance);
    // A row without pixels is refused here because the contone kernels clamp to the last pixel,
    // which must exist. Nothing is stored unless depth and components match an admitted pair.
    if (!s || !traits || traits->lRowPixels <= 0) return IP_FATAL_ERROR;
    struct Admitted { LONG bits, components; int kind; };
    static constexpr Admitted kAdmitted[] = {{1, 1, kBilevel}, {8, 1, kGrey}, {24, 3, kRgb}};
    for (const Admitted& a : kAdmitted)
        if (traits->lPixelBits == a.bits && traits->lComponents == a.components) {
            s->kind = a.kind;
            s->inTraits = *traits;
            return IP_DONE;
        }
    return IP_FATAL_ERROR;
}

// A factor from info: 24 fraction bits to 16, rounded; 0 when out of range.
DWORD factorFrom(LONGLONG v)
{
    // The upper bound keeps the rounded result within 32 bits. 1.5 arrives as 0x1800000 and
    // becomes 0x18000; a value below 128 rounds to 0 and is refused by scale_setSpec like one out
    // of range.
    if (v < 0 || v > (LONGLONG{0xFFFFFFFF} << 8)) return 0;
    return static_cast<DWORD>((v + 128) >> 8);
}

WORD scale_setSpec(void* instance, const LONGLONG* info, const BYTE* /*extra*/)
{
    ScaleInstance* s = xformInstance<ScaleInstance>(instance);
    if (!s || !info) return IP_FATAL_ERROR;
    // Both factors are checked before either is stored, so a refused call leaves the earlier
    // settings alone. The fast flag taken from info[2] is a request that the set-up functions may
    // still clear.
    const DWORD x = factorFrom(info[0]), y = factorFrom(info[1]);
    if (x == 0 || y == 0) return IP_FATAL_ERROR;
    s->xFactor = x;
    s->yFactor = y;
    s->fast = info[2] != 0;
    return IP_DONE;
}

// Allocates `count` rows of `bytes` into p, filled with `fill`.
bool allocRows(MallocPtr<BYTE>& p, uint64_t count, uint64_t bytes, BYTE fill)
{
    const uint64_t total = count * bytes;
    // Dividing back detects a product that wrapped. A count of 0 succeeds and leaves p untouched,
    // as happens for extraRows when no input row yields more than one row.
    if (count && total / count != bytes) return false;
    if (total > kMaxXformStoreBytes) return false;
    if (total == 0) return true;
    p = mallocArray<BYTE>(total);
    if (!p) return false;
    std::memset(p.get(), fill, total);
    return true;
}

bool setUpBilevel(ScaleInstance& s)
{
    const uint64_t width = static_cast<uint64_t>(s.inTraits.lRowPixels);
    if (s.xFactor < kBilevelMinReduction) return false;  // no table maps a byte to fewer than 4 bits
    // Only the smoothing path merges dropped rows into the next one, so vertical reduction has to
    // go through it.
    if (s.yFactor < kScaleOne) s.fast = false;
    s.inRowBytes = static_cast<DWORD>((width + 7) >> 3);
    s.outRowBytes = (s.outPixels + 7) / 8;
    s.smoothing = !s.fast;
    // The width counts as well as outPixels because a smoothed row can be wider than the output:
    // 1000 pixels at 1.2 become 1500 on the way to 1200.
    const uint64_t scratchPixels = 2 * std::max<uint64_t>(s.outPixels, 2 * width) + kScratchSparePixels;
    if (scratchPixels > 0xFFFFFFFFull) return false;
    s.scratchPixels = static_cast<DWORD>(scratchPixels);
    if (!allocRows(s.scratch, 2 + kMaxSmoothedRows, (scratchPixels + 7) / 8, 0)) return false;
    if (!s.smoothing) return true;
    // One call with null input is enough, since the ring holds back a single row.
    s.flushCalls = 1;
    // The smoothed stage enlarges by 1.5; what remains of the factor follows.
    s.secondFactor = static_cast<DWORD>((uint64_t(s.xFactor) * 2863311531ull) >> 32);
    if (!allocRows(s.rowBufs, kRingRows, s.inRowBytes, 0)) return false;
    for (int k = 0; k < kRingRows; ++k) s.ring[k] = s.rowBufs.get() + size_t(k) * s.inRowBytes;
    return true;
}

bool setUpContone(ScaleInstance& s)
{
    // Fast mode could only repeat rows, so vertical enlargement goes through the blending path
    // instead.
    if (s.yFactor > kScaleOne) s.fast = false;
    s.pixelBytes = s.kind == kRgb ? 3 : 1;
    const uint64_t in = uint64_t(s.inTraits.lRowPixels) * s.pixelBytes;
    const uint64_t out = uint64_t(s.outPixels) * s.pixelBytes;
    if (in > kMaxXformStoreBytes || out > kMaxXformStoreBytes) return false;
    s.inRowBytes = static_cast<DWORD>(in);
    s.outRowBytes = static_cast<DWORD>(out);
    s.xStep = scaleStep(s.xFactor);
    s.yStep = scaleStep(s.yFactor);
    if (s.fast) return true;
    if (s.yFactor < kScaleOne) {
        // Nothing of the first input row is used yet, so it starts with its full weight.
        s.yFrac = s.yFactor;
        // This is the whole part of 1 / yFactor plus 2, the most rows one output row can touch. At
        // 0.75 it is 3, needed when yFrac is 0 and the rows weigh 0, 192 and 64.
        s.rowBufCount = static_cast<DWORD>((0x80000000ull / s.yFactor >> 15) + 2);
    } else {
        s.yPos = static_cast<int64_t>(s.yStep);
        s.rowBufCount = 2;
    }
    return allocRows(s.rowBufs, s.rowBufCount, s.outRowBytes, 0xFF);
}

WORD scale_getActualTraits(void* instance, DWORD /*inAvail*/, const BYTE* /*input*/, DWORD* used,
                           DWORD* nextInPos, ImageTraits* inTraits, ImageTraits* outTraits)
{
    ScaleInstance* s = xformInstance<ScaleInstance>(instance);
    if (!s || !used || !nextInPos || !inTraits || !outTraits || s->xFactor == 0) return IP_FATAL_ERROR;
    *used = 0;
    *nextInPos = 0;
    const uint64_t outPixels = (uint64_t(s->inTraits.lRowPixels) * s->xFactor) >> 16;
    if (outPixels == 0 || outPixels > 0x7FFFFFFF) return IP_FATAL_ERROR;
    // The order matters: the set-up functions size their buffers from outPixels, and they set the
    // outRowBytes that extraRows is allocated with below.
    s->outPixels = static_cast<DWORD>(outPixels);
    // Rounded up, because the carry stays below 1.0 and can add at most the row that completes a
    // fraction: 1.5 gives 2, and 2.0 stays 2.
    s->maxRowsOut = (s->yFactor + 0xFFFF) >> 16;
    if (s->maxRowsOut > kScaleMaxRowsOut) return IP_FATAL_ERROR;
    if (!(s->kind == kBilevel ? setUpBilevel(*s) : setUpContone(*s))) return IP_FATAL_ERROR;
    if (!allocRows(s->extraRows, s->maxRowsOut - 1, s->outRowBytes, 0)) return IP_FATAL_ERROR;
    // The row count goes through float, so a large one is approximate. A negative count is passed
    // on unchanged.
    s->outTraits = s->inTraits;
    s->outTraits.lRowPixels = static_cast<LONG>(s->outPixels);
    if (s->inTraits.lNumRows >= 0)
        s->outTraits.lNumRows = static_cast<LONG>(static_cast<float>(s->inTraits.lNumRows) *
                                                  static_cast<float>(s->yFactor) / 65536.0f);
    *inTraits = s->inTraits;
    *outTraits = s->outTraits;
    return IP_DONE | IP_MORE_INPUT;
}

WORD scale_getBufferSizes(void* instance, DWORD* minIn, DWORD* minOut)
{
    ScaleInstance* s = xformInstance<ScaleInstance>(instance);
    if (!s || !minIn || !minOut) return IP_FATAL_ERROR;
    *minIn = s->inRowBytes;
    *minOut = s->outRowBytes;
    return IP_DONE;
}

// Delivers at most one output row per call. Rows waiting from an earlier step go out first and
// leave the input unused, so the caller must offer the same input again. Otherwise the call takes
// one input row, or a flush when input is null, and runs rowStep.
WORD scale_convert(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
                   DWORD outAvail, BYTE* output, DWORD* produced, DWORD* outPos)
{
    ScaleInstance* s = xformInstance<ScaleInstance>(instance);
    if (!s || !used || !nextInPos || !produced || !outPos || s->outRowBytes == 0) return IP_FATAL_ERROR;
    *used = 0;
    *produced = 0;
    *nextInPos = s->inPos;
    *outPos = s->outPos;
    const bool room = output && outAvail >= s->outRowBytes;
    const auto emitted = [&] {
        *produced = s->outRowBytes;
        *outPos = s->outPos;
        // outPos reports where this row starts, so the position advances only after it was stored;
        // nextInPos is reported after its advance.
        s->outPos += s->outRowBytes;
    };
    if (s->rowsLeft > 0) {
        if (!room) return IP_FATAL_ERROR;
        std::memcpy(output, s->extraRows.get() + size_t(s->nextExtra++) * s->outRowBytes, s->outRowBytes);
        --s->rowsLeft;
        emitted();
        return IP_OUT_ROW | (s->rowsLeft ? 0 : IP_MORE_INPUT);
    }
    // Null input marks the end of the data. Once the flush is spent, or when there was none to
    // make, the transform is done.
    if (!input && s->flushCalls == 0) return IP_DONE;
    if (!room) return IP_FATAL_ERROR;
    if (!input) {
        --s->flushCalls;
    } else {
        if (inAvail == 0) return IP_MORE_INPUT;
        if (inAvail < s->inRowBytes) return IP_FATAL_ERROR;
        *used = s->inRowBytes;
        s->inPos += s->inRowBytes;
        *nextInPos = s->inPos;
    }
    BYTE* dest[kScaleMaxRowsOut] = {output};
    // The first row goes straight to the caller and the others into extraRows. Overwriting them is
    // fine at this point, because no row is waiting.
    for (DWORD j = 1; j < s->maxRowsOut; ++j) dest[j] = s->extraRows.get() + size_t(j - 1) * s->outRowBytes;
    const int n = rowStep(*s, input, dest);
    if (n < 0 || DWORD(n) > s->maxRowsOut) return IP_FATAL_ERROR;
    if (n > 0) {
        emitted();
        s->rowsLeft = static_cast<DWORD>(n - 1);
        s->nextExtra = 0;
    }
    // IP_MORE_INPUT is held back while rows wait. If a step makes three rows, this call and the
    // next return without it, and the call that delivers the third sets it.
    return (s->rowsLeft ? 0 : IP_MORE_INPUT) | (*used ? IP_IN_ROW : 0) | (*produced ? IP_OUT_ROW : 0);
}

// Changes no state, so carried fractions, buffered rows and positions run on.
WORD scale_newPage(void* instance)
{
    return xformInstance<ScaleInstance>(instance) ? IP_DONE : IP_FATAL_ERROR;
}

} // namespace

// setInputTraits and setSpec must both come before getActualTraits, which derives the sizes and
// allocates the buffers. getBufferSizes and convert rely on its results.
XformOps scaleXform = {
    .create = xformCreateInstance<ScaleInstance>,
    .setInputTraits = scale_setInputTraits,
    .setSpec = scale_setSpec,
    .getHeaderSize = xform_getHeaderSizeNone,
    .getActualTraits = scale_getActualTraits,
    .getBufferSizes = scale_getBufferSizes,
    .convert = scale_convert,
    .newPage = scale_newPage,
    .insertData = xform_insertDataUnsupported,
    .destroy = xformDestroyInstance<ScaleInstance>,
};
