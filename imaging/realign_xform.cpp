// Row realignment transform: each column of the page arrives displaced downwards
// by its own offset in 1/16 row. The last rows are kept in a ring, and every
// output row takes each column from the rows below it at that column's offset,
// interpolating between two rows.
#include "imaging/malloc_ptr.h"
#include "imaging/realign_log.h"
#include "imaging/imaging_limits.h"
#include "imaging/xform_row_bytes.h"
#include "imaging/xform_table.h"

#include <algorithm>
#include <cstring>

namespace {

// Offsets count 1/16 row.
constexpr DWORD kOffsetSteps = 16;

// Channel offsets in info[2] to info[7].
constexpr int kFirstChannelInfo = 2;
constexpr int kChannelOffsets = 6;

// Rows fed by a flush: white, which at 1 bit per pixel is 0.
constexpr BYTE kFlushFillBilevel = 0x00;
constexpr BYTE kFlushFill = 0xFF;

// A ring not yet written holds white rows.
constexpr BYTE kRingFill = 0xFF;

// Columns first..end-1 share one offset.
struct OffsetRun {
    DWORD first, end;
    DWORD offset;
};

struct RealignInstance {
    static constexpr DWORD kCheck = kRealignCheck;
    DWORD check;
    ImageTraits inTraits, outTraits;
    const WORD* pOffsets;
    DWORD columns;
    DWORD chanOffsets[kChannelOffsets];
    DWORD maxOffset;
    LONG rows;  // negative: not known
    bool specChanged;
    DWORD ringRows;
    MallocPtr<BYTE> pRing;
    MallocPtr<OffsetRun> pRuns;  // room for one run per column
    DWORD runCount;
    DWORD rowsStored;
    DWORD nextSlot;  // ring row of the next row stored: rowsStored mod ringRows
    DWORD inputRows;  // rows of the stored ones that came from the input
    DWORD inRowBytes, outRowBytes;
    DWORD rowsEmitted;
    DWORD inPos, outPos;
};

BYTE* ringRow(const RealignInstance& r, DWORD index)
{
    return r.pRing.get() + ULONGLONG(index) * r.inRowBytes;
}

// (a + b) mod ringRows for a, b below ringRows, without a division.
DWORD ringAdd(const RealignInstance& r, DWORD a, DWORD b)
{
    const DWORD sum = a + b;
    return sum >= r.ringRows ? sum - r.ringRows : sum;
}

// The columns as runs of equal offset, each offset already cut to the ring.
// Rebuilt whenever the offsets or the ring change, so that a row costs one
// step per run rather than a lookup, a cut and two ring indices per pixel.
void planRuns(RealignInstance& r)
{
    r.runCount = 0;
    const DWORD width = static_cast<DWORD>(r.inTraits.lRowPixels);
    const DWORD largest = (r.ringRows - 1) * kOffsetSteps;
    for (DWORD i = 0; i < width; ++i) {
        DWORD off = i < r.columns ? r.pOffsets[i] : 0;
        if (off / kOffsetSteps >= r.ringRows) off = largest;
        OffsetRun* last = r.runCount ? &r.pRuns[r.runCount - 1] : nullptr;
        if (last && last->offset == off) {
            last->end = i + 1;
        } else {
            r.pRuns[r.runCount++] = {i, i + 1, off};
        }
    }
}

// Weighted sum of two samples, f sixteenths of the second.
template <class Sample>
Sample blend(Sample a, Sample b, DWORD f)
{
    return static_cast<Sample>((DWORD(a) * (kOffsetSteps - f) + DWORD(b) * f) >> 4);
}

// Samples first..end of rows a and b blended into out; samples are loaded and
// stored through memcpy, since 16-bit samples need not be aligned in a row.
template <class Sample>
void blendSamples(BYTE* out, const BYTE* a, const BYTE* b, DWORD first, DWORD end, DWORD f)
{
    for (DWORD k = first; k < end; ++k) {
        Sample sa, sb;
        std::memcpy(&sa, a + k * sizeof(Sample), sizeof sa);
        std::memcpy(&sb, b + k * sizeof(Sample), sizeof sb);
        const Sample v = blend(sa, sb, f);
        std::memcpy(out + k * sizeof(Sample), &v, sizeof v);
    }
}

bool realignableDepth(LONG bits)
{
    return bits == 1 || bits == 8 || bits == 24 || bits == 32 || bits == 48 || bits == 64;
}

// Builds the output row for ring row `o` from the rows below it, into out.
// Row o itself is never read again once emitted: the next input row takes
// its place. The depth has been checked.
void realignRow(const RealignInstance& r, DWORD o, BYTE* out)
{
    const LONG bits = r.inTraits.lPixelBits;
    const DWORD pixelBytes = static_cast<DWORD>(bits) / 8;
    if (bits == 1) std::memcpy(out, ringRow(r, o), r.outRowBytes);  // the pad bits stay as they are
    for (DWORD n = 0; n < r.runCount; ++n) {
        const OffsetRun& run = r.pRuns[n];
        const DWORD d = run.offset >> 4, f = run.offset & 15;
        const DWORD ia = ringAdd(r, o, d);
        const BYTE* a = ringRow(r, ia);
        const BYTE* b = ringRow(r, ringAdd(r, ia, 1));
        if (bits == 1) {
            // Pixel 0 is the most significant bit of the first byte.
            for (DWORD i = run.first; i < run.end; ++i) {
                const BYTE mask = static_cast<BYTE>(0x80 >> (i % 8));
                const DWORD byte = i / 8;
                out[byte] = static_cast<BYTE>((out[byte] & ~mask) | (a[byte] & mask));
            }
        } else if (bits >= 48) {
            blendSamples<uint16_t>(out, a, b, run.first * pixelBytes / 2, run.end * pixelBytes / 2, f);
        } else if (f == 0) {
            std::memcpy(out + run.first * pixelBytes, a + run.first * pixelBytes, (run.end - run.first) * pixelBytes);
        } else {
            blendSamples<uint8_t>(out, a, b, run.first * pixelBytes, run.end * pixelBytes, f);
        }
    }
}

WORD realign_setInputTraits(void* instance, const ImageTraits* traits)
{
    RealignInstance* r = xformInstance<RealignInstance>(instance);
    if (!r || !traits || traits->lRowPixels <= 0 || traits->lPixelBits <= 0) return IP_FATAL_ERROR;
    r->inTraits = *traits;
    r->maxOffset = 0;
    return IP_DONE;
}

WORD realign_setSpec(void* instance, const LONGLONG* info, const BYTE* extra)
{
    RealignInstance* r = xformInstance<RealignInstance>(instance);
    if (!r || !info || !extra) return IP_FATAL_ERROR;
    static_assert(sizeof(const WORD*) == 8, "the offset table's pointer fills the first 8 extra bytes");
    const WORD* offsets = nullptr;
    std::memcpy(&offsets, extra, sizeof offsets);
    const LONGLONG columns = info[0];
    if (columns < 0 || columns > kRealignMaxColumns || (columns > 0 && !offsets)) return IP_FATAL_ERROR;
    LONGLONG largest = 0;
    for (int k = 0; k < kChannelOffsets; ++k) {
        const LONGLONG c = info[kFirstChannelInfo + k];
        if (c < 0 || c > LONGLONG{0xFFFFFFFF}) return IP_FATAL_ERROR;
        largest = std::max(largest, c);
    }
    if (info[1] < 0 || info[1] > LONGLONG{0xFFFFFFFF} || info[1] + largest > LONGLONG{0xFFFFFFFF})
        return IP_FATAL_ERROR;
    r->pOffsets = offsets;
    r->columns = static_cast<DWORD>(columns);
    for (int k = 0; k < kChannelOffsets; ++k) r->chanOffsets[k] = static_cast<DWORD>(info[kFirstChannelInfo + k]);
    r->maxOffset = static_cast<DWORD>(info[1] + largest);
    r->specChanged = true;
    return IP_DONE;
}

WORD realign_getActualTraits(void* instance, DWORD /*inAvail*/, const BYTE* /*input*/, DWORD* used,
                             DWORD* nextInPos, ImageTraits* inTraits, ImageTraits* outTraits)
{
    RealignInstance* r = xformInstance<RealignInstance>(instance);
    if (!r || !used || !nextInPos || !inTraits || !outTraits) return IP_FATAL_ERROR;
    *used = 0;
    *nextInPos = 0;
    if (!xformRowBytes(r->inTraits, &r->inRowBytes)) return IP_FATAL_ERROR;
    r->outRowBytes = r->inRowBytes;
    r->outTraits = r->inTraits;
    r->rows = r->inTraits.lNumRows;
    for (DWORD i = 0; r->pOffsets && i < r->columns; ++i) r->maxOffset = std::max<DWORD>(r->maxOffset, r->pOffsets[i]);
    const ULONGLONG ringRows = r->maxOffset ? ULONGLONG(r->maxOffset) / kOffsetSteps + 2 : 1;
    const ULONGLONG ringBytes = ringRows * r->inRowBytes;
    if (ringBytes > kMaxXformStoreBytes) return IP_FATAL_ERROR;
    r->ringRows = static_cast<DWORD>(ringRows);
    realignWriteLog(r->maxOffset, r->pOffsets, r->columns);
    r->pRing = mallocArray<BYTE>(ringBytes);
    if (!r->pRing) return IP_FATAL_ERROR;
    std::memset(r->pRing.get(), kRingFill, ringBytes);
    r->pRuns = mallocArray<OffsetRun>(static_cast<size_t>(r->inTraits.lRowPixels));
    if (!r->pRuns) return IP_FATAL_ERROR;
    planRuns(*r);
    r->specChanged = false;
    *inTraits = r->inTraits;
    *outTraits = r->outTraits;
    return IP_DONE | IP_MORE_INPUT;
}

WORD realign_getBufferSizes(void* instance, DWORD* minIn, DWORD* minOut)
{
    RealignInstance* r = xformInstance<RealignInstance>(instance);
    if (!r || !minIn || !minOut) return IP_FATAL_ERROR;
    *minIn = r->inRowBytes;
    *minOut = r->outRowBytes;
    return IP_DONE;
}

// Rows still to emit: the known count, else every row the input delivered
// once it has ended, else no limit yet.
bool rowsDue(const RealignInstance& r, bool flushing)
{
    if (r.rows >= 0) return r.rowsEmitted < DWORD(r.rows);
    return !flushing || r.rowsEmitted < r.inputRows;
}

WORD realign_convert(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
                     DWORD outAvail, BYTE* output, DWORD* produced, DWORD* outPos)
{
    RealignInstance* r = xformInstance<RealignInstance>(instance);
    if (!r || !used || !nextInPos || !produced || !outPos || !r->pRing) return IP_FATAL_ERROR;
    if (r->specChanged) {
        r->specChanged = false;
        r->outTraits.lNumRows = r->rows;
        planRuns(*r);
    }
    *used = 0;
    *produced = 0;
    *nextInPos = r->inPos;
    *outPos = r->outPos;
    const bool flushing = !input;
    if (flushing && !rowsDue(*r, true)) return IP_DONE;
    if (input && inAvail == 0) return IP_MORE_INPUT;
    if (input && inAvail < r->inRowBytes) return IP_FATAL_ERROR;

    const DWORD slot = r->nextSlot;
    r->nextSlot = ringAdd(*r, slot, 1);
    ++r->rowsStored;
    BYTE* row = ringRow(*r, slot);
    if (input) {
        std::memcpy(row, input, r->inRowBytes);
        *used = r->inRowBytes;
        r->inPos += r->inRowBytes;
        *nextInPos = r->inPos;
        ++r->inputRows;
    } else {
        std::memset(row, r->inTraits.lPixelBits == 1 ? kFlushFillBilevel : kFlushFill, r->inRowBytes);
    }
    if (r->rowsStored < r->ringRows) return IP_MORE_INPUT | (*used ? IP_IN_ROW : 0);

    if (rowsDue(*r, flushing)) {
        const DWORD o = r->nextSlot;  // the oldest row
        const bool realign = r->maxOffset > 0 && r->pOffsets;
        if (realign && !realignableDepth(r->inTraits.lPixelBits)) return IP_FATAL_ERROR;
        if (!output || outAvail < r->outRowBytes) return IP_FATAL_ERROR;
        if (realign)
            realignRow(*r, o, output);
        else
            std::memcpy(output, ringRow(*r, o), r->outRowBytes);
        *produced = r->outRowBytes;
        *outPos = r->outPos;
        r->outPos += r->outRowBytes;
        ++r->rowsEmitted;
    }
    return IP_MORE_INPUT | (*used ? IP_IN_ROW : 0) | (*produced ? IP_OUT_ROW : 0);
}

WORD realign_newPage(void* instance)
{
    return xformInstance<RealignInstance>(instance) ? IP_DONE : IP_FATAL_ERROR;
}

} // namespace

XformOps realignXform = {
    .create = xformCreateInstance<RealignInstance>,
    .setInputTraits = realign_setInputTraits,
    .setSpec = realign_setSpec,
    .getHeaderSize = xform_getHeaderSizeNone,
    .getActualTraits = realign_getActualTraits,
    .getBufferSizes = realign_getBufferSizes,
    .convert = realign_convert,
    .newPage = realign_newPage,
    .insertData = xform_insertDataUnsupported,
    .destroy = xformDestroyInstance<RealignInstance>,
};
