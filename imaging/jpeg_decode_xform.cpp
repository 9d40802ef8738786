// The JPEG decoder's ten transform operations (jpgDecodeXform): the header is
// read once by getActualTraits; convert then alternates between decoding one
// MCU row and emitting its rows one per call.
#include <algorithm>
#include <cstring>

#include "imaging/jpeg_bit_reader.h"
#include "imaging/jpeg_entropy.h"
#include "imaging/jpeg_header.h"
#include "imaging/jpeg_rows.h"
#include "imaging/xform_table.h"
#include "platform/debug_sink.h"

namespace {

// Fill of a row buffer before an MCU row is decoded: white in YCbCr, so that
// a page whose data ends early comes out white.
constexpr BYTE kFillLuma = 0xFF;
constexpr BYTE kFillChroma = 0x80;

JpegDecoder* decoder(void* instance)
{
    return xformInstance<JpegDecoder>(instance);
}

WORD jpgCreate(void** instance)
{
    return xformCreateInstance<JpegDecoder>(instance);
}

WORD jpgSetInputTraits(void* instance, const ImageTraits* traits)
{
    JpegDecoder* d = decoder(instance);
    if (!d || !traits) return IP_FATAL_ERROR;
    d->traits = *traits;
    return IP_DONE;
}

WORD jpgSetSpec(void* instance, const LONGLONG* info, const BYTE*)
{
    JpegDecoder* d = decoder(instance);
    if (!d || !info) return IP_FATAL_ERROR;
    d->mcuOutput = info[0] != 0;
    d->deviceMode = info[1] != 0;
    return IP_DONE;
}

WORD jpgGetHeaderSize(void* instance, DWORD* bytes)
{
    if (!decoder(instance) || !bytes) return IP_FATAL_ERROR;
    *bytes = kJpegHeaderBytes;
    return IP_DONE;
}

// Back to the state before any header: no tables, nothing decoded.
void resetDecoding(JpegDecoder& d)
{
    for (int t = 0; t < kJpegMaxTables; ++t) {
        d.dcTables[t].reset();
        d.acTables[t].reset();
        d.quantDefined[t] = false;
    }
    std::fill(std::begin(d.dcPred), std::end(d.dcPred), 0);
    d.frameSeen = d.shortHeader = false;
    d.restartInterval = 0;
    d.inPos = d.outPos = d.rowsEmitted = 0;
    d.mcuIndex = 0;
    d.rowsPending = d.endOfImage = d.mcuCutShort = false;
    d.expectedRst = 0;
    d.mcusSinceRestart = 0;
    d.bits.bitBuf = 0;
    d.bits.bitCount = 0;
    std::memset(d.block, 0, sizeof d.block);
    d.blockExtent = 0;
}

// Sizes the MCU geometry and the row buffers of one MCU row and picks the
// kernels; false when memory runs out.
bool setUpGeometry(JpegDecoder& d)
{
    d.mcuWidth = d.maxHSamp * 8;
    d.mcuHeight = d.maxVSamp * 8;
    d.mcusPerRow = (d.traits.lRowPixels + d.mcuWidth - 1) / d.mcuWidth;
    DWORD blocks = 0;
    for (int c = 0; c < d.numComponents; ++c) {
        blocks += static_cast<DWORD>(d.hSamp[c] * d.vSamp[c]);
        d.rowStride[c] = static_cast<DWORD>(d.hSamp[c] * d.mcusPerRow * 8);
        if (!d.rowBufs[c].allocate(d.rowStride[c] * static_cast<DWORD>(d.vSamp[c] * 8))) return false;
    }
    d.mcuReserve = std::max(kJpegMcuReserveBytes, blocks * kJpegWorstBlockBytes);
    d.inverseTransform = inverseTransformKernel();
    d.interleave3 = interleave3Kernel();
    return true;
}

WORD jpgGetActualTraits(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
                        ImageTraits* inTraits, ImageTraits* outTraits)
{
    JpegDecoder* d = decoder(instance);
    if (!d || !used || !nextInPos || !inTraits || !outTraits) return IP_FATAL_ERROR;
    *used = 0;
    *nextInPos = 0;
    resetDecoding(*d);
    DWORD headerBytes = 0;
    if (!input || readJpegHeader(*d, input, inAvail, &headerBytes) != kJpegOk) return IP_FATAL_ERROR | IP_INPUT_ERROR;
    if (!setUpGeometry(*d)) return IP_FATAL_ERROR;
    *used = *nextInPos = d->inPos = headerBytes;
    *inTraits = *outTraits = d->traits;
    return IP_DONE | IP_MORE_INPUT;
}

WORD jpgGetBufferSizes(void* instance, DWORD* minIn, DWORD* minOut)
{
    JpegDecoder* d = decoder(instance);
    if (!d || !minIn || !minOut) return IP_FATAL_ERROR;
    *minIn = std::max(kJpegMinInputBytes, 2 * d->mcuReserve);
    *minOut = d->mcuOutput ? std::max(jpegRowBytes(*d), jpegGroupBytes(*d)) : jpegRowBytes(*d);
    return IP_DONE;
}

void fillRowBuffers(JpegDecoder& d)
{
    for (int c = 0; c < d.numComponents; ++c)
        std::memset(d.rowBufs[c].data(), (c == 1 || c == 2) ? kFillChroma : kFillLuma, d.rowBufs[c].size());
}

// The current MCU row is complete (or ends here): its rows are to be emitted.
void endMcuRow(JpegDecoder& d)
{
    d.rowsPending = true;
    d.mcuIndex = 0;
}

// Zero bytes that the reader fed past the data and that no MCU used are
// taken back, so that the next call goes on with the real bytes. True when
// an MCU did use some: the data ran out inside it, and all of the input
// counts as used.
bool endReading(JpegDecoder& d)
{
    const DWORD fed = d.bits.zeroBytesFed * 8;
    d.bits.zeroBytesFed = 0;
    if (fed == 0) return false;
    if (static_cast<DWORD>(d.bits.bitCount) >= fed) {
        d.bits.bitCount -= static_cast<int>(fed);
        d.bits.bitBuf = fed >= 64 ? 0 : d.bits.bitBuf >> fed;
        return false;
    }
    d.bits.bitCount = 0;
    d.bits.bitBuf = 0;
    d.bits.readPtr = d.bits.readEnd;
    return true;
}

// Decodes MCUs from input until an MCU row is complete, EOI is met, or too
// little input is left for a further MCU. Adds its flags to *result.
JpegError decodeMcus(JpegDecoder& d, const BYTE* input, DWORD avail, DWORD* used, WORD* result)
{
    beginReading(d.bits, input, avail);
    JpegError e = kJpegOk;
    for (;;) {
        if (d.mcuIndex == 0) fillRowBuffers(d);
        if ((e = decodeMcu(d)) != kJpegOk) break;
        // An MCU cut short by EOI does not count; what it decoded still shows
        // when the rest of its row is emitted.
        if (!d.endOfImage && ++d.mcuIndex == d.mcusPerRow) endMcuRow(d);
        if (!d.endOfImage && d.bits.bitCount < 8 && !refill(d.bits) && exhaustedAtMarker(d.bits)) {
            // EOI, DNL or a due restart marker right behind the MCU is taken now.
            if ((e = handleMarkerInStream(d)) != kJpegOk) break;
        }
        if (d.endOfImage) {
            if (d.mcuIndex > 0 || d.mcuCutShort) endMcuRow(d);
            *result |= IP_PAGE_BREAK;
            break;
        }
        const DWORD consumed = static_cast<DWORD>(d.bits.readPtr - input);
        if (d.rowsPending || d.bits.zeroBytesFed > 0 || avail - consumed < d.mcuReserve) break;
    }
    if (endReading(d)) {
        // The data ran out inside the MCU: what failed there failed for want
        // of data, and the page ends as cut short.
        *result |= IP_INPUT_ERROR;
        e = kJpegOk;
    }
    *used = static_cast<DWORD>(d.bits.readPtr - input);
    return e;
}

WORD jpgConvert(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
                DWORD outAvail, BYTE* output, DWORD* produced, DWORD* outPos)
{
    JpegDecoder* d = decoder(instance);
    if (!d || !used || !nextInPos || !produced || !outPos) return IP_FATAL_ERROR;
    WORD result = IP_MORE_INPUT;
    *used = 0;
    *produced = 0;
    *outPos = d->outPos;

    if (!d->rowsPending) {
        if (!input) {
            if (d->mcuIndex > 0) {
                endMcuRow(*d);  // the part of a row that arrived is delivered
            } else {
                result = IP_DONE | IP_MORE_INPUT;
                if (!d->endOfImage) result |= IP_INPUT_ERROR;
            }
        } else if (d->endOfImage) {
            *used = inAvail;
            d->inPos += inAvail;
        } else {
            const JpegError e = decodeMcus(*d, input, inAvail, used, &result);
            d->inPos += *used;
            if (e != kJpegOk) {
                OutputDebugStringA(kJpegTextConvertSyntax);
                *nextInPos = d->inPos;
                return IP_FATAL_ERROR | IP_INPUT_ERROR;
            }
        }
    }

    if (d->rowsPending) {
        const LONG total = d->traits.lNumRows;
        if (total < 0 || static_cast<LONG>(d->rowsEmitted) < total) {
            const int r = static_cast<int>(d->rowsEmitted % static_cast<DWORD>(d->mcuHeight));
            const DWORD bytes = d->mcuOutput ? jpegGroupBytes(*d) : jpegRowBytes(*d);
            if (!output || bytes > outAvail) return IP_FATAL_ERROR;
            if (d->mcuOutput)
                assembleGroup(*d, r / d->maxVSamp, output);
            else
                assembleRow(*d, r, output);
            *produced = bytes;
            d->outPos += bytes;
            d->rowsEmitted += d->mcuOutput ? static_cast<DWORD>(d->maxVSamp) : 1;
            result |= IP_IN_ROW | IP_OUT_ROW;
            const bool allDone = total >= 0 && static_cast<LONG>(d->rowsEmitted) >= total;
            if (allDone || d->rowsEmitted % static_cast<DWORD>(d->mcuHeight) == 0) d->rowsPending = false;
        } else {
            d->rowsPending = false;
        }
    }
    *nextInPos = d->inPos;
    return result;
}

// Accepted without testing the check value: a page break needs nothing here.
WORD jpgNewPage(void*)
{
    return IP_DONE;
}

WORD jpgDestroy(void* instance)
{
    return xformDestroyInstance<JpegDecoder>(instance);
}

} // namespace

XformOps jpgDecodeXform = {
    .create = jpgCreate,
    .setInputTraits = jpgSetInputTraits,
    .setSpec = jpgSetSpec,
    .getHeaderSize = jpgGetHeaderSize,
    .getActualTraits = jpgGetActualTraits,
    .getBufferSizes = jpgGetBufferSizes,
    .convert = jpgConvert,
    .newPage = jpgNewPage,
    .insertData = xform_insertDataUnsupported,
    .destroy = jpgDestroy,
};
