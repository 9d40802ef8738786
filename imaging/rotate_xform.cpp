// Rotation transform: mirrors every row, emits the rows of a page last first
// (flip), or both, which turns a page by 180 degrees. A flip holds the whole
// page in a store sized by the row count it was given; a turn mirrors each
// row on its way into the store, so that the rows leave it by a plain copy
// and every row is mirrored and flipped in one pass. The store holds the rows
// last first, so that they leave it in the order of its memory, which the
// processor fetches ahead of the copy.
#include "imaging/bit_reversal.h"
#include "imaging/malloc_ptr.h"
#include "imaging/imaging_limits.h"
#include "imaging/mirror_pixels.h"
#include "imaging/stream_copy.h"
#include "imaging/xform_row_bytes.h"
#include "imaging/xform_table.h"

#include <cstdlib>
#include <cstring>

namespace {

// Byte value of the rows that stand in for rows the page never delivered.
constexpr BYTE kFillByte = 0xFF;

struct RotateInstance {
    static constexpr DWORD kCheck = kRotateCheck;
    DWORD check;
    ImageTraits inTraits, outTraits;
    bool mirror, flip;
    DWORD rows;
    bool specChanged;
    DWORD pixelBytes;
    MirrorFn mirrorPixels;  // for whole-byte pixels; null for other sizes
    MirrorFn mirrorIntoStore;  // the same, for rows on their way into the store
    MallocPtr<BYTE> pStore;
    DWORD storeRows;  // rows the store has room for
    DWORD rowsStored;
    DWORD readIndex;
    DWORD inRowBytes, outRowBytes;
    DWORD rowsEmitted;
    DWORD inPos, outPos;
};

// Where input row `row` stands in the store: the first row at its end.
BYTE* storeSlot(const RotateInstance& r, DWORD row)
{
    return r.pStore.get() + ULONGLONG(r.storeRows - 1 - row) * r.inRowBytes;
}

// Makes the store hold `rows` rows (flip) or the single fill row, keeping the
// rows already stored. False when the size is out of bounds or memory runs out.
bool sizeStore(RotateInstance& r)
{
    const DWORD want = r.flip ? r.rows : 1;
    if (!r.pStore || want > r.storeRows) {
        const ULONGLONG bytes = ULONGLONG(want) * r.inRowBytes;
        if (bytes > kMaxXformStoreBytes) return false;
        BYTE* grown = static_cast<BYTE*>(std::realloc(r.pStore.get(), bytes));
        if (!grown) return false;
        static_cast<void>(r.pStore.release());
        r.pStore.reset(grown);
        // The rows stored so far stay at the end, where their slots are now.
        const ULONGLONG keptBytes = ULONGLONG(r.rowsStored) * r.inRowBytes;
        if (keptBytes) std::memmove(grown + bytes - keptBytes, grown + ULONGLONG(r.storeRows) * r.inRowBytes - keptBytes, keptBytes);
        r.storeRows = want;
    }
    if (!r.flip) std::memset(r.pStore.get(), kFillByte, r.inRowBytes);
    return true;
}

// The output's row count: the given count, or the input's (perhaps unknown)
// when none was given, so that a later transform never waits for rows that
// stand only for "no limit".
LONG outputRows(const RotateInstance& r)
{
    return r.rows == kRotateUnlimitedRows ? r.inTraits.lNumRows : static_cast<LONG>(r.rows);
}

// Pixel i of `src` becomes pixel (width - 1 - i) of `dst`. Pixel 0 of a
// bilevel row is the most significant bit of its first byte; the pad bits of
// a row whose width is no multiple of 8 stay at its end, as in the source.
bool mirrorRow(const RotateInstance& r, const BYTE* src, BYTE* dst, MirrorFn kernel)
{
    const DWORD width = static_cast<DWORD>(r.inTraits.lRowPixels);
    switch (r.inTraits.lPixelBits) {
    case 1: {
        const DWORD n = r.outRowBytes;
        for (DWORD k = 0; k < n; ++k) dst[n - 1 - k] = kBitReversal[src[k]];
        const DWORD pad = n * 8 - width;
        if (pad == 0) return true;
        // The reversal put the source's pad bits first: shift them out.
        for (DWORD k = 0; k + 1 < n; ++k)
            dst[k] = static_cast<BYTE>((dst[k] << pad) | (dst[k + 1] >> (8 - pad)));
        const BYTE padMask = static_cast<BYTE>((1u << pad) - 1);
        dst[n - 1] = static_cast<BYTE>((dst[n - 1] << pad) | (src[n - 1] & padMask));
        return true;
    }
    case 8:
    case 16:
    case 24:
    case 48: kernel(src, dst, width); return true;
    default: return false;
    }
}

WORD rotate_setInputTraits(void* instance, const ImageTraits* traits)
{
    RotateInstance* r = xformInstance<RotateInstance>(instance);
    if (!r || !traits || traits->lRowPixels <= 0 || traits->lPixelBits <= 0) return IP_FATAL_ERROR;
    r->inTraits = *traits;
    return IP_DONE;
}

// Whether a row count of `rows` leaves every row emitted so far where it
// stands. A flipped page's first row is the stored row its count names, so
// once a row has left, the count is the one it left under; an unflipped
// page's rows leave in their own order, and only a count below them
// contradicts them.
bool keepsRowsEmitted(const RotateInstance& r, DWORD rows)
{
    if (r.rowsEmitted == 0) return true;
    return r.flip ? rows == r.rows : rows >= r.rowsEmitted;
}

WORD rotate_setSpec(void* instance, const LONGLONG* info, const BYTE* /*extra*/)
{
    RotateInstance* r = xformInstance<RotateInstance>(instance);
    if (!r || !info) return IP_FATAL_ERROR;
    const bool mirror = info[0] != 0;
    const bool flip = info[1] != 0;
    if (info[2] < 0 || info[2] > kRotateUnlimitedRows || (flip && info[2] == 0)) return IP_FATAL_ERROR;
    const DWORD rows = info[2] == 0 ? kRotateUnlimitedRows : static_cast<DWORD>(info[2]);
    if (r->pStore) {
        // The traits are settled and the store laid out for this turn: a
        // later spec (the page's true row count, at its end) may change the
        // count alone, and only as the rows already emitted allow. The same
        // count again, which a page whose end comes alone brings once its
        // rows have begun to leave, changes nothing.
        if (mirror != r->mirror || flip != r->flip || !keepsRowsEmitted(*r, rows)) return IP_FATAL_ERROR;
        if (rows == r->rows) return IP_DONE;
    }
    r->mirror = mirror;
    r->flip = flip;
    r->rows = rows;
    r->specChanged = true;
    return IP_DONE;
}

WORD rotate_getActualTraits(void* instance, DWORD /*inAvail*/, const BYTE* /*input*/, DWORD* used,
                            DWORD* nextInPos, ImageTraits* inTraits, ImageTraits* outTraits)
{
    RotateInstance* r = xformInstance<RotateInstance>(instance);
    if (!r || !used || !nextInPos || !inTraits || !outTraits) return IP_FATAL_ERROR;
    *used = 0;
    *nextInPos = 0;
    if (!xformRowBytes(r->inTraits, &r->inRowBytes)) return IP_FATAL_ERROR;
    r->outRowBytes = r->inRowBytes;
    r->pixelBytes = r->inTraits.lPixelBits >= 8 ? static_cast<DWORD>(r->inTraits.lPixelBits) / 8 : 1;
    r->mirrorPixels = mirrorKernel(r->pixelBytes);
    r->mirrorIntoStore = mirrorStoreKernel(r->pixelBytes);
    r->outTraits = r->inTraits;
    const LONG given = r->inTraits.lNumRows;
    r->outTraits.lNumRows = (given > 0 && DWORD(given) < r->rows) ? given : outputRows(*r);
    if (!sizeStore(*r)) return IP_FATAL_ERROR;
    r->readIndex = r->flip ? r->rows : 0;
    r->specChanged = false;
    *inTraits = r->inTraits;
    *outTraits = r->outTraits;
    return IP_DONE | IP_MORE_INPUT;
}

WORD rotate_getBufferSizes(void* instance, DWORD* minIn, DWORD* minOut)
{
    RotateInstance* r = xformInstance<RotateInstance>(instance);
    if (!r || !minIn || !minOut) return IP_FATAL_ERROR;
    *minIn = r->inRowBytes;
    *minOut = r->outRowBytes;
    return IP_DONE;
}

WORD rotate_convert(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
                    DWORD outAvail, BYTE* output, DWORD* produced, DWORD* outPos)
{
    RotateInstance* r = xformInstance<RotateInstance>(instance);
    if (!r || !used || !nextInPos || !produced || !outPos || !r->pStore) return IP_FATAL_ERROR;
    if (r->specChanged) {
        r->specChanged = false;
        // A true row count above the one the store was sized for grows the
        // store. No row has left a flipped page yet (see rotate_setSpec), so
        // its emission starts at the row the new count names.
        if (!sizeStore(*r)) return IP_FATAL_ERROR;
        r->outTraits.lNumRows = outputRows(*r);
        r->readIndex = r->rows;
    }
    *used = 0;
    *produced = 0;
    *nextInPos = r->inPos;
    *outPos = r->outPos;
    if (!input && r->rowsEmitted >= r->rows) return IP_DONE;
    // Without a flip and without a row count there is nothing to pad up to.
    if (!input && !r->flip && r->rows == kRotateUnlimitedRows) return IP_DONE;

    const DWORD rowBytes = r->inRowBytes;
    if (r->flip && r->rowsStored < r->rows) {
        if (input && inAvail == 0) return IP_MORE_INPUT;
        if (input && inAvail < rowBytes) return IP_FATAL_ERROR;
        BYTE* slot = storeSlot(*r, r->rowsStored);
        if (input) {
            // The store is read back only once the page is in: its rows go
            // past the caches, mirrored on the way when the page is turned.
            if (!r->mirror) streamCopy(slot, input, rowBytes);
            else if (!mirrorRow(*r, input, slot, r->mirrorIntoStore)) return IP_FATAL_ERROR;
            *used = rowBytes;
            r->inPos += rowBytes;
            *nextInPos = r->inPos;
        } else {
            std::memset(slot, kFillByte, rowBytes);  // white mirrored is white
        }
        if (++r->rowsStored == r->rows) streamCopyFence();
        // A white row made up at the flush is no input row.
        return (input ? IP_IN_ROW : 0) | (r->rowsStored < r->rows ? IP_MORE_INPUT : 0);
    }

    if (r->rowsEmitted < r->rows) {
        const BYTE* src;
        if (r->flip) {
            src = storeSlot(*r, --r->readIndex);
        } else if (input) {
            if (inAvail < rowBytes) return IP_FATAL_ERROR;
            src = input;
        } else {
            src = r->pStore.get();
        }
        if (!output || outAvail < r->outRowBytes) return IP_FATAL_ERROR;
        // A flipped page's rows were mirrored on their way into the store.
        if (!r->mirror || r->flip) std::memcpy(output, src, r->outRowBytes);
        else if (!mirrorRow(*r, src, output, r->mirrorPixels)) return IP_FATAL_ERROR;
        *produced = r->outRowBytes;
        *outPos = r->outPos;
        r->outPos += r->outRowBytes;
        ++r->rowsEmitted;
    }

    if (input) {
        // Rows beyond the count are taken and dropped; never more than was offered.
        *used = inAvail < rowBytes ? inAvail : rowBytes;
        r->inPos += *used;
        *nextInPos = r->inPos;
    }
    return IP_MORE_INPUT | (*used ? IP_IN_ROW : 0) | (*produced ? IP_OUT_ROW : 0);
}

WORD rotate_newPage(void* instance)
{
    return xformInstance<RotateInstance>(instance) ? IP_DONE : IP_FATAL_ERROR;
}

} // namespace

XformOps rotateXform = {
    .create = xformCreateInstance<RotateInstance>,
    .setInputTraits = rotate_setInputTraits,
    .setSpec = rotate_setSpec,
    .getHeaderSize = xform_getHeaderSizeNone,
    .getActualTraits = rotate_getActualTraits,
    .getBufferSizes = rotate_getBufferSizes,
    .convert = rotate_convert,
    .newPage = rotate_newPage,
    .insertData = xform_insertDataUnsupported,
    .destroy = xformDestroyInstance<RotateInstance>,
};
